#include "core/CIntPairArray.h"
#include "core/BusCodes.h"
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
#include <QTemporaryDir>

#include <fstream>
#include <set>
#include <sstream>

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
    // The flattened tree as "depth:keyword" lines.
    std::vector<std::string> Shape(CKeyWordsStructureTree& tree)
    {
        std::vector<std::string> lines;
        for (const std::string& line : Flattened(tree)) lines.push_back(line.substr(0, line.rfind(':')));
        return lines;
    }
    static std::set<int64_t> Ids(const CIntPairArray* set)
    {
        std::set<int64_t> ids;
        for (int32_t i = 0; set && i < set->Count(); ++i) ids.insert(int64_t(set->GetAt(i)));
        return ids;
    }
    // Keywords with distinct file counts: A 5, B 4, C 3, D 2, E 1; B and C share files with A
    // and with each other, D only with A, E with nothing. One keyword of the other list type
    // sits on A's files.
    struct Ids5 {
        int64_t a, b, c, d, e;
    };
    Ids5 FiveKeywords()
    {
        Ids5 ids{};
        ids.a = Keyword("A", {1, 2, 3, 4, 5});
        ids.b = Keyword("B", {1, 2, 3, 9});
        ids.c = Keyword("C's", {1, 2, 10});
        ids.d = Keyword("D", {4, 11});
        ids.e = Keyword("E", {20});
        Keyword("other type", {1, 2, 3}, 1);
        return ids;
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
    view->HandleMessage(bus::kClearTreeSelection, 0, 0, 0);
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

TEST_F(KeywordStructure, CoOccurrenceNestsTheKeywordsFoundTogetherUnderTheMostUsedOne)
{
    const Ids5 ids = FiveKeywords();
    CKeyWordsStructureTree tree(app.catalogue.get());
    EXPECT_EQ(tree.BuildCoOccurrence(0), 0);
    // Under A the keywords on A's files, most often found first; under each of them those found
    // on files carrying both, and so on. The other roots keep no children.
    EXPECT_EQ(Shape(tree), (std::vector<std::string>{"0:A", "1:B", "2:C's", "1:C's", "2:B", "1:D", "0:B", "0:C's",
                                                     "0:D", "0:E"}));
    ASSERT_EQ(tree.GetRootCount(), 5);
    EXPECT_EQ(tree.GetRoot(0)->fileCount, 5);
    EXPECT_EQ(tree.GetRoot(4)->fileCount, 1);
    EXPECT_EQ(Ids(tree.GetRoot(1)->pathSet), (std::set<int64_t>{ids.b}));
    const KeywordTreeNode* b = tree.GetRoot(0)->children[0];
    EXPECT_EQ(Ids(b->pathSet), (std::set<int64_t>{ids.a, ids.b}));
    EXPECT_EQ(Ids(b->children[0]->pathSet), (std::set<int64_t>{ids.a, ids.b, ids.c}));

    // A most used keyword on one file only gets no children.
    app.Sql("delete from exifkeywords_files where exifkeywords_id <> ?", {ids.a});
    app.Sql("delete from exifkeywords_files where files_id <> 1");
    Keyword("F", {1});
    CKeyWordsStructureTree single(app.catalogue.get());
    single.BuildCoOccurrence(0);
    EXPECT_EQ(single.GetRootCount(), 2);
    EXPECT_EQ(single.GetRoot(0)->children[0], nullptr);
}

TEST_F(KeywordStructure, TheLinkVariantPutsEveryOtherKeywordUnderTheMostUsedByItsLinks)
{
    const Ids5 ids = FiveKeywords();
    CKeyWordsStructureTree tree(app.catalogue.get());
    EXPECT_EQ(tree.BuildFromLinks(0), 0);
    EXPECT_EQ(Shape(tree), (std::vector<std::string>{"0:A", "1:B", "1:C's", "1:D", "1:E", "0:B", "0:C's", "0:D",
                                                     "0:E"}));
    const KeywordTreeNode* a = tree.GetRoot(0);
    EXPECT_EQ(a->children[0]->score, 4);
    EXPECT_EQ(a->children[3]->score, 1);
    EXPECT_EQ(Ids(a->children[3]->pathSet), (std::set<int64_t>{ids.a, ids.e}));
    EXPECT_EQ(a->children[3]->fileId, 20);
}

TEST_F(KeywordStructure, LinkCountsCandidatesAndFileIds)
{
    const Ids5 ids = FiveKeywords();
    CKeyWordsStructureTree tree(app.catalogue.get());
    // Links of the list type, one node each.
    std::vector<CKeyWordsStructureTree::NodePtr> links;
    for (int64_t id : {ids.a, ids.a, ids.b, ids.c, ids.c, ids.c}) {
        links.emplace_back(new KeywordTreeNode{});
        links.back()->keywordId = id;
    }
    CIntPairArray pathA;
    pathA.Append(int32_t(ids.a), 0);
    struct Case {
        const CIntPairArray* set;
        int64_t keyword;
        int32_t answer, added;
    };
    const CIntPairArray empty;
    for (const Case& c : {Case{&pathA, ids.c, 2, 3}, Case{&pathA, ids.a, 2, 0}, Case{&pathA, ids.e, 2, 0},
                          Case{&empty, ids.b, 0, 1}, Case{nullptr, ids.c, 0, 3}}) {
        int32_t out = 10;
        EXPECT_EQ(tree.CountInSet(links, c.set, c.keyword, &out), c.answer) << c.keyword;
        EXPECT_EQ(out, 10 + c.added) << c.keyword;
    }

    // Candidates: one per keyword not seen before, most links first, the path's own keyword
    // scoring 0; the seen set takes them. Without a path keyword among the links there are none.
    CIntPairArray seen;
    seen.Append(int32_t(ids.b), 0);
    auto candidates = tree.ListCandidates(links, &pathA, &seen);
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[0]->keywordId, ids.c);
    EXPECT_EQ(candidates[0]->score, 3);
    EXPECT_EQ(candidates[1]->keywordId, ids.a);
    EXPECT_EQ(candidates[1]->score, 0);
    EXPECT_EQ(Ids(&seen), (std::set<int64_t>{ids.a, ids.b, ids.c}));
    CIntPairArray pathE;
    pathE.Append(int32_t(ids.e), 0);
    EXPECT_TRUE(tree.ListCandidates(links, &pathE, nullptr).empty());

    // The file ids of a keyword's file set; an unknown keyword adds nothing.
    auto fileSets = tree.LoadKeywordFileSets(0, true);
    CIntPairArray files(64);
    EXPECT_EQ(tree.CollectFileIds(fileSets, ids.b, &files), 4);
    EXPECT_EQ(Ids(&files), (std::set<int64_t>{1, 2, 3, 9}));
    EXPECT_EQ(tree.CollectFileIds(fileSets, 999, &files), 4);
}

