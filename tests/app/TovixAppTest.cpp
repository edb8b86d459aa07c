// The application object started the way the program entry starts it, on Qt's offscreen
// platform: window placement and its round trip through prefs.xml, the tray icon, the splash
// screen, the bus pumped by the main window's timer, the busy check, the information window,
// the database folder and the catalogue's state at shut-down.
#include "AppTestEnv.h"
#include "core/BusCodes.h"
#include "ui/UiTestEnv.h"

#include "app/CAppServices.h"
#include "ui/UControlHelpers.h"
#include "catalogue/CScopedConnection.h"
#include "app/CCatalogueBackup.h"
#include "app/CAppTrayIcon.h"
#include "app/UDialogInfo.h"
#include "ui/UInfoTextPanel.h"
#include "app/UDialogSplashScreen.h"
#include "catalogue/CMainCatalog.h"
#include "export/dialogs/CEditProgramList.h"
#include "core/ApplicationGlobals.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CNameCounterTable.h"
#include "core/CStringObject.h"
#include "imaging/PreviewQuality.h"
#include "ui/UDialogAlert.h"
#include "ui/UDialogAsk.h"
#include "ui/host/CAppHost.h"
#include "import/CImportDialogFactory.h"
#include "import/UDialogDrives.h"
#include "platform/Controls.h"
#include "platform/Shell.h"
#include "platform/TerminationRequests.h"
#include "ui/UButton.h"
#include "ui/ULabel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include "platform/HostWidget.h"
#include "search/UDialogStartHueSort.h"
#include "core/CInt64Range.h"
#include <QSystemTrayIcon>

#include <sqlite3.h>

#include <csignal>
#include <map>
#include <thread>
#include <random>
#include <fstream>
#include <algorithm>
#include <functional>
#include <vector>

using namespace apptest;
using uitest::Click;
using uitest::Script;

namespace {

// Notes every bus message it is offered and, as a timer client, every bus tick (as kTick), in
// the order they came.
class BusRecorder : public CRootObject
{
public:
    bool HandleMessage(int32_t code, BusWord, BusWord, BusWord) override
    {
        if (code < kFirst || code >= kFirst + 1000)
            return false;
        codes.push_back(code);
        events.push_back(code);
        return true;
    }
    void OnTick() override { events.push_back(kTick); }
    static constexpr int32_t kFirst = 60000;
    static constexpr int32_t kTick = -1;
    std::vector<int32_t> codes;
    std::vector<int32_t> events;
};

// Notes the top-level windows the window system shows and hides, in order: what the start
// showed stays known after its own rules have hidden it again.
class ShowRecorder : public QObject
{
public:
    ShowRecorder() { qApp->installEventFilter(this); }
    ~ShowRecorder() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            if (auto* widget = dynamic_cast<platform::HostWidget*>(object); widget && widget->isWindow()) {
                events.emplace_back(widget->hwnd(), event->type() == QEvent::Show);
                if (onShow && event->type() == QEvent::Show)
                    onShow(widget->hwnd());
            }
        if (event->type() == QEvent::Paint && onPaint)
            if (auto* widget = dynamic_cast<platform::HostWidget*>(object); widget && widget->isWindow())
                onPaint(widget->hwnd());
        return false;
    }
    // The place of the window's first showing in the record, or -1.
    int FirstShown(HWND hwnd) const
    {
        for (size_t i = 0; i < events.size(); ++i)
            if (events[i].first == hwnd && events[i].second)
                return int(i);
        return -1;
    }

    std::vector<std::pair<HWND, bool>> events;   // window, shown (or hidden)
    std::function<void(HWND)> onShow;             // called as each window is shown
    std::function<void(HWND)> onPaint;            // called as each window is painted
};

// The sizes a top-level window had when it was first shown and at each resize after, per window.
class SizeRecorder : public QObject
{
public:
    SizeRecorder() { qApp->installEventFilter(this); }
    ~SizeRecorder() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* widget = dynamic_cast<platform::HostWidget*>(object);
        if (!widget || !widget->isWindow())
            return false;
        std::vector<QSize>& record = sizes[widget->hwnd()];
        if (event->type() == QEvent::Show && record.empty())
            record.push_back(widget->size());
        else if (event->type() == QEvent::Resize && !record.empty() && widget->isVisible())
            record.push_back(static_cast<QResizeEvent*>(event)->size());
        return false;
    }
    std::vector<QSize> Of(HWND hwnd) { return sizes[hwnd]; }

private:
    std::map<HWND, std::vector<QSize>> sizes;
};

COLORREF PixelOf(HWND hwnd, int x, int y)
{
    HDC dc = GetDC(hwnd);
    const COLORREF colour = GetPixel(dc, x, y);
    ReleaseDC(hwnd, dc);
    return colour;
}

using TovixApp = AppTest;

TEST_F(TovixApp, FirstStartPlacesTheWindowAndShowsTrayAndSplash)
{
    // On a loaded machine the start can take longer than the splash's five seconds, and the
    // splash hides itself meanwhile: the record of shown windows says it was there, and first.
    // As the entry builds it: the services and the catalogue come after the splash.
    app = std::make_unique<CTovixApp>(nullptr);
    tovix_entry::SetApplication(app.get());
    EXPECT_FALSE(app->IsStarted());
    tovix_entry::RegisterMainWindowClass(nullptr);   // also makes the Qt application
    ShowRecorder shows;
    std::vector<bool> catalogueAtShow;
    shows.onShow = [&](HWND) { catalogueAtShow.push_back(fs::exists(DataFolder() / CMainCatalog::kFileName)); };
    // Its text tells what the services found: it is painted again once they are there.
    std::vector<std::pair<HWND, bool>> paintsWithCatalogue;
    shows.onPaint = [&](HWND hwnd) { paintsWithCatalogue.emplace_back(hwnd, app->IsStarted()); };
    ASSERT_TRUE(tovix_entry::StartUp(app.get()));
    EXPECT_TRUE(app->IsStarted());
    auto* splash = dynamic_cast<UDialogSplashScreen*>(app->GetStartupWindow());
    ASSERT_TRUE(splash);
    HWND main = app->GetMainWindow();
    ASSERT_TRUE(main);
    const int splashShown = shows.FirstShown(splash->GetHwnd());
    ASSERT_NE(-1, splashShown);
    EXPECT_LT(splashShown, shows.FirstShown(main)) << "the splash comes before the main window";
    ASSERT_FALSE(catalogueAtShow.empty());
    EXPECT_FALSE(catalogueAtShow.front()) << "the splash is on the screen before the catalogue is opened";
    const auto splashPaint = [&](bool started) {
        return std::count(paintsWithCatalogue.begin(), paintsWithCatalogue.end(), std::make_pair(splash->GetHwnd(), started));
    };
    EXPECT_GT(splashPaint(false), 0) << "painted before the services";
    EXPECT_GT(splashPaint(true), 0) << "painted again with what the services found";
    // Still up, or hidden by its own rules: its flag and its window agree.
    EXPECT_EQ(splash->IsShowing(), bool(IsWindowVisible(splash->GetHwnd())));
    EXPECT_EQ(600, splash->GetClientWidth());
    EXPECT_EQ(400, splash->GetClientHeight());
    // The picture is painted (a dark grey, not the black of an unpainted window), at once.
    const COLORREF grey = PixelOf(splash->GetHwnd(), 100, 300);
    EXPECT_GT(GetRValue(grey), 0x20) << std::hex << grey;
    EXPECT_LT(GetRValue(grey), 0x60) << std::hex << grey;
    EXPECT_TRUE(PumpUntil([&] { return !app->IsBusy(false); }));

    RECT window{};
    GetWindowRect(main, &window);
    EXPECT_EQ(10, window.left);
    EXPECT_EQ(10, window.top);
    EXPECT_EQ(1024, window.right - window.left);
    EXPECT_EQ(768, window.bottom - window.top);
    char title[32] = {};
    GetWindowTextA(main, title, sizeof title);
    EXPECT_STREQ("Tovix", title);
    EXPECT_TRUE(IsWindowVisible(main));

    auto trays = qApp->findChildren<QSystemTrayIcon*>();
    ASSERT_EQ(1, trays.size());
    EXPECT_EQ(QStringLiteral("Tovix 2.8.3"), trays.front()->toolTip());
    EXPECT_TRUE(app->GetTrayIcon()->IsAdded());
    // The program's own icon (resource 100), not the stand-in of a missing one.
    const QImage icon = trays.front()->icon().pixmap(32, 32).toImage();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(0, qAlpha(icon.pixel(0, 0)));           // the tile's rounded corner
    EXPECT_EQ(0x30, qRed(icon.pixel(16, 4)));           // the dark tile
    EXPECT_GT(qRed(icon.pixel(16, 26)), 0x60);          // the highlight line

    // A fresh catalogue in the user's data folder.
    EXPECT_TRUE(fs::exists(DataFolder() / CMainCatalog::kFileName));
    EXPECT_EQ(DataFolder().string(), app->GetDatabasePath());
}


