// The roads a person takes every minute, in the real program on a desktop of its own (Xvfb with
// openbox), driven with the mouse and keyboard (xdotool) on a fresh home folder and the sample
// photos. Each step is checked on the screen (a region that must change, the pressed tab) and in
// the files (sqlite3 on the catalogue, prefs.xml). Screenshots under build/test/artifacts/roads.
//
// Library road: import a folder, open it in the tree, scroll the grid a row down and back by the
// wheel, click a thumbnail (its information),
// double-click it (its preview), right-click it (the context menu opens, no busy alert), rate
// and label it in the strip under the grid, click a picture of the small strip (the grid
// marks it instead), mark all and none by the grid's keys, switch every view mode by its tab and the preview
// mode by a double click in the small strip (the pressed tab follows every switch, and the side
// panel names the double-clicked picture as the big preview shows it); on a 1024 x 700 screen,
// no text of the views drawn cut.
// Menu road: every entry of the grid's context menu that names a dialog opens it, and it closes
// by Escape.
// Side panel road: in a small window with a picture's preview open, the wheel over the side
// panel brings its keyword entry into view; a keyword typed there with Return is linked to the
// picture in the catalogue.
// Window road: the window unmaximised, resized and moved, closed in the preview mode and
// started again comes back with its size, exactly where it was, unmaximised and in that mode; maximised and closed,
// it comes back maximised.
#include "ProgramFixture.h"

#include "core/CPrefsStore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

using namespace apptest;

namespace {

// The tab of each view mode, by its left edge in the tab bar (buttons of 140 pixels).
constexpr int kTabLeft[7] = {10, 310, 460, 610, 160, 760, 910};
// Where a mode's tab starts in a window `width` wide: below 1059 pixels the bar narrows its
// seven tabs alike (150 pixels a tab and its gap at most, margins of 10).
int TabLeft(int mode, int width)
{
    const int step = std::clamp((width - 2 * 10 + 11) / 7, 11 + 40, 150);
    return 10 + (kTabLeft[mode] - 10) / 150 * step;
}

class RoadsProgram : public ProgramUnderWindowManager
{
protected:
    fs::path Shot(const std::string& name) { return ProgramOnDisplay::Shot("roads", name); }