TEST_F(KeywordStructure, FileGroupsGiveOneRootPerFileWiderSetsFirst)
{
    const int64_t k1 = Keyword("k1", {1, 2, 3});
    const int64_t k2 = Keyword("k2", {2, 3});
    const int64_t k3 = Keyword("k3", {3});
    Keyword("other type", {1}, 1);
    CKeyWordsStructureTree tree(app.catalogue.get());
    EXPECT_EQ(tree.BuildFileGroups(0), 0);
    ASSERT_EQ(tree.GetRootCount(), 3);
    const std::vector<std::set<int64_t>> sets{{k1, k2, k3}, {k1, k2}, {k1}};
    for (int32_t i = 0; i < 3; ++i) {
        const KeywordTreeNode* root = tree.GetRoot(i);
        EXPECT_EQ(root->fileId, 3 - i);
        EXPECT_EQ(Ids(root->keywordSet), sets[size_t(i)]);
        EXPECT_EQ(root->level, 1);
    }
    EXPECT_EQ(int32_t(Flattened(tree).size()), 3);
}

TEST_F(KeywordStructure, EveryBuildKeepsTheFirstSixtyThreeChildren)
{
    BroadKeywordWithNarrowOnes(70);
    for (const bool links : {false, true}) {
        SCOPED_TRACE(links);
        CKeyWordsStructureTree tree(app.catalogue.get());
        links ? tree.BuildFromLinks(0) : tree.BuildCoOccurrence(0);
        const KeywordTreeNode* broad = tree.GetRoot(0);
        ASSERT_NE(broad, nullptr);
        EXPECT_STREQ(broad->keyword, "broad");
        int32_t children = 0;
        while (children < KeywordTreeNode::kMaxChildren && broad->children[children]) ++children;
        EXPECT_EQ(children, 63);
        EXPECT_EQ(tree.GetRootCount(), 71);
    }
}