template <class Control>
Control* ChildById(UDialog& dialog, int32_t id)
{
    for (int32_t i = 0; i < dialog.GetChildCount(); ++i)
        if (UControl* child = dialog.GetChild(i); child && child->GetId() == id)
            if (auto* control = dynamic_cast<Control*>(child))
                return control;
    return nullptr;
}

// A small 24-bit BMP file, a picture the import reads like any other.
void WriteBmp(const fs::path& path, int width, int height, uint8_t shade)
{
    const int rowSize = (width * 3 + 3) & ~3;
    const uint32_t dataSize = uint32_t(rowSize * height);
    std::string bytes(54 + dataSize, '\0');
    auto put16 = [&](size_t at, uint16_t v) { bytes[at] = char(v & 0xFF); bytes[at + 1] = char(v >> 8); };
    auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) bytes[at + i] = char((v >> (8 * i)) & 0xFF); };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, uint32_t(bytes.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    put16(26, 1);
    put16(28, 24);
    put32(34, dataSize);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                bytes[54 + size_t(y * rowSize + x * 3 + c)] = char(shade + x * 4 + c * 20);
    WriteFile(path, bytes);
}

// Clicks a button of the current dialog once it is up; false (try again) until then.
template <class Dialog>
std::function<bool()> ClickWhenUp(int32_t buttonId, std::string* text = nullptr, int32_t textId = 0)
{
    return [=] {
        auto* dialog = dynamic_cast<Dialog*>(UDialog::GetCurrentDialog());
        if (!dialog || !dialog->GetHwnd())
            return false;
        if (text && textId)
            if (ULabel* label = ChildById<ULabel>(*dialog, textId))
                *text = label->GetText() ? label->GetText() : "";
        UButton* button = ChildById<UButton>(*dialog, buttonId);
        if (!button)
            return false;
        Click(button->GetHwnd());
        return true;
    };
}

TEST_F(TovixApp, PlacementAndSharedValuesTravelThroughPrefsXml)
{
    struct Case {
        const char* name;
        bool maximise;
        int32_t expectedMaximised;
    };
    for (const Case& c : {Case{"restored", false, 0}, Case{"maximised", true, 1}}) {
        SCOPED_TRACE(c.name);
        WriteFile(PrefsPath(), PrefsFile({{"app.left", 30}, {"app.top", 40}, {"app.width", 900}, {"app.height", 700},
                                          {"app.currview", 9}, {"sortorder.first", 12}, {"sortorder.second", -3},
                                          {"dlgprefs.quality", -1}, {"tovixapp.folderwidth", 150},
                                          {"tovixapp.foldercontentwidth", 100}}));
        Start();
        RECT window{};
        GetWindowRect(app->GetMainWindow(), &window);
        EXPECT_EQ(30, window.left);
        EXPECT_EQ(40, window.top);
        EXPECT_EQ(900, window.right - window.left);
        EXPECT_EQ(700, window.bottom - window.top);
        EXPECT_EQ(6, app->GetViewMode());
        EXPECT_EQ(7, app->GetSortSelectorFirst()->Get());
        EXPECT_EQ(0, app->GetSortSelectorSecond()->Get());
        EXPECT_EQ(0, preview_quality::Level());
        EXPECT_EQ(60, preview_quality::JpegQuality());
        EXPECT_EQ(200, app->GetLeftColumnWidth());
        EXPECT_EQ(160, app->GetMiddleColumnWidth());
        if (c.maximise)
            ShowWindow(app->GetMainWindow(), SW_MAXIMIZE);
        else
            MoveWindow(app->GetMainWindow(), 50, 60, 850, 650, TRUE);
        PumpFor(20);
        // The normal rectangle is kept, also of a maximised window: un-maximised after the next
        // start it gets its own size back.
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        GetWindowPlacement(app->GetMainWindow(), &placement);
        const RECT before = placement.rcNormalPosition;
        if (c.maximise) {
            EXPECT_EQ(30, before.left);
            EXPECT_EQ(900, before.right - before.left);
        }
        Stop();

        CPrefsStore written(DataFolder().c_str());
        EXPECT_EQ(before.left, written.GetInt("app.left", -1));
        EXPECT_EQ(before.top, written.GetInt("app.top", -1));
        EXPECT_EQ(before.right - before.left, written.GetInt("app.width", -1));
        EXPECT_EQ(before.bottom - before.top, written.GetInt("app.height", -1));
        EXPECT_EQ(c.expectedMaximised, written.GetInt("app.maximized", -1));
        EXPECT_EQ(6, written.GetInt("app.currview", -1));
        EXPECT_EQ(7, written.GetInt("sortorder.first", -1));
        EXPECT_EQ(0, written.GetInt("sortorder.second", -1));
        EXPECT_EQ(200, written.GetInt("tovixapp.folderwidth", -1));
        EXPECT_EQ(160, written.GetInt("tovixapp.foldercontentwidth", -1));
        EXPECT_STREQ(DataFolder().c_str(), written.GetString("dbpath", ""));
    }
    preview_quality::SetLevel(2);
}

