// The application shell's frame: the three-column layout and the view modes, the menu
// commands and the bus codes the application answers, the information text, the settings
// dialog's backup and optimisation of the catalogue.
#include "AppTestEnv.h"
#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>
#include "ui/UiTestEnv.h"

#include "app/CAppLayout.h"
#include "platform/TerminationRequests.h"
#include "app/CCatalogueBackup.h"
#include "grabber/CUrlDatabase.h"
#include "patterns/CCategoryDatabase.h"
#include "app/CViewFactory.h"
#include "views/organise/metadata/GpsTextPair.h"
#include "app/UDialogInfo.h"
#include "app/UDialogSettings.h"
#include "views/organise/keywords/CKeyWordsViewDataAdapter.h"
#include "views/organise/library/CLibraryDataAdapter.h"
#include "app/CAppPrefs.h"
#include "export/dialogs/CEditProgramList.h"
#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "core/BusCodes.h"
#include "core/ApplicationGlobals.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CLanguageStore.h"
#include "core/CNameCounterTable.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "core/CInt64Range.h"
#include "ui/UButton.h"
#include "ui/UImageButton.h"
#include "views/browse/UViewTabBar.h"
#include "ui/UChoiceBox.h"
#include "ui/ULabel.h"
#include "ui/USwitchableView.h"
#include "imaging/PreviewQuality.h"
#include "ui/UControlHelpers.h"
#include "views/browse/tree/FolderTreeNode.h"
#include "platform/HostWidget.h"
#include "platform/Shell.h"
#include "platform/Window.h"
#include "ui/UCheckBox.h"
#include "ui/UTextView.h"
#include "webserver/USwitchableHttpServerView.h"
#include "grabber/USwitchableUrlGrabberView.h"

#include <chrono>
#include <curl/curlver.h>
#include <typeinfo>
#include <jconfig.h>
#include <lcms2.h>
#include <openjpeg.h>
#include <openssl/crypto.h>
#include <png.h>
#include <sqlite3.h>
#include <tiffio.h>

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace apptest;
using uitest::Click;
using uitest::Script;

#define TOVIX_TEXT_OF(x) #x
#define TOVIX_VALUE_TEXT(x) TOVIX_TEXT_OF(x)
#define TOVIX_JPEG_TURBO_TEXT TOVIX_VALUE_TEXT(LIBJPEG_TURBO_VERSION)

namespace {

// ---- layout arithmetic --------------------------------------------------------------------------

AppLayoutInput Input(int32_t w, int32_t h, int32_t left, int32_t middle, int32_t mode = 0, int32_t tab = 32)
{
    AppLayoutInput in;
    in.width = w;
    in.height = h;
    in.leftWidth = left;
    in.middleWidth = middle;
    in.viewMode = mode;
    in.tabBarHeight = tab;
    in.virtualFolderHeight = 150;
    in.dateSortHeight = 150;
    return in;
}

TEST(AppLayout, ColumnsAreClampedAsTheWindowAllows)
{
    struct Case {
        int32_t w, h, left, middle;
        int32_t wantLeft, wantMiddle, wantRoom, wantRight;
    };
    const Case cases[] = {
        {1000, 700, 600, 100, 450, 160, 350, 390},   // left cut to W/2-50, middle raised to 160
        {480, 700, 600, 300, 190, 90, 90, 200},      // narrow: left below 200, middle cut to the room
        {1600, 900, 150, 300, 200, 300, 1200, 1100}, // left raised to 200
        {1600, 900, 300, 2000, 300, 1100, 1100, 200},// middle cut to W - L - 200
    };
    for (const Case& c : cases) {
        CAppLayout layout;
        layout.Compute(Input(c.w, c.h, c.left, c.middle));
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " L" << c.left << " M" << c.middle);
        EXPECT_EQ(c.wantLeft, layout.left);
        EXPECT_EQ(c.wantMiddle, layout.middle);
        EXPECT_EQ(c.wantRoom, layout.room);
        EXPECT_EQ(c.wantRight, layout.right);
    }
}

TEST(AppLayout, ViewsTileTheClientAreaOfA1000By700Window)
{
    CAppLayout layout;
    layout.Compute(Input(1000, 700, 600, 100));
    struct Want {
        int32_t id, x, y, w, h;
    };
    // T = 32, B = 100, L = 450, M = 160, RW = 390; tree = 700-100-32-150-150 = 268.
    const Want wants[] = {
        {view_id::kSmallStrip, 0, 600, 1000, 100},
        {view_id::kTabBar, 0, 0, 1000, 32},
        {view_id::kCatalogueTree, 0, 32, 450, 268},
        {view_id::kVirtualFolders, 0, 300, 450, 150},
        {view_id::kDateSort, 0, 450, 450, 150},
        {view_id::kLibraryFilter, 450, 32, 160, 0},
        {view_id::kTimeline, 450, 32, 160, 76},
        {view_id::kFolderContent, 450, 108, 160, 425},
        {view_id::kBottomInfo, 450, 533, 160, 67},
        {view_id::kBigPreview, 450, 32, 160, 568},
        {view_id::kSidePanel, 610, 32, 390, 568},
        {view_id::kWebServer, 610, 32, 390, 568},
        {view_id::kSearchResults, 450, 32, 160, 568},
    };
    for (const Want& want : wants) {
        const ViewPlacement* at = layout.Find(want.id);
        ASSERT_NE(nullptr, at) << want.id;
        EXPECT_EQ(want.x, at->x) << want.id;
        EXPECT_EQ(want.y, at->y) << want.id;
        EXPECT_EQ(want.w, at->width) << want.id;
        EXPECT_EQ(want.h, at->height) << want.id;
    }
    // Every one of the twenty views has its place.
    for (int32_t i = 0; i < CViewFactory::kViewCount; ++i)
        EXPECT_NE(nullptr, layout.Find(CViewFactory::Specs()[i].id)) << CViewFactory::Specs()[i].className;
}

TEST(AppLayout, MiddleColumnFollowsFilterTimelineAndBand)
{
    // A shown filter takes 200 pixels, a shrunk timeline and bottom strip 26 each; the folder
    // content gets the rest. In modes 2 and 3 the bottom band is gone.
    AppLayoutInput in = Input(1200, 800, 300, 400);
    in.libraryFilterShown = true;
    in.timelineCollapsed = true;
    in.bottomInfoCollapsed = true;
    CAppLayout layout;
    layout.Compute(in);
    EXPECT_EQ(200, layout.Find(view_id::kLibraryFilter)->height);
    EXPECT_EQ(232, layout.Find(view_id::kTimeline)->y);
    EXPECT_EQ(26, layout.Find(view_id::kTimeline)->height);
    EXPECT_EQ(258, layout.Find(view_id::kFolderContent)->y);
    EXPECT_EQ(800 - 100 - 32 - 200 - 26 - 26, layout.Find(view_id::kFolderContent)->height);
    EXPECT_EQ(26, layout.Find(view_id::kBottomInfo)->height);

    for (int32_t mode : {2, 3}) {
        layout.Compute(Input(1200, 800, 300, 400, mode));
        EXPECT_EQ(0, layout.band);
        EXPECT_EQ(800 - 32, layout.Find(view_id::kSampleImages)->height);
        EXPECT_EQ(800, layout.Find(view_id::kSmallStrip)->y);
    }
}

TEST(AppLayout, ALowWindowSplitsTheLeftColumnInThirds)
{
    AppLayoutInput in = Input(1000, 400, 300, 300);
    in.virtualFolderHeight = 200;
    in.dateSortHeight = 100;   // 400-100-32-300 = -32 < 75
    CAppLayout layout;
    layout.Compute(in);
    const int32_t all = 400 - 100 - 32;   // 268
    EXPECT_EQ(89, layout.tree);
    EXPECT_EQ(89, layout.folders);
    EXPECT_EQ(90, layout.dates);   // the odd pixel
    EXPECT_EQ(all, layout.tree + layout.folders + layout.dates);
    EXPECT_EQ(32 + 89, layout.Find(view_id::kVirtualFolders)->y);
    EXPECT_EQ(32 + 89 + 89, layout.Find(view_id::kDateSort)->y);
}

TEST(AppLayout, EveryViewModeShowsTheViewsOfItsRow)
{
    using namespace view_id;
    const std::vector<std::vector<int32_t>> shown = {
        {kSidePanel, kFolderContent, kSmallStrip, kLibraryFilter, kBottomInfo},
        {kSmallStrip, kImageSearch, kSearchResults},
        {kPatternConfiguration, kSampleImages},
        {kUrlGrabber, kGrabberResults},
        {kSidePanel, kSmallStrip, kBigPreview},
        {kSmallStrip, kVisualSort, kVisualSortResults},
        {kFolderContent, kSmallStrip, kLibraryFilter, kBottomInfo, kWebServer},
    };
    const std::vector<int32_t> untouched = {kCatalogueTree, kTabBar, kVirtualFolders, kDateSort, kTimeline};
    for (int32_t mode = 0; mode < 7; ++mode)
        for (int32_t i = 0; i < CViewFactory::kViewCount; ++i) {
            const int32_t id = CViewFactory::Specs()[i].id;
            const bool isShown = std::find(shown[mode].begin(), shown[mode].end(), id) != shown[mode].end();
            const bool isUntouched = std::find(untouched.begin(), untouched.end(), id) != untouched.end();
            EXPECT_EQ(isUntouched ? -1 : isShown ? 1 : 0, CAppLayout::Visibility(id, mode, false, false))
                << "mode " << mode << " view " << id;
        }
    // The library filter in mode 0: a user's switch shows it, the start-up switch only when it
    // was left visible; the web server mode shows it either way.
    EXPECT_EQ(1, CAppLayout::Visibility(kLibraryFilter, 0, false, false));
    EXPECT_EQ(0, CAppLayout::Visibility(kLibraryFilter, 0, true, false));
    EXPECT_EQ(1, CAppLayout::Visibility(kLibraryFilter, 0, true, true));
    EXPECT_EQ(1, CAppLayout::Visibility(kLibraryFilter, 6, true, false));
    EXPECT_EQ(-1, CAppLayout::Visibility(kSidePanel, 7, false, false));
}

// ---- the application ----------------------------------------------------------------------------