    // The main window's widget (menu bar and client area) as the X server places it.
    std::array<int, 4> Main() { return ActiveWindow("search --onlyvisible --name '^Tovix$'"); }
    // The maximised window given back as a normal one by its frame's maximise button, then
    // sized and moved; its geometry once it has settled there.
    std::array<int, 4> UnmaximiseTo(int width, int height, int x, int y)
    {
        Click(1280 - 27, 9);
        EXPECT_TRUE(WaitUntil([&] { return Output("xprop -display " + display + " -name Tovix _NET_WM_STATE").find("MAXIMIZED") == std::string::npos; }, 20));
        Xdo("search --onlyvisible --name '^Tovix$' windowsize --sync " + std::to_string(width) + " " + std::to_string(height));
        Xdo("search --onlyvisible --name '^Tovix$' windowmove --sync " + std::to_string(x) + " " + std::to_string(y));
        EXPECT_TRUE(WaitUntil([&] { const auto m = Main(); return m[2] == width && m[3] == height; }, 20));
        std::this_thread::sleep_for(std::chrono::seconds(2));
        return Main();
    }
    // Opens the sample medium in the tree and clicks its "orientation" folder (rows: medium,
    // exif-org, gps, orientation, xmp); returns once the grid shows its pictures.
    void OpenOrientationFolder(const std::array<int, 4>& m, const std::string& shotName)
    {
        const int left = m[0], top = m[1] + kMenuBar;
        const int treeTop = top + 32 + 26;
        auto rowY = [&](int row) { return treeTop + 20 * row + 10; };
        ASSERT_TRUE(ExpandMedium(left + 27, rowY(0)));
        Click(left + 120, rowY(3));
        const int gridX = left + 200 + 20, gridY = top + 32 + 76 + 26 + 20;
        ASSERT_TRUE(WaitUntil([&] { return Deviation(Shot(shotName), gridX, gridY, 120, 120) > 0.05; }, 30))
            << "the grid shows no picture";
    }
    // Starts the program and waits until its tab bar is drawn (the splash has gone then).
    pid_t StartAndWait()
    {
        const pid_t pid = StartProgram();
        EXPECT_GT(pid, 0);
        EXPECT_TRUE(WaitUntil(
            [&] {
                const auto m = Main();
                if (m[2] <= 0) return false;
                return Deviation(Shot(std::string("start-") + ::testing::UnitTest::GetInstance()->current_test_info()->name()), m[0] + kTabLeft[4], m[1] + kMenuBar, 140, 30) > 0.02;
            },
            180))
            << "the tab bar is never drawn";
        EXPECT_TRUE(WaitForSplashToLeave());
        return pid;
    }
    void Close(pid_t pid)
    {
        // A view still at its start-up work (far longer under ThreadSanitizer) answers the close
        // with the busy alert: the alert is closed and the window closed again a little later.
        for (int attempt = 0; attempt < 3 * kHangLimitFactor; ++attempt) {
            Xdo("search --onlyvisible --name '^Tovix$' windowactivate --sync");
            Xdo("key alt+F4");
            bool alert = false;
            for (int look = 0; look < 10 * kHangLimitFactor && !alert; ++look) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                alert = BusyAlertActive();
                if (Xdo("search --onlyvisible --name '^Tovix$'").empty()) break;
            }
            if (!alert) break;
            Xdo("getwindowfocus windowactivate --sync");
            Xdo("key Escape");
            std::this_thread::sleep_for(std::chrono::seconds(5));
        }
        EXPECT_EQ(0, WaitForExit(pid, 120));
    }
    // The tab of a mode looks pressed: its left border has the colour that the pressed tab's
    // border had at start (mode 0), and no other tab has it.
    std::vector<int> PressedTabs(const fs::path& shot, const std::array<int, 4>& m, std::array<int, 3> pressedBorder)
    {
        std::vector<int> pressed;
        for (int mode = 0; mode < 7; ++mode)
            if (Pixel(shot, m[0] + TabLeft(mode, m[2]), m[1] + kMenuBar + 16) == pressedBorder) pressed.push_back(mode);
        return pressed;
    }
    std::string Prefs(const char* key)
    {
        // The program keeps its preferences in its private data folder, beside the catalogue.
        CPrefsStore prefs(DataFolder().c_str());
        return std::to_string(prefs.GetInt(key, -99));
    }

    // The ids of the program's visible named windows.
    std::set<std::string> VisibleWindows()
    {
        std::set<std::string> ids;
        std::istringstream lines(Xdo("search --onlyvisible --name ."));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) ids.insert(line);
        return ids;
    }
    int WindowWidth(const std::string& id)
    {
        const std::string text = Output("xwininfo -display " + display + " -id " + id + " 2>/dev/null");
        const size_t at = text.find("Width:");
        return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + 6);
    }

    // Whether two screenshots show the same (a blinking caret aside): ImageMagick's mean error
    // between them, as a part of the whole range.
    bool SameScreen(const fs::path& a, const fs::path& b)
    {
        const std::string text = Output("compare -metric MAE '" + a.string() + "' '" + b.string() + "' null: 2>&1");
        const size_t at = text.find('(');
        return at != std::string::npos && std::atof(text.c_str() + at + 1) < 0.001;
    }

    static constexpr int kMenuBar = 19;
};

// The library road on the smallest screen a person is expected to use, 1024 x 700: the tabs
// narrow alike, and every text the road meets in the main window's views is drawn whole (the
// program writes each text it draws cut into the TOVIX_CUT_TEXTS report, which stays empty).
class RoadsProgramOnASmallScreen : public RoadsProgram
{
protected:
    std::string ScreenSize() const override { return "1024x700x24"; }
};

