/*
 * Tests the view in which keywords are typed or picked from the recent buttons and given to the
 * marked images. The fixture puts the view over a catalogue with two file images and the
 * virtual-folder entry 40, and adds a pane that records broadcasts. Tests drive the view by
 * calling HandleMessage with bus codes and control ids: first the list type, which enables the
 * field, then the marked keys, then the text. Results are read from the catalogue tables, the
 * button captions and the pane.
 */
#include "catalogue/support/CatalogFixture.h"
#include "core/ApplicationGlobals.h"
#include "core/BusCodes.h"
#include "core/CLanguageStore.h"
#include "core/CObjectList.h"
#include "core/CPrefsStore.h"
#include "core/CMarkedKeys.h"
#include "core/CPtrList.h"
#include "imaging/CImageRecord.h"
#include "platform/Window.h"
#include "ui/UButton.h"
#include "ui/UImageButton.h"
#include "ui/UTextView.h"
#include "views/organise/keywords/CKeyWordsViewDataAdapter.h"
#include "views/organise/keywords/CLastKeywordsList.h"
#include "views/organise/keywords/USwitchableEditKeyWordsView.h"
#include "views/support/ViewTestHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Counts the broadcasts that reach it.
class Pane : public CRootObject
{
public:
    bool HandleMessage(int32_t code, BusWord, BusWord, BusWord) override
    {
        received.push_back(code);
        return true;
    }
    std::vector<int32_t> received;
};

class KeywordEntryViewTest : public CatalogTest
{
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        g_languageStore->Load(new CStringObject(TOVIX_SOURCE_DIR "/resources/lang.xml"));
        // The preferences go into the fixture's own folder and reach the host before the view is
        // made from it.
        prefs = std::make_unique<CPrefsStore>((folder.Path() + "/").c_str());
        host.SetPrefs(prefs.get());
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "KeywordEntryTestMain";
        RegisterClassA(&wc);
        mainWindow = CreateWindowExA(0, "KeywordEntryTestMain", "main", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr,
                                     nullptr, nullptr, nullptr);
        {
            Connection conn(*catalog);
            for (const char* path : {"/m/a.jpg", "/m/b.jpg"}) {
                files.push_back(AddFile(&conn, path));
                // Each image gets its row without keywords, so that a keyword text has a row to be
                // written to.
                catalog->Query("insert into exifiptc (files_id) values (?)", {files.back()}, &conn);
            }
            catalog->Query("insert into vfolderexifiptc (vfolderdata_id) values (40)", {}, &conn);
        }
        host.catalogue = catalog.get();
        host.broadcast.Add(&pane, 259, 0, 0);
        view = std::make_unique<USwitchableEditKeyWordsView>(&host, mainWindow, 30202, 0, 0, 300, 200, 0, true,
                                                             nullptr);
        host.broadcast.Add(view.get(), 278, 0, 0);
    }
    void TearDown() override
    {
        // The view goes before the window it was made on, and while the host and the preferences
        // still exist.
        view.reset();
        if (mainWindow) DestroyWindow(mainWindow);
    }

    // The keys travel as a pointer inside a bus word; nothing here keeps or deletes them after the
    // call.
    void Select(const std::vector<int64_t>& ids, int32_t type)
    {
        view->HandleMessage(bus::kMarkedToKeywordEntry, type, 0, reinterpret_cast<BusWord>(new CMarkedKeys(type, ids)));
    }
    // The text goes into the field as well as into the message, because the tests judge by what is
    // left in the field: empty after an entry, unchanged after a failed save. Each of the two gets
    // a string object of its own.
    void Type(const std::string& text)
    {
        view->GetField()->SetText(new CStringObject(text.c_str()));
        view->HandleMessage(USwitchableEditKeyWordsView::kFieldId, 0, 0,
                            reinterpret_cast<BusWord>(new CStringObject(text.c_str())));
    }
    std::string Query(const std::string& sql)
    {
        Connection conn(*catalog);
        return Scalar(*catalog, &conn, sql);
    }
    // Without links group_concat yields SQL NULL, which Scalar returns as the word NULL. The
    // binary sort order puts O'Brien before a.
    std::string Linked(int64_t image, int32_t type = 0)
    {
        return Query("select group_concat(keyword, ',') from (select keyword from exifkeywords e, exifkeywords_files f "
                     "where e.id = f.exifkeywords_id and e.typeoflist = " + std::to_string(type) +
                     " and f.files_id = " + std::to_string(image) + " order by keyword)");
    }
    std::vector<std::string> Captions()
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < USwitchableEditKeyWordsView::kRecentCount; ++i)
            out.push_back(view->GetRecentButton(i)->GetText());
        return out;
    }

    ViewTestHost host;
    Pane pane;
    std::unique_ptr<CPrefsStore> prefs;
    HWND mainWindow = nullptr;
    std::vector<int64_t> files;
    std::unique_ptr<USwitchableEditKeyWordsView> view;
};
}  // namespace