// The application with the desktop's "open" recorded instead of carried out.
class ShellRecordingApp : public CTovixApp
{
public:
    using CTovixApp::CTovixApp;
    INT_PTR ShellOpen(const char* path) override
    {
        opened.push_back(path ? path : "");
        return openResult;
    }
    bool HasProgramFor(const char* path) override
    {
        asked.push_back(path ? path : "");
        return programKnown;
    }
    INT_PTR ShellRun(const char* program, const char* path) override
    {
        started.push_back(std::string(program) + " | " + path);
        return runResult;
    }
    void ShowAlert(CStringObject* text, HWND) override
    {
        alerts.push_back(text && text->CStr() ? text->CStr() : "");
        delete text;
    }
    // The folder chooser answers with folderAnswer when one is set (no chooser opens).
    const char* BrowseForFolder(const char* title, const char* initialFolder, bool newFolderButton, HWND owner) override
    {
        if (!folderAnswer)
            return CTovixApp::BrowseForFolder(title, initialFolder, newFolderButton, owner);
        browseTitles.push_back(title ? title : "");
        return folderAnswer;
    }
    const char* folderAnswer = nullptr;
    std::vector<std::string> browseTitles;
    std::vector<std::string> opened;
    std::vector<std::string> started;
    std::vector<std::string> alerts;
    INT_PTR runResult = 42;
    INT_PTR openResult = 42;
    bool programKnown = true;
    std::vector<std::string> asked;
};

// Notes the codes it is offered (and takes every one, so that nothing opens).
class BusLog : public CRootObject
{
public:
    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord object) override
    {
        // The pattern configuration asks for its category list at start-up; not the shell's.
        if (code == bus::kPatternsChanged)
            return true;
        codes.push_back(code);
        firstValues.push_back(int32_t(word1));
        if (code == bus::kAlert) {
            auto* text = reinterpret_cast<CStringObject*>(object);
            alerts.push_back(text && text->CStr() ? text->CStr() : "");
            owners.push_back(word2);
            delete text;
        }
        return true;
    }
    std::vector<int32_t> codes;
    std::vector<int32_t> firstValues;
    std::vector<std::string> alerts;
    std::vector<BusWord> owners;
};

class AppShell : public AppTest
{
protected:
    // Starts the built application up to the shown main window with the log, instead of the
    // application, taking the bus messages the start posts.
    bool StartUpLogged(BusLog& log)
    {
        g_controler->RemoveListener(app.get());
        g_controler->AddListener(&log);
        tovix_entry::RegisterMainWindowClass(nullptr);
        const bool started = tovix_entry::StartUp(app.get());
        while (g_controler->HasPending())
            g_controler->DispatchOne();
        g_controler->RemoveListener(&log);
        return started;
    }

    ShellRecordingApp* StartRecording()
    {
        auto* made = new ShellRecordingApp(nullptr);
        app.reset(made);
        tovix_entry::SetApplication(made);
        tovix_entry::RegisterMainWindowClass(nullptr);
        EXPECT_TRUE(tovix_entry::StartUp(made));
        EXPECT_TRUE(made->IsStarted());
        // The views' first fills run on their workers; started means they have ended.
        EXPECT_TRUE(StartJobsEnded(made));
        return made;
    }

};

// The application with stand-in views put where the view factory's would be.
class ViewHostApp : public CTovixApp
{
public:
    using CTovixApp::CTovixApp;
    void Put(int32_t id, UControl* view)
    {
        // The adapters' workers call the views the factory made directly: they stop before
        // those views give way, as the program's shut-down stops them before its views go.
        if (CKeyWordsViewDataAdapter* keywords = GetKeyWordsViewDataAdapter()) keywords->Kill(INFINITE);
        if (libraryAdapter) libraryAdapter->Kill(INFINITE);
        for (int32_t i = 0; i < CViewFactory::kViewCount; ++i)
            if (CViewFactory::Specs()[i].id == id) {
                // A view the factory made gives way to the stand-in.
                if (views[i] && g_controler) g_controler->RemoveListener(views[i]);
                delete views[i];
                views[i] = view;
            }
    }
};

// A termination request that comes while the program starts (its catalogue's check can take
// minutes) is answered once the start is done: the main window is shown, then closed as by its
// close box.
TEST_F(AppShell, ATerminationRequestDuringTheStartClosesTheWindowOnceItIsShown)
{
    Build();
    platform::CatchTerminationRequests();
    ASSERT_EQ(::raise(SIGTERM), 0);   // caught, and kept until it is answered
    tovix_entry::RegisterMainWindowClass(nullptr);
    ASSERT_TRUE(tovix_entry::StartUp(app.get()));
    const HWND main = app->GetMainWindow();
    EXPECT_TRUE(IsWindow(main) && IsWindowVisible(main)) << "the start ends with its window shown";
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(main); })) << "the request closes it afterwards";
}

TEST_F(AppShell, ViewsAreShownByModeAndPlacedByTheLayout)
{
    WriteFile(PrefsPath(), PrefsFile({{"app.maximized", 0}, {"tovixapp.folderwidth", 600},
                                      {"tovixapp.foldercontentwidth", 100}}));
    auto* host = new ViewHostApp(nullptr);
    app.reset(host);
    tovix_entry::SetApplication(host);
    tovix_entry::RegisterMainWindowClass(nullptr);
    ASSERT_TRUE(tovix_entry::StartUp(host));
    HWND main = app->GetMainWindow();
    // A 1000 x 700 client area.
    RECT outer{};
    RECT client{};
    GetWindowRect(main, &outer);
    GetClientRect(main, &client);
    SetWindowPos(main, nullptr, 0, 0, 1000 + (outer.right - outer.left) - client.right,
                 700 + (outer.bottom - outer.top) - client.bottom, SWP_NOZORDER | SWP_NOMOVE);
    PumpFor(50);
    GetClientRect(main, &client);
    ASSERT_EQ(1000, client.right);
    ASSERT_EQ(700, client.bottom);

    for (int32_t i = 0; i < CViewFactory::kViewCount; ++i) {
        const int32_t id = CViewFactory::Specs()[i].id;
        const int32_t height = id == view_id::kTabBar ? 32 : (id == view_id::kVirtualFolders || id == view_id::kDateSort) ? 150 : 40;
        auto* view = new USwitchableView(nullptr, main, id, 0, 0, 100, height, 0, true);
        view->Show();
        host->Put(id, view);
    }
    for (int32_t mode = 0; mode < 7; ++mode) {
        host->SwitchViewMode(mode, false);
        for (int32_t i = 0; i < CViewFactory::kViewCount; ++i) {
            const int32_t id = CViewFactory::Specs()[i].id;
            const int32_t wanted = CAppLayout::Visibility(id, mode, false, false);
            if (wanted >= 0) {
                EXPECT_EQ(wanted == 1, app->GetView(id)->IsShown()) << "mode " << mode << " view " << id;
            }
        }
    }
    host->SwitchViewMode(0, false);
    app->OnSize(main, WM_SIZE, 0, 0);
    EXPECT_EQ(450, app->GetLeftColumnWidth());
    EXPECT_EQ(160, app->GetMiddleColumnWidth());
    struct Want {
        int32_t id, x, y, w, h;
    };
    // L 450, M 160, right 390; the tree gets 700-100-32-150-150; the filter is shown (200).
    const Want wants[] = {{view_id::kSmallStrip, 0, 600, 1000, 100},   {view_id::kTabBar, 0, 0, 1000, 32},
                          {view_id::kCatalogueTree, 0, 32, 450, 268},  {view_id::kVirtualFolders, 0, 300, 450, 150},
                          {view_id::kDateSort, 0, 450, 450, 150},      {view_id::kLibraryFilter, 450, 32, 160, 200},
                          {view_id::kTimeline, 450, 232, 160, 76},     {view_id::kFolderContent, 450, 308, 160, 225},
                          {view_id::kBottomInfo, 450, 533, 160, 67},   {view_id::kSidePanel, 610, 32, 390, 568}};
    for (const Want& want : wants) {
        UControl* view = app->GetView(want.id);
        EXPECT_EQ(want.x, view->GetX()) << want.id;
        EXPECT_EQ(want.y, view->GetY()) << want.id;
        EXPECT_EQ(want.w, view->GetWidth()) << want.id;
        EXPECT_EQ(want.h, view->GetHeight()) << want.id;
    }
    // Bus 13514 hides the shown filter and the timeline moves up to the tab bar.
    EXPECT_TRUE(app->HandleMessage(bus::kToggleLibraryFilter, 0, 0, 0));
    EXPECT_FALSE(app->GetView(view_id::kLibraryFilter)->IsShown());
    EXPECT_EQ(32, app->GetView(view_id::kTimeline)->GetY());
    // The left column alone: the virtual folders go right below the tree.
    app->GetView(view_id::kVirtualFolders)->MoveTo(0, 0);
    EXPECT_EQ(0, app->LayoutLeftColumn(120, 0));
    EXPECT_EQ(300, app->GetView(view_id::kVirtualFolders)->GetY());
    EXPECT_EQ(120, app->GetView(view_id::kVirtualFolders)->GetHeight());
}

TEST_F(AppShell, StartUpEndsWithKeywordConversionOrBackupReminder)
{
    struct Case {
        int32_t keywordStatus;
        bool backupDue;
        std::vector<int32_t> codes;
        std::vector<int32_t> values;
    };
    const Case cases[] = {
        {0, true, {268}, {0}},                 // the keyword index first; no backup check
        // 257 is taken by the keyword adapter (checked below); 47 with a = 1: the settings in
        // their backup state.
        {1, true, {279, 47}, {0, 1}},
        {1, false, {279}, {0}},
    };
    for (const Case& c : cases) {
        WriteFile(PrefsPath(), PrefsFile({{"app.maximized", 0}}));
        Build();
        {
            CScopedConnection conn(app->GetCatalogue());
            app->GetCatalogue()->SetKeywordConversionStatus(conn.get(), c.keywordStatus);
        }
        app->GetCatalogue()->ScheduleNextBackup(c.backupDue ? 0 : 7);
        BusLog log;
        ASSERT_TRUE(StartUpLogged(log));
        EXPECT_EQ(c.codes, log.codes) << c.keywordStatus << c.backupDue;
        EXPECT_EQ(c.values, log.firstValues);
        if (c.keywordStatus != 0) {
            // The keyword adapter loads the catalogue files' keywords on its own thread.
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangLimitMs);
            while (app->GetKeyWordsViewDataAdapter()->GetLastLoadedType() != 0 && std::chrono::steady_clock::now() < end)
                Sleep(10);
            EXPECT_EQ(0, app->GetKeyWordsViewDataAdapter()->GetLastLoadedType());
        }
        Stop();
        fs::remove_all(DataFolder());
    }
}