// A kept place that runs past the screen's work area (1600 x 1000 here), as the first start's
// 1024 x 768 at (10, 10) does on a 768-high screen or a place kept from a larger screen, is
// moved, and made smaller only where it is larger, so that the whole window, frame included,
// lies on the screen.
TEST_F(TovixApp, TheWindowStartsInsideTheWorkArea)
{
    struct Case {
        const char* name;
        RECT kept;     // left, top, width, height as stored
        RECT placed;   // the same, as the window starts
    };
    const Case cases[] = {
        {"inside", {10, 10, 1024, 768}, {10, 10, 1024, 768}},
        {"past the right and bottom edges", {700, 400, 1024, 768}, {576, 232, 1024, 768}},
        {"above and left of the screen", {-40, -30, 1024, 768}, {0, 0, 1024, 768}},
        {"larger than the screen", {10, 10, 1700, 1100}, {0, 0, 1600, 1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(PrefsPath(), PrefsFile({{"app.maximized", 0}, {"app.left", c.kept.left}, {"app.top", c.kept.top},
                                          {"app.width", c.kept.right}, {"app.height", c.kept.bottom}}));
        Start();
        RECT work{};
        ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
        ASSERT_EQ(0, work.left);
        ASSERT_EQ(0, work.top);
        ASSERT_EQ(1600, work.right);
        ASSERT_EQ(1000, work.bottom);
        RECT window{};
        GetWindowRect(app->GetMainWindow(), &window);
        EXPECT_EQ(c.placed.left, window.left);
        EXPECT_EQ(c.placed.top, window.top);
        EXPECT_EQ(c.placed.right, window.right - window.left);
        EXPECT_EQ(c.placed.bottom, window.bottom - window.top);
        Stop();
    }
}

// The library filter at start-up in the library mode shows as it was when the program last
// closed; every switch into the library mode shows it again, also after its title-bar button
// (bus 13514) hid it; at close the program keeps whether it is shown.
TEST_F(TovixApp, LibraryFilterShowsOnEverySwitchIntoTheLibraryMode)
{
    constexpr int32_t kLibraryFilter = 30180;
    for (const int32_t stored : {0, 1}) {
        SCOPED_TRACE(stored);
        WriteFile(PrefsPath(), PrefsFile({{"app.maximized", 0}, {"app.currview", 0}, {"libraryfilterview.visible", stored}}));
        Start();
        UControl* filter = app->GetView(kLibraryFilter);
        ASSERT_NE(filter, nullptr);
        EXPECT_EQ(stored == 1, filter->IsShown());
        auto throughThePreviewMode = [&] {
            EXPECT_TRUE(app->HandleMessage(bus::kViewMode, 4, 0, 0));
            EXPECT_FALSE(filter->IsShown());
            EXPECT_TRUE(app->HandleMessage(bus::kViewMode, 0, 0, 0));
        };
        throughThePreviewMode();
        EXPECT_TRUE(filter->IsShown());
        EXPECT_TRUE(app->HandleMessage(bus::kToggleLibraryFilter, 0, 0, 0));
        EXPECT_FALSE(filter->IsShown());
        throughThePreviewMode();
        EXPECT_TRUE(filter->IsShown()) << "back in the library mode the filter shows again";
        // Closed hidden after the first start, shown after the second.
        if (stored == 0) {
            EXPECT_TRUE(app->HandleMessage(bus::kToggleLibraryFilter, 0, 0, 0));
        }
        EXPECT_EQ(stored == 1, filter->IsShown());
        Stop();
        CPrefsStore written(DataFolder().c_str());
        EXPECT_EQ(stored == 1 ? 1 : 0, written.GetInt("libraryfilterview.visible", -1));
        EXPECT_EQ(0, written.GetInt("app.currview", -1));
    }
}

TEST_F(TovixApp, WithoutPrefsTheWindowOpensAtTheDefaultsAndTheLoopMaximisesIt)
{
    Start();
    RECT window{};
    GetWindowRect(app->GetMainWindow(), &window);
    EXPECT_EQ(10, window.left);
    EXPECT_EQ(10, window.top);
    EXPECT_EQ(1034, window.right);
    EXPECT_EQ(778, window.bottom);
    EXPECT_EQ(0, app->GetViewMode());
    EXPECT_EQ(200, app->GetLeftColumnWidth());
    EXPECT_EQ(300, app->GetMiddleColumnWidth());
    // The message loop maximises first; a quit message already queued ends it at once.
    PostQuitMessage(0);
    EXPECT_EQ(0, app->Run());
    EXPECT_TRUE(IsZoomed(app->GetMainWindow()));
    MINMAXINFO limits{};
    SendMessageA(app->GetMainWindow(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    EXPECT_EQ(800, limits.ptMinTrackSize.x);
    EXPECT_EQ(600, limits.ptMinTrackSize.y);
}

// The window comes up as it was left, maximised or not, at its final size: it is not shown at
// its normal size first and maximised a moment later (the views would be laid out, given
// back-buffers and painted twice), and the message loop does not maximise it again.
TEST_F(TovixApp, TheStartShowsTheWindowOnceAtItsFinalSize)
{
    struct Case {
        int stored;   // "app.maximized", -1 for a first start without prefs.xml
        bool maximised;
        int normalWidth;
    };
    // The normal window fits the test screen and its least size (800 x 600), so that nothing
    // but the start sizes it.
    for (const Case& c : {Case{-1, true, 1024}, Case{1, true, 800}, Case{0, false, 800}}) {
        SCOPED_TRACE(c.stored);
        if (c.stored < 0)
            fs::remove(PrefsPath());
        else
            WriteFile(PrefsPath(), PrefsFile({{"app.maximized", c.stored}, {"app.width", 800}, {"app.height", 600}}));
        Build();
        ASSERT_TRUE(app->IsStarted());
        EXPECT_EQ(c.maximised, app->StartsMaximised());
        tovix_entry::RegisterMainWindowClass(nullptr);
        SizeRecorder sizes;
        ASSERT_TRUE(tovix_entry::StartUp(app.get(), app->StartsMaximised()));
        HWND main = app->GetMainWindow();
        EXPECT_EQ(c.maximised, bool(IsZoomed(main)));
        PostQuitMessage(0);
        EXPECT_EQ(0, app->Run());
        EXPECT_EQ(c.maximised, bool(IsZoomed(main)));
        // The menu bar takes its row once the window is on the screen: the height may change
        // by it, the width not.
        const QSize final = platform::WindowHostWidget(main)->size();
        ASSERT_FALSE(sizes.Of(main).empty());
        for (const QSize& size : sizes.Of(main))
            EXPECT_EQ(final.width(), size.width()) << "shown or resized at another width";
        EXPECT_GE(2u, sizes.Of(main).size()) << "shown, and resized at most for the menu bar";
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        GetWindowPlacement(main, &placement);
        EXPECT_EQ(10, placement.rcNormalPosition.left);
        EXPECT_EQ(c.normalWidth, placement.rcNormalPosition.right - placement.rcNormalPosition.left);
        Stop();
    }
}

TEST_F(TovixApp, TheBusDeliversOnePostedMessagePerTimerTickInOrder)
{
    Start();
    BusRecorder recorder;
    g_controler->AddListener(&recorder);
    g_controler->AddTimerClient(&recorder);
    constexpr int kCount = 8;
    for (int i = 0; i < kCount; ++i)
        ASSERT_TRUE(g_controler->Post(BusRecorder::kFirst + i, 0, 0, 0));
    EXPECT_TRUE(PumpUntil([&] { return recorder.codes.size() == size_t(kCount); }));
    g_controler->RemoveTimerClient(&recorder);
    g_controler->RemoveListener(&recorder);
    ASSERT_EQ(size_t(kCount), recorder.codes.size());
    for (int i = 0; i < kCount; ++i)
        EXPECT_EQ(BusRecorder::kFirst + i, recorder.codes[size_t(i)]);
    // Each tick delivers one message, then ticks its timer clients: between two messages
    // there is always a tick.
    for (size_t i = 1; i < recorder.events.size(); ++i)
        EXPECT_FALSE(recorder.events[i] != BusRecorder::kTick && recorder.events[i - 1] != BusRecorder::kTick)
            << "message " << recorder.events[i] << " came in the same tick as the one before";
}

TEST_F(TovixApp, BusMessage133ImportsTheChosenFolderThroughTheDriveDialog)
{
    const fs::path photos = scratch / "photos";
    fs::create_directories(photos);
    WriteBmp(photos / "one.bmp", 24, 16, 10);
    WriteBmp(photos / "two.bmp", 16, 24, 90);
    static std::string chosen;
    chosen.clear();
    static bool asked = false;
    platform::SetCommonDialogAnswer([](const platform::CommonDialogRequest& request, platform::CommonDialogResult* result) {
        if (request.kind != platform::CommonDialogRequest::Kind::Folder)
            return false;
        asked = true;
        if (chosen.empty())
            return false;   // cancelled
        result->paths = {chosen};
        return true;
    });
    Start();
    // A cancelled folder chooser opens no import dialog.
    {
        bool opened = false;
        Script script({[&] {
            auto* dialog = dynamic_cast<UDialogDrives*>(UDialog::GetCurrentDialog());
            if (!dialog || !dialog->GetHwnd())
                return false;
            opened = true;
            dialog->Close(0);
            return true;
        }});
        EXPECT_TRUE(g_controler->Send(bus::kBrowseAndImport, 0, 0, 0));
        EXPECT_TRUE(asked);
        EXPECT_FALSE(opened);
    }
    chosen = photos.string();
    bool dialogSeen = false;
    bool finished = false;
    Script script({[&] {
                       auto* dialog = dynamic_cast<UDialogDrives*>(UDialog::GetCurrentDialog());
                       if (!dialog || !dialog->GetHwnd())
                           return false;
                       dialogSeen = true;
                       Click(ChildById<UButton>(*dialog, UDialogDrives::kStartButton)->GetHwnd());
                       return true;
                   },
                   [&] {
                       finished = app->GetImportDialogFactory()->LastResult() != 0 ||
                                  !dynamic_cast<UDialogDrives*>(UDialog::GetCurrentDialog()) ||
                                  !UDialog::GetCurrentDialog()->GetHwnd();
                       return false;
                   }});
    ASSERT_TRUE(g_controler->Post(bus::kBrowseAndImport, 0, 0, 0));
    const fs::path database = DataFolder() / CMainCatalog::kFileName;
    EXPECT_TRUE(PumpUntil([&] { return dialogSeen && Scalar(database, "select count(*) from files") == "2"; }));
    platform::SetCommonDialogAnswer(nullptr);
    EXPECT_TRUE(dialogSeen);
    EXPECT_EQ(0, app->GetImportDialogFactory()->LastResult());
    EXPECT_EQ("2", Scalar(database, "select count(*) from files"));
}

TEST_F(TovixApp, OneDroppedLocalFolderBecomesBusMessage134)
{
    const fs::path folder = scratch / "dropped";
    fs::create_directories(folder);
    WriteFile(scratch / "file.txt", "x");
    Start();
    // The recorder takes 134 in the application's place, so no dialog opens. A marker posted
    // after the drop was handled comes after anything the drop posted: the bus keeps order.
    constexpr int32_t kMarker = 60999;
    struct DropRecorder : CRootObject {
        bool HandleMessage(int32_t code, BusWord, BusWord, BusWord object) override
        {
            if (code == kMarker) {
                markerSeen = true;
                return true;
            }
            if (code != bus::kImportDropped)
                return false;
            std::unique_ptr<CStringObject> path(reinterpret_cast<CStringObject*>(object));
            paths.push_back(path ? path->CStr() : "");
            return true;
        }
        std::vector<std::string> paths;
        bool markerSeen = false;
    } recorder;
    g_controler->RemoveListener(app.get());
    g_controler->AddListener(&recorder);
    struct Case {
        const char* name;
        std::vector<std::string> paths;
        bool posts;
    };
    const std::vector<Case> cases = {
        {"two folders", {folder.string(), scratch.string()}, false},
        {"a file", {(scratch / "file.txt").string()}, false},
        {"a network path", {"\\\\server\\share"}, false},
        {"a missing folder", {(scratch / "gone").string()}, false},
        {"one folder", {folder.string()}, true},
    };
    HWND main = app->GetMainWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.paths.clear();
        recorder.markerSeen = false;
        std::vector<const char*> pointers;
        for (const std::string& path : c.paths)
            pointers.push_back(path.c_str());
        ASSERT_TRUE(platform::PostDroppedFiles(main, pointers.data(), int(pointers.size()), POINT{5, 5}));
        PumpPending();   // the drop's window message
        ASSERT_TRUE(g_controler->Post(kMarker, 0, 0, 0));
        ASSERT_TRUE(PumpUntil([&] { return recorder.markerSeen; }));
        if (c.posts) {
            ASSERT_EQ(1u, recorder.paths.size());
            EXPECT_EQ(folder.string(), recorder.paths[0]);
        } else {
            EXPECT_TRUE(recorder.paths.empty());
        }
    }
    g_controler->RemoveListener(&recorder);
    g_controler->AddListener(app.get());
}

TEST_F(TovixApp, CloseIsRefusedWithTheBusyAlertWhileAViewWorks)
{
    Start();
    HWND main = app->GetMainWindow();
    CNameCounterTable* counters = app->GetNameCounterTable();
    EXPECT_FALSE(app->IsBusy(false));
    counters->SetNamedValue(new CStringObject("USwitchableDatumSortView"), 1);
    EXPECT_TRUE(app->IsBusy(false));
    std::string alertText;
    {
        Script script({ClickWhenUp<UDialogAlert>(UDialogAlert::kOkButton)});
        alertText.clear();
        SendMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
        EXPECT_TRUE(script.Done());
    }
    EXPECT_TRUE(IsWindow(main));
    {
        // The Quit command asks the same.
        Script script({ClickWhenUp<UDialogAlert>(UDialogAlert::kOkButton)});
        SendMessageA(main, WM_COMMAND, 40000, 0);
        EXPECT_TRUE(script.Done());
        PumpFor(50);
        EXPECT_TRUE(IsWindow(main));
    }
    counters->SetNamedValue(new CStringObject("USwitchableDatumSortView"), 0);
    SendMessageA(main, WM_COMMAND, 40000, 0);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(main); }));
}

