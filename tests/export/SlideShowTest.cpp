// The slide show: the interval from the slider, the display's ring of 32 (full, advancing,
// pictures that cannot be decoded), and a whole show over three images (one without a stored
// preview, one unreadable) that cycles, stores the missing preview and comes back to the form
// at its old place after a key.
#include "export/support/ExportFixture.h"

#include "core/CControler.h"
#include "core/CPrefsStore.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "export/dialogs/CBatchImageEncoder.h"
#include "export/dialogs/UDialogCreateSlideShow.h"
#include "export/dialogs/UDialogCreateSlideShowBaseView.h"
#include "imaging/CImageRecord.h"
#include "platform/Controls.h"
#include "platform/KernelSync.h"
#include "ui/USlider.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using uitest::Click;
using uitest::Script;
using uitest::kHangLimitMs;
namespace fs = std::filesystem;

namespace
{
// How long a running show is watched before the test stops it and reports what it saw: the
// show first stores the missing previews at background priority, which beside busy programs
// takes minutes; the watch ends a minute before the script's own step limit would.
constexpr DWORD kShowWatchMs = DWORD(uitest::kScriptStepLimitMs - kHangLimitMs);

std::string Photo(const std::string& name, const std::string& colours)
{
    return MakePicture(name, "-size 1200x900 gradient:" + colours + " -quality 90");
}

// The red and blue of a screenshot's pixel, 0 to 255 each, as "R B".
std::string RedAndBlue(const std::string& png, int x, int y)
{
    const std::string at = "p{" + std::to_string(x) + "," + std::to_string(y) + "}";
    return RunCommand("convert '" + png + "' -format '%[fx:int(255*" + at + ".r)] %[fx:int(255*" + at + ".b)]' info:");
}

// The red-to-yellow photo is in the middle of the screen: red high, blue low.
bool PhotoInTheMiddle(const std::string& png)
{
    int red = 0, blue = 255;
    std::sscanf(RedAndBlue(png, 640, 512).c_str(), "%d %d", &red, &blue);
    return red > 200 && blue < 60;
}
}  // namespace

class SlideShowTest : public ExportTest
{
protected:
    static void Pump()
    {
        if (g_controler->HasTimerClients())
            g_controler->TickTimerClients();
        while (g_controler->HasPending())
            g_controler->DispatchOne();
    }
};

TEST(SlideShowInterval, SliderValuesGiveSeconds)
{
    const std::pair<int32_t, int32_t> cases[] = {{0, 1},  {1, 1},  {2, 1},  {3, 2},   {50, 25}, {97, 49},
                                                 {98, 49}, {99, 50}, {100, 50}, {150, 50}, {-5, 1}};
    for (const auto& [value, seconds] : cases)
        EXPECT_EQ(seconds, UDialogCreateSlideShow::SecondsFromDurationValue(value)) << value;
}

// The ring of 32; the loader fills it before the first tick (previews already stored), and the
// show still starts at the first picture and moves on one picture per interval.
TEST_F(SlideShowTest, RingHoldsThirtyTwoStartsAtTheFirstAndSkipsWhatCannotBeDecoded)
{
    UDialogCreateSlideShow dialog(this, nullptr, env.mainWindow);
    dialog.Run(2000, false);
    UDialogCreateSlideShowBaseView view(&dialog, 99, 0, 0, 300, 200, 0, true);
    view.SetInterval(60000);
    view.SetRunning(true);
    CBatchImageEncoder encoder(registry.get(), 64, 80, false, 1);
    BatchEncodedImage picture = encoder.Encode(Photo("slide-red.jpg", "red-yellow"));
    ASSERT_TRUE(picture.data);
    CImageRecord record;
    std::snprintf(record.filename, sizeof record.filename, "/pics/red.jpg");

    using Add = UDialogCreateSlideShowBaseView::AddResult;
    EXPECT_EQ(Add::Unusable, view.AddPicture(nullptr, 0, 10, 10, 0, &record));
    EXPECT_TRUE(view.HasRoom());   // a picture without data takes no slot
    int32_t added = 0;
    while (view.HasRoom() && added < 40) {
        std::snprintf(record.filename, sizeof record.filename, "/pics/%d.jpg", added);
        ASSERT_EQ(Add::Shown, view.AddPicture(picture.data.get(), picture.size, picture.width, picture.height,
                                              picture.mode, &record));
        ++added;
    }
    EXPECT_EQ(32, added);   // at most 32 decoded ahead
    EXPECT_EQ(32, view.GetQueuedCount());
    EXPECT_EQ("/pics/0.jpg", view.GetCurrentName());
    view.SetInterval(0);
    std::vector<std::string> shown;
    for (int tick = 0; tick < 3; ++tick) {
        Sleep(2);   // past the deadline of an interval of 0
        view.OnTick();
        shown.push_back(view.GetCurrentName());
    }
    EXPECT_EQ((std::vector<std::string>{"/pics/0.jpg", "/pics/1.jpg", "/pics/2.jpg"}), shown);
    view.SetRunning(false);
    DestroyWindow(dialog.GetHwnd());
}