TEST_F(AppShell, StartTellsOfADamagedLanguageFileAndAReadOnlyDataFolderAndQuietlyRemovesAnOldWriteBackRecord)
{
    const std::string lang = ReadFile(fs::path(TOVIX_SOURCE_DIR) / "resources/lang.xml");
    // The record an older version kept while it wrote texts into the photo files.
    const fs::path record = DataFolder() / "pendingwriteback.txt";
    struct Case {
        const char* name;
        bool cutLanguageFile;
        bool readOnlyData;
        bool oldWriteBackRecord;
        std::vector<int32_t> notices;   // the texts of the alerts posted, in order
    };
    const Case cases[] = {
        {"nothing to tell", false, false, false, {}},
        {"lang.xml cut in the middle", true, false, false, {1965}},
        {"a read-only data folder", false, true, false, {1971}},
        {"a record an older version's write into the files left", false, false, true, {}},
    };
    std::vector<int32_t> quietStart;   // what a start with nothing to tell posts
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(ProgramFolder() / "lang.xml", c.cutLanguageFile ? lang.substr(0, lang.size() / 2) : lang);
        WriteFile(PrefsPath(), PrefsFile({{"app.maximized", 0}}, {{"dlgprefs.lang", "en"}}));
        const fs::path left = scratch / "photo one.jpg";
        // The hidden copy a killed older version left beside its file, and one of a program
        // that runs.
        const pid_t ended = fork();
        if (ended == 0)
            _exit(0);
        ASSERT_GT(ended, 0);
        waitpid(ended, nullptr, 0);
        const fs::path stale = scratch / (".tovixcopy-" + std::to_string(ended) + "-0-123");
        const fs::path running = scratch / (".tovixcopy-" + std::to_string(getppid()) + "-0-456");
        if (c.oldWriteBackRecord) {
            WriteFile(record, "T 10 Husum\nP " + left.string() + "\nP " + (scratch / "two.jpg").string() + "\nD " +
                                  (scratch / "two.jpg").string() + "\n");
            WriteFile(stale, "partial");
            WriteFile(running, "partial");
        }
        if (c.readOnlyData)
            fs::permissions(DataFolder(), fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
        const std::string prefsBefore = ReadFile(PrefsPath());
        Build();
        BusLog log;
        ASSERT_TRUE(StartUpLogged(log));
        // Every text of the program is there, from the built-in copy where the file lacks it.
        EXPECT_TRUE(g_languageStore->GetMissingNumbers().empty());
        ASSERT_EQ(c.notices.size(), log.alerts.size());
        for (size_t i = 0; i < c.notices.size(); ++i) {
            const std::string text = ui::LanguageText(c.notices[i]);
            EXPECT_EQ(0u, log.alerts[i].find(text.substr(0, text.find("%s")))) << log.alerts[i];
        }
        if (quietStart.empty())
            quietStart = log.codes;
        if (c.oldWriteBackRecord) {
            // No question, no notice: the start posts what a start with nothing to tell posts,
            // and the record is gone.
            EXPECT_EQ(quietStart, log.codes);
            EXPECT_FALSE(fs::exists(record)) << "removed at the start";
            EXPECT_FALSE(fs::exists(stale)) << "what the killed older version left is removed at the start";
            EXPECT_TRUE(fs::exists(running)) << "a running program's copy is its own";
        }
        fs::remove(running);
        Stop();
        if (c.readOnlyData) {
            // Used read-only: neither made writable nor written.
            struct stat info{};
            ASSERT_EQ(0, ::stat(DataFolder().c_str(), &info));
            EXPECT_EQ(0500u, info.st_mode & 0777);
            EXPECT_EQ(prefsBefore, ReadFile(PrefsPath()));
            fs::permissions(DataFolder(), fs::perms::owner_all, fs::perm_options::replace);
        }
        fs::remove_all(DataFolder());
    }
}

TEST_F(AppShell, StoredViewModeIsClampedAtStart)
{
    const std::pair<int, int> cases[] = {{9, 6}, {-3, 0}, {4, 4}};
    for (const auto& [stored, expected] : cases) {
        WriteFile(PrefsPath(), PrefsFile({{"app.currview", stored}, {"app.maximized", 0}}));
        Start();
        EXPECT_EQ(expected, app->GetViewMode()) << stored;
        Stop();
    }
}

TEST_F(AppShell, MenuCommandsActOrPostTheirDialogCodes)
{
    // Started, the jobs it left to workers have ended: their bus messages are not in the log.
    ShellRecordingApp* shell = StartRecording();
    BusLog log;
    g_controler->RemoveListener(app.get());
    g_controler->AddListener(&log);
    while (g_controler->HasPending())
        g_controler->DispatchOne();
    log.codes.clear();

    const std::pair<int32_t, int32_t> posting[] = {{40008, 47},  {40024, 215}, {40025, 217}, {40026, 225},
                                                   {40027, 250}, {40028, 281}, {40012, 54}};
    for (const auto& [command, code] : posting) {
        EXPECT_EQ(1, app->OnCommand(app->GetMainWindow(), WM_COMMAND, command, 0)) << command;
        while (g_controler->HasPending())
            g_controler->DispatchOne();
        ASSERT_EQ(1u, log.codes.size()) << command;
        EXPECT_EQ(code, log.codes.back()) << command;
        log.codes.clear();
    }
    // The manual opens from the program folder; where it is missing an alert names its path.
    const std::string manual = std::string(app->GetProgramFolder()) + "Manual Tovix.pdf";
    ASSERT_FALSE(fs::exists(manual));
    const size_t alerts = shell->alerts.size();
    EXPECT_EQ(1, app->OnCommand(app->GetMainWindow(), WM_COMMAND, 40011, 0));
    ASSERT_EQ(alerts + 1, shell->alerts.size());
    EXPECT_NE(std::string::npos, shell->alerts.back().find(manual)) << shell->alerts.back();
    EXPECT_TRUE(shell->opened.empty());
    WriteFile(manual, "%PDF-1.4\n");
    EXPECT_EQ(1, app->OnCommand(app->GetMainWindow(), WM_COMMAND, 40011, 0));
    EXPECT_EQ(alerts + 1, shell->alerts.size());
    ASSERT_EQ(1u, shell->opened.size());
    EXPECT_EQ(manual, shell->opened[0]);
    ASSERT_EQ(1u, shell->asked.size());
    EXPECT_EQ(manual, shell->asked[0]);
    // Where no program shows PDF files, or the desktop's open fails, the alert says where the
    // manual is instead of nothing happening.
    const struct {
        bool programKnown;
        INT_PTR openResult;
        size_t opened;
    } unshown[] = {{false, 42, 1}, {true, SE_ERR_NOASSOC, 2}};
    for (const auto& c : unshown) {
        SCOPED_TRACE(c.programKnown);
        shell->programKnown = c.programKnown;
        shell->openResult = c.openResult;
        const size_t before = shell->alerts.size();
        EXPECT_EQ(1, app->OnCommand(app->GetMainWindow(), WM_COMMAND, 40011, 0));
        ASSERT_EQ(before + 1, shell->alerts.size());
        EXPECT_NE(std::string::npos, shell->alerts.back().find(manual)) << shell->alerts.back();
        EXPECT_NE(std::string::npos, shell->alerts.back().find("PDF")) << shell->alerts.back();
        EXPECT_EQ(c.opened, shell->opened.size());
    }
    shell->programKnown = true;
    shell->openResult = 42;
    // 20003 is taken without effect.
    EXPECT_EQ(1, app->OnCommand(app->GetMainWindow(), WM_COMMAND, 20003, 0));
    // The information window.
    EXPECT_EQ(1, app->OnCommand(app->GetMainWindow(), WM_COMMAND, 40001, 0));
    EXPECT_NE(nullptr, app->GetInfoWindow());
    // Ids without a command are not handled and post nothing.
    for (int32_t command = 40002; command <= 40028; ++command) {
        if (command == 40008 || command == 40011 || command == 40012 || command == 40016 ||
            (command >= 40024 && command <= 40028))
            continue;
        EXPECT_EQ(0, app->OnCommand(app->GetMainWindow(), WM_COMMAND, command, 0)) << command;
    }
    EXPECT_FALSE(g_controler->HasPending());
    EXPECT_TRUE(log.codes.empty());
    // Quit closes the window when no view works.
    EXPECT_EQ(0, app->OnCommand(app->GetMainWindow(), WM_COMMAND, 40000, 0));
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(app->GetMainWindow()); }));
    g_controler->RemoveListener(&log);
}

TEST_F(AppShell, BusCodesOutsideTheTableAreLeftToOthers)
{
    Start();
    for (int32_t code : {282, 300, 9999, 13515, 46, 0})
        EXPECT_FALSE(app->HandleMessage(code, 0, 0, 0)) << code;
    // Codes with a missing object are still taken.
    for (int32_t code : {49, 156})
        EXPECT_TRUE(app->HandleMessage(code, 0, 0, 0)) << code;
    // The library filter toggle is taken without the view.
    EXPECT_TRUE(app->HandleMessage(bus::kToggleLibraryFilter, 0, 0, 0));
}

TEST_F(AppShell, ViewModeMessageSwitchesTheMode)
{
    Start();
    EXPECT_TRUE(app->HandleMessage(bus::kViewMode, 4, 0, BusWord(-1)));
    EXPECT_EQ(4, app->GetViewMode());
    EXPECT_TRUE(app->HandleMessage(bus::kViewMode, 2, 0, 0));
    EXPECT_EQ(2, app->GetViewMode());
    EXPECT_EQ(0, app->GetLayout().band);   // laid out again for mode 2
}

// A bus that keeps, at the start's first message (the keyword conversion, or the keyword
// entry's list type sent at once), which views the application had made and which of them
// listened by then.
class StartWatchingBus : public CControler
{
public:
    explicit StartWatchingBus(CTovixApp* app) : app(app) {}
    void AddListener(CRootObject* object) override
    {
        listening.push_back(object);
        CControler::AddListener(object);
    }
    bool Send(int32_t code, BusWord word1, BusWord word2, BusWord word3) override
    {
        Look(code);
        return CControler::Send(code, word1, word2, word3);
    }
    bool Post(int32_t code, BusWord word1, BusWord word2, BusWord word3) override
    {
        Look(code);
        return CControler::Post(code, word1, word2, word3);
    }
    bool Listens(const CRootObject* view) const
    {
        return std::find(listeningAtFirst.begin(), listeningAtFirst.end(), view) != listeningAtFirst.end();
    }

    bool looked = false;
    std::map<int32_t, UControl*> madeAtFirst;   // view id -> view, at the first message
    std::vector<CRootObject*> listeningAtFirst;

private:
    void Look(int32_t code)
    {
        if (looked || (code != bus::kKeywordConversion && code != bus::kKeywordListType))
            return;
        looked = true;
        for (int32_t i = 0; i < CViewFactory::kViewCount; ++i) {
            const int32_t id = CViewFactory::Specs()[i].id;
            madeAtFirst[id] = app->GetView(id);
        }
        listeningAtFirst = listening;
    }

    CTovixApp* app;
    std::vector<CRootObject*> listening;
};

