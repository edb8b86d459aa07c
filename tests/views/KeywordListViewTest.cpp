/*
 * Tests the keyword list with its counts and check marks together with the adapter that feeds it.
 * List requests and marked images go into the adapter; a worker of the view replaces the rows
 * later, so the tests poll with WaitFor, which reads them under the mutex the worker uses.
 * Toggles, deletions and clicks go through the view and are compared with the links in the
 * catalogue as well as with the rows. The adapter calls the view as its client, so it is detached
 * or destroyed before the view.
 */
#include "core/CNamedMutexLock.h"
#include "core/BusCodes.h"
#include "catalogue/KeywordListRow.h"
#include "catalogue/support/CatalogFixture.h"
#include "core/CMarkedKeys.h"
#include "core/CPtrList.h"
#include "imaging/CImageRecord.h"
#include "core/ApplicationGlobals.h"
#include "core/CLanguageStore.h"
#include "core/CPrefsStore.h"
#include "platform/Controls.h"
#include "platform/Window.h"
#include "ui/UControlHelpers.h"
#include "ui/UKeywordListView.h"
#include "views/organise/keywords/CKeyWordsListAdapter.h"
#include "views/organise/keywords/CKeyWordsViewDataAdapter.h"
#include "views/organise/keywords/USwitchableKeyWordsView.h"
#include "views/support/ViewTestHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Records 277 and its keyword.
class StripRecorder : public CRootObject
{
public:
    bool HandleMessage(int32_t code, BusWord value, BusWord, BusWord object) override
    {
        // The keyword arrives as a pointer in the last word and becomes this receiver's to delete,
        // which the unique_ptr does on return.
        std::unique_ptr<CStringObject> keyword(reinterpret_cast<CStringObject*>(object));
        shown.push_back(std::to_string(code) + ":" + std::to_string(value) + ":" + keyword->CStr());
        return true;
    }
    std::vector<std::string> shown;
};