TEST_F(KeywordStructure, TheDumpIndentsEveryLevelByTwoBlanks)
{
    FiveKeywords();
    CKeyWordsStructureTree tree(app.catalogue.get());
    tree.BuildCoOccurrence(0);
    QTemporaryDir dir;
    const std::string path = dir.filePath("keywords.txt").toStdString();
    ASSERT_TRUE(tree.DumpToFile(path));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "+ 'A'\n  + 'B'\n    + 'C's'\n  + 'C's'\n    + 'B'\n  + 'D'\n"
                          "+ 'B'\n+ 'C's'\n+ 'D'\n+ 'E'\n");
    EXPECT_FALSE(tree.DumpToFile(dir.filePath("missing/keywords.txt").toStdString()));

    CKeyWordsStructureTree empty(app.catalogue.get());
    ASSERT_TRUE(empty.DumpToFile(path));
    EXPECT_EQ(std::ifstream(path).peek(), std::char_traits<char>::eof());
}

TEST_F(KeywordStructure, HelpersCountListRemoveSelectAndGroup)
{
    // Files 1 and 2 carry A, B, C's and the other type's keyword; the counts per file take links
    // of both list types.
    const Ids5 ids = FiveKeywords();
    Keyword("zeta", {7, 8});
    Keyword("alpha", {8});
    CKeyWordsStructureTree tree(app.catalogue.get());
    DbConnection conn{};
    CRowCollector collector(&conn);
    conn.collector = &collector;
    ASSERT_EQ(app.catalogue->OpenConnection(&conn), 0);
    EXPECT_EQ(tree.MaxKeywordsOnOneFile(&conn, 0), 4);
    EXPECT_EQ(tree.MaxKeywordsOnOneFile(&conn, 1), 4);
    EXPECT_EQ(tree.MaxKeywordsOnOneFile(&conn, 5), 0);
    // Files with exactly two keywords: 4 (A, D) and 8 (zeta, alpha); their keywords by name.
    std::vector<std::string> names;
    for (const auto& node : tree.ListKeywordsOfFilesWithCount(&conn, 0, 2)) {
        names.push_back(node->keyword);
        EXPECT_EQ(node->level, 2);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"A", "alpha", "D", "zeta"}));
    names.clear();
    for (const auto& node : tree.ListKeywordsByName(&conn)) names.push_back(node->keyword);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "alpha", "B", "C's", "D", "E", "zeta"}));
    app.catalogue->CloseConnection(&conn);

    // Removing a keyword from a node's set, in place or into a new set.
    KeywordTreeNode node{};
    node.keywordSet = new CIntPairArray(4);
    for (int64_t id : {ids.a, ids.b, ids.c}) node.keywordSet->Append(int32_t(id), 0);
    std::unique_ptr<CIntPairArray> without(CKeyWordsStructureTree::WithoutKeyword(node.keywordSet, ids.b));
    EXPECT_EQ(Ids(without.get()), (std::set<int64_t>{ids.a, ids.c}));
    CKeyWordsStructureTree::RemoveKeyword(&node, ids.a);
    EXPECT_EQ(Ids(node.keywordSet), (std::set<int64_t>{ids.b, ids.c}));
    delete node.keywordSet;

    // The keywords sharing a file with D (files 4 and 11): A, and D itself.
    auto fileSets = tree.LoadKeywordFileSets(0, true);
    std::vector<std::string> sharing;
    for (KeywordTreeNode* found : tree.NodesSharingFilesWith(fileSets, fileSets, ids.d)) sharing.push_back(found->keyword);
    EXPECT_EQ(sharing, (std::vector<std::string>{"A", "D"}));

    // Grouping: nodes whose keyword set holds the reference's first two entries go under the parent.
    std::vector<CKeyWordsStructureTree::NodePtr> nodes;
    for (const std::vector<int64_t>& set : std::vector<std::vector<int64_t>>{{ids.a, ids.b}, {ids.a}, {ids.b, ids.c, ids.a}}) {
        nodes.emplace_back(new KeywordTreeNode{});
        nodes.back()->keywordId = set.front();
        nodes.back()->keywordSet = new CIntPairArray(4);
        for (int64_t id : set) nodes.back()->keywordSet->Append(int32_t(id), 0);
    }
    CIntPairArray reference;
    for (int64_t id : {ids.a, ids.b, ids.d}) reference.Append(int32_t(id), 0);
    CKeyWordsStructureTree::NodePtr parent(new KeywordTreeNode{});
    EXPECT_EQ(CKeyWordsStructureTree::GroupUnder(parent.get(), nodes, &reference, 2), 2);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(Ids(nodes[0]->keywordSet), (std::set<int64_t>{ids.a}));
    EXPECT_EQ(Ids(parent->children[1]->keywordSet), (std::set<int64_t>{ids.a, ids.b, ids.c}));
    EXPECT_EQ(parent->children[2], nullptr);
    EXPECT_EQ(CKeyWordsStructureTree::GroupUnder(parent.get(), nodes, &reference, 4), 0);
}
}  // namespace