// The display fills the client area; every control of the form lies above it, so a click
// (and the eye) reaches the control, not the display.
TEST_F(SlideShowTest, FormControlsLieAboveTheDisplay)
{
    UDialogCreateSlideShow dialog(this, nullptr, env.mainWindow);
    UDialog::SetCurrentDialog(&dialog);
    dialog.SetPrefs(env.prefs.get());
    auto check = [&] {
        HWND hwnd = dialog.GetHwnd();
        ASSERT_TRUE(dialog.GetDisplay());
        HWND display = dialog.GetDisplay()->GetHwnd();
        int32_t controls = 0;
        for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            if (child == display || !IsWindowVisible(child))
                continue;
            ++controls;
            RECT r{};
            GetWindowRect(child, &r);
            POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            ScreenToClient(hwnd, &centre);
            EXPECT_EQ(child, ChildWindowFromPointEx(hwnd, centre, CWP_SKIPINVISIBLE)) << GetDlgCtrlID(child);
        }
        EXPECT_EQ(7, controls);   // two buttons, three labels, the check box and the slider
        POINT corner{2, 200};     // no control there: the display
        EXPECT_EQ(display, ChildWindowFromPointEx(hwnd, corner, CWP_SKIPINVISIBLE));
    };
    Script script({[&] { return dialog.GetHwnd() != nullptr; },
                   [&] {
                       check();
                       dialog.Close(0);
                       return true;
                   }});
    EXPECT_EQ(0, dialog.Run(2000, true));
}

// Escape (the dialog's cancel command) acts as the close button: it stops a running show and
// brings back the form, and on the form it closes the dialog.
TEST_F(SlideShowTest, EscapeStopsTheShowThenClosesTheForm)
{
    const std::string path = Folder("pics") + "/red.jpg";
    fs::copy_file(Photo("slide-red.jpg", "red-yellow"), path);
    auto* list = new CPtrList(false);
    auto* r = new CImageRecord();
    std::snprintf(r->filename, sizeof r->filename, "%s", path.c_str());
    list->Add(r);
    UDialogCreateSlideShow dialog(this, nullptr, env.mainWindow);
    dialog.SetImageList(list, 0, 0);
    UDialog::SetCurrentDialog(&dialog);
    g_controler->AddListener(&dialog);
    dialog.SetPrefs(env.prefs.get());
    auto escape = [&] { SendMessageA(dialog.GetHwnd(), WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0); };
    bool stoppedWithFormShown = false;
    Script script({[&] { return dialog.GetHwnd() != nullptr; },
                   [&] {
                       Click(GetDlgItem(dialog.GetHwnd(), UDialogCreateSlideShow::kStart));
                       return dialog.IsRunning();
                   },
                   [&] {
                       Pump();
                       if (dialog.GetDisplay()->GetCurrentName().empty())
                           return false;
                       escape();
                       return true;
                   },
                   [&] {
                       Pump();
                       if (dialog.IsRunning())
                           return false;
                       stoppedWithFormShown = IsWindowVisible(GetDlgItem(dialog.GetHwnd(), UDialogCreateSlideShow::kStart));
                       escape();
                       return true;
                   },
                   [] {
                       Pump();
                       return false;
                   }});
    EXPECT_EQ(0, dialog.Run(2000, true));
    g_controler->RemoveListener(&dialog);
    EXPECT_TRUE(stoppedWithFormShown);
}

TEST_F(SlideShowTest, AShowOfAnEmptyListClosesTheDialogAtOnce)
{
    UDialogCreateSlideShow dialog(this, nullptr, env.mainWindow);
    dialog.SetImageList(new CPtrList(false), 0, 0);
    UDialog::SetCurrentDialog(&dialog);
    g_controler->AddListener(&dialog);
    dialog.SetPrefs(env.prefs.get());
    bool started = false;
    Script script({[&] { return dialog.GetHwnd() != nullptr; },
                   [&] {
                       Click(GetDlgItem(dialog.GetHwnd(), UDialogCreateSlideShow::kStart));
                       started = true;
                       return true;
                   },
                   [] {
                       // The loader ends by itself; its end closes the dialog without a key.
                       Pump();
                       return false;
                   }});
    EXPECT_EQ(0, dialog.Run(2000, true));
    g_controler->RemoveListener(&dialog);
    EXPECT_TRUE(started);
    EXPECT_FALSE(dialog.IsRunning());
}