class KeywordListViewTest : public CatalogTest
{
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        {
            Connection conn(*catalog);
            for (const char* path : {"/m/a.jpg", "/m/b.jpg"}) {
                files.push_back(AddFile(&conn, path));
                catalog->Query("insert into exifiptc (files_id) values (?)", {files.back()}, &conn);
            }
            // Gives the counts the tests rely on: Sea has two links, Beach one and Unused, added
            // without an image, none.
            catalog->AddImageKeywordText(&conn, files[0], "Sea, Beach", 0);
            catalog->AddImageKeywordText(&conn, files[1], "Sea", 0);
            catalog->AddKeyword(&conn, 0, new CStringObject("Unused"));
        }
        // The host made the program's globals; the texts come from the project's language file.
        g_languageStore->Load(new CStringObject(TOVIX_SOURCE_DIR "/resources/lang.xml"));
        prefs = std::make_unique<CPrefsStore>((folder.Path() + "/").c_str());
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "KeywordViewTestMain";
        RegisterClassA(&wc);
        mainWindow = CreateWindowExA(0, "KeywordViewTestMain", "main", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr,
                                     nullptr, nullptr, nullptr);
        host.catalogue = catalog.get();
        adapter = std::make_unique<CKeyWordsViewDataAdapter>(catalog.get());
        host.keywordAdapter = adapter.get();
        host.broadcast.Add(adapter.get(), 259, 0, 0);
        host.SetPrefs(prefs.get());
        view = std::make_unique<USwitchableKeyWordsView>(&host, mainWindow, 30203, 0, 0, 300, 400, 0, true,
                                                         nullptr);
        view->SetThumbnailStrip(&strip);
        // The adapter can call its client from here on, so this comes last, when the view is
        // complete.
        adapter->SetClient(view.get());
    }
    void TearDown() override
    {
        adapter.reset();   // the adapter calls the view: it goes first
        view.reset();
        if (mainWindow) DestroyWindow(mainWindow);
    }

    // Polls until the condition holds on the shown rows (keyword -> row); the minute only ends a hang.
    bool WaitFor(const std::function<bool(std::map<std::string, KeywordListRow*>&)>& condition)
    {
        // 3000 tries with 20 milliseconds between them give the minute; time spent waiting for the
        // lock comes on top.
        for (int i = 0; i < 3000; ++i) {
            {
                // The view's worker replaces the rows under its lock (the same name is the same
                // lock): read them only while holding it.
                CNamedMutexLock held(viewLock, 60000);
                // Built anew on every try, since the worker may have replaced the rows and the old
                // pointers with them.
                std::map<std::string, KeywordListRow*> rows;
                if (CKeyWordsListAdapter* shown = held ? view->GetCurrentAdapter() : nullptr)
                    for (int32_t r = 0; r < shown->GetRowCount(); ++r) {
                        auto* row = static_cast<KeywordListRow*>(shown->GetRow(r));
                        rows[row->keyword] = row;
                    }
                // The condition runs with the lock held, so it may read the fields of the rows.
                // The sleep lies outside the block, because the worker could not get in to change
                // anything while the lock is kept.
                if (condition(rows)) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    void Mark(const std::vector<int64_t>& ids)
    {
        adapter->HandleMessage(bus::kMarkedImagesChanged, 0, 0, reinterpret_cast<BusWord>(new CMarkedKeys(0, ids)));
    }
    // The keyword becomes part of the statement, so it must not contain a quote. Links of both
    // list types are counted.
    int64_t LinkCount(const std::string& keyword)
    {
        Connection conn(*catalog);
        return std::stoll(Scalar(*catalog, &conn,
                                 "select count(*) from exifkeywords_files f, exifkeywords e where e.id = "
                                 "f.exifkeywords_id and e.keyword = '" + keyword + "'"));
    }
    // Every shown count equals the catalogue's link count.
    bool CountsMatchCatalogue(std::map<std::string, KeywordListRow*>& rows)
    {
        // No rows means that the list has not arrived yet; answering true would end the wait too
        // early.
        if (rows.empty()) return false;
        for (auto& [keyword, row] : rows)
            if (row->count != LinkCount(keyword)) return false;
        return true;
    }
    static int32_t State(std::map<std::string, KeywordListRow*>& rows, const char* keyword)
    {
        // find is used because [] would add an empty entry for a missing keyword; -1 keeps that
        // case apart from 0, an unmarked row.
        auto at = rows.find(keyword);
        return at == rows.end() ? -1 : at->second->checkState;
    }

    CNamedMutex viewLock{"MutexUSwitchableKeyWordsViewMessage", false};
    ViewTestHost host;
    std::unique_ptr<CPrefsStore> prefs;
    HWND mainWindow = nullptr;
    StripRecorder strip;
    std::vector<int64_t> files;
    std::unique_ptr<CKeyWordsViewDataAdapter> adapter;
    std::unique_ptr<USwitchableKeyWordsView> view;
};
}  // namespace

TEST_F(KeywordListViewTest, ListTitleAndMarks)
{
    const std::string title = ui::LanguageText(USwitchableKeyWordsView::kTitleText);
    adapter->RequestKeywordList(0, true);
    ASSERT_TRUE(WaitFor([](auto& rows) { return rows.size() == 3; }));
    EXPECT_EQ("3 " + title, view->GetTitleText());
    ASSERT_TRUE(WaitFor([this](auto& rows) { return CountsMatchCatalogue(rows); }));

    // Both marked images carry Sea, one carries Beach.
    Mark({files[0], files[1]});
    // State 2 means that every marked image has the keyword, 1 that only some of them do.
    ASSERT_TRUE(WaitFor([](auto& rows) { return State(rows, "Sea") == 2 && State(rows, "Beach") == 1; }));
    {
        CKeyWordsListAdapter* shown = view->GetCurrentAdapter();
        std::map<std::string, void*> byText;
        for (int32_t r = 0; r < shown->GetRowCount(); ++r)
            byText[static_cast<KeywordListRow*>(shown->GetRow(r))->keyword] = shown->GetRow(r);
        EXPECT_EQ(CKeyWordsListAdapter::kMarkedTextColor, shown->GetRowTextColor(byText["Sea"]));
        EXPECT_NE(CKeyWordsListAdapter::kMarkedTextColor, shown->GetRowTextColor(byText["Unused"]));
        char text[1024] = {};
        shown->GetCellText(text, 0, 1);
        EXPECT_STRNE("", text);
    }
    // No marked images clears every mark.
    adapter->HandleMessage(bus::kMarkedImagesChanged, 0, 0, 0);
    ASSERT_TRUE(WaitFor([](auto& rows) { return State(rows, "Sea") == 0 && State(rows, "Beach") == 0; }));

    // An empty list shows the bare title.
    adapter->RequestKeywordList(1, true);
    // The fixture has no keyword of list type 1, and the title then drops the number instead of
    // showing 0.
    ASSERT_TRUE(WaitFor([](auto& rows) { return rows.empty(); }));
    EXPECT_EQ(title, view->GetTitleText());
}

TEST_F(KeywordListViewTest, TogglesKeepTheShownCountsEqualToTheLinks)
{
    adapter->RequestKeywordList(0, true);
    ASSERT_TRUE(WaitFor([](auto& rows) { return rows.size() == 3; }));
    // Before any marks arrive a click assigns nothing.
    {
        KeywordListRow* unused = nullptr;
        // While the keyword is missing, [] yields a null row and the wait goes on.
        WaitFor([&](auto& rows) { return (unused = rows["Unused"]) != nullptr; });
        EXPECT_EQ(0, view->ToggleKeyword(unused));
        EXPECT_EQ(0, LinkCount("Unused"));
    }
    Mark({files[0], files[1]});
    ASSERT_TRUE(WaitFor([](auto& rows) { return State(rows, "Sea") == 2; }));

    // `answer` is what ToggleKeyword returns: 1 when the keyword was given to the marked images, 0
    // when it was taken away.
    struct Case { const char* keyword; int32_t answer; int64_t links; int32_t state; };
    // The cases depend on their order: Beach loses its link for good, Unused gets two, and Sea
    // loses its two and gets them back. That leaves Sea and Unused for the text compared at the
    // end.
    const Case cases[] = {
        {"Beach", 0, 0, 0},    // marked: taken from both images
        {"Unused", 1, 2, 2},   // not marked: given to both
        {"Sea", 0, 0, 0},
        {"Sea", 1, 2, 2},      // and back
    };
    for (const Case& c : cases) {
        KeywordListRow* row = nullptr;
        ASSERT_TRUE(WaitFor([&](auto& rows) { return (row = rows[c.keyword]) != nullptr; })) << c.keyword;
        EXPECT_EQ(c.answer, view->ToggleKeyword(row)) << c.keyword;
        // The links are in the catalogue as soon as the call returns; only the shown rows follow
        // later and need the wait.
        EXPECT_EQ(c.links, LinkCount(c.keyword)) << c.keyword;
        ASSERT_TRUE(WaitFor([&](auto& rows) {
            return rows.count(c.keyword) && CountsMatchCatalogue(rows) && State(rows, c.keyword) == c.state;
        })) << c.keyword;
    }
    // The images' keyword texts follow their links.
    Connection conn(*catalog);
    EXPECT_EQ("Sea, Unused", Scalar(*catalog, &conn, "select keywords from exifiptc where files_id = " +
                                                         std::to_string(files[0])));
}

TEST_F(KeywordListViewTest, DeletesOnlyKeywordsThatNoImageLinks)
{
    adapter->RequestKeywordList(0, true);
    std::map<std::string, KeywordListRow*> shown;
    ASSERT_TRUE(WaitFor([&](auto& rows) { shown = rows; return rows.size() == 3; }));
    // A stale count of 0 must not delete a keyword still in use, alone or with the others.
    shown["Sea"]->count = 0;
    // The catalogue decides and not the count in the row, which has just been set to 0 although
    // two links exist.
    EXPECT_FALSE(view->DeleteUnusedKeywords(shown["Sea"], false));
    EXPECT_EQ(2, LinkCount("Sea"));
    // With true, the row passed does not limit the deletion: Unused goes, while Sea itself stays.
    EXPECT_TRUE(view->DeleteUnusedKeywords(shown["Sea"], true));
    ASSERT_TRUE(WaitFor([](auto& rows) { return rows.size() == 2 && rows.count("Sea") && rows.count("Beach"); }));
    EXPECT_EQ(2, LinkCount("Sea"));
    EXPECT_EQ(1, LinkCount("Beach"));
    // Nothing left to delete: no broadcast, no change.
    ASSERT_TRUE(WaitFor([&](auto& rows) { shown = rows; return rows.size() == 2; }));
    EXPECT_FALSE(view->DeleteUnusedKeywords(shown["Beach"], true));
}

TEST_F(KeywordListViewTest, MousePressesOnTheListWindowReachTheView)
{
    adapter->RequestKeywordList(0, true);
    ASSERT_TRUE(WaitFor([](auto& rows) { return rows.size() == 3; }));
    // Static, so that the lambda can reach it without a capture; cleared because it would keep its
    // content if the test ran twice in one process.
    static std::vector<UINT> offered;
    offered.clear();
    // Takes the place of the user: it notes the ids the menu offers and answers 1400, which here
    // removes the pressed keyword.
    platform::SetMenuAnswer([](HMENU menu) -> UINT {
        for (int i = 0; i < GetMenuItemCount(menu); ++i) offered.push_back(GetMenuItemID(menu, i));
        return 1400;
    });
    // The press as the window system delivers it: to the list's own window. Rows are sorted by
    // keyword (Beach, Sea, Unused) under a 20-pixel heading, 20 pixels each.
    SendMessageA(view->GetList()->GetHwnd(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(60, 20 + 2 * 20 + 10));
    platform::SetMenuAnswer(nullptr);
    EXPECT_EQ((std::vector<UINT>{1400, 1401, 1410, 1411}), offered);
    // The press at y = 20 + 2 * 20 + 10 = 70 falls in the third row, which spans 60 to 79, so
    // Unused is the one that goes.
    ASSERT_TRUE(WaitFor([](auto& rows) { return rows.size() == 2 && !rows.count("Unused"); }));
    EXPECT_EQ(2, LinkCount("Sea"));
    // The left button reaches it the same way: a press on the first row's count strip.
    SendMessageA(view->GetList()->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON,
                 MAKELPARAM(view->GetList()->GetWidth() - 30, 20 + 10));
    EXPECT_EQ(std::vector<std::string>{"277:0:Beach"}, strip.shown);
}

TEST_F(KeywordListViewTest, CountStripShowsTheKeywordsImages)
{
    adapter->RequestKeywordList(0, true);
    std::map<std::string, KeywordListRow*> shown;
    ASSERT_TRUE(WaitFor([&](auto& rows) { shown = rows; return rows.size() == 3; }));
    EXPECT_TRUE(view->HandleMessage(USwitchableKeyWordsView::kListId, UKeywordListView::kStripClicked, 0,
                                    reinterpret_cast<BusWord>(shown["Sea"])));
    // A zeroed row names no keyword: the call answers false and the strip hears nothing, so its
    // list keeps the one entry.
    KeywordListRow empty{};
    EXPECT_FALSE(view->ShowImagesWithKeyword(&empty));
    EXPECT_EQ(std::vector<std::string>{"277:0:Sea"}, strip.shown);
}

TEST_F(KeywordListViewTest, SortSettingsAndColumnWidthsLastAcrossRestarts)
{
    adapter->SetClient(nullptr);
    view.reset();
    prefs->SetInt("keywordsview.sortcolumn", 1, 0);
    prefs->SetInt("keywordsview.sortorder", 3, 0);   // only bit 0 counts
    // Stored widths are brought into range when the view is made: 5000 becomes 400 and 2 becomes
    // 10.
    prefs->SetInt("keywordsview.a", 5000, 0);
    prefs->SetInt("keywordsview.b", 2, 0);
    view = std::make_unique<USwitchableKeyWordsView>(&host, mainWindow, 30203, 0, 0, 300, 400, 0, true, nullptr);
    adapter->SetClient(view.get());
    EXPECT_EQ(400, view->GetList()->GetColumnWidth(0));
    EXPECT_EQ(10, view->GetList()->GetColumnWidth(1));

    // By count, descending: Sea (2), Beach (1), Unused (0).
    adapter->RequestKeywordList(0, true);
    ASSERT_TRUE(WaitFor([](auto& rows) { return rows.size() == 3; }));
    // Reads the rows from the adapter by index, since the map given to WaitFor sorts them by
    // keyword and hides the shown order.
    auto order = [this] {
        std::string text;
        CKeyWordsListAdapter* shown = view->GetCurrentAdapter();
        for (int32_t r = 0; r < shown->GetRowCount(); ++r)
            text += std::string(static_cast<KeywordListRow*>(shown->GetRow(r))->keyword) + ",";
        return text;
    };
    EXPECT_EQ("Sea,Beach,Unused,", order());

    adapter->SetClient(nullptr);
    view.reset();
    // The store now holds the values in use, not those put in before: order 3 has become 1 and
    // width 5000 has become 400. The default of -1 would show a missing entry.
    EXPECT_EQ(1, prefs->GetInt("keywordsview.sortcolumn", -1));
    EXPECT_EQ(1, prefs->GetInt("keywordsview.sortorder", -1));
    EXPECT_EQ(400, prefs->GetInt("keywordsview.a", -1));
}
