/*
 * Tests the rebuilding of the keyword index (exifkeywords and exifkeywords_files) from the
 * comma-separated texts in exifiptc and vfolderexifiptc. The first tests call the rebuild
 * directly; the later ones run it through its dialog, where a script ticks the timers on each turn
 * while Run holds the thread. Each test writes its texts with SQL, lets the conversion end, fail
 * or wait, and then reads the index and the conversion status back. What the dialog leaves on the
 * message bus shows whether the keyword list was told to reload.
 */
#include "catalogue/support/CatalogFixture.h"
#include "core/ApplicationGlobals.h"
#include "core/BusCodes.h"
#include "core/CControler.h"
#include "core/CLanguageStore.h"
#include "platform/Window.h"
#include "ui/UiTestEnv.h"
#include "views/organise/keywords/UDialogConvertKeywords.h"
#include "views/support/ViewTestHost.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <functional>

#include <memory>
#include <string>
#include <vector>

namespace
{
class KeywordConversionTest : public CatalogTest
{
protected:
    std::string Query(const std::string& sql)
    {
        Connection conn(*catalog);
        return Scalar(*catalog, &conn, sql);
    }
    // A failed ASSERT leaves only this helper, not the test that called it, so the test goes on
    // after a statement that did not succeed.
    void Run(const std::string& sql)
    {
        Connection conn(*catalog);
        ASSERT_EQ(0, catalog->Query(sql, {}, &conn)) << sql;
    }
};
}  // namespace