TEST_F(SlideShowTest, ShowCyclesStoresMissingPreviewAndReturnsToTheForm)
{
    // a and c are catalogue files; b is unreadable and passed over.
    const std::string folder = Folder("pics");
    std::vector<std::string> paths = {folder + "/a.jpg", folder + "/b.jpg", folder + "/c.jpg"};
    fs::copy_file(Photo("slide-red.jpg", "red-yellow"), paths[0]);
    fs::copy_file(Undecodable("b.jpg"), paths[1]);
    fs::copy_file(Photo("slide-blue.jpg", "blue-cyan"), paths[2]);
    std::vector<int64_t> ids;
    {
        CScopedConnection conn(catalog.get(), true);
        const int64_t medium = catalog->AddMedium(new CStringObject(scratch.c_str()), conn.get());
        const int64_t f = catalog->AddFolder(medium, 1, new CStringObject(folder.c_str()), conn.get());
        for (const auto& path : paths) {
            WIN32_FIND_DATAA data{};
            bool changed = false, existed = false;
            ids.push_back(catalog->AddFile(medium, f, new CStringObject(path.c_str()), 1, &data, conn.get(), &changed,
                                           &existed));
        }
    }
    auto* list = new CPtrList(false);
    for (size_t i = 0; i < paths.size(); ++i) {
        auto* r = new CImageRecord();
        std::snprintf(r->filename, sizeof r->filename, "%s", paths[i].c_str());
        r->fileId = ids[i];
        list->Add(r);
    }
    env.prefs->SetInt(UDialogCreateSlideShow::kDurationKey, 0, 0);   // 1 s
    env.prefs->SetInt("dlgcreateslideshow.left", 70, 0);
    env.prefs->SetInt("dlgcreateslideshow.top", 80, 0);

    UDialogCreateSlideShow dialog(this, nullptr, env.mainWindow);
    dialog.SetImageList(list, 0, 0);
    UDialog::SetCurrentDialog(&dialog);
    g_controler->AddListener(&dialog);
    dialog.SetPrefs(env.prefs.get());

    RECT before{}, during{}, after{};
    std::string intervalText;
    std::vector<std::string> shown;   // each change of the picture on screen
    std::vector<DWORD> changedAt;
    bool formBack = false;
    DWORD startedAt = 0;
    Script script({[&] { return dialog.GetHwnd() != nullptr; },
                   [&] {
                       GetWindowRect(dialog.GetHwnd(), &before);
                       intervalText = dialog.GetIntervalText();
                       Click(GetDlgItem(dialog.GetHwnd(), UDialogCreateSlideShow::kStart));
                       startedAt = timeGetTime();
                       return true;
                   },
                   [&] {
                       Pump();
                       GetClientRect(dialog.GetHwnd(), &during);
                       const std::string now = dialog.GetDisplay()->GetCurrentName();
                       if (!now.empty() && (shown.empty() || shown.back() != now)) {
                           shown.push_back(now);
                           changedAt.push_back(timeGetTime());
                       }
                       if (shown.size() < 5 && timeGetTime() - startedAt < kShowWatchMs)
                           return false;
                       SendMessageA(dialog.GetHwnd(), WM_KEYDOWN, 'A', 0);
                       return true;
                   },
                   [&] {
                       Pump();
                       if (dialog.IsRunning())
                           return false;
                       GetWindowRect(dialog.GetHwnd(), &after);
                       formBack = IsWindow(dialog.GetHwnd()) && IsWindowVisible(GetDlgItem(dialog.GetHwnd(),
                                                                       UDialogCreateSlideShow::kStart));
                       Click(GetDlgItem(dialog.GetHwnd(), UDialogCreateSlideShow::kClose));
                       return true;
                   },
                   [] {
                       Pump();
                       return false;
                   }});
    EXPECT_EQ(0, dialog.Run(2000, true));
    g_controler->RemoveListener(&dialog);

    EXPECT_NE(std::string::npos, intervalText.find('1'));
    EXPECT_EQ(1000, dialog.GetIntervalMs());
    ASSERT_GE(shown.size(), 5u);
    EXPECT_EQ((std::vector<std::string>{paths[0], paths[2], paths[0], paths[2], paths[0]}),
              std::vector<std::string>(shown.begin(), shown.begin() + 5));
    // Never faster than the interval. The picture changes on a bus tick, a full interval after
    // the change before; the test sees each change some time after it happened, a delay a busy
    // machine makes long or short at will. The first picture was seen before the second came,
    // the fifth after it came: between them lie at least the three intervals from the second
    // to the fifth, however late each was seen. How much slower the show runs is no concern here.
    EXPECT_GE(changedAt[4] - changedAt[0], 3u * 1000u);
    // The show's picture area is as wide as the screen.
    EXPECT_EQ(0, during.left);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), during.right - during.left);
    EXPECT_TRUE(formBack);
    EXPECT_EQ(before.left, after.left);
    EXPECT_EQ(before.top, after.top);
    EXPECT_EQ(before.right - before.left, after.right - after.left);

    // The missing previews were stored at 1024 pixels and quality 80.
    CScopedConnection conn(catalog.get(), true);
    int32_t size = 0, w = 0, h = 0, mode = 0;
    std::unique_ptr<uint8_t[]> preview(catalog->LoadPreview(ids[0], conn.get(), &size, &w, &h, &mode, nullptr));
    ASSERT_TRUE(preview);
    EXPECT_EQ(1024, w);
    EXPECT_EQ(768, h);
    EXPECT_EQ("80", [&] {
        catalog->Query("select quality from previewimage where files_id=" + std::to_string(ids[0]), {}, conn.get());
        return std::string(catalog->NextRow(true, conn.get())->Text(0));
    }());
    EXPECT_EQ(0, env.prefs->GetInt(UDialogCreateSlideShow::kDurationKey, -1));
}