TEST_F(TovixApp, MenuStatesGreyWhileTheWebServerOrASearchWorks)
{
    Start();
    CNameCounterTable* counters = app->GetNameCounterTable();
    HMENU menu = GetMenu(app->GetMainWindow());
    ASSERT_TRUE(menu);
    auto greyed = [&](UINT id) { return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0; };
    EXPECT_TRUE(app->UpdateMenuStates());
    EXPECT_FALSE(greyed(40008));
    counters->SetNamedValue(new CStringObject("USwitchableHttpServerView"), 1);
    app->UpdateMenuStates();
    EXPECT_TRUE(greyed(40008));
    EXPECT_TRUE(greyed(40026));
    counters->SetNamedValue(new CStringObject("USwitchableHttpServerView"), 0);
    app->UpdateMenuStates();
    EXPECT_FALSE(greyed(40026));
}

TEST_F(TovixApp, InformationWindowIsOneWindowUntilMessage28ClosesIt)
{
    Start();
    SendMessageA(app->GetMainWindow(), WM_COMMAND, 40001, 0);   // Help, information
    UDialogInfo* first = app->GetInfoWindow();
    ASSERT_TRUE(first);
    EXPECT_TRUE(IsWindowVisible(first->GetHwnd()));
    EXPECT_NE(std::string::npos, std::string(first->GetText()->CStr()).find("Version: 2.8.3"));
    // Only the panel shows: the message template's text and OK button stay hidden under it.
    ASSERT_TRUE(first->GetPanel());
    EXPECT_TRUE(IsWindowVisible(first->GetPanel()->GetHwnd()));
    for (const int item : {IDOK, int(UDialogInfo::kTextItem)}) {
        ASSERT_TRUE(GetDlgItem(first->GetHwnd(), item)) << item;
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(first->GetHwnd(), item))) << item;
    }
    app->ShowInfo();
    EXPECT_EQ(first, app->GetInfoWindow());
    // Escape or the close box: the window asks through the bus and is gone a tick later.
    SendMessageA(first->GetHwnd(), WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(PumpUntil([&] { return app->GetInfoWindow() == nullptr; }));
    app->ShowInfo();
    EXPECT_TRUE(app->GetInfoWindow());
}

// Before its window is made the information window only keeps the text (no panel yet); a null
// text changes nothing.
TEST_F(TovixApp, InformationTextGivenBeforeTheWindowIsOnlyKept)
{
    Start();
    UDialogInfo info(app->GetInstance(), app->GetMainWindow());
    info.SetText(new CStringObject("first"));
    EXPECT_EQ(nullptr, info.GetPanel());
    ASSERT_NE(nullptr, info.GetText());
    EXPECT_STREQ("first", info.GetText()->CStr());
    info.SetText(nullptr);
    EXPECT_STREQ("first", info.GetText()->CStr());
    // Once run, the panel shows the text given next.
    info.Run(UDialogInfo::kTemplate, false);
    ASSERT_NE(nullptr, info.GetPanel());
    info.SetText(new CStringObject("second"));
    EXPECT_STREQ("second", info.GetText()->CStr());
    info.CloseAndRelease();
    EXPECT_EQ(nullptr, info.GetPanel());
}