// A start in the Library makes all twenty views, those only other modes show too (hidden), and
// the bus listeners among them hear the bus before the start's first message is sent.
TEST_F(AppShell, AStartInTheLibraryMakesAllTwentyViewsBeforeItsFirstMessage)
{
    app = std::make_unique<CTovixApp>(nullptr);
    delete g_controler;   // the application deletes whichever bus is there
    auto* watching = new StartWatchingBus(app.get());
    g_controler = watching;
    tovix_entry::SetApplication(app.get());
    ASSERT_TRUE(app->Start());
    tovix_entry::RegisterMainWindowClass(nullptr);
    ASSERT_TRUE(tovix_entry::StartUp(app.get()));
    ASSERT_EQ(0, app->GetViewMode());
    ASSERT_TRUE(watching->looked);
    for (int32_t i = 0; i < CViewFactory::kViewCount; ++i) {
        const ViewSpec& spec = CViewFactory::Specs()[i];
        SCOPED_TRACE(spec.className);
        UControl* view = watching->madeAtFirst[spec.id];
        ASSERT_NE(nullptr, view);
        EXPECT_EQ(view, app->GetView(spec.id));
        // The table's listeners; some others register themselves for what they answer.
        if (spec.busListener)
            EXPECT_TRUE(watching->Listens(view));
    }
    const int32_t otherModes[] = {view_id::kImageSearch,   view_id::kSearchResults, view_id::kSampleImages,
                                  view_id::kGrabberResults, view_id::kBigPreview,    view_id::kVisualSortResults};
    for (int32_t id : otherModes) {
        EXPECT_TRUE(watching->Listens(watching->madeAtFirst[id])) << id;
        EXPECT_FALSE(app->GetView(id)->IsShown()) << id;
    }
    EXPECT_TRUE(PumpUntil([&] { return !app->IsBusy(false); }));
}

// The views that only another mode shows, made at start, are shown by their mode where the
// layout puts them, take the clicks on their title bars (the timeline, shown in every mode, lies
// below them) and answer the bus; left and shown again, the mode shows the same views.
struct ModeViews {
    int32_t mode;
    std::vector<int32_t> ids;
    int32_t onlyTheyAnswer;   // a bus code that, sent without words, does no more than be taken
};
const ModeViews kModeViews[] = {
    {1, {view_id::kImageSearch, view_id::kSearchResults}, bus::kClearSearchResults},
    {2, {view_id::kPatternConfiguration, view_id::kSampleImages}, bus::kSamplesEnable},
    {3, {view_id::kUrlGrabber, view_id::kGrabberResults}, bus::kGrabStopped},
    {4, {view_id::kBigPreview}, bus::kBigPreviewShow},
    {5, {view_id::kVisualSort, view_id::kVisualSortResults}, bus::kReportPosition},
    {6, {view_id::kWebServer}, bus::kWebServerNoOp},
};

TEST_F(AppShell, ViewsOfOtherModesMadeAtStartAreShownByTheirMode)
{
    Start();
    ASSERT_EQ(0, app->GetViewMode());
    for (const ModeViews& c : kModeViews) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        std::vector<UControl*> made;
        for (int32_t id : c.ids) {
            ASSERT_NE(nullptr, app->GetView(id)) << id;
            EXPECT_FALSE(app->GetView(id)->IsShown()) << id;
            made.push_back(app->GetView(id));
        }
        EXPECT_TRUE(app->HandleMessage(bus::kViewMode, c.mode, 0, 0));
        for (int32_t id : c.ids) {
            UControl* view = app->GetView(id);
            EXPECT_TRUE(view->IsShown()) << id;
            const ViewPlacement* at = app->GetLayout().Find(id);
            ASSERT_NE(nullptr, at) << id;
            EXPECT_EQ(at->x, view->GetX()) << id;
            EXPECT_EQ(at->y, view->GetY()) << id;
            EXPECT_EQ(at->width, view->GetWidth()) << id;
            EXPECT_EQ(at->height, view->GetHeight()) << id;
            // The middle of the title bar's row takes the click, and is drawn, as the view's.
            POINT top{view->GetWidth() / 2, 8};
            ClientToScreen(view->GetHwnd(), &top);
            const HWND hit = WindowFromPoint(top);
            EXPECT_TRUE(hit == view->GetHwnd() || IsChild(view->GetHwnd(), hit)) << id;
            QWidget* main = platform::WindowHostWidget(app->GetMainWindow());
            auto* drawn = dynamic_cast<platform::HostWidget*>(main->childAt(main->mapFromGlobal(QPoint(top.x, top.y))));
            ASSERT_NE(nullptr, drawn) << id;
            EXPECT_TRUE(drawn->hwnd() == view->GetHwnd() || IsChild(view->GetHwnd(), drawn->hwnd())) << id;
        }
        EXPECT_TRUE(g_controler->Send(c.onlyTheyAnswer, 1, 0, 0));
        EXPECT_TRUE(app->HandleMessage(bus::kViewMode, 0, 0, 0));
        for (int32_t id : c.ids)
            EXPECT_FALSE(app->GetView(id)->IsShown()) << id;
        EXPECT_TRUE(app->HandleMessage(bus::kViewMode, c.mode, 0, 0));
        for (size_t i = 0; i < c.ids.size(); ++i)
            EXPECT_EQ(made[i], app->GetView(c.ids[i])) << "made again: " << c.ids[i];
    }
}

TEST_F(AppShell, ViewModeMessagePressesTheTabWhenAsked)
{
    Start();
    auto* tabs = dynamic_cast<UViewTabBar*>(app->GetView(view_id::kTabBar));
    ASSERT_NE(nullptr, tabs);
    auto pressed = [&] {
        std::vector<int> out;
        for (int i = 0; i < UViewTabBar::kButtonCount; ++i)
            if (tabs->GetButton(i)->GetState() == UButton::kStatePressed) out.push_back(i);
        return out;
    };
    struct Case {
        int32_t mode, press;
        std::vector<int> tabs;
    };
    // b = 1 presses the new mode's tab alone (a view switched the mode); b = 0 leaves the tab
    // bar as it is (the tab bar itself asked for the switch).
    for (const Case& c : {Case{3, 1, {3}}, Case{1, 0, {3}}, Case{5, 1, {5}}, Case{0, 1, {0}}}) {
        EXPECT_TRUE(app->HandleMessage(bus::kViewMode, c.mode, c.press, 0));
        EXPECT_EQ(c.mode, app->GetViewMode());
        EXPECT_EQ(c.tabs, pressed()) << "mode " << c.mode << " b " << c.press;
    }
}

// The export, e-mail, stored-previews, external-programs and batch dialogs open from their bus
// codes and take over the list of image copies (the preview dialog a folder node).
TEST_F(AppShell, BatchAndMailDialogsOpenFromTheBus)
{
    Start();
    enum Object { kNone, kList, kNode };
    struct Case {
        int32_t code;
        Object object;
        const char* dialog;   // part of the class name, or null
    };
    const Case cases[] = {{184, kList, nullptr},
                          {215, kList, nullptr},
                          {217, kNone, nullptr},
                          {225, kNone, nullptr},
                          {250, kNone, nullptr},
                          {195, kList, "UDialogCopyToVirtFolder"},
                          {197, kNode, "UDialogCreatePreviewImages"},
                          {201, kList, "UDialogAssignImagesToPattern"},
                          {202, kList, "UDialogDeleteFiles"},
                          {213, kList, "UDialogCreateThumbnails"},
                          {214, kList, "UDialogCreateSlideShow"}};
    for (const Case& c : cases) {
        std::string opened;
        Script script({[&] {
            UDialog* dialog = UDialog::GetCurrentDialog();
            if (!dialog || !dialog->GetHwnd() || !IsWindowVisible(dialog->GetHwnd()))
                return false;
            opened = typeid(*dialog).name();
            dialog->Close(0);
            return true;
        }});
        void* object = c.object == kList   ? static_cast<void*>(new CPtrList(true))
                       : c.object == kNode ? static_cast<void*>(new FolderTreeNode())
                                           : nullptr;
        EXPECT_TRUE(app->HandleMessage(c.code, 0, 0, reinterpret_cast<BusWord>(object)));
        EXPECT_TRUE(script.Done()) << c.code;
        EXPECT_FALSE(opened.empty()) << c.code;
        if (c.dialog) {
            EXPECT_NE(std::string::npos, opened.find(c.dialog)) << c.code;
        }
    }
}

// The preview and thumbnail jobs tell the grids to reload only once their dialog has closed,
// and at once: both messages have arrived, in order, when the bus code returns, before any
// bus tick could deliver a posted one.
TEST_F(AppShell, BatchJobsSendTheirReloadsAtOnceAfterTheDialogCloses)
{
    Start();
    struct Recorder : CRootObject {
        bool HandleMessage(int32_t code, BusWord, BusWord, BusWord) override
        {
            if (code == bus::kGridsReloadPreviews || code == bus::kGridsReloadFolder || code == bus::kGridReloadThumbnails || code == bus::kSearchReloadThumbnails)
                seen.push_back({code, UDialog::GetCurrentDialog() != nullptr &&
                                          UDialog::GetCurrentDialog()->GetHwnd() != nullptr &&
                                          IsWindow(UDialog::GetCurrentDialog()->GetHwnd())});
            return false;
        }
        std::vector<std::pair<int32_t, bool>> seen;   // code, a dialog window still up
    } recorder;
    // The recorder takes the application's early place on the bus, so that it hears the
    // reloads before the views take them; the application's own handler is called directly.
    g_controler->RemoveListener(app.get());
    g_controler->AddListener(&recorder);
    struct Case {
        int32_t code;
        bool node;
        std::vector<int32_t> reloads;
    };
    const Case cases[] = {{197, true, {145, 153}}, {213, false, {148, 149}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        recorder.seen.clear();
        size_t seenWhileOpen = 99;
        Script script({[&] {
            UDialog* dialog = UDialog::GetCurrentDialog();
            if (!dialog || !dialog->GetHwnd() || !IsWindowVisible(dialog->GetHwnd()))
                return false;
            seenWhileOpen = recorder.seen.size();
            dialog->Close(0);
            return true;
        }});
        void* object = c.node ? static_cast<void*>(new FolderTreeNode()) : static_cast<void*>(new CPtrList(true));
        EXPECT_TRUE(app->HandleMessage(c.code, 0, 0, reinterpret_cast<BusWord>(object)));
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(0u, seenWhileOpen);
        ASSERT_EQ(2u, recorder.seen.size());
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(c.reloads[i], recorder.seen[i].first);
            EXPECT_FALSE(recorder.seen[i].second);
        }
    }
    g_controler->RemoveListener(&recorder);
    g_controler->AddListener(app.get());
}