// On a real X server: the show covers the screen, black around the photo, the photo in the
// middle. The test starts itself again under xvfb-run for the part that needs the display
// and keeps the screenshot as artifacts/tovix-slide-show.png in the build tree.
TEST_F(SlideShowTest, ScreenshotShowsThePhotoFullWindow)
{
    const char* target = std::getenv("TOVIX_SLIDESHOW_SCREENSHOT");
    if (!target) {
        if (std::getenv("TOVIX_SLIDESHOW_CHILD"))
            GTEST_SKIP();
        const fs::path artifacts = fs::path(TOVIX_BINARY_DIR) / "artifacts";
        fs::create_directories(artifacts);
        const std::string png = (artifacts / "tovix-slide-show.png").string();
        fs::remove(png);
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        RunCommand("xvfb-run -a -s '-screen 0 1280x1024x24' env QT_QPA_PLATFORM=xcb TOVIX_SLIDESHOW_CHILD=1 "
                   "TOVIX_SLIDESHOW_SCREENSHOT='" + png + "' '" + self +
                   "' --gtest_filter=SlideShowTest.ScreenshotShowsThePhotoFullWindow >/dev/null 2>&1; true");
        ASSERT_TRUE(fs::exists(png));
        EXPECT_EQ("1280 1024", RunCommand("identify -format '%w %h' '" + png + "'"));
        // Corners black; the middle holds the red-to-yellow photo (red high, blue low).
        EXPECT_EQ("0 0", RedAndBlue(png, 100, 900));
        EXPECT_EQ("0 0", RedAndBlue(png, 1200, 100));
        EXPECT_TRUE(PhotoInTheMiddle(png)) << RedAndBlue(png, 640, 512);
        return;
    }
    const std::string path = Folder("pics") + "/red.jpg";
    fs::copy_file(Photo("slide-red.jpg", "red-yellow"), path);
    auto* list = new CPtrList(false);
    auto* r = new CImageRecord();
    std::snprintf(r->filename, sizeof r->filename, "%s", path.c_str());
    list->Add(r);
    UDialogCreateSlideShow dialog(this, nullptr, env.mainWindow);
    dialog.SetImageList(list, 0, 0);
    UDialog::SetCurrentDialog(&dialog);
    g_controler->AddListener(&dialog);
    dialog.SetPrefs(env.prefs.get());
    DWORD shownAt = 0;
    Script script({[&] { return dialog.GetHwnd() != nullptr; },
                   [&] {
                       Click(GetDlgItem(dialog.GetHwnd(), UDialogCreateSlideShow::kStart));
                       return true;
                   },
                   [&] {
                       Pump();
                       if (dialog.GetDisplay()->GetCurrentName().empty())
                           return false;
                       if (shownAt == 0)
                           shownAt = timeGetTime();
                       // The X server shows the photo some time after the display has it, later
                       // on a busy machine: the screen is taken again until it shows.
                       RunCommand(std::string("import -window root '") + target + "'");
                       if (!PhotoInTheMiddle(target) && timeGetTime() - shownAt < kShowWatchMs)
                           return false;
                       dialog.RequestStop();
                       return true;
                   },
                   [&] {
                       Pump();
                       if (dialog.IsRunning())
                           return false;
                       dialog.Close(0);
                       return true;
                   },
                   [] {
                       Pump();
                       return false;
                   }});
    dialog.Run(2000, true);
    g_controler->RemoveListener(&dialog);
}