TEST_F(TovixApp, TrayMenuHidesAndShowsTheWindow)
{
    Start();
    HWND main = app->GetMainWindow();
    static UINT choice = 0;
    platform::SetMenuAnswer([](HMENU) { return choice; });
    choice = CTovixApp::kTrayHide;
    SendMessageA(main, CAppTrayIcon::kCallbackMessage, CAppTrayIcon::kIconId, WM_LBUTTONUP);
    EXPECT_FALSE(IsWindowVisible(main));
    choice = CTovixApp::kTrayShow;
    SendMessageA(main, CAppTrayIcon::kCallbackMessage, CAppTrayIcon::kIconId, WM_RBUTTONUP);   // not the left button
    EXPECT_FALSE(IsWindowVisible(main));
    SendMessageA(main, CAppTrayIcon::kCallbackMessage, CAppTrayIcon::kIconId, WM_LBUTTONUP);
    EXPECT_TRUE(IsWindowVisible(main));
    EXPECT_TRUE(IsZoomed(main));
    platform::SetMenuAnswer(nullptr);
}

TEST_F(TovixApp, SplashStaysForItsRulesAndLeavesAfterFiveSeconds)
{
    // A splash of the test's own, shown once the start is over: the start's splash may already
    // have left on a loaded machine. Nothing below pumps the bus before the wait for its
    // leaving, so however slowly the test runs, the splash is still up for the first checks.
    Start();
    UDialogSplashScreen splash(app.get(), app->GetInstance(), app->GetMainWindow());
    splash.Run(UDialogSplashScreen::kTemplate, false);
    ASSERT_TRUE(splash.GetHwnd());
    splash.Show(true);
    ASSERT_TRUE(splash.IsShowing());
    splash.Show(false);
    splash.Hide();
    EXPECT_TRUE(splash.IsShowing());
    EXPECT_TRUE(IsWindowVisible(splash.GetHwnd()));
    // A mouse message with the cursor where it was leaves the splash up.
    SendMessageA(splash.GetHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    EXPECT_TRUE(splash.IsShowing());
    // The bus tick hides it once five seconds have passed.
    EXPECT_TRUE(PumpUntil([&] { return !splash.IsShowing(); }));
    EXPECT_FALSE(IsWindowVisible(splash.GetHwnd()));
    const int32_t clients = g_controler->GetTimerClientCount();
    PumpFor(120);
    EXPECT_EQ(clients, g_controler->GetTimerClientCount());
    // Switched on again after it left (the start shows it again after a question of its own,
    // or after a long start that outlasted its five seconds): it leaves again by itself.
    splash.Show(true);
    ASSERT_TRUE(splash.IsShowing());
    EXPECT_EQ(clients + 1, g_controler->GetTimerClientCount());
    EXPECT_TRUE(PumpUntil([&] { return !splash.IsShowing(); }));
    EXPECT_FALSE(IsWindowVisible(splash.GetHwnd()));
    EXPECT_EQ(clients, g_controler->GetTimerClientCount());
}

// While the start waits for the catalogue's check, the splash says so and stays, whatever the
// mouse and the clock do; a click or Escape on it asks the start to go on, once, and only while
// it has something to say.
TEST_F(TovixApp, SplashWithAStatusLineStaysAndTakesAClickOrEscapeToGoOn)
{
    Start();
    UDialogSplashScreen splash(app.get(), app->GetInstance(), app->GetMainWindow());
    splash.Run(UDialogSplashScreen::kTemplate, false);
    ASSERT_TRUE(splash.GetHwnd());
    splash.Show(true);
    const HWND hwnd = splash.GetHwnd();
    SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 380));
    EXPECT_FALSE(splash.TakeGoOnRequest()) << "without a status line a click asks nothing";
    splash.SetStatusText("the catalogue is checked");
    EXPECT_TRUE(splash.IsShowing());
    SetCursorPos(5, 5);   // the mouse moves over it: it stays
    SendMessageA(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    PumpFor(UDialogSplashScreen::kShowMilliseconds + 500);   // its five seconds pass: it stays
    EXPECT_TRUE(splash.IsShowing());
    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
    };
    for (const Case& c : {Case{"click", WM_LBUTTONDOWN, MK_LBUTTON}, Case{"Escape", WM_KEYDOWN, WPARAM(VK_ESCAPE)}}) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(splash.TakeGoOnRequest());
        SendMessageA(hwnd, c.message, c.wParam, MAKELPARAM(300, 380));
        EXPECT_TRUE(splash.TakeGoOnRequest());
        EXPECT_FALSE(splash.TakeGoOnRequest()) << "asked once";
    }
    SendMessageA(hwnd, WM_KEYDOWN, WPARAM('A'), 0);
    EXPECT_FALSE(splash.TakeGoOnRequest()) << "another key asks nothing";
    splash.SetStatusText({});
    EXPECT_TRUE(PumpUntil([&] { return !splash.IsShowing(); })) << "without the line it leaves by its rules";
}