TEST_F(KeywordEntryViewTest, TypedKeywordsLinkEachPieceOnce)
{
    // Greyed until the list type is known.
    EXPECT_FALSE(view->GetField()->IsEnabled());
    view->HandleMessage(bus::kKeywordListType, 0, 0, 0);
    EXPECT_TRUE(view->GetField()->IsEnabled());
    EXPECT_TRUE(view->GetAddButton()->IsEnabled());
    // The list type alone is not enough for the recent buttons; they need marked images too.
    EXPECT_FALSE(view->GetRecentButton(0)->IsEnabled());
    Select({files[0], files[1]}, 0);
    EXPECT_TRUE(view->GetRecentButton(0)->IsEnabled());

    struct Case { const char* typed; const char* linked; const char* keywords; };
    // The cases build on each other. In the first, four commas make five pieces, and the two empty
    // ones are dropped, leaving three keywords.
    const Case cases[] = {
        {"a, b,,c,", "a,b,c", "3"},
        {"A, b", "a,b,c", "3"},          // other case: the existing keyword, no second link
        {",", "a,b,c", "3"},             // only a comma: nothing added
        {"O'Brien", "O'Brien,a,b,c", "4"},   // kept as typed: the keyword travels as a bound value
    };
    for (const Case& c : cases) {
        const size_t broadcasts = pane.received.size();
        Type(c.typed);
        EXPECT_STREQ("", view->GetField()->GetText()) << c.typed;
        EXPECT_EQ(broadcasts + 1, pane.received.size()) << c.typed;   // the panes are told in every case
        for (int64_t file : files) EXPECT_EQ(c.linked, Linked(file)) << c.typed;
        EXPECT_EQ(c.keywords, Query("select count(*) from exifkeywords")) << c.typed;
    }
    // The text is written in sort order and not as typed, so O'Brien stands first though it came
    // last; the eight links are four keywords on two images.
    EXPECT_EQ("O'Brien, a, b, c", Query("select keywords from exifiptc where files_id = " + std::to_string(files[0])));
    EXPECT_EQ("8", Query("select count(*) from exifkeywords_files"));

    // Virtual-folder images: links to their entry ids and the text into vfolderexifiptc.
    view->HandleMessage(bus::kKeywordListType, 1, 0, 0);
    Select({40}, 1);
    Type("Sea");
    EXPECT_EQ("Sea", Linked(40, 1));
    EXPECT_EQ("Sea", Query("select keywords from vfolderexifiptc where vfolderdata_id = 40"));
    EXPECT_EQ("NULL", Linked(40, 0));   // no link of the catalogue-file list

    // Without a selection the keyword is still created and remembered, linked to nothing.
    view->HandleMessage(bus::kMarkedToKeywordEntry, 1, 0, 0);
    EXPECT_FALSE(view->GetRecentButton(0)->IsEnabled());
    Type("Alone");
    EXPECT_EQ("1", Query("select count(*) from exifkeywords where keyword = 'Alone' and typeoflist = 1"));
    EXPECT_EQ("0", Query("select count(*) from exifkeywords_files f, exifkeywords e where e.id = f.exifkeywords_id "
                         "and keyword = 'Alone'"));
}

TEST_F(KeywordEntryViewTest, RecentKeywordsKeepTheNineNewest)
{
    view->HandleMessage(bus::kKeywordListType, 0, 0, 0);
    Select({files[0]}, 0);
    for (int i = 1; i <= 10; ++i) {
        // Distinct times for the order of the rows.
        Type("k" + std::to_string(i));
        Connection conn(*catalog);
        // The zero before one-digit seconds matters because the times sort as text: 10 would
        // otherwise come before 5.
        catalog->Query("update lastkeywords set datum = '2026-01-01 00:00:" + std::string(i < 10 ? "0" : "") +
                           std::to_string(i) + "' where keyword = ?",
                       {std::string("k") + std::to_string(i)}, &conn);
    }
    Type("K5");   // already remembered (ignoring case): its row stays as it is
    EXPECT_EQ("9", Query("select count(*) from lastkeywords"));
    EXPECT_EQ("0", Query("select count(*) from lastkeywords where keyword = 'k1'"));
    EXPECT_EQ("2026-01-01 00:00:05", Query("select datum from lastkeywords where keyword = 'k5'"));
    // The times were changed by SQL and not through the list, so it has to read them again before
    // the captions can be compared.
    view->GetRecentList()->Refresh(true);
    EXPECT_EQ((std::vector<std::string>{"k10", "k9", "k8", "k7", "k6", "k5", "k4", "k3", "k2"}), Captions());

    // A recent button gives its keyword to the marked images without changing the list.
    Select({files[1]}, 0);
    // Offset 2 is the third caption: k10, k9, k8.
    view->HandleMessage(USwitchableEditKeyWordsView::kFirstRecentId + 2, 0, 0, 0);
    EXPECT_EQ("k8", Linked(files[1]));
    EXPECT_EQ("9", Query("select count(*) from lastkeywords"));
}

TEST_F(KeywordEntryViewTest, ARecentButtonWithoutKeywordDoesNothing)
{
    view->HandleMessage(bus::kKeywordListType, 0, 0, 0);
    Select({files[0]}, 0);
    EXPECT_EQ("-", std::string(view->GetRecentButton(0)->GetText()));
    const size_t broadcasts = pane.received.size();
    EXPECT_TRUE(view->HandleMessage(USwitchableEditKeyWordsView::kFirstRecentId, 0, 0, 0));
    // Unlike a typed lone comma, which still sends a broadcast, an empty recent button sends none.
    EXPECT_EQ(broadcasts, pane.received.size());
    EXPECT_EQ("0", Query("select count(*) from exifkeywords"));
}

TEST_F(KeywordEntryViewTest, AFailedSaveKeepsTheTextAndSaysWhy)
{
    view->HandleMessage(bus::kKeywordListType, 0, 0, 0);
    Select({files[0]}, 0);
    {
        Connection conn(*catalog);
        // With the table gone, the save fails in the catalogue, whatever the text.
        ASSERT_EQ(0, catalog->Query("drop table exifkeywords", {}, &conn));
    }
    Type("Sea, Sun");
    EXPECT_STREQ("Sea, Sun", view->GetField()->GetText());
    // There is one alert for the whole entry although it holds two keywords; this is an ASSERT
    // because the next line would index an empty list.
    ASSERT_EQ(1u, host.alerts.size());
    EXPECT_NE(std::string::npos, host.alerts[0].find("Sea, Sun"));
    EXPECT_TRUE(pane.received.empty());
}