// The web server view is part of the layout: its settings are saved when the main window goes,
// and while it serves, the program counts as busy (the close question warns) and greys the
// settings. Its bus codes do not take the dialogs' codes away from the application.
TEST_F(AppShell, WebServerViewSavesItsSettingsAtCloseAndMakesTheProgramBusy)
{
    Start();
    EXPECT_TRUE(app->HandleMessage(bus::kViewMode, 6, 0, 0));
    auto* view = dynamic_cast<USwitchableHttpServerView*>(app->GetView(view_id::kWebServer));
    ASSERT_NE(nullptr, view);
    for (int32_t code : {184, 195, 197, 201, 202, 213, 214, 215, 217, 225, 250, 47, 49, 126})
        EXPECT_FALSE(view->HandleMessage(code, 0, 0, 0)) << code;

    CNameCounterTable* counters = app->GetNameCounterTable();
    ASSERT_NE(nullptr, counters);
    counters->SetNamedValue(new CStringObject("USwitchableHttpServerView"), 1);   // as a started server sets it
    EXPECT_TRUE(app->IsBusy(false));
    counters->SetNamedValue(new CStringObject("USwitchableHttpServerView"), 0);
    EXPECT_FALSE(app->IsBusy(false));

    view->GetPortField()->SetText(new CStringObject("8088"));
    view->GetCacheBox()->SetChecked(true);
    DestroyWindow(app->GetMainWindow());
    PumpFor(20);
    EXPECT_EQ(8088, app->GetPrefsStore()->GetInt("httpserver.serverport", 0));
    EXPECT_EQ(1, app->GetPrefsStore()->GetInt("httpserver.servercache", 0));
}

// A moved medium: the chooser asks for its new root, the rearrangement dialog opens on the
// medium's copy; a cancelled chooser opens nothing.
TEST_F(AppShell, RearrangeFolderAsksForTheNewRootThenOpensItsDialog)
{
    ShellRecordingApp* shell = StartRecording();
    std::string opened;
    Script script({[&] {
        UDialog* dialog = UDialog::GetCurrentDialog();
        if (!dialog || !dialog->GetHwnd() || !IsWindowVisible(dialog->GetHwnd()))
            return false;
        opened = typeid(*dialog).name();
        dialog->Close(0);
        return true;
    }});
    auto* node = new FolderTreeNode();
    std::snprintf(node->name, sizeof node->name, "/media/old/photos");
    node->mediumId = 3;
    shell->folderAnswer = "/media/new/photos";
    EXPECT_TRUE(shell->HandleMessage(bus::kRearrangeFolder, 0, 0, reinterpret_cast<BusWord>(node)));
    EXPECT_TRUE(script.Done());
    EXPECT_NE(std::string::npos, opened.find("UDialogRearrangeFolder")) << opened;
    EXPECT_EQ(std::vector<std::string>{ui::LanguageText(1134)}, shell->browseTitles);

    UDialog::SetCurrentDialog(nullptr);
    shell->folderAnswer = "";
    EXPECT_TRUE(shell->HandleMessage(bus::kRearrangeFolder, 0, 0, reinterpret_cast<BusWord>(new FolderTreeNode())));
    EXPECT_EQ(nullptr, UDialog::GetCurrentDialog());
    EXPECT_TRUE(shell->HandleMessage(bus::kRearrangeFolder, 0, 0, 0));
}

// The metadata, GPS position and XMP/IPTC preset dialogs open from their bus codes; the
// metadata dialog takes over its list, the GPS dialog its text block.
TEST_F(AppShell, MetadataDialogsOpenFromTheBus)
{
    Start();
    for (const int32_t code : {192, 240, 281}) {
        std::string opened;
        Script script({[&] {
            UDialog* dialog = UDialog::GetCurrentDialog();
            if (!dialog || !dialog->GetHwnd() || !IsWindowVisible(dialog->GetHwnd()))
                return false;
            opened = dialog->GetName();
            dialog->Close(0);
            return true;
        }});
        BusWord object = 0;
        if (code == bus::kMetadata)
            object = reinterpret_cast<BusWord>(new CPtrList(true));
        else if (code == bus::kGpsPosition)
            object = reinterpret_cast<BusWord>(new GpsTextPair{"N 48d 51m 23.45s", "E 2d 17m 40.2s", 0, 0.0f});
        EXPECT_TRUE(app->HandleMessage(code, 600, 500, object));
        EXPECT_TRUE(script.Done()) << code;
        EXPECT_EQ(opened, code == bus::kMetadata ? "dialogmetadata" : code == bus::kGpsPosition ? "dialogdms" : "dialogxmpiptcsettings");
    }
}

// Bus 66: the program the user registered for the extension gets the path as its one argument.
TEST_F(AppShell, OpenWithProgramStartsTheRegisteredProgram)
{
    ShellRecordingApp* shell = StartRecording();
    const fs::path picture = scratch / "Beach day.JPG";
    const fs::path empty = scratch / "empty.jpg";
    const fs::path other = scratch / "notes.png";
    WriteFile(picture, "\xFF\xD8\xFF\xD9");
    WriteFile(empty, "");
    WriteFile(other, "\x89PNG");
    app->GetAppPrefs()->SetString(CEditProgramList::PrefsKey(".jpg").c_str(), "/usr/bin/viewer", "");
    ASSERT_TRUE(app->GetExternalPrograms()->Load());
    struct Case {
        fs::path path;
        INT_PTR runResult;
        bool result;
        const char* started;
        bool alert;
    };
    const std::string started = "/usr/bin/viewer | " + picture.string();
    const Case cases[] = {{picture, 42, true, started.c_str(), false},
                          {picture, 2, true, started.c_str(), true},      // the program did not start
                          {empty, 42, false, nullptr, true},              // an empty file
                          {scratch / "gone.jpg", 42, false, nullptr, true},
                          {other, 42, false, nullptr, false}};           // no program registered
    for (const Case& c : cases) {
        shell->started.clear();
        shell->alerts.clear();
        shell->runResult = c.runResult;
        EXPECT_EQ(c.result, shell->OpenWithProgram(new CStringObject(c.path.c_str()), nullptr)) << c.path;
        if (c.started) {
            ASSERT_EQ(1u, shell->started.size()) << c.path;
            EXPECT_EQ(c.started, shell->started[0]);
        } else {
            EXPECT_TRUE(shell->started.empty()) << c.path;
        }
        EXPECT_EQ(c.alert ? 1u : 0u, shell->alerts.size()) << c.path;
    }
    EXPECT_TRUE(app->HandleMessage(bus::kOpenWithProgram, 0, 0, reinterpret_cast<BusWord>(new CStringObject(picture.c_str()))));
}

TEST_F(AppShell, OpeningAPathOpensOnlyListedFileTypes)
{
    ShellRecordingApp* shell = StartRecording();
    const fs::path picture = scratch / "picture.jpg";
    const fs::path script = scratch / "run.sh";
    WriteFile(picture, "\xFF\xD8\xFF\xD9");
    WriteFile(script, "#!/bin/sh\ntouch /tmp/never\n");
    BusLog log;
    g_controler->AddListener(&log);
    struct Case {
        fs::path path;
        bool opens;
    };
    const Case cases[] = {{picture, true}, {script, false}, {scratch / "gone.jpg", false}, {"", false},
                          {scratch, true}};   // a folder opens in the file manager
    for (const Case& c : cases) {
        shell->opened.clear();
        log.alerts.clear();
        EXPECT_TRUE(app->HandleMessage(bus::kOpenFile, 0, 0, reinterpret_cast<BusWord>(new CStringObject(c.path.c_str()))));
        while (g_controler->HasPending()) {
            g_controler->RemoveListener(app.get());
            g_controler->DispatchOne();
            g_controler->AddListener(app.get());
        }
        if (c.opens) {
            ASSERT_EQ(1u, shell->opened.size()) << c.path;
            EXPECT_EQ(c.path.string(), shell->opened[0]);
            EXPECT_TRUE(log.alerts.empty());
        } else {
            EXPECT_TRUE(shell->opened.empty()) << c.path;
            ASSERT_EQ(1u, log.alerts.size()) << c.path;
            EXPECT_EQ(ui::LanguageText(528), log.alerts[0]);
            EXPECT_EQ(reinterpret_cast<BusWord>(app->GetMainWindow()), log.owners[0]);
        }
    }
    g_controler->RemoveListener(&log);
}

TEST_F(AppShell, NoticeAndCloseMessages)
{
    Start();
    static std::string shown;
    platform::SetMessageBoxAnswer([](HWND, const char* text, const char* caption, UINT) {
        shown = std::string(caption ? caption : "") + "|" + (text ? text : "");
        return IDOK;
    });
    EXPECT_TRUE(app->HandleMessage(bus::kNotice, 0, 0, 0));
    platform::SetMessageBoxAnswer(nullptr);
    EXPECT_EQ(std::string(ui::LanguageText(312)) + "|" + ui::LanguageText(311), shown);
    EXPECT_TRUE(app->HandleMessage(bus::kRelayout, 0, 0, 0));
    EXPECT_TRUE(app->HandleMessage(bus::kRedraw, 0, 0, 0));
    EXPECT_TRUE(app->HandleMessage(bus::kCloseMain, 0, 0, 0));
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(app->GetMainWindow()); }));
}

TEST_F(AppShell, YesNoCancelAnswerGoesIntoTheCounter)
{
    Start();
    platform::SetMessageBoxAnswer([](HWND, const char*, const char*, UINT) { return IDNO; });
    CBoundedCounter answer(-1);
    answer.SetLower(-1);
    answer.SetUpper(10);
    EXPECT_TRUE(app->HandleMessage(bus::kAskYesNoCancel, reinterpret_cast<BusWord>(&answer), 0,
                                   reinterpret_cast<BusWord>(new CStringObject("Keep?"))));
    platform::SetMessageBoxAnswer(nullptr);
    EXPECT_EQ(1, answer.Get());
}

TEST_F(AppShell, InformationTextNamesTheVersionsAsLinked)
{
    Start();
    std::vector<char> buffer(CTovixApp::kSystemInfoSize);
    ASSERT_EQ(1, app->BuildSystemInfoText(buffer.data(), 1));
    const std::string text = buffer.data();
    std::string tiff = TIFFGetVersion();
    tiff = tiff.substr(0, tiff.find('\n'));
    const int cms = cmsGetEncodedCMMversion();
    const std::string expected[] = {
        "Version: 2.8.3",
        std::string("SQLite-Version: ") + sqlite3_libversion(),
        std::string("Qt ") + qVersion(),
        "libjpeg-turbo " + std::string(TOVIX_JPEG_TURBO_TEXT),
        std::string("libpng ") + png_get_libpng_ver(nullptr),
        tiff,
        std::string("OpenJPEG ") + opj_version(),
        "Little CMS " + std::to_string(cms / 1000) + "." + std::to_string(cms % 1000 / 10),
        OpenSSL_version(OPENSSL_VERSION),
        std::string("libcurl ") + LIBCURL_VERSION,
        // The credits in the program's language.
        std::string(ui::LanguageText(1901)),
        [] {
            char line[256];
            std::snprintf(line, sizeof line, ui::LanguageText(1902), "---");
            return std::string(line);
        }(),
    };
    for (const std::string& part : expected)
        EXPECT_NE(std::string::npos, text.find(part)) << part << "\n" << text;
    // The short form leaves the virtual-machine line out.
    ASSERT_EQ(1, app->BuildSystemInfoText(buffer.data(), 0));
    EXPECT_EQ(std::string::npos, std::string(buffer.data()).find(ui::LanguageText(84)));
    EXPECT_NE(std::string::npos, text.find(ui::LanguageText(84)));
}