TEST_F(TovixApp, AnUnusableDatabaseFolderIsReportedAndAnotherCanBeChosen)
{
    struct Case {
        const char* name;
        bool databaseIsAFile;   // else: the folder holds a damaged catalogue file
        bool chooseAnother;
    };
    for (const Case& c : {Case{"folder is a file, give up", true, false}, Case{"damaged catalogue, give up", false, false},
                          Case{"folder is a file, choose another", true, true}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(scratch / "data");
        fs::remove_all(scratch / "other");
        fs::remove(PrefsPath());
        fs::create_directories(scratch / "data");
        const std::string damaged = "this is not a catalogue";
        if (c.databaseIsAFile) {
            WriteFile(DataFolder(), "in the way");
        } else {
            fs::create_directories(DataFolder());
            WriteFile(DataFolder() / CMainCatalog::kFileName, damaged);
        }
        static std::string other;
        other = (scratch / "other").string();
        platform::SetCommonDialogAnswer([](const platform::CommonDialogRequest&, platform::CommonDialogResult* result) {
            result->paths = {other};
            return true;
        });
        std::string question;
        {
            Script script({ClickWhenUp<UDialogAsk>(c.chooseAnother ? UDialogAsk::kYesButton : UDialogAsk::kNoButton,
                                                   &question, UDialogAsk::kQuestionLabel)});
            Build();
            EXPECT_TRUE(script.Done());
        }
        platform::SetCommonDialogAnswer(nullptr);
        EXPECT_NE(std::string::npos, question.find(DataFolder().string())) << question;
        EXPECT_EQ(c.chooseAnother, app->IsStarted());
        if (c.chooseAnother) {
            EXPECT_TRUE(fs::exists(scratch / "other" / CMainCatalog::kFileName));
            EXPECT_EQ(other, app->GetDatabasePath());
        } else if (!c.databaseIsAFile) {
            EXPECT_EQ(damaged, ReadFile(DataFolder() / CMainCatalog::kFileName));   // left as it was
            // The question names the cause (the full reason goes to stderr).
            EXPECT_NE(std::string::npos, question.find(g_languageStore->GetText(1961))) << question;
        }
        app.reset();
        tovix_entry::SetApplication(nullptr);
        if (c.chooseAnother) {
            // The data folder is a file here: the preferences stay in the program folder.
            CPrefsStore written(ProgramFolder().c_str());
            EXPECT_EQ(other, written.GetString("dbpath", ""));
        }
    }
}

// A termination request while a question of the start waits for its answer closes the
// question and ends the start (the program then ends with 1); nothing more is asked.
TEST_F(TovixApp, ATerminationRequestEndsAQuestionOfTheStart)
{
    fs::create_directories(scratch / "data");
    WriteFile(DataFolder(), "in the way");
    static int choosers;
    choosers = 0;
    platform::SetCommonDialogAnswer([](const platform::CommonDialogRequest&, platform::CommonDialogResult*) {
        ++choosers;
        return false;
    });
    auto* made = new CTovixApp(nullptr);
    app.reset(made);
    tovix_entry::SetApplication(made);
    platform::CatchTerminationRequests();
    tovix_entry::RegisterMainWindowClass(nullptr);
    {
        Script script({[] {
            auto* question = dynamic_cast<UDialogAsk*>(UDialog::GetCurrentDialog());
            if (!question || !question->GetHwnd() || !IsWindowVisible(question->GetHwnd()))
                return false;
            ::raise(SIGTERM);
            return true;
        }});
        EXPECT_FALSE(tovix_entry::StartUp(made));
        EXPECT_TRUE(script.Done());
    }
    platform::SetCommonDialogAnswer(nullptr);
    EXPECT_EQ(0, choosers) << "the request was taken for an answer";
    EXPECT_FALSE(app->IsStarted());
}

// Settings that cannot be saved at the close (a full disk, here a folder in the way of the new
// file) are said, naming the file, not only printed.
TEST_F(TovixApp, SettingsThatCannotBeSavedAtTheCloseAreSaid)
{
    Start();
    const fs::path inTheWay = PrefsPath().string() + ".tmp" + std::to_string(GetCurrentProcessId());
    fs::create_directories(inTheWay / "x");
    static std::string said;
    said.clear();
    platform::SetMessageBoxAnswer([](HWND, const char* text, const char*, UINT) {
        said = text ? text : "";
        return IDOK;
    });
    Stop();
    platform::SetMessageBoxAnswer(nullptr);
    fs::remove_all(inTheWay);
    EXPECT_NE(std::string::npos, said.find(PrefsPath().string())) << said;
}

TEST_F(TovixApp, TheStandardPresetIsAddedOnlyWhenNoUndeletableOneExists)
{
    struct Case {
        const char* name;
        const char* existing;   // SQL run on the catalogue before the start, or null
        const char* expectedUndeletableStandard;
    };
    const Case cases[] = {
        {"fresh catalogue", nullptr, "1"},
        {"undeletable in capitals", "insert into xmpiptc_assignments (presetname, deleteable) values ('STANDARD',0);", "1"},
        {"only a deletable one", "insert into xmpiptc_assignments (presetname, deleteable) values ('Standard',1);", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(scratch / "data");
        fs::create_directories(scratch / "data");
        if (c.existing) {
            Build();   // makes the catalogue; the preset it adds is removed again below
            app.reset();
            sqlite3* db = nullptr;
            ASSERT_EQ(SQLITE_OK, sqlite3_open((DataFolder() / CMainCatalog::kFileName).c_str(), &db));
            sqlite3_exec(db, "delete from xmpiptc_assignments_entry; delete from xmpiptc_assignments;", nullptr, nullptr,
                         nullptr);
            EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, c.existing, nullptr, nullptr, nullptr));
            sqlite3_close(db);
        }
        Build();
        app.reset();
        const fs::path database = DataFolder() / CMainCatalog::kFileName;
        EXPECT_EQ(c.expectedUndeletableStandard,
                  Scalar(database, "select count(*) from xmpiptc_assignments where deleteable=0 and "
                                   "lower(presetname)='standard'"));
        EXPECT_EQ(Scalar(database, "select count(*) from xmpiptc_assignments where presetname='Standard' and deleteable=0"),
                  Scalar(database, "select count(*) from xmpiptc_assignments_entry e join xmpiptc_assignments a on "
                                   "a.id=e.fk_id_xmpiptc_assignments where a.presetname='Standard' and a.deleteable=0"));
    }
    tovix_entry::SetApplication(nullptr);
}

TEST_F(TovixApp, ShutDownLeavesTheWholeCatalogueInItsFile)
{
    Start();
    const fs::path database = DataFolder() / CMainCatalog::kFileName;
    {
        DbConnection conn{};
        CRowCollector collector(&conn);
        conn.collector = &collector;
        ASSERT_EQ(0, app->GetCatalogue()->OpenConnection(&conn));
        app->GetCatalogue()->Query("insert into misc (name, value) values ('shutdowntest', '42');", {}, &conn);
        app->GetCatalogue()->CloseConnection(&conn);
    }
    Stop();
    const fs::path wal = database.string() + "-wal";
    EXPECT_TRUE(!fs::exists(wal) || fs::file_size(wal) == 0);
    EXPECT_EQ("ok", Scalar(database, "PRAGMA integrity_check"));
    EXPECT_EQ("42", Scalar(database, "select value from misc where name='shutdowntest'"));
    EXPECT_TRUE(fs::exists(PrefsPath()));
}

// Once the window has stood a while with the bus quiet, the library filter counts the field of
// its column over a folder large enough to be read whole, without a click, and keeps the counts.
TEST_F(TovixApp, TheFilterCountsItsLargeScopesAheadOnceTheWindowHasSettled)
{
    WriteFile(PrefsPath(), PrefsFile({{"libraryfilterview_lastfilter.a", 1}}));   // camera model
    Start();
    {
        DbConnection conn{};
        CRowCollector collector(&conn);
        conn.collector = &collector;
        CMainCatalog* catalogue = app->GetCatalogue();
        ASSERT_EQ(0, catalogue->OpenConnection(&conn));
        ASSERT_EQ(0, catalogue->Query("begin", {}, &conn));
        for (int64_t id = 1; id <= 10; ++id) {
            ASSERT_EQ(0, catalogue->Query("insert into files (id,medien_id,folder_id,filename) values (?,1,5,?)",
                                          {id, "/m/" + std::to_string(id) + ".jpg"}, &conn));
            ASSERT_EQ(0, catalogue->Query("insert into exifiptc (files_id,cameramodel) values (?,?)",
                                          {id, id % 3 ? "A" : "B"}, &conn));
        }
        ASSERT_EQ(0, catalogue->Query("commit", {}, &conn));
        catalogue->CloseConnection(&conn);
    }
    const fs::path database = DataFolder() / CMainCatalog::kFileName;
    const char* kept = "select coalesce(group_concat(value||'='||numimages,' '),'') from (select c.value,"
                       "c.numimages from filtercount c, filtercount_field k where k.mode=0 and k.scope=5 and "
                       "k.field='cameramodel' and k.filled=1 and c.mode=k.mode and c.scope=k.scope and "
                       "c.field=k.field order by c.value)";
    EXPECT_TRUE(PumpUntil([&] { return !Scalar(database, kept).empty(); }));
    EXPECT_EQ("A=7 B=3", Scalar(database, kept));
}

TEST_F(TovixApp, ColourSearchOfAPictureOpensTheHueSearchDialog)
{
    Start();
    bool seen = false;
    Script script({[&] {
        auto* dialog = dynamic_cast<UDialogStartHueSort*>(UDialog::GetCurrentDialog());
        if (!dialog || !dialog->GetHwnd())
            return false;
        seen = true;
        Click(ChildById<UButton>(*dialog, UDialogStartHueSort::kClose)->GetHwnd());
        return true;
    }});
    ASSERT_TRUE(g_controler->Post(bus::kHueSearch, 0, 0, reinterpret_cast<BusWord>(new CInt64Range(5))));
    EXPECT_TRUE(PumpUntil([&] { return script.Done(); }));
    EXPECT_TRUE(seen);
}

// The user-interface thread keeps to processors 0 and 1 where the process may use them, else to
// the first two it may use; the choice is one the system takes for the thread.
TEST(TovixEntry, UserInterfaceKeepsToTwoProcessorsTheProcessMayUse)
{
    const std::pair<DWORD_PTR, DWORD_PTR> cases[] = {{0xFF, 0x3}, {0x3, 0x3},   {0xC0, 0xC0}, {0x41, 0x41},
                                                     {0x2, 0x2},  {0x0, 0x3},   {0x1C, 0xC}};
    for (const auto& [allowed, chosen] : cases)
        EXPECT_EQ(chosen, tovix_entry::UserInterfaceProcessors(allowed)) << std::hex << allowed;
    DWORD_PTR allowed = 0, system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &allowed, &system));
    const DWORD_PTR before = SetThreadAffinityMask(GetCurrentThread(), tovix_entry::UserInterfaceProcessors(allowed));
    EXPECT_NE(0u, before) << "refused for this process's processors " << std::hex << allowed;
    SetThreadAffinityMask(GetCurrentThread(), before ? before : allowed);
}