TEST_F(RoadsProgramOnASmallScreen, LibraryRoadFromImportToEveryViewMode)
{
    ASSERT_TRUE(Executable("/usr/bin/xdotool")) << "xdotool is needed (scripts/install-deps.sh)";
    ASSERT_TRUE(Executable("/usr/bin/sqlite3")) << "sqlite3 is needed";
    const fs::path report = scratch / "cut-texts.txt";
    ::setenv("TOVIX_CUT_TEXTS", report.c_str(), 1);
    const pid_t pid = StartAndWait();
    const auto main = Main();
    ASSERT_GE(main[2], 1000);
    const int left = main[0], top = main[1] + kMenuBar;
    const int clientHeight = main[3] - kMenuBar;
    fs::path start = Shot("00-started");
    const auto pressedBorder = Pixel(start, left + TabLeft(0, main[2]), top + 16);
    EXPECT_EQ(PressedTabs(start, main, pressedBorder), std::vector<int>{0});

    // Import through the add-medium button, the folder chooser and the import dialog.
    ASSERT_NO_FATAL_FAILURE(ImportSamplePhotos(main, [&] { Shot("01-import-dialog"); }));

    // Open the medium and click its "orientation" folder (rows: medium, exif-org, gps,
    // orientation, xmp): the grid fills with its 16 pictures.
    const int treeTop = top + 32 + 26;
    auto rowY = [&](int row) { return treeTop + 20 * row + 10; };
    const fs::path empty = Shot("02-imported");
    ASSERT_TRUE(ExpandMedium(left + 27, rowY(0)));
    Click(left + 120, rowY(3));
    const int gridX = left + 200 + 20, gridY = top + 32 + 76 + 26 + 20;
    fs::path folder;
    ASSERT_TRUE(WaitUntil([&] { return Deviation(folder = Shot("03-folder"), gridX, gridY, 120, 120) > 0.05; }, 30))
        << "the grid shows no picture";

    // A notch of the wheel over the grid brings the next row: its first cell shows another
    // number and a thumbnail; the notch back shows the first row again. (The number's region
    // leaves out the cell's edge, where the pointer's cell gets its frame.)
    const int numberX = left + 200 + 4, numberY = top + 32 + 76 + 26 + 2;
    Xdo("mousemove " + std::to_string(left + 200 + 82) + " " + std::to_string(top + 195));
    Xdo("click 5");
    fs::path scrolled;
    EXPECT_TRUE(WaitUntil([&] { return Difference(folder, scrolled = Shot("03a-wheel-down"), numberX, numberY, 24, 13) > 1.0 &&
                                       Deviation(scrolled, gridX, gridY, 120, 120) > 0.05; }, 30))
        << "the wheel did not bring the next row with its thumbnails";
    Xdo("click 4");
    EXPECT_TRUE(WaitUntil([&] { return Difference(folder, Shot("03b-wheel-up"), numberX, numberY, 24, 13) < 0.5; }, 30))
        << "the wheel back did not show the first row again";

    // A click on the first thumbnail names it in the right column's title.
    const int cellX = left + 200 + 82, cellY = top + 195;
    Click(cellX, cellY);
    const int rightX = left + main[2] / 2, rightW = main[2] / 2 - 20;
    ASSERT_TRUE(WaitUntil([&] { return Difference(folder, Shot("04-clicked"), rightX, top + 32, rightW, 26) > 1.0; }, 20))
        << "the click showed nothing new in the right column";

    // A double click makes its preview.
    Click(cellX, cellY, 2);
    ASSERT_TRUE(WaitUntil([&] { return Sql("select count(*) from previewimage;") == "1"; }, 60));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    Shot("05-preview");

    // A right click opens the context menu beside the pointer (no "A view is still working"
    // alert, no dialog): the region below and right of the pointer changes; Escape closes it.
    Click(cellX, cellY);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const fs::path before = Shot("06-before-menu");
    // A quick click, released at once: the menu opens and stays open after the release.
    Click(cellX, cellY, 1, 3);
    fs::path menu;
    ASSERT_TRUE(WaitUntil([&] { return Difference(before, menu = Shot("07-context-menu"), cellX + 6, cellY + 6, 150, 200) > 8.0; }, 20))
        << "no context menu opened";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_GT(Difference(before, Shot("07-context-menu-stays"), cellX + 6, cellY + 6, 150, 200), 8.0) << "the menu closed by itself";
    EXPECT_EQ(ActiveWindow()[2] < 500, false) << "a dialog opened instead of the menu";
    Xdo("key Escape");
    ASSERT_TRUE(WaitUntil([&] { return Difference(before, Shot("08-menu-closed"), cellX + 6, cellY + 6, 150, 200) < 2.0; }, 20))
        << "the menu stays";

    // Rate and label the clicked picture in the strip under the grid (stars from x 48, colours
    // from x 175 of the middle column, 20 pixels above the bottom band's top).
    const int stripY = top + clientHeight - 100 - 20;
    Click(left + 200 + 48 + 21 * 2, stripY);   // the third star
    ASSERT_TRUE(WaitUntil([&] { return Sql("select max(rating) from exifiptc;") == "3"; }, 20))
        << Sql("select files_id, rating from exifiptc where rating<>0;");
    Click(left + 200 + 175 + 27 * 1, stripY);   // the second colour
    ASSERT_TRUE(WaitUntil([&] { return Sql("select max(farblabel) from exifiptc;") == "2"; }, 20))
        << Sql("select files_id, farblabel from exifiptc where farblabel<>0;");
    EXPECT_EQ(Sql("select count(*) from exifiptc where rating=3 and farblabel=2;"), "1");
    // The grid reloads the rated picture first.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const fs::path rated = Shot("09-rated");

    // A click on the second picture of the small strip selects it in the grid too: the mark's
    // frame leaves the first picture (marked until now) and frames the second one, which this
    // screen's grid, one cell and a half high, scrolls to its top. The click comes right after
    // the pointer's move over the strip, while the strip still draws that hover.
    const int bandTop = top + clientHeight - 100;
    // The frame's left line, 20 pixels below a cell's top.
    const int firstCellY = top + 32 + 76 + 26, cellHeight = 223, frameX = left + 201, frameY = firstCellY + 20;
    const auto markFrame = Pixel(rated, frameX, frameY);
    ASSERT_NE(Pixel(rated, frameX, frameY + cellHeight), markFrame);
    Click(left + 1 + 92 + 46, bandTop + 46);
    EXPECT_TRUE(WaitUntil(
        [&] {
            const fs::path shot = Shot("10-strip-click");
            return Difference(rated, shot, numberX, numberY, 24, 13) > 1.0 && Pixel(shot, frameX, frameY) == markFrame;
        },
        20))
        << "the grid did not follow the strip's click";

    // The grid's keys: "a" marks every picture, "d" none (the mark's frame on the second cell).
    Click(cellX, cellY);   // the grid takes the keys; the first picture alone is marked
    ASSERT_TRUE(WaitUntil([&] { return Pixel(Shot("10-grid-click"), frameX, frameY + cellHeight) != markFrame; }, 20));
    Xdo("key a");
    EXPECT_TRUE(WaitUntil([&] { return Pixel(Shot("10-key-a"), frameX, frameY + cellHeight) == markFrame; }, 20))
        << "the key a marked nothing";
    Xdo("key d");
    EXPECT_TRUE(WaitUntil([&] { return Pixel(Shot("10-key-d"), frameX, frameY + cellHeight) != markFrame; }, 20))
        << "the key d kept the marks";

    // Every view mode by its tab: that tab alone is pressed. The road stays in a mode until its
    // views have drawn it (two screenshots a second apart agree), so that each text of the mode
    // has gone through the cut-text report.
    fs::path previewMode;
    for (int mode : {4, 1, 2, 3, 5, 6, 0}) {
        Click(left + TabLeft(mode, main[2]) + 40, top + 16);
        std::vector<int> pressed;
        fs::path shot;
        const std::string name = "11-mode-" + std::to_string(mode);
        EXPECT_TRUE(WaitUntil([&] { return (pressed = PressedTabs(shot = Shot(name), main, pressedBorder)) == std::vector<int>{mode}; }, 20))
            << "mode " << mode << ": " << ::testing::PrintToString(pressed);
        int taken = 0;
        WaitUntil(
            [&] {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                const fs::path next = Shot(name + (taken++ % 2 == 0 ? "-drawn" : ""));
                const bool same = SameScreen(shot, next);
                shot = next;
                return same;
            },
            30);
        if (mode == 4) previewMode = shot;
    }

    // The small strip's double click on its third picture switches to the preview mode: its tab
    // is pressed then.
    Click(left + 1 + 2 * 92 + 46, bandTop + 46, 2);
    std::vector<int> pressed;
    EXPECT_TRUE(WaitUntil([&] { return (pressed = PressedTabs(Shot("12-strip-double-click"), main, pressedBorder)) == std::vector<int>{4}; }, 20))
        << ::testing::PrintToString(pressed);
    // The side panel's title names the double-clicked picture as the big preview does (in the
    // preview mode before, it named the second picture, clicked in the grid).
    fs::path doubleClicked;
    EXPECT_TRUE(WaitUntil([&] { return Difference(previewMode, doubleClicked = Shot("13-side-panel-follows"), rightX, top + 32, rightW, 26) > 1.0; }, 20))
        << "the side panel still names the picture before";

    Close(pid);
    EXPECT_EQ(Prefs("app.currview"), "4");
    ::unsetenv("TOVIX_CUT_TEXTS");
    std::ifstream in(report);
    const std::string cut((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(cut, "") << "texts drawn cut (needed size in the box's size: text)";
}

// Each entry of the grid's context menu that names a dialog opens it: the menu is opened by a
// right click on a picture and walked with the keyboard (Down to the entry, Return); the dialog
// becomes the active window, is photographed and closes by Escape.
TEST_F(RoadsProgram, EveryContextMenuEntryOpensWhatItNames)
{
    ASSERT_TRUE(Executable("/usr/bin/xdotool")) << "xdotool is needed (scripts/install-deps.sh)";
    ASSERT_TRUE(Executable("/usr/bin/sqlite3")) << "sqlite3 is needed";
    const pid_t pid = StartAndWait();
    const auto main = Main();
    ASSERT_GE(main[2], 1000);
    const int left = main[0], top = main[1] + kMenuBar;
    ASSERT_NO_FATAL_FAILURE(ImportSamplePhotos(main));
    ASSERT_NO_FATAL_FAILURE(OpenOrientationFolder(main, "30-folder"));
    const int cellX = left + 200 + 82, cellY = top + 195;
    Click(cellX, cellY);
    std::this_thread::sleep_for(std::chrono::seconds(2));

    // The entries over one picture of a catalogue folder, counted from the first (separators
    // are skipped by the keys): 1 export, 3 metadata, 5 copy to a virtual folder, 6 assign to a
    // pattern, 8 slide show, 9 picture of an e-mail address, 10 send by e-mail, 11 similar colours.
    const std::pair<int, const char*> entries[] = {{1, "export"},       {3, "metadata"},   {5, "virtual-folder"},
                                                   {6, "pattern"},      {8, "slide-show"}, {9, "mail-picture"},
                                                   {10, "send-mail"},   {11, "colour-search"}};
    for (const auto& [index, name] : entries) {
        SCOPED_TRACE(name);
        const fs::path before = Shot(std::string("31-before-") + name);
        Click(cellX, cellY, 1, 3);
        ASSERT_TRUE(WaitUntil([&] { return Difference(before, Shot(std::string("32-menu-") + name), cellX + 6, cellY + 6, 150, 200) > 8.0; }, 20))
            << "no context menu opened";
        const std::set<std::string> shown = VisibleWindows();
        for (int k = 0; k <= index; ++k) Xdo("key Down");
        Xdo("key Return");
        // A window of its own that was not there before (the menu has gone by then).
        std::string opened;
        EXPECT_TRUE(WaitUntil(
            [&] {
                for (const std::string& id : VisibleWindows())
                    if (!shown.count(id) && WindowWidth(id) > 200) opened = id;
                return !opened.empty();
            },
            30))
            << "nothing opened";
        if (opened.empty()) continue;
        std::this_thread::sleep_for(std::chrono::seconds(1));
        Shot(std::string("33-opened-") + name);
        // The e-mail dialogs open without the keyboard focus under openbox: given it here, so
        // that Escape reaches the dialog.
        Xdo("windowactivate --sync " + opened);
        Xdo("key Escape");
        EXPECT_TRUE(WaitUntil([&] { return !VisibleWindows().count(opened); }, 30)) << "what it opened stays open";
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    Close(pid);
}

// The side panel's sections are taller than a small window: its column scrolls under the wheel
// until the keyword entry shows, and the entry takes a keyword for the clicked picture.
TEST_F(RoadsProgram, SidePanelScrollsToItsKeywordEntryInASmallWindow)
{
    ASSERT_TRUE(Executable("/usr/bin/xdotool")) << "xdotool is needed (scripts/install-deps.sh)";
    ASSERT_TRUE(Executable("/usr/bin/sqlite3")) << "sqlite3 is needed";
    const pid_t pid = StartAndWait();
    auto main = Main();
    ASSERT_GE(main[2], 1000);
    ASSERT_NO_FATAL_FAILURE(ImportSamplePhotos(main));

    // The window made small: 1024 x 700, not maximised.
    main = UnmaximiseTo(1024, 700, 60, 40);
    ASSERT_EQ(main[2], 1024);
    const int left = main[0], top = main[1] + kMenuBar;

    // The "orientation" folder, its first picture clicked and double-clicked: its preview opens
    // in the side panel.
    ASSERT_NO_FATAL_FAILURE(OpenOrientationFolder(main, "40-small-folder"));
    const int cellX = left + 200 + 82, cellY = top + 195;
    Click(cellX, cellY);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Click(cellX, cellY, 2);
    ASSERT_TRUE(WaitUntil([&] { return Sql("select count(*) from previewimage;") == "1"; }, 60));
    std::this_thread::sleep_for(std::chrono::seconds(2));

    // The side panel's column below its caption: the preview (600), the drag bar (6), the
    // adjustments (235), then the keyword entry with its field 36 pixels down. Eight notches of
    // the wheel (56 pixels each) bring the field into the panel's 523 visible pixels.
    const int columnTop = top + 32 + 26;
    const int fieldLeft = left + 500 + 20, fieldY = columnTop + 600 + 6 + 235 + 36 - 8 * 56;
    // The preview is drawn a while after its row is stored (much later under ThreadSanitizer).
    fs::path before;
    EXPECT_TRUE(WaitUntil([&] { return Deviation(before = Shot("41-small-preview"), fieldLeft, fieldY + 3, 300, 12) > 0.01; }, 60))
        << "the preview does not show where the field comes";
    Xdo("mousemove " + std::to_string(left + main[2] - 200) + " " + std::to_string(columnTop + 200));
    for (int notch = 0; notch < 8; ++notch) {
        Xdo("click 5");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // The field, a box of one grey, stands where the preview was.
    fs::path scrolled;
    ASSERT_TRUE(WaitUntil([&] { return Deviation(scrolled = Shot("42-side-panel-scrolled"), fieldLeft, fieldY + 3, 300, 12) < 0.002; }, 20))
        << "the wheel did not bring the keyword entry into view";
    EXPECT_GT(Difference(before, scrolled, fieldLeft, fieldY + 3, 300, 12), 8.0);

    Click(fieldLeft + 100, fieldY + 9);
    Xdo("type --delay 40 roadkeyword");
    Xdo("key Return");
    const std::string linked = "select count(*) from exifkeywords_files l join exifkeywords k on k.id = l.exifkeywords_id "
                               "where k.keyword = 'roadkeyword';";
    EXPECT_TRUE(WaitUntil([&] { return Sql(linked) == "1"; }, 30)) << Sql("select keyword from exifkeywords;");
    Shot("43-keyword-added");
    Close(pid);
}

TEST_F(RoadsProgram, WindowPlacementAndViewModeComeBackAfterARestart)
{
    ASSERT_TRUE(Executable("/usr/bin/xdotool")) << "xdotool is needed (scripts/install-deps.sh)";
    pid_t pid = StartAndWait();
    auto main = Main();
    ASSERT_GE(main[2], 1000);
    const auto pressedBorder = Pixel(Shot("20-started"), main[0] + kTabLeft[0], main[1] + kMenuBar + 16);
    // The first start is maximised, as the window manager shows it.
    EXPECT_NE(Output("xprop -display " + display + " -name Tovix _NET_WM_STATE").find("MAXIMIZED_HORZ"), std::string::npos);

    // The window frame's maximise button gives the normal window back; then it is sized and
    // moved, switched to the preview mode by its tab and closed.
    main = UnmaximiseTo(1000, 700, 120, 90);
    ASSERT_EQ(main[2], 1000);
    ASSERT_EQ(main[3], 700);
    const auto placed = main;
    ASSERT_TRUE(WaitUntil(
        [&] {
            Click(main[0] + TabLeft(4, main[2]) + 70, main[1] + kMenuBar + 16);
            std::this_thread::sleep_for(std::chrono::seconds(1));
            return PressedTabs(Shot("21-placed"), main, pressedBorder) == std::vector<int>{4};
        },
        30));
    Close(pid);
    EXPECT_EQ(Prefs("app.maximized"), "0");
    EXPECT_EQ(Prefs("app.currview"), "4");

    // Started again: the same size and place, not maximised, in the preview mode with its tab
    // pressed.
    pid = StartAndWait();
    main = Main();
    fs::path shot = Shot("22-restarted");
    EXPECT_EQ(main[2], 1000);
    EXPECT_EQ(main[3], 700);
    EXPECT_EQ(main[0], placed[0]);
    EXPECT_EQ(main[1], placed[1]);
    EXPECT_EQ(Output("xprop -display " + display + " -name Tovix _NET_WM_STATE").find("MAXIMIZED"), std::string::npos);
    EXPECT_EQ(PressedTabs(shot, main, pressedBorder), std::vector<int>{4});

    // Maximised and closed, it comes back maximised.
    Click(main[0] + main[2] - 27 + 1, main[1] - 11);
    ASSERT_TRUE(WaitUntil([&] { return Output("xprop -display " + display + " -name Tovix _NET_WM_STATE").find("MAXIMIZED_HORZ") != std::string::npos; }, 20));
    Close(pid);
    EXPECT_EQ(Prefs("app.maximized"), "1");
    pid = StartAndWait();
    Shot("23-maximised-again");
    EXPECT_NE(Output("xprop -display " + display + " -name Tovix _NET_WM_STATE").find("MAXIMIZED_HORZ"), std::string::npos);
    EXPECT_GE(Main()[2], 1270);
    Close(pid);
}

}  // namespace