// The splash shows the short form, the information window the full one: neither may end a line
// on a separator with nothing after it, say a line twice, or leave more than one empty line.
TEST_F(AppShell, InformationTextHasNoDanglingSeparatorOrRepeatedLine)
{
    Start();
    std::vector<char> buffer(CTovixApp::kSystemInfoSize);
    for (int32_t full : {0, 1}) {
        ASSERT_EQ(1, app->BuildSystemInfoText(buffer.data(), full));
        const std::string text = buffer.data();
        EXPECT_EQ(std::string::npos, text.find("\n\n\n")) << text;
        std::set<std::string> seen;
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = std::min(text.find('\n', start), text.size());
            const std::string line = text.substr(start, end - start);
            start = end + 1;
            if (line.empty())
                continue;
            EXPECT_NE(',', line.back()) << "full " << full << ": " << line;
            EXPECT_TRUE(seen.insert(line).second) << "full " << full << ", twice: " << line;
        }
        EXPECT_NE(std::string::npos, text.find(std::string("\n") + ui::LanguageText(96) + "\n")) << text;
    }
}

// The splash's short text and the information window's full one speak the program's language
// alone: the credits were English and the picture's subtitle too in a German program. A line
// that begins with another language's words (up to the first value) fails, unless this
// language's words are the same.
TEST_F(AppShell, InformationTextSpeaksOneLanguage)
{
    Start();
    const int32_t running = g_languageStore->GetSelected();
    const int32_t languages = g_languageStore->GetLanguageCount();
    ASSERT_GE(languages, 2);
    const int32_t texts[] = {96, 78, 79, 80, 81, 1900, 1901, 1902};
    auto wordsOf = [](int32_t language, int32_t id) {
        g_languageStore->SelectLanguage(language);
        const std::string text = g_languageStore->GetText(id);
        return text.substr(0, text.find('%'));
    };
    std::vector<char> buffer(CTovixApp::kSystemInfoSize);
    for (int32_t language = 0; language < languages; ++language) {
        for (int32_t full : {0, 1}) {
            g_languageStore->SelectLanguage(language);
            ASSERT_EQ(1, app->BuildSystemInfoText(buffer.data(), full));
            const std::string text = buffer.data();
            for (int32_t id : texts) {
                const std::string own = wordsOf(language, id);
                EXPECT_NE(std::string::npos, text.find(own)) << "language " << language << ", text " << id << "\n" << text;
                for (int32_t other = 0; other < languages; ++other) {
                    const std::string foreign = wordsOf(other, id);
                    if (other == language || foreign == own)
                        continue;
                    std::istringstream lines(text);
                    for (std::string line; std::getline(lines, line);)
                        EXPECT_FALSE(line.rfind(foreign, 0) == 0 && line.rfind(own, 0) != 0)
                            << "language " << language << " shows language " << other << "'s text " << id << ": " << line;
                }
            }
        }
    }
    g_languageStore->SelectLanguage(running);
}

// ---- backup and optimisation ---------------------------------------------------------------------

class Backup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("tovix_backup_" + std::to_string(getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        catalogue = std::make_unique<CMainCatalog>(new CStringObject(folder.c_str()), false);
        CScopedConnection conn(catalogue.get());
        ASSERT_TRUE(conn.IsOpen());
        catalogue->ExecuteStatement(conn.get(), "BEGIN;");
        for (int64_t id = 1; id <= kImages; ++id)
            ASSERT_EQ(SQLITE_OK, catalogue->ExecuteStatement(conn.get(),
                                                             "INSERT INTO exifiptc (files_id, rating) VALUES (?, 0);",
                                                             {id}));
        catalogue->ExecuteStatement(conn.get(), "COMMIT;");
        now.tm_year = 2013 - 1900;
        now.tm_mon = 6;
        now.tm_mday = 6;
        now.tm_hour = 14;
        now.tm_min = 5;
    }
    void TearDown() override
    {
        catalogue.reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    static constexpr int64_t kImages = 3000;
    fs::path folder;
    std::unique_ptr<CMainCatalog> catalogue;
    std::tm now{};
};

TEST_F(Backup, FolderIsNamedByTheLocalMinute)
{
    EXPECT_EQ("/db/photos/backup/2013-07-06 14-05", CCatalogueBackup::BackupFolder("/db/photos", now));
    EXPECT_EQ("/db/photos/backup/2013-07-06 14-05", CCatalogueBackup::BackupFolder("/db/photos/", now));
}

TEST_F(Backup, CopyWhileRatingsAreWrittenIsOneConsistentState)
{
    // A neighbour database is copied too.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open((folder / "virtualfolder.db").c_str(), &db));
        sqlite3_exec(db, "CREATE TABLE t (x); INSERT INTO t VALUES (42);", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    std::atomic<int64_t> committed{0};
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // Ratings in id order, each in its own transaction on the writer's own connection.
        for (int64_t id = 1; id <= kImages && !stop; ++id) {
            CScopedConnection conn(catalogue.get());
            if (!conn.IsOpen() || catalogue->SetRating(conn.get(), id, 5, false) != SQLITE_OK)
                break;
            committed = id;
        }
    });
    while (committed < 200)
        std::this_thread::yield();
    const int64_t before = committed;
    CInt64Range progress(0);
    const int32_t result = CCatalogueBackup::Backup(catalogue.get(), folder.string(), now, &progress, nullptr);
    stop = true;
    writer.join();
    ASSERT_EQ(0, result);
    EXPECT_EQ(progress.GetMaximum(), progress.GetValue());

    const fs::path copy = folder / "backup/2013-07-06 14-05" / CMainCatalog::kFileName;
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_FALSE(fs::exists(copy.string() + ".part"));
    EXPECT_EQ("ok", Scalar(copy, "PRAGMA integrity_check;"));
    // The rated rows are exactly the first ones: one state of the file, not a mixture.
    const int64_t rated = std::stoll(Scalar(copy, "SELECT count(*) FROM exifiptc WHERE rating = 5;"));
    EXPECT_GE(rated, before);
    EXPECT_EQ(std::to_string(rated),
              Scalar(copy, ("SELECT count(*) FROM exifiptc WHERE rating = 5 AND files_id <= " + std::to_string(rated)).c_str()));
    EXPECT_EQ(std::to_string(kImages), Scalar(copy, "SELECT count(*) FROM exifiptc;"));
    EXPECT_EQ("42", Scalar(folder / "backup/2013-07-06 14-05/virtualfolder.db", "SELECT x FROM t;"));

    // A second backup in the same minute replaces the first.
    EXPECT_EQ(0, CCatalogueBackup::Backup(catalogue.get(), folder.string(), now, nullptr, nullptr));
    EXPECT_EQ(std::to_string(committed.load()), Scalar(copy, "SELECT count(*) FROM exifiptc WHERE rating = 5;"));
}

TEST_F(Backup, ThePatternsAndTheAddressHistoryKeptElsewhereAreCopiedToo)
{
    const fs::path data = folder / "private";
    fs::create_directories(data);
    {
        CCategoryDatabase categories(new CStringObject(data.c_str()));
        ASSERT_TRUE(categories.AddCategory("Leuchtturm"));
        CUrlDatabase urls(new CStringObject(data.c_str()));
    }
    const std::vector<std::string> stores = {(data / CCategoryDatabase::kFileName).string(),
                                             (data / CUrlDatabase::kFileName).string(),
                                             (data / "missing.db").string()};
    ASSERT_EQ(0, CCatalogueBackup::Backup(catalogue.get(), folder.string(), now, nullptr, nullptr, stores));
    const fs::path target = folder / "backup/2013-07-06 14-05";
    EXPECT_EQ("Leuchtturm", Scalar(target / CCategoryDatabase::kFileName, "SELECT kategoriename FROM kategorien;"));
    EXPECT_EQ("ok", Scalar(target / CUrlDatabase::kFileName, "PRAGMA integrity_check;"));
    EXPECT_TRUE(fs::exists(target / CMainCatalog::kFileName));
    EXPECT_FALSE(fs::exists(target / "missing.db"));

    // Stores in the database folder itself are copied once.
    const std::vector<std::string> inFolder = {(folder / CMainCatalog::kFileName).string()};
    EXPECT_EQ(0, CCatalogueBackup::Backup(catalogue.get(), folder.string(), now, nullptr, nullptr, inFolder));
}

TEST_F(Backup, DamagedCatalogueIsNotCopied)
{
    {
        CScopedConnection conn(catalogue.get());
        catalogue->ExecuteStatement(conn.get(), "PRAGMA wal_checkpoint(TRUNCATE);");
    }
    // Scribble over the pages behind the schema.
    const fs::path file = folder / CMainCatalog::kFileName;
    {
        std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
        const auto size = fs::file_size(file);
        const std::string junk(4096, '\x5A');
        for (std::streamoff at = std::streamoff(size / 2); at + 4096 < std::streamoff(size); at += 16384) {
            out.seekp(at);
            out.write(junk.data(), std::streamsize(junk.size()));
        }
    }
    EXPECT_EQ(CCatalogueBackup::kDamaged,
              CCatalogueBackup::Backup(catalogue.get(), folder.string(), now, nullptr, nullptr));
    EXPECT_FALSE(fs::exists(folder / "backup/2013-07-06 14-05" / CMainCatalog::kFileName));
}

// Kills the process that reports the copy's first progress: a backup killed half-way.
class KillAtFirstProgress : public CInt64Range
{
public:
    KillAtFirstProgress() : CInt64Range(0) {}
    void SetValue(int64_t value) override
    {
        if (value > 0)
            ::raise(SIGKILL);
    }
};

unsigned ModeOf(const fs::path& path)
{
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 ? unsigned(info.st_mode & 07777) : 0u;
}