TEST_F(TovixApp, SmallServices)
{
    Build();
    // The one keyword adapter is reachable by the views through the host.
    ASSERT_NE(nullptr, app->GetKeyWordsViewDataAdapter());
    EXPECT_EQ(app->GetKeyWordsViewDataAdapter(), CAppHost::From(app.get())->GetKeyWordsViewDataAdapter());
    // Timestamps: fixed widths, zero-padded.
    std::unique_ptr<CStringObject> date(app->MakeTimestamp(false));
    std::unique_ptr<CStringObject> stamp(app->MakeTimestamp(true));
    EXPECT_EQ(10u, std::strlen(date->CStr()));
    EXPECT_EQ(19u, std::strlen(stamp->CStr()));
    EXPECT_EQ(0, std::strncmp(date->CStr(), stamp->CStr(), 10));
    for (size_t at : {4u, 7u})
        EXPECT_EQ('-', stamp->CStr()[at]);
    for (size_t at : {13u, 16u})
        EXPECT_EQ(':', stamp->CStr()[at]);

    char text[64] = "a&#xA;b&lt;BR&gt;c";
    EXPECT_TRUE(app->UnescapeLineBreaks(text, sizeof text));
    EXPECT_STREQ("a\r\nb\r\nc", text);
    char empty[4] = "";
    EXPECT_FALSE(app->UnescapeLineBreaks(empty, sizeof empty));

    // The three answers of the yes/no/cancel box, with the program's caption.
    static std::string caption;
    static int answer = 0;
    platform::SetMessageBoxAnswer([](HWND, const char*, const char* title, UINT) {
        caption = title;
        return answer;
    });
    for (const auto& [reply, expected] : {std::pair{IDYES, 0}, {IDNO, 1}, {IDCANCEL, 2}}) {
        answer = reply;
        EXPECT_EQ(expected, app->AskYesNoCancel(new CStringObject("?"), nullptr));
    }
    EXPECT_EQ("Tovix ", caption);
    EXPECT_EQ(0, app->AskYesNoCancel(nullptr, nullptr));
    platform::SetMessageBoxAnswer(nullptr);

    // The neutral adjustments: 50 everywhere but the third value (0) and the switch (1).
    const auto* values = reinterpret_cast<const int32_t*>(app->GetDefaultAdjustments());
    const int32_t expected[16] = {50, 50, 0, 50, 50, 50, 50, 50, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(expected[i], values[i]) << i;
    EXPECT_EQ(0, std::memcmp(app->GetDefaultAdjustments(), app->GetDefaultAdjustmentsCopy(), sizeof(ImageAdjustments)));
    EXPECT_STREQ("---", app->GetRawPluginVersionText()->CStr());
    EXPECT_STREQ("2.8.3", app->GetVersionText());

    // The application is found through the host interface the views use.
    CApplicationBase* base = app.get();
    EXPECT_EQ(static_cast<CAppHost*>(app.get()), CAppHost::From(base));
    EXPECT_EQ(app->GetCatalogue(), CAppHost::From(base)->GetCatalogue());
    EXPECT_EQ(1, app->GetServices()->ForwardToFileTypeRegistry("photo.JPG"));
    EXPECT_EQ(nullptr, app->GetServices()->GetUnsetMember());
    EXPECT_TRUE(app->GetServices()->IsReady());
    EXPECT_FALSE(app->GetServices()->IsCounterOne());   // its counter starts at 0
    // The external programs are loaded at start: every listed extension has an entry.
    ASSERT_NE(nullptr, app->GetExternalPrograms());
    EXPECT_STREQ("", app->GetExternalPrograms()->FindForFile("photo.JPG"));
    EXPECT_EQ(nullptr, app->GetExternalPrograms()->FindForFile("notes.txt"));
}


// Ctrl (left) with a left click anywhere in the client area starts moving the window; a plain
// click does not.
TEST_F(TovixApp, LeftCtrlClickDragsTheWindowByItsClientArea)
{
    Start();
    HWND main = app->GetMainWindow();
    static int captionPresses = 0;
    static WNDPROC original = nullptr;
    captionPresses = 0;
    original = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(main, GWLP_WNDPROC));
    SetWindowLongPtrA(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_NCLBUTTONDOWN && w == HTCAPTION) {
            ++captionPresses;
            return 0;
        }
        return original(h, m, w, l);
    }));
    auto press = [&](QEvent::Type type) {
        QKeyEvent event(type, Qt::Key_Control, type == QEvent::KeyPress ? Qt::ControlModifier : Qt::NoModifier);
        QCoreApplication::sendEvent(platform::WindowHostWidget(main), &event);
    };
    SendMessageA(main, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 300));
    EXPECT_EQ(0, captionPresses);
    press(QEvent::KeyPress);
    ASSERT_LT(GetAsyncKeyState(VK_LCONTROL), 0);
    SendMessageA(main, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(300, 300));
    EXPECT_EQ(1, captionPresses);
    press(QEvent::KeyRelease);
    SetWindowLongPtrA(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
}


