#include "core/CPtrList.h"
#include "platform/HostWidget.h"
#include "platform/Window.h"
#include "ui/UScrollBar.h"
#include "core/CBoundedCounter.h"
#include "views/organise/keywords/CKeyWordsStructureTree.h"
#include "views/organise/keywords/CKeyWordsStructureView.h"
#include "views/support/ViewsTestApp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using viewstest::TestApp;

// Answers what the view reports to its listener.
class Listener : public CRootObject
{
public:
    bool HandleMessage(int32_t code, BusWord a, BusWord b, BusWord c) override
    {
        calls.push_back({code, int64_t(a), int64_t(b), reinterpret_cast<KeywordStructureRow*>(c)});
        return true;
    }
    struct Call {
        int32_t code;
        int64_t a, b;
        KeywordStructureRow* row;
    };
    std::vector<Call> calls;
};

class KeywordStructure : public ::testing::Test
{
protected:
    // Keyword of the list type linked to the given file ids; returns its id.
    int64_t Keyword(const std::string& text, const std::vector<int64_t>& files, int32_t type = 0)
    {
        app.Sql("insert into exifkeywords (typeoflist, keyword) values (?, ?)", {type, text});
        const int64_t id = std::stoll(Scalar("select max(id) from exifkeywords"));
        for (int64_t file : files)
            app.Sql("insert into exifkeywords_files (exifkeywords_id, files_id) values (?, ?)", {id, file});
        return id;
    }
    // The flattened tree as "depth:keyword:count" lines.
    std::vector<std::string> Flattened(CKeyWordsStructureTree& tree)
    {
        CPtrList list(true);
        const int32_t n = tree.Flatten(&list);
        EXPECT_EQ(n, list.Count());
        std::vector<std::string> lines;
        for (int32_t i = 0; i < list.Count(); ++i) {
            auto* node = static_cast<KeywordTreeNode*>(list.GetAt(i));
            lines.push_back(std::to_string(node->level) + ":" + node->keyword + ":" + std::to_string(node->fileCount));
        }
        return lines;
    }
    std::string Scalar(const std::string& sql)
    {
        DbConnection conn{};
        CRowCollector collector(&conn);
        conn.collector = &collector;
        std::string value;
        if (app.catalogue->OpenConnection(&conn) == 0 && app.catalogue->ExecuteSql(&conn, sql) == 0 && conn.firstRow)
            value = conn.firstRow->Text(0);
        app.catalogue->CloseConnection(&conn);
        return value;
    }
    // One broad keyword on files 1..n and n keywords on one of those files each.
    void BroadKeywordWithNarrowOnes(int32_t n)
    {
        std::vector<int64_t> all;
        for (int32_t i = 1; i <= n; ++i) all.push_back(i);
        Keyword("broad", all);
        for (int32_t i = 1; i <= n; ++i) Keyword("narrow" + std::to_string(i), {i});
    }
    std::unique_ptr<CKeyWordsStructureView> MakeView(int32_t height)
    {
        auto view = std::make_unique<CKeyWordsStructureView>(nullptr, app.mainWindow, 31500, 0, 0, 300, height, 0);
        view->Subclass(view.get());
        view->Show();
        view->SetCatalogue(app.catalogue.get());
        return view;
    }

    TestApp app;
};

TEST_F(KeywordStructure, WithoutLinksThereIsNoRootAndNothingToFlatten)
{
    Keyword("unused", {});
    CKeyWordsStructureTree tree(app.catalogue.get());
    EXPECT_EQ(tree.Build(0), 0);
    EXPECT_EQ(tree.GetRootCount(), 0);
    EXPECT_TRUE(Flattened(tree).empty());
    EXPECT_EQ(tree.GetMaxChildren(), 64);
}

TEST_F(KeywordStructure, NarrowerKeywordsGoUnderTheKeywordWhoseFilesHoldTheirs)
{
    // "Paris" never occurs without "France"; "beach" does, so it stands on its own. Keywords of
    // the other list type, keywords without text and texts with quotes are handled as they are.
    Keyword("France", {1, 2, 3});
    Keyword("Paris", {1, 2});
    Keyword("beach", {3, 4});
    Keyword("Louvre's garden", {2});
    Keyword("", {1});
    Keyword("other type", {1, 2, 3, 4, 5}, 1);
    CKeyWordsStructureTree tree(app.catalogue.get());
    tree.Build(0);
    EXPECT_EQ(Flattened(tree), (std::vector<std::string>{"0:France:3", "1:Paris:2", "1:Louvre's garden:1",
                                                          "0:beach:2"}));
    EXPECT_EQ(tree.GetRefusedCount(), 0);

    CKeyWordsStructureTree virtualImages(app.catalogue.get());
    virtualImages.Build(1);
    EXPECT_EQ(Flattened(virtualImages), (std::vector<std::string>{"0:other type:5"}));
}

TEST_F(KeywordStructure, ANodeHoldsSixtyThreeChildrenAndTheRestStandOnTheirOwn)
{
    for (const int32_t n : {63, 64, 70}) {
        SCOPED_TRACE(n);
        app.Sql("delete from exifkeywords");
        app.Sql("delete from exifkeywords_files");
        BroadKeywordWithNarrowOnes(n);
        CKeyWordsStructureTree tree(app.catalogue.get());
        tree.Build(0);
        const std::vector<std::string> lines = Flattened(tree);
        // Every keyword is shown once: the broad one, its 63 children, the refused ones as roots.
        ASSERT_EQ(int32_t(lines.size()), n + 1);
        EXPECT_EQ(lines[0], "0:broad:" + std::to_string(n));
        int32_t children = 0;
        for (const std::string& line : lines) children += line.rfind("1:", 0) == 0 ? 1 : 0;
        EXPECT_EQ(children, std::min(n, 63));
        EXPECT_EQ(tree.GetRefusedCount(), n - std::min(n, 63));
        EXPECT_EQ(tree.GetRoot(0)->children[63], nullptr);
        // The catalogue's keywords and links are untouched.
        EXPECT_EQ(Scalar("select count(*) from exifkeywords"), std::to_string(n + 1));
        EXPECT_EQ(Scalar("select count(*) from exifkeywords_files"), std::to_string(2 * n));
    }
}