TEST_F(Backup, AKilledBackupLeavesOwnerOnlyLeftoversThatTheNextOneRemovesAndReports)
{
    const fs::path killed = folder / "backup/2013-07-06 14-05";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        KillAtFirstProgress progress;
        CCatalogueBackup::Backup(catalogue.get(), folder.string(), now, &progress, nullptr);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // What the kill left is nobody's but the owner's.
    const fs::path part = killed / (std::string(CMainCatalog::kFileName) + ".part");
    ASSERT_TRUE(fs::exists(part));
    EXPECT_EQ(0600u, ModeOf(part));
    EXPECT_EQ(0700u, ModeOf(killed));
    EXPECT_EQ(0700u, ModeOf(folder / "backup"));

    // The next backup removes the leftovers and says that the last one did not finish.
    now.tm_min = 6;
    EXPECT_EQ(CCatalogueBackup::kSavedAfterUnfinished,
              CCatalogueBackup::Backup(catalogue.get(), folder.string(), now, nullptr, nullptr));
    EXPECT_FALSE(fs::exists(killed));
    const fs::path copy = folder / "backup/2013-07-06 14-06" / CMainCatalog::kFileName;
    EXPECT_EQ("ok", Scalar(copy, "PRAGMA integrity_check;"));
    EXPECT_EQ(0600u, ModeOf(copy));
    EXPECT_EQ(0700u, ModeOf(copy.parent_path()));
    now.tm_min = 7;
    EXPECT_EQ(0, CCatalogueBackup::Backup(catalogue.get(), folder.string(), now, nullptr, nullptr));
}

TEST_F(Backup, DamageFoundAtStartIsMendedByTheNewestBackupThatPassesTheCheck)
{
    const fs::path file = folder / CMainCatalog::kFileName;
    {
        CScopedConnection conn(catalogue.get());
        // Enough pages that 4 MB lies well inside the file.
        catalogue->ExecuteStatement(conn.get(), "CREATE TABLE filler (b);");
        catalogue->ExecuteStatement(conn.get(), "BEGIN;");
        for (int i = 0; i < 3000; ++i)
            catalogue->ExecuteStatement(conn.get(), "INSERT INTO filler VALUES (randomblob(2000));");
        catalogue->ExecuteStatement(conn.get(), "COMMIT;");
        catalogue->ExecuteStatement(conn.get(), "PRAGMA wal_checkpoint(TRUNCATE);");
    }
    ASSERT_EQ(0, CCatalogueBackup::Backup(catalogue.get(), folder.string(), now, nullptr, nullptr));
    // A newer backup that is itself damaged is passed over.
    const fs::path newer = folder / "backup/2014-01-01 00-00";
    fs::create_directories(newer);
    fs::copy_file(folder / "backup/2013-07-06 14-05" / CMainCatalog::kFileName, newer / CMainCatalog::kFileName);
    catalogue.reset();
    ASSERT_GT(fs::file_size(file), 4u << 20);

    std::string damage;
    EXPECT_EQ("", CTovixApp::CheckDatabaseFolder(folder.string(), &damage));
    const std::string closed = CTovixApp::CatalogueStamp(folder.string());
    ASSERT_FALSE(closed.empty());
    EXPECT_EQ("", CTovixApp::CheckDatabaseFolder(folder.string(), &damage, closed));

    // 8 KB of random bytes at 4 MB: the schema still reads, the pages there do not.
    std::string junk(8192, '\0');
    std::mt19937 random(61);
    for (char& byte : junk)
        byte = char(random());
    for (const fs::path& target : {file, newer / CMainCatalog::kFileName}) {
        std::fstream out(target, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(4 << 20);
        out.write(junk.data(), std::streamsize(junk.size()));
    }
    const std::string damagedBytes = ReadFile(file);
    // The stamp of the last close no longer matches: the whole file is read again.
    EXPECT_NE(closed, CTovixApp::CatalogueStamp(folder.string()));
    EXPECT_NE("", CTovixApp::CheckDatabaseFolder(folder.string(), &damage, closed));
    EXPECT_FALSE(damage.empty());

    const std::string backup = CCatalogueBackup::NewestSoundBackup(folder.string());
    EXPECT_EQ((folder / "backup/2013-07-06 14-05" / CMainCatalog::kFileName).string(), backup);
    std::string kept;
    ASSERT_TRUE(CCatalogueBackup::RestoreBackup(backup, folder.string(), &kept));
    // Nothing is lost: the damaged file stays beside the restored one, byte for byte.
    EXPECT_EQ(damagedBytes, ReadFile(kept));
    damage.clear();
    EXPECT_EQ("", CTovixApp::CheckDatabaseFolder(folder.string(), &damage));
    EXPECT_EQ("", damage);
    EXPECT_EQ(std::to_string(kImages), Scalar(file, "SELECT count(*) FROM exifiptc;"));
    EXPECT_EQ(0600u, ModeOf(file));
}

// A catalogue file without the catalogue's tables (cut to 0 bytes, or a database without
// them) is damage where a sound backup or the stamp of a clean close of that file shows that a
// catalogue lived in it; without either it is what an unfinished first start left.
TEST_F(Backup, AnEmptiedCatalogueIsDamageWhereABackupOrACleanCloseShowsOne)
{
    const fs::path file = folder / CMainCatalog::kFileName;
    ASSERT_EQ(0, CCatalogueBackup::Backup(catalogue.get(), folder.string(), now, nullptr, nullptr));
    const fs::path backups = folder / "backup";
    const fs::path aside = folder / "kept-backups";   // where no backup is looked for
    catalogue.reset();
    const std::string closed = CTovixApp::CatalogueStamp(folder.string());
    const struct {
        const char* name;
        bool zeroBytes;     // else a database with a table that is none of the catalogue's
        bool withBackup;
        bool withStamp;
        bool damage;
    } cases[] = {
        {"0 bytes, nothing shows a catalogue", true, false, false, false},
        {"0 bytes beside a backup", true, true, false, true},
        {"0 bytes after a clean close", true, false, true, true},
        {"no catalogue tables, beside a backup", false, true, false, true},
    };
    fs::rename(backups, aside);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.zeroBytes) {
            fs::resize_file(file, 0);   // the same file, emptied
        } else {
            fs::resize_file(file, 0);
            sqlite3* db = nullptr;
            ASSERT_EQ(SQLITE_OK, sqlite3_open(file.c_str(), &db));
            EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, "CREATE TABLE leftover (x);", nullptr, nullptr, nullptr));
            sqlite3_close(db);
            ASSERT_GT(fs::file_size(file), 0u);
        }
        if (c.withBackup)
            fs::copy(aside, backups, fs::copy_options::recursive);
        std::string damage;
        const std::string reason = CTovixApp::CheckDatabaseFolder(folder.string(), &damage, c.withStamp ? closed : "");
        EXPECT_EQ(c.damage, !reason.empty()) << reason;
        EXPECT_EQ(c.damage, !damage.empty()) << damage;
        EXPECT_TRUE(fs::exists(file)) << "nothing is removed by the check";
        fs::remove_all(backups);
    }
}

// The start's check of the whole file ends early when asked, and says so; unasked it finds
// the damage as before.
TEST_F(Backup, TheQuickCheckEndsWhenAskedAndSaysSo)
{
    const std::string file = (folder / CMainCatalog::kFileName).string();
    catalogue.reset();
    std::atomic<bool> stop{true};
    bool stopped = false;
    EXPECT_EQ("", CCatalogueBackup::QuickCheck(file, &stop, &stopped));
    EXPECT_TRUE(stopped);
    stop = false;
    EXPECT_EQ("", CCatalogueBackup::QuickCheck(file, &stop, &stopped));
    EXPECT_FALSE(stopped);
    {
        std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(0);
        out.write("no database at all", 18);
    }
    EXPECT_NE("", CCatalogueBackup::QuickCheck(file, &stop, &stopped));
    EXPECT_FALSE(stopped);
}

TEST_F(Backup, OptimisationLeavesTheCatalogueWithLargePages)
{
    EXPECT_EQ(0, CCatalogueBackup::Optimise(catalogue.get()));
    EXPECT_EQ("8192", Scalar(folder / CMainCatalog::kFileName, "PRAGMA page_size;"));
    EXPECT_EQ("ok", Scalar(folder / CMainCatalog::kFileName, "PRAGMA integrity_check;"));
}

// ---- the settings dialog ------------------------------------------------------------------------

// Waits until the dialog's controls are enabled (no view at work), then clicks the button.
std::function<bool()> ClickWhenIdle(int32_t buttonId)
{
    return [=] {
        auto* dialog = dynamic_cast<UDialogSettings*>(UDialog::GetCurrentDialog());
        if (!dialog || !dialog->GetHwnd() || dialog->IsJobRunning())
            return false;
        auto* button = dynamic_cast<UButton*>(dialog->GetControl(buttonId));
        if (!button || button->IsGreyed())
            return false;
        Click(button->GetHwnd());
        return true;
    };
}

TEST_F(AppShell, SettingsBackupReportsSuccessAndFailure)
{
    WriteFile(PrefsPath(), PrefsFile({{"app.maximized", 0}, {"dlgprefs.savetime", 3}}));
    ShellRecordingApp* recording = StartRecording();
    struct Case {
        bool damage;
        bool leftovers;   // of a backup that did not finish
        int32_t text;
    };
    for (const Case c : {Case{false, false, 999}, Case{false, true, 999}, Case{true, false, 1967}}) {
        recording->alerts.clear();
        if (c.leftovers) {
            const fs::path killed = DataFolder() / "backup/2013-07-06 14-05";
            fs::create_directories(killed);
            WriteFile(killed / (std::string(CMainCatalog::kFileName) + ".part"), "half");
        }
        if (c.damage) {
            const fs::path file = DataFolder() / CMainCatalog::kFileName;
            {
                CScopedConnection conn(app->GetCatalogue());
                app->GetCatalogue()->ExecuteStatement(conn.get(), "PRAGMA wal_checkpoint(TRUNCATE);");
            }
            // Junk over every page behind the first two.
            std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
            const std::string junk(2048, '\x5A');
            for (std::streamoff at = 8192; at < std::streamoff(fs::file_size(file)); at += 4096) {
                out.seekp(at);
                out.write(junk.data(), std::streamsize(junk.size()));
            }
        }
        std::string status;
        bool reminder = false;
        Script script({ClickWhenIdle(UDialogSettings::kBackupButton), [&] {
                           auto* dialog = dynamic_cast<UDialogSettings*>(UDialog::GetCurrentDialog());
                           if (!dialog || dialog->IsJobRunning())
                               return false;
                           const char* text = dialog->GetStatusLabel()->GetText();
                           status = text ? text : "";
                           if (status.find(ui::LanguageText(c.text)) == std::string::npos)
                               return false;
                           reminder = dialog->IsBackupReminder();
                           dialog->Close(0);
                           return true;
                       }});
        EXPECT_TRUE(app->HandleMessage(bus::kSettings, 1, 0, 0));
        EXPECT_TRUE(script.Done());
        EXPECT_NE(std::string::npos, status.find(ui::LanguageText(c.text))) << status;
        // The removed leftovers are told in a note of their own: the status line has no room.
        EXPECT_EQ(recording->alerts, c.leftovers ? std::vector<std::string>{ui::LanguageText(1966)}
                                                 : std::vector<std::string>{});
        EXPECT_EQ(c.damage, reminder);   // the orange frame goes after a good backup only
        bool copied = false;
        for (const auto& entry : fs::directory_iterator(DataFolder() / "backup"))
            copied = copied || fs::exists(entry.path() / CMainCatalog::kFileName);
        EXPECT_TRUE(copied);   // the first, good backup
        if (!c.damage) {
            // The reminder moves 14 days ahead for "dlgprefs.savetime" 3.
            EXPECT_FALSE(app->GetCatalogue()->IsBackupDue());
        }
    }
}