// The application whose whole-file checks of the files `held` names last until the person
// presses Escape on the splash, as a large catalogue's do; the other checks are the real ones.
class HeldCheckApp : public CTovixApp
{
public:
    using CTovixApp::CTovixApp;
    std::function<bool(const std::string& file)> held;
    bool terminated = false;   // a held check meets a termination request instead of Escape
    std::vector<std::string> checked;   // in order (written by the start's worker, read after it)

protected:
    std::string CheckFile(const std::string& file, const std::atomic<bool>* stop, bool* stopped) override
    {
        checked.push_back(file);
        if (!held || !held(file))
            return CTovixApp::CheckFile(file, stop, stopped);
        // The splash takes Escape only while its line tells of the check.
        auto* splashScreen = dynamic_cast<UDialogSplashScreen*>(startupWindow);
        const HWND splash = splashScreen ? splashScreen->GetHwnd() : nullptr;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangLimitMs);
        if (terminated)
            ::raise(SIGTERM);
        while (!stop->load() && std::chrono::steady_clock::now() < end) {
            if (!terminated)
                PostMessageA(splash, WM_KEYDOWN, WPARAM(VK_ESCAPE), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        *stopped = stop->load();
        return {};
    }
};

// Takes every bus message the start posts, noting the alerts' texts, so that nothing opens.
class StartNotices : public CRootObject
{
public:
    bool HandleMessage(int32_t code, BusWord, BusWord, BusWord object) override
    {
        if (code == bus::kAlert) {
            std::unique_ptr<CStringObject> text(reinterpret_cast<CStringObject*>(object));
            alerts.push_back(text && text->CStr() ? text->CStr() : "");
        }
        return true;
    }
    std::vector<std::string> alerts;
};

class CheckAtStart : public AppTest
{
protected:
    // A catalogue closed cleanly (its stamp kept), with enough pages that 4 MB lies inside it.
    void MakeClosedCatalogue()
    {
        WriteFile(PrefsPath(), PrefsFile({{"app.maximized", 0}}, {{"dlgprefs.lang", "en"}}));
        Build();
        {
            CScopedConnection conn(app->GetCatalogue());
            app->GetCatalogue()->ExecuteStatement(conn.get(), "CREATE TABLE filler (b);");
            app->GetCatalogue()->ExecuteStatement(
                conn.get(), "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<3000) "
                            "INSERT INTO filler SELECT randomblob(2000) FROM c;");
        }
        Stop();
        ASSERT_GT(fs::file_size(Catalogue()), 4u << 20);
    }
    fs::path Catalogue() const { return DataFolder() / CMainCatalog::kFileName; }
    // 8 KB of random bytes at 4 MB: the file opens, its pages there do not read.
    static void Damage(const fs::path& file)
    {
        std::string junk(8192, '\0');
        std::mt19937 random(61);
        for (char& byte : junk)
            byte = char(random());
        std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(4 << 20);
        out.write(junk.data(), std::streamsize(junk.size()));
    }
    // Starts `made` as the entry does (its splash up before the catalogue's check), with the
    // bus messages of the start taken by `notices`.
    bool StartUpWith(HeldCheckApp* made, StartNotices& notices)
    {
        app.reset(made);
        tovix_entry::SetApplication(made);
        g_controler->AddListener(&notices);
        tovix_entry::RegisterMainWindowClass(nullptr);
        const bool started = tovix_entry::StartUp(made);
        while (g_controler->HasPending())
            g_controler->DispatchOne();
        g_controler->RemoveListener(&notices);
        return started;
    }
};

// A check of a damaged catalogue ended by Escape leaves it unchecked: the start says so, and
// after a clean close the next start checks the whole file again and finds the damage.
TEST_F(CheckAtStart, ACheckEndedByEscapeIsMadeAgainAtTheNextStart)
{
    ASSERT_NO_FATAL_FAILURE(MakeClosedCatalogue());
    Damage(Catalogue());
    auto* held = new HeldCheckApp(nullptr);
    held->held = [&](const std::string& file) { return file == Catalogue().string(); };
    StartNotices notices;
    ASSERT_TRUE(StartUpWith(held, notices));
    EXPECT_EQ(std::vector<std::string>{Catalogue().string()}, held->checked);
    const std::string owed = ui::LanguageText(2120);
    EXPECT_EQ(1, std::count(notices.alerts.begin(), notices.alerts.end(), owed)) << "the start says it";
    Stop();   // a clean close

    std::string question;
    {
        Script script({ClickWhenUp<UDialogAsk>(UDialogAsk::kNoButton, &question, UDialogAsk::kQuestionLabel)});
        Build();
        EXPECT_TRUE(script.Done()) << "the next start made no check";
    }
    EXPECT_NE(std::string::npos, question.find(ui::LanguageText(1961))) << question;
    EXPECT_FALSE(app->IsStarted());
}

// Damage an owed check finds stays owed until its question is answered: a termination request
// that ends the question leaves it owed, and the next start checks and asks again; the person's
// No keeps the file, and that answer stands at the next start.
TEST_F(CheckAtStart, FoundDamageStaysOwedUntilThePersonAnswersItsQuestion)
{
    ASSERT_NO_FATAL_FAILURE(MakeClosedCatalogue());
    Damage(Catalogue());
    {
        auto* held = new HeldCheckApp(nullptr);
        held->held = [&](const std::string& file) { return file == Catalogue().string(); };
        StartNotices notices;
        ASSERT_TRUE(StartUpWith(held, notices));   // Escape on the check
        Stop();                                     // and a clean close: the stamp is the damaged file's
    }
    platform::CatchTerminationRequests();
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start ended on its question " + std::to_string(start));
        auto* made = new HeldCheckApp(nullptr);
        StartNotices notices;
        Script script({[] {
            auto* question = dynamic_cast<UDialogAsk*>(UDialog::GetCurrentDialog());
            if (!question || !question->GetHwnd() || !IsWindowVisible(question->GetHwnd()))
                return false;
            ::raise(SIGTERM);
            return true;
        }});
        EXPECT_FALSE(StartUpWith(made, notices));
        EXPECT_TRUE(script.Done()) << "not asked: the damaged catalogue was opened unchecked";
        EXPECT_EQ(std::vector<std::string>{Catalogue().string()}, made->checked);
        Stop();
    }
    {
        SCOPED_TRACE("answered No");
        std::string question;
        Script script({ClickWhenUp<UDialogAsk>(UDialogAsk::kNoButton, &question, UDialogAsk::kQuestionLabel)});
        auto* made = new HeldCheckApp(nullptr);
        StartNotices notices;
        EXPECT_FALSE(StartUpWith(made, notices));
        EXPECT_TRUE(script.Done());
        EXPECT_NE(std::string::npos, question.find(ui::LanguageText(1961))) << question;
        Stop();
    }
    auto* made = new HeldCheckApp(nullptr);
    StartNotices notices;
    EXPECT_TRUE(StartUpWith(made, notices)) << "the person's answer did not stand";
    EXPECT_TRUE(made->checked.empty());
    Stop();
}

// A termination request during the start's check ends the check at once and the start with it;
// the check stays owed.
TEST_F(CheckAtStart, ATerminationRequestDuringTheCheckEndsItAndTheStart)
{
    ASSERT_NO_FATAL_FAILURE(MakeClosedCatalogue());
    CPrefsStore(DataFolder().c_str()).SetString("catalogue.closedstamp", "", "");   // not closed cleanly
    platform::CatchTerminationRequests();
    auto* held = new HeldCheckApp(nullptr);
    held->held = [&](const std::string& file) { return file == Catalogue().string(); };
    held->terminated = true;
    StartNotices notices;
    EXPECT_FALSE(StartUpWith(held, notices));
    EXPECT_EQ(std::vector<std::string>{Catalogue().string()}, held->checked);
    EXPECT_FALSE(app->IsStarted());
    Stop();
    EXPECT_EQ(1, CPrefsStore(DataFolder().c_str()).GetInt("catalogue.checkowed", 0));
}

// The backups are checked once each, newest first, on the start's worker while the splash tells
// of it, and Escape there goes on without them as on the catalogue's check.
TEST_F(CheckAtStart, BackupsAreCheckedOnceWithTheSplashsLineAndEscapeGoesOnWithoutThem)
{
    ASSERT_NO_FATAL_FAILURE(MakeClosedCatalogue());
    const fs::path older = DataFolder() / "backup/2026-12-14 08-00" / CMainCatalog::kFileName;
    const fs::path newer = DataFolder() / "backup/2026-12-15 08-00" / CMainCatalog::kFileName;
    for (const fs::path& copy : {older, newer}) {
        fs::create_directories(copy.parent_path());
        ASSERT_TRUE(CCatalogueBackup::CopyDatabase(Catalogue().string(), copy.string(), nullptr, 0));
    }
    Damage(Catalogue());
    Damage(newer);
    struct Case {
        const char* name;
        bool escapeOnTheOlder;
        std::vector<int32_t> questions;   // the texts asked, in order, each answered No
    };
    for (const Case& c : {Case{"checked to the end: the older one is offered", false, {1960, 1390}},
                          Case{"Escape on the older one: none is offered", true, {1390}}}) {
        SCOPED_TRACE(c.name);
        auto* held = new HeldCheckApp(nullptr);
        held->held = [&](const std::string& file) { return c.escapeOnTheOlder && file == older.string(); };
        std::vector<std::string> asked(c.questions.size());
        std::deque<std::function<bool()>> steps;
        for (std::string& text : asked)
            steps.push_back(ClickWhenUp<UDialogAsk>(UDialogAsk::kNoButton, &text, UDialogAsk::kQuestionLabel));
        StartNotices notices;
        {
            Script script(steps);
            EXPECT_FALSE(StartUpWith(held, notices));
            EXPECT_TRUE(script.Done());
        }
        EXPECT_EQ((std::vector<std::string>{Catalogue().string(), newer.string(), older.string()}), held->checked);
        for (size_t i = 0; i < asked.size(); ++i) {
            const std::string text = ui::LanguageText(c.questions[i]);
            EXPECT_EQ(0u, asked[i].find(text.substr(0, text.find("%s")))) << asked[i];
        }
        Stop();
    }
}
}  // namespace