TEST_F(KeywordConversionTest, RebuildsTheIndexFromTheKeywordTexts)
{
    int64_t files[2];
    {
        Connection conn(*catalog);
        files[0] = AddFile(&conn, "/m/a.jpg");
        files[1] = AddFile(&conn, "/m/b.jpg");
        catalog->AddImageKeywordText(&conn, files[0], "Stale", 0);   // an old link the texts no longer name
    }
    // This text holds a repeated keyword, a space before b and an empty piece after the last
    // comma; the next one brings the same a in capitals and, through the doubled quote, the name
    // O'Brien.
    Run("insert into exifiptc (files_id, keywords) values (" + std::to_string(files[0]) + ", 'a, b,a,')");
    Run("insert into exifiptc (files_id, keywords) values (" + std::to_string(files[1]) + ", 'A, O''Brien')");
    Run("insert into vfolderexifiptc (vfolderdata_id, keywords) values (40, 'a')");

    int32_t lastIndex = -1, lastCount = 0;
    // The first pass covers two images and the virtual-folder pass one, so the values kept last
    // also show that the virtual folders come second.
    EXPECT_EQ(0, UDialogConvertKeywords::RebuildAll(catalog.get(), [&](int32_t index, int32_t count) {
        lastIndex = index;
        lastCount = count;
    }));
    EXPECT_EQ(0, lastIndex);   // the second pass had one image
    EXPECT_EQ(1, lastCount);

    struct Case { const char* sql; const char* expected; };
    // The five links are a and b for the first file, a and O'Brien for the second, and a for the
    // virtual-folder entry 40, whose list type is 1 and so has its own row. Capitals sort before
    // small letters here, which puts O'Brien first.
    const Case cases[] = {
        // Keywords that differ in case share one row per list type, spelt as met first.
        {"select group_concat(keyword || typeoflist, ',') from (select * from exifkeywords order by typeoflist, "
         "keyword)", "O'Brien0,a0,b0,a1"},
        // "a, b,a," links a and b once each: no duplicate links.
        {"select count(*) from exifkeywords_files", "5"},
        {"select count(*) from (select distinct exifkeywords_id, files_id from exifkeywords_files)", "5"},
        {"select count(*) from exifkeywords where keyword = 'Stale'", "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, Query(c.sql)) << c.sql;
    EXPECT_EQ(1, catalog->GetKeywordConversionStatus());
}

TEST_F(KeywordConversionTest, AFailedPassKeepsTheOldIndexAndTheStatus)
{
    {
        Connection conn(*catalog);
        int64_t file = AddFile(&conn, "/m/a.jpg");
        // The exifiptc row written next names only New, so Kept can outlast the rebuild only if
        // the first pass leaves the old rows alone.
        catalog->AddImageKeywordText(&conn, file, "Kept", 0);
        catalog->Query("insert into exifiptc (files_id, keywords) values (?, 'New')", {file}, &conn);
    }
    // Without this table the virtual-folder pass fails, while the pass over exifiptc can still
    // run.
    Run("drop table vfolderexifiptc");
    EXPECT_NE(0, UDialogConvertKeywords::RebuildAll(catalog.get(), nullptr));
    EXPECT_EQ(0, catalog->GetKeywordConversionStatus());
    // The first pass succeeded on its own; the second failed before it touched anything.
    EXPECT_EQ("New", Query("select group_concat(keyword) from exifkeywords"));

    // Without any keyword text, nothing is deleted and the status is still set.
    Run("create table vfolderexifiptc (vfolderdata_id INTEGER, keywords text default '')");
    Run("update exifiptc set keywords = ''");
    EXPECT_EQ(0, UDialogConvertKeywords::RebuildAll(catalog.get(), nullptr));
    EXPECT_EQ("New", Query("select group_concat(keyword) from exifkeywords"));
    EXPECT_EQ(1, catalog->GetKeywordConversionStatus());
}

namespace
{
// Keeps the codes in order of arrival, so comparing with a one-element list checks both which
// message came and that it came once.
class Recorder : public CRootObject
{
public:
    bool HandleMessage(int32_t code, BusWord, BusWord, BusWord) override
    {
        codes.push_back(code);
        return false;
    }
    std::vector<int32_t> codes;
};
}  // namespace

// Runs the dialog over the catalogue until it closes; `step` runs on every turn while it is open
// and may close it (true when it did). The bus messages left after it closed come back.
std::vector<int32_t> RunConversionDialog(CMainCatalog* catalog,
                                         const std::function<bool(UDialogConvertKeywords&)>& step)
{
    ViewTestHost host;   // the program's globals
    g_languageStore->Load(new CStringObject(TOVIX_SOURCE_DIR "/resources/lang.xml"));
    host.catalogue = catalog;
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "KeywordConversionTestMain";
    RegisterClassA(&wc);
    HWND mainWindow = CreateWindowExA(0, "KeywordConversionTestMain", "main", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600,
                                      nullptr, nullptr, nullptr, nullptr);
    Recorder recorder;
    auto dialog = std::make_unique<UDialogConvertKeywords>(&host, nullptr, mainWindow);
    UDialog::SetCurrentDialog(dialog.get());
    g_controler->AddListener(dialog.get());
    uitest::Script script({[&] { return dialog->GetHwnd() != nullptr; },
                           [&] {
                               // Run blocks this thread, so the script does the work of the main
                               // loop: timers first, then at most one message, so that `step` can
                               // see the state between two messages.
                               g_controler->TickTimerClients();
                               if (g_controler->HasPending()) g_controler->DispatchOne();
                               return step(*dialog);
                           }});
    EXPECT_EQ(0, dialog->Run(2000, true));
    // The dialog comes off the bus before it is destroyed; the controller would otherwise be left
    // with a pointer to a dead listener.
    g_controler->RemoveListener(dialog.get());
    dialog.reset();
    // Added only now, the recorder gets just what was still pending when the dialog had gone.
    g_controler->AddListener(&recorder);
    while (g_controler->HasPending()) g_controler->DispatchOne();
    g_controler->RemoveListener(&recorder);
    DestroyWindow(mainWindow);
    return recorder.codes;
}

TEST_F(KeywordConversionTest, TheDialogRebuildsClosesItselfAndHasTheListReloaded)
{
    {
        Connection conn(*catalog);
        int64_t file = AddFile(&conn, "/m/a.jpg");
        catalog->Query("insert into exifiptc (files_id, keywords) values (?, 'Sea, Sun')", {file}, &conn);
    }
    std::string headline;
    // The title is read on each turn because the dialog no longer exists when the helper returns.
    // Answering false every time means that the run ends only if the dialog closes itself.
    const auto codes = RunConversionDialog(catalog.get(), [&](UDialogConvertKeywords& dialog) {
        headline = dialog.GetTitleText();
        return false;
    });
    EXPECT_EQ("Updating the catalogue", headline) << "text 1137, as the full-text conversion is headed";
    EXPECT_EQ(std::vector<int32_t>{bus::kLoadKeywordList}, codes);
    EXPECT_EQ(1, catalog->GetKeywordConversionStatus());
    EXPECT_EQ("Sea,Sun", Query("select group_concat(keyword) from (select keyword from exifkeywords order by 1)"));
}

// A rebuild that fails keeps the dialog on the screen with what failed, its close button usable;
// the keyword list is reloaded all the same (the old index stayed).
TEST_F(KeywordConversionTest, AFailedRebuildStaysOpenWithWhatFailedUntilClosed)
{
    {
        Connection conn(*catalog);
        int64_t file = AddFile(&conn, "/m/a.jpg");
        catalog->Query("insert into exifiptc (files_id, keywords) values (?, 'Sea')", {file}, &conn);
    }
    Run("drop table vfolderexifiptc");
    std::string line;
    bool closeUsable = false;
    // Used as a flag for the first turn: the listener is added inside the script, since the helper
    // makes the globals that the bus belongs to.
    int32_t reloads = 0;
    Recorder reload;
    const auto codes = RunConversionDialog(catalog.get(), [&](UDialogConvertKeywords& dialog) {
        if (reloads == 0) {
            g_controler->AddListener(&reload);
            reloads = 1;
        }
        line = dialog.GetStatusText();
        // rfind with start position 0 can match only at the very beginning, so this asks whether
        // the line starts with these words.
        if (line.rfind("Keywords not converted", 0) != 0 || g_controler->HasPending())
            return false;   // still at work, or the reload not yet sent
        HWND button = GetDlgItem(dialog.GetHwnd(), UDialogConvertKeywords::kCloseButton);
        closeUsable = button && IsWindowEnabled(button);
        // Taken off before closing, so that anything sent afterwards lands in `codes` and not
        // here.
        g_controler->RemoveListener(&reload);
        dialog.HandleMessage(UDialogConvertKeywords::kCloseButton, 0, 0, 0);
        return true;
    });
    // SQLITE_ERROR is code 1, hence the number in the text; the words before it come from the
    // SQLite library itself.
    EXPECT_EQ(std::string("Keywords not converted: ") + sqlite3_errstr(SQLITE_ERROR) +
                  " (error 1). The conversion runs again at the next start.",
              line);
    EXPECT_TRUE(closeUsable);
    EXPECT_EQ(std::vector<int32_t>{bus::kLoadKeywordList}, reload.codes);
    EXPECT_TRUE(codes.empty());
    EXPECT_EQ(0, catalog->GetKeywordConversionStatus());
}

// A catalogue never converted but without keyword texts has nothing to index: the dialog that
// opens at its start goes by itself.
TEST_F(KeywordConversionTest, WithNothingToIndexTheDialogClosesItselfAndHasTheListReloaded)
{
    {
        Connection conn(*catalog);
        catalog->SetKeywordConversionStatus(&conn, 0);
    }
    const auto codes = RunConversionDialog(catalog.get(), [](UDialogConvertKeywords&) { return false; });
    EXPECT_EQ(std::vector<int32_t>{bus::kLoadKeywordList}, codes);
    EXPECT_EQ(1, catalog->GetKeywordConversionStatus());
}

namespace {
// A host whose views stay busy until told otherwise.
class BusyHost : public ViewTestHost
{
public:
    bool IsBusy(bool) override { return busy.load(); }
    // Atomic, so that a worker thread may ask while the test's thread is in Run.
    std::atomic<bool> busy{true};
};
}  // namespace

TEST_F(KeywordConversionTest, WhileViewsAreBusyNothingIsRebuiltAndClosingEndsTheWait)
{
    // RunConversionDialog makes a plain host of its own, so this test sets up the dialog itself to
    // put the busy one in its place.
    BusyHost host;
    g_languageStore->Load(new CStringObject(TOVIX_SOURCE_DIR "/resources/lang.xml"));
    host.catalogue = catalog.get();
    {
        Connection conn(*catalog);
        int64_t file = AddFile(&conn, "/m/a.jpg");
        catalog->Query("insert into exifiptc (files_id, keywords) values (?, 'Sea')", {file}, &conn);
        // No text names old, so a rebuild would replace it by Sea and show up in the queries
        // below.
        catalog->Query("insert into exifkeywords (typeoflist, keyword) values (0, 'old')", {}, &conn);
        catalog->SetKeywordConversionStatus(&conn, 0);   // never converted
    }
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "KeywordConversionBusyMain";
    RegisterClassA(&wc);
    HWND mainWindow = CreateWindowExA(0, "KeywordConversionBusyMain", "main", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600,
                                      nullptr, nullptr, nullptr, nullptr);
    auto dialog = std::make_unique<UDialogConvertKeywords>(&host, nullptr, mainWindow);
    UDialog::SetCurrentDialog(dialog.get());
    g_controler->AddListener(dialog.get());
    const DWORD opened = GetTickCount();
    uitest::Script script({[&] { return dialog->GetHwnd() != nullptr; },
                           [&] {
                               g_controler->TickTimerClients();
                               // The unsigned subtraction stays right when the tick counter wraps:
                               // from 4294967000 to 904 is 1200.
                               if (GetTickCount() - opened < 1200) return false;
                               // Still waiting after more than two looks at the views.
                               EXPECT_EQ("old", Query("select group_concat(keyword) from exifkeywords"));
                               dialog->HandleMessage(UDialogConvertKeywords::kCloseButton, 0, 0, 0);
                               return true;
                           }});
    EXPECT_EQ(0, dialog->Run(2000, true));
    g_controler->RemoveListener(dialog.get());
    dialog.reset();   // stops the waiting worker
    EXPECT_EQ(0, catalog->GetKeywordConversionStatus());
    EXPECT_EQ("old", Query("select group_concat(keyword) from exifkeywords"));
    while (g_controler->HasPending()) g_controler->DispatchOne();
    DestroyWindow(mainWindow);
}