TEST_F(AppShell, SettingsChoicesAreStoredAtOnce)
{
    Start();
    CAppPrefs* prefs = app->GetAppPrefs();
    ASSERT_GE(g_languageStore->GetLanguageCount(), 2);
    std::vector<std::string> keys;
    for (int32_t i = 0; i < g_languageStore->GetLanguageCount(); ++i) {
        std::unique_ptr<CStringObject> key(g_languageStore->GetLanguageKey(i));
        keys.push_back(key->CStr());
    }
    Script script({[&] {
        auto* dialog = dynamic_cast<UDialogSettings*>(UDialog::GetCurrentDialog());
        if (!dialog || !dialog->GetHwnd() || dialog->IsJobRunning())
            return false;
        // The language is stored by its key, in the store's order; a place without one changes nothing.
        for (int32_t place : {1, 0, 99}) {
            dialog->HandleMessage(UDialogSettings::kLanguageChoice, 1, place, 0);
            EXPECT_EQ(keys[place == 99 ? 0 : size_t(place)], prefs->GetString("dlgprefs.lang", "?")) << place;
        }
        // The reminder: "none" leaves the due backup due; every 14 days moves it 14 days ahead.
        CMainCatalog* catalogue = app->GetCatalogue();
        const auto reminderDay = [&] {
            CScopedConnection conn(catalogue);
            return catalogue->QueryInt64("SELECT value FROM misc WHERE name='tovixmaincatalog'", {}, conn.get())
                .value_or(-1);
        };
        catalogue->ScheduleNextBackup(0);
        const int64_t today = reminderDay();
        const struct {
            int32_t control, index;
            const char* key;
            int32_t value;
            int64_t daysAhead;   // of the next reminder, -1 for a choice that does not touch it
        } choices[] = {{UDialogSettings::kReminderChoice, 0, "dlgprefs.savetime", 0, 0},
                       {UDialogSettings::kReminderChoice, 3, "dlgprefs.savetime", 3, 14},
                       {UDialogSettings::kQualityChoice, 1, "dlgprefs.quality", 1, -1}};
        for (const auto& choice : choices) {
            dialog->HandleMessage(choice.control, 1, choice.index, 0);
            EXPECT_EQ(choice.value, prefs->GetInt(choice.key, -1));
            if (choice.daysAhead >= 0) {
                EXPECT_EQ(today + choice.daysAhead, reminderDay()) << choice.index;
            }
        }
        EXPECT_FALSE(catalogue->IsBackupDue());
        EXPECT_EQ(1, preview_quality::Level());
        // A choice notification of another kind changes nothing.
        dialog->HandleMessage(UDialogSettings::kQualityChoice, 0, 2, 0);
        EXPECT_EQ(1, prefs->GetInt("dlgprefs.quality", -1));
        // "..." takes the chosen folder for the next start; a cancelled choice changes nothing.
        for (const std::string& answer : {(scratch / "elsewhere").string(), std::string()}) {
            static std::string chosen;
            chosen = answer;
            platform::SetCommonDialogAnswer(
                [](const platform::CommonDialogRequest&, platform::CommonDialogResult* result) {
                    if (chosen.empty())
                        return false;
                    result->paths = {chosen};
                    return true;
                });
            dialog->HandleMessage(UDialogSettings::kBrowseButton, 0, 0, 0);
            platform::SetCommonDialogAnswer(nullptr);
            EXPECT_EQ((scratch / "elsewhere").string(), prefs->GetDatabasePath());
        }
        dialog->Close(0);
        return true;
    }});
    EXPECT_TRUE(app->HandleMessage(bus::kSettings, 0, 0, 0));
    EXPECT_TRUE(script.Done());
}

// The settings wait for the views: opened while the image search works, every control stays
// greyed (its job 1 keeps running) until the search ends.
TEST_F(AppShell, SettingsStayGreyedWhileAViewWorks)
{
    Start();
    CNameCounterTable* counters = app->GetNameCounterTable();
    ASSERT_NE(nullptr, counters);
    counters->SetNamedValue(new CStringObject("USwitchableBildersucheView"), 1);
    const int32_t controls[] = {UDialogSettings::kBrowseButton, UDialogSettings::kBackupButton,
                                UDialogSettings::kOptimiseButton, UDialogSettings::kLanguageChoice,
                                UDialogSettings::kReminderChoice, UDialogSettings::kQualityChoice,
                                UDialogSettings::kFolderField};
    const auto greyed = [&](UDialogSettings* dialog, bool expected) {
        for (int32_t id : controls) {
            UControl* control = dialog->GetControl(id);
            if (!control || control->IsGreyed() != expected)
                return false;
        }
        return true;
    };
    int32_t ticksWhileBusy = 0;
    bool greyedWhileBusy = true;
    Script script({[&] {
                       auto* dialog = dynamic_cast<UDialogSettings*>(UDialog::GetCurrentDialog());
                       if (!dialog || !dialog->GetHwnd())
                           return false;
                       // Busy views for a while (long enough for the worker to ask several times).
                       EXPECT_TRUE(dialog->IsJobRunning());
                       greyedWhileBusy = greyedWhileBusy && greyed(dialog, true);
                       if (++ticksWhileBusy < 300)
                           return false;
                       counters->SetNamedValue(new CStringObject("USwitchableBildersucheView"), 0);
                       return true;
                   },
                   [&] {
                       auto* dialog = dynamic_cast<UDialogSettings*>(UDialog::GetCurrentDialog());
                       if (!dialog || dialog->IsJobRunning() || !greyed(dialog, false))
                           return false;
                       dialog->Close(0);
                       return true;
                   }});
    EXPECT_TRUE(app->HandleMessage(bus::kSettings, 0, 0, 0));
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(greyedWhileBusy);
}

TEST_F(AppShell, ALanguageChosenInSettingsWaitsForTheNextStart)
{
    Start();
    CAppPrefs* prefs = app->GetAppPrefs();
    ASSERT_GE(g_languageStore->GetLanguageCount(), 2);
    const std::string running = g_languageStore->GetText(326);
    // The running language and another one, found by their texts.
    int32_t runningIndex = -1, otherIndex = -1;
    for (int32_t i = 0; i < g_languageStore->GetLanguageCount(); ++i) {
        g_languageStore->SelectLanguage(i);
        (running == g_languageStore->GetText(326) ? runningIndex : otherIndex) = i;
    }
    ASSERT_GE(runningIndex, 0);
    ASSERT_GE(otherIndex, 0);
    g_languageStore->SelectLanguage(runningIndex);
    std::unique_ptr<CStringObject> other(g_languageStore->GetLanguageKey(otherIndex));
    ASSERT_EQ(running, g_languageStore->GetText(326));
    prefs->SetString("dlgprefs.lang", other->CStr(), "de");
    // Settings opened twice after the choice: its texts and the program's stay in one language.
    for (int round = 0; round < 2; ++round) {
        std::string label;
        Script script({[&] {
            auto* dialog = dynamic_cast<UDialogSettings*>(UDialog::GetCurrentDialog());
            if (!dialog || !dialog->GetHwnd())
                return false;
            label = g_languageStore->GetText(326);
            dialog->Close(0);
            return true;
        }});
        EXPECT_TRUE(app->HandleMessage(bus::kSettings, 0, 0, 0));
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(running, label) << round;
        EXPECT_EQ(running, g_languageStore->GetText(326)) << round;
    }
}

TEST_F(AppShell, SettingsLeaveTheGrabberFolderWhereTheGrabberKeepsIt)
{
    Start();
    Script script({[&] {
        auto* dialog = dynamic_cast<UDialogSettings*>(UDialog::GetCurrentDialog());
        if (!dialog || !dialog->GetHwnd())
            return false;
        dialog->Close(0);
        return true;
    }});
    EXPECT_TRUE(app->HandleMessage(bus::kSettings, 0, 0, 0));
    EXPECT_TRUE(script.Done());
    app->HandleMessage(bus::kViewMode, 3, 0, 0);   // the grabber is made when first shown
    auto* grabber = dynamic_cast<USwitchableUrlGrabberView*>(app->GetView(USwitchableUrlGrabberView::kViewId));
    ASSERT_NE(grabber, nullptr);
    const std::string downloads = (DataFolder() / "urlgrab").string();
    EXPECT_EQ(grabber->GetGrabberFolder(), downloads + "/");
    ASSERT_TRUE(app->GetAppPrefs()->WriteFile());
    const std::string prefs = ReadFile(PrefsPath());
    const size_t key = prefs.find("\"urlgrabberpath\"");
    ASSERT_NE(key, std::string::npos) << prefs;
    const std::string line = prefs.substr(key, prefs.find('\n', key) - key);
    EXPECT_NE(line.find(downloads), std::string::npos) << line;
    EXPECT_EQ(line.find(std::string(app->GetProgramFolder()) + "\""), std::string::npos) << line;
}

TEST_F(AppShell, KeywordConversionNeverRunsInsideAnotherDialog)
{
    // A new catalogue has its keyword index whole from the start.
    Start();
    CMainCatalog* catalogue = app->GetCatalogue();
    EXPECT_EQ(1, catalogue->GetKeywordConversionStatus());

    // A request that arrives while the settings dialog runs waits for it to end.
    {
        CScopedConnection conn(catalogue);
        catalogue->SetKeywordConversionStatus(conn.get(), 0);
    }
    g_controler->Post(bus::kKeywordConversion, 0, 0, 0);
    Script script({[&] {
        auto* dialog = dynamic_cast<UDialogSettings*>(UDialog::GetCurrentDialog());
        if (!dialog || !dialog->GetHwnd() || !app->IsKeywordConversionWaiting())
            return false;
        EXPECT_EQ(dialog, UDialog::GetCurrentDialog());
        EXPECT_EQ(0, catalogue->GetKeywordConversionStatus());
        dialog->Close(0);
        return true;
    }});
    EXPECT_TRUE(app->HandleMessage(bus::kSettings, 0, 0, 0));
    EXPECT_TRUE(script.Done());
    // Afterwards it runs by itself; once converted, a further request opens nothing.
    EXPECT_TRUE(PumpUntil([&] { return catalogue->GetKeywordConversionStatus() == 1; }));
    EXPECT_FALSE(app->IsKeywordConversionWaiting());
    UDialog* last = UDialog::GetCurrentDialog();
    EXPECT_TRUE(app->HandleMessage(bus::kKeywordConversion, 0, 0, 0));
    EXPECT_EQ(last, UDialog::GetCurrentDialog());
}

}  // namespace