TEST_F(KeywordStructure, TheViewLoadsOnceAndShowsEveryKeywordWithItsDepthAndCount)
{
    BroadKeywordWithNarrowOnes(70);
    auto view = MakeView(200);
    EXPECT_EQ(view->GetRowCount(), 0);
    ASSERT_TRUE(view->Load());
    ASSERT_EQ(view->GetRowCount(), 71);
    EXPECT_STREQ(view->GetRow(0)->text, "broad");
    EXPECT_EQ(view->GetRow(0)->depth, 0);
    EXPECT_EQ(view->GetRow(0)->fileCount, 70);
    EXPECT_EQ(view->GetRow(1)->depth, 1);
    EXPECT_EQ(view->GetRow(1)->fileCount, 1);
    EXPECT_EQ(view->GetMaxChildren(), 64);
    // 71 rows, 10 of them visible.
    view->Render();
    EXPECT_EQ(view->GetScrollBar()->GetPosition()->GetUpper(), 61);

    // A second load in the same run changes nothing.
    Keyword("late", {500});
    EXPECT_FALSE(view->Load());
    EXPECT_EQ(view->GetRowCount(), 71);

    // Scrolling moves the first visible row.
    view->HandleMessage(UScrollBar::kPositionChanged, 0, 5, 0);
    EXPECT_EQ(view->GetFirstVisibleRow(), 5);
    EXPECT_EQ(view->HitTestRow(100, 10), 5);
}

TEST_F(KeywordStructure, FewRowsNeedNoScrollingAndRowEdgesHitNothing)
{
    Keyword("a", {1, 2});
    Keyword("b", {1});
    Keyword("c", {7});
    auto view = MakeView(200);
    ASSERT_TRUE(view->Load());
    view->Render();
    EXPECT_EQ(view->GetScrollBar()->GetPosition()->GetUpper(), 0);
    const int32_t h = CKeyWordsStructureView::kRowHeight;
    const std::map<int32_t, int32_t> hits{{0, -1}, {1, 0}, {h - 1, 0}, {h, -1}, {h + 1, 1}, {2 * h, -1},
                                          {2 * h + 10, 2}, {3 * h + 10, -1}};
    for (const auto& [y, row] : hits) EXPECT_EQ(view->HitTestRow(50, y), row) << "y " << y;
}

TEST_F(KeywordStructure, ClicksSelectCheckAndReachTheListener)
{
    Keyword("a", {1, 2});
    Keyword("b", {1});
    auto view = MakeView(200);
    Listener listener;
    view->SetListener(&listener);
    ASSERT_TRUE(view->Load());
    view->Render();
    const int32_t h = CKeyWordsStructureView::kRowHeight;

    // A click on the text of the second row selects it and tells the listener.
    view->OnLButtonDown(0, MAKELPARAM(120, h + 10));
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].code, 31500);
    EXPECT_EQ(listener.calls[0].a, CKeyWordsStructureView::kLeftClick);
    EXPECT_EQ(listener.calls[0].row, view->GetRow(1));
    EXPECT_EQ(view->GetSelectedRow(), view->GetRow(1));
    EXPECT_EQ(view->GetRow(1)->checked, 0);
    EXPECT_EQ(view->GetOffscreenPixel(150, h + 10), COLORREF(0xAAAAAA));

    // At the left edge it also toggles the check; on a row edge nothing happens.
    view->OnLButtonDown(0, MAKELPARAM(5, 10));
    EXPECT_EQ(view->GetRow(0)->checked, 1);
    EXPECT_EQ(view->GetSelectedRow(), view->GetRow(0));
    view->OnLButtonDown(0, MAKELPARAM(120, h));
    EXPECT_EQ(listener.calls.size(), 2u);

    // A right click reports (1, id, 0, row); message 176 clears the selection.
    EXPECT_TRUE(view->OnRButtonDown(0, MAKELPARAM(120, h + 10)));
    ASSERT_EQ(listener.calls.size(), 3u);
    EXPECT_EQ(listener.calls[2].code, CKeyWordsStructureView::kRightClick);
    EXPECT_EQ(listener.calls[2].a, 31500);
    EXPECT_FALSE(view->OnRButtonDown(0, MAKELPARAM(120, 5 * h + 10)));
    view->HandleMessage(176, 0, 0, 0);
    EXPECT_EQ(view->GetSelectedRow(), nullptr);

    // With a Control key held a left click changes nothing.
    auto control = [&](QEvent::Type type) {
        QKeyEvent event(type, Qt::Key_Control, Qt::NoModifier, QString());
        QCoreApplication::sendEvent(platform::WindowHostWidget(view->GetHwnd()), &event);
    };
    control(QEvent::KeyPress);
    ASSERT_LT(GetAsyncKeyState(VK_LCONTROL), 0);
    view->OnLButtonDown(0, MAKELPARAM(5, h + 10));
    control(QEvent::KeyRelease);
    EXPECT_EQ(view->GetSelectedRow(), nullptr);
    EXPECT_EQ(view->GetRow(1)->checked, 0);
    EXPECT_EQ(listener.calls.size(), 3u);
}
}  // namespace
