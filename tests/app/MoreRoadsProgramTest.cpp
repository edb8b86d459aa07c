// More roads through the real program on a desktop of its own (Xvfb with openbox), driven with
// the mouse and keyboard (xdotool) on a fresh home folder and the sample photos; each step is
// checked on the screen and in the files (sqlite3, exiftool, ImageMagick). Screenshots under
// build/test/artifacts/<road>/.
//
// View modes: the visual sort and the preview mode by their tabs, each with its own views, and
// back to the library.
// Context menus: the virtual folders and the date list open theirs by a right click with their
// entries drawn; Escape closes them; the date list's first entry opens the day's comment dialog;
// the keyword list's menu deletes a keyword no picture carries.
// Small screen: on 1366 x 768 the window fits the screen with its tab bar whole; minimised and
// restored, maximised and given back, it comes back as it was; its normal window fits the screen
// too.
// Export: the sample pictures of all eight Exif orientations are exported upright.
// Web gallery: headless Chromium logs in to the program's web server and sees the thumbnails.
// Numbers in the language: the web users' list shows the bytes served as "0.00 KB" in English and
// "0,00 KB" in German.
// Grid caption: on a small and a large screen, in either language, the caption of a folder with
// every picture marked keeps its filter, mark and unmark buttons drawn beside its text.
// Texts whole: on the same screens and languages, with every picture marked, the side panel
// wheeled down to its end and every view mode shown, the program reports no text drawn cut.
#include "ProgramFixture.h"

#include "core/CPasswordHash.h"
#include "core/CPrefsStore.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <thread>

using namespace apptest;

namespace {

// The tab of each view mode, by its left edge in the tab bar (buttons of 140 pixels): library,
// preview, picture search, pattern, web grabber, visual sort, web server.
constexpr int kTabLeft[7] = {10, 160, 310, 460, 610, 760, 910};
constexpr int kMenuBar = 19;

class MoreRoadsProgram : public ProgramUnderWindowManager
{
protected:
    std::array<int, 4> Main() { return ActiveWindow("search --onlyvisible --name '^Tovix$'"); }
    std::string WindowState() { return Output("xprop -display " + display + " -name Tovix _NET_WM_STATE 2>/dev/null"); }

    // The program's visible windows; a menu is a window of its own on top.
    std::set<std::string> VisibleWindows()
    {
        std::set<std::string> ids;
        const std::string text = Xdo("search --onlyvisible --class tovix");
        for (size_t at = 0; at < text.size();) {
            const size_t end = std::min(text.find('\n', at), text.size());
            if (end > at) ids.insert(text.substr(at, end - at));
            at = end + 1;
        }
        return ids;
    }
    // The place (x, y, width, height) of the menu opened since `before` was taken, once it is
    // there; width 0 when none came.
    std::array<int, 4> OpenedMenu(const std::set<std::string>& before)
    {
        std::string menu;
        WaitUntil([&] {
            for (const std::string& id : VisibleWindows())
                if (!before.count(id)) menu = id;
            return !menu.empty();
        }, 60);
        std::array<int, 4> place{};
        if (menu.empty()) return place;
        const std::string info = Output("xwininfo -display " + display + " -id " + menu + " 2>/dev/null");
        const char* labels[] = {"Absolute upper-left X:", "Absolute upper-left Y:", "Width:", "Height:"};
        for (size_t i = 0; i < 4; ++i) {
            const size_t at = info.find(labels[i]);
            place[i] = at == std::string::npos ? 0 : std::atoi(info.c_str() + at + std::strlen(labels[i]));
        }
        return place;
    }
    // Chooses a menu's first entry with the mouse: keys sent as soon as a menu is drawn can come
    // before it has the keyboard, and are lost.
    void ChooseFirstEntry(const std::array<int, 4>& menu) { Click(menu[0] + 40, menu[1] + 11); }
    // Escape on an open menu; true once the program's windows are those of `before` again. A key
    // that came before the menu had the keyboard is given once more.
    bool CloseMenuByEscape(const std::set<std::string>& before)
    {
        const auto closed = [&] { return VisibleWindows() == before; };
        Xdo("key Escape");
        if (WaitUntil(closed, 30)) return true;
        Xdo("key Escape");
        return WaitUntil(closed, 60);
    }

    // Opens the sample medium in the tree and clicks its folder of that row (1 exif-org, 2 gps,
    // 3 orientation, 4 xmp); returns once the grid shows its pictures.
    void OpenFolder(const std::array<int, 4>& m, int row, const std::string& road)
    {
        const int treeTop = m[1] + kMenuBar + 32 + 26;
        ASSERT_TRUE(ExpandMedium(m[0] + 27, treeTop + 10));
        Click(m[0] + 120, treeTop + 20 * row + 10);
        const auto grid = [&](const fs::path& s) { return GridShowsPicture(s, m); };
        ASSERT_TRUE(grid(ShotUntil(road, "folder", grid))) << "the grid shows no picture";
    }
    // Marks every picture of the open folder as a person does: a click on the first (the first
    // cell's frame then differs from the one below), then "a" (all framed alike); true once the
    // screen (its last screenshot in `shot`, named after `suffix`) shows them all marked.
    bool MarkAllPictures(const std::array<int, 4>& m, const std::string& road, const std::string& suffix, fs::path& shot)
    {
        const int top = m[1] + kMenuBar;
        const int frameX = m[0] + 201, frameY = top + 32 + 76 + 26 + 20, cellHeight = 223;
        auto marks = [&](const fs::path& s) { return Pixel(s, frameX, frameY) != Pixel(s, frameX, frameY + cellHeight); };
        Click(m[0] + 200 + 82, top + 195);
        if (!marks(ShotUntil(road, "0-first-marked" + suffix, marks))) return false;
        Xdo("key a");
        // The pointer away from the grid's caption: a button under it would be drawn by its hover.
        Xdo("mousemove " + std::to_string(m[0] + m[2] - 50) + " " + std::to_string(m[1] + m[3] - 50));
        shot = ShotUntil(road, "1-all-marked" + suffix, [&](const fs::path& s) { return !marks(s); });
        return !marks(shot);
    }
    // Clicks a view mode's tab until the screen shows that mode (`shows` on a screenshot); a
    // click lost on a busy machine is given again, a second one on a chosen tab is harmless.
    fs::path SwitchMode(const std::array<int, 4>& m, int mode, const std::string& road, const std::string& name,
                        const std::function<bool(const fs::path&)>& shows)
    {
        fs::path shot;
        for (int attempt = 0; attempt < 3; ++attempt) {
            Click(m[0] + kTabLeft[mode] + 70, m[1] + kMenuBar + 16);
            if (WaitUntil([&] { return shows(shot = Shot(road, name)); }, 60))
                break;
        }
        return shot;
    }
};

// The visual sort's control panel (its frame, 0x444444 around 0x383838) is found on a row of the
// right column: its left edge, or -1.
int PanelLeft(const fs::path& shot, const std::array<int, 4>& m)
{
    const std::vector<int> row = PixelsOf("convert '" + shot.string() + "' -crop " + std::to_string(m[2]) + "x1+" +
                                          std::to_string(m[0]) + "+" + std::to_string(m[1] + kMenuBar + 32 + 26 + 290) +
                                          " +repage");
    for (size_t x = 400; (x + 1) * 3 + 2 < row.size(); ++x)
        if (row[x * 3] == 0x44 && row[x * 3 + 1] == 0x44 && row[(x + 1) * 3] == 0x38)
            return int(x) - 4;
    return -1;
}

TEST_F(MoreRoadsProgram, VisualSortAndPreviewModesShowTheirViewsAndGoBack)
{
    ASSERT_TRUE(Executable("/usr/bin/xdotool")) << "xdotool is needed (scripts/install-deps.sh)";
    const std::string road = "view-modes";
    std::array<int, 4> main{};
    ASSERT_NO_FATAL_FAILURE(StartToMainWindow(main));
    ASSERT_GE(main[2], 1000);
    ASSERT_NO_FATAL_FAILURE(ImportSamplePhotos(main));
    ASSERT_NO_FATAL_FAILURE(OpenFolder(main, 3, road));
    const int top = main[1] + kMenuBar;
    // A double click on the first picture makes its preview.
    const int cellX = main[0] + 200 + 82, cellY = top + 195;
    Click(cellX, cellY);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Click(cellX, cellY, 2);
    ASSERT_TRUE(WaitUntil([&] { return Sql("select count(*) from previewimage;") == "1"; }, 60));
    // The library's timeline, a band of colours above the grid, drawn once its days are read.
    const auto timeline = [&](const fs::path& s) { return Deviation(s, main[0] + 205, top + 32 + 26 + 4, 260, 18); };
    const fs::path library =
        ShotUntil(road, "0-library", [&](const fs::path& s) { return PanelLeft(s, main) < 0 && timeline(s) > 0.1; });
    EXPECT_LT(PanelLeft(library, main), 0);
    EXPECT_GT(timeline(library), 0.1);
    // The side panel's preview: the picture large in the preview mode.
    const auto sideShowsPicture = [&](const fs::path& s) { return Deviation(s, main[0] + 700, top + 32 + 26 + 60, 350, 400) > 0.05; };

    // The visual sort: its control panel in the right column.
    const fs::path visual = SwitchMode(main, 5, road, "1-visual-sort", [&](const fs::path& s) { return PanelLeft(s, main) >= 400; });
    EXPECT_GE(PanelLeft(visual, main), 400) << "the visual sort's control panel is not shown";

    // The preview mode: its list in the middle column instead of the timeline and the grid, the
    // previewed picture large in the side panel.
    const auto previewShown = [&](const fs::path& s) {
        return PanelLeft(s, main) < 0 && timeline(s) < 0.05 && !GridShowsPicture(s, main) && sideShowsPicture(s);
    };
    const fs::path preview = SwitchMode(main, 1, road, "2-preview", previewShown);
    EXPECT_TRUE(previewShown(preview)) << "the preview mode does not show the previewed picture";

    // Back to the library: the visual sort's panel gone, the middle column full again (the
    // timeline, the grid).
    const auto libraryShown = [&](const fs::path& s) {
        return PanelLeft(s, main) < 0 && Deviation(s, main[0] + 200, top + 32 + 26, 280, 600) > 0.1;
    };
    const fs::path back = SwitchMode(main, 0, road, "3-library-again", libraryShown);
    EXPECT_TRUE(libraryShown(back));
    StopProgram();
}

TEST_F(MoreRoadsProgram, ContextMenusOfTheVirtualFoldersAndTheDates)
{
    ASSERT_TRUE(Executable("/usr/bin/xdotool")) << "xdotool is needed (scripts/install-deps.sh)";
    ASSERT_TRUE(Executable("/usr/bin/sqlite3")) << "sqlite3 is needed";
    const std::string road = "context-menus";
    // The side panel's preview and adjustments collapsed: the keyword list shows.
    WriteFile(PrefsPath(), PrefsFile({{"imagepreviewview.shrinked", 1}, {"imagecontrolview.shrinked", 1},
                                      {"exifkeywordsview.shrinked", 0}}));
    std::array<int, 4> main{};
    ASSERT_NO_FATAL_FAILURE(StartToMainWindow(main));
    ASSERT_GE(main[2], 1000);
    ASSERT_NO_FATAL_FAILURE(ImportSamplePhotos(main));
    StopProgram();
    // A virtual folder to right-click: its menu belongs to a row.
    Sql("insert into vfolder (foldername) values ('roadfolder');");
    ASSERT_NO_FATAL_FAILURE(StartToMainWindow(main));
    ASSERT_TRUE(WaitForMainWindowInput());
    ASSERT_NO_FATAL_FAILURE(OpenFolder(main, 3, road));
    const int left = main[0], top = main[1] + kMenuBar;
    // The first row of each list in the left column: the dates, then the virtual folders (its
    // menu opens the folder: it comes last). The keyword list's menu has a road of its own.
    const std::pair<std::array<int, 2>, const char*> places[] = {
        {{left + 60, top + 746}, "dates"}, {{left + 60, top + 552}, "virtual-folders"}};
    for (const auto& [at, name] : places) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(OpenContextMenu(at[0], at[1], road)) << "no menu";
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const fs::path menu = Shot(road, std::string("2-menu-") + name);
        // The menu's entries: lines of text on its face, not one flat colour.
        EXPECT_GT(Deviation(menu, at[0] + 10, at[1] + 8, 120, 40), 0.05);
        Xdo("key Escape");
        // The right click chose the row (the grid follows it): the menu's place shows the list
        // again instead of the menu.
        EXPECT_TRUE(WaitUntil([&] { return Difference(menu, Shot(road, std::string("3-closed-") + name), at[0] + 6, at[1] + 6, 150, 200) > 8.0; }, 60))
            << "Escape does not close the menu";
    }
    // The date list's first entry, the day's comment, opens its dialog; Escape closes it and the
    // catalogue keeps no comment.
    const std::set<std::string> withoutMenu = VisibleWindows();
    ASSERT_TRUE(OpenContextMenu(left + 60, top + 746, road));
    const auto dateMenu = OpenedMenu(withoutMenu);
    ASSERT_GT(dateMenu[2], 0) << "no menu window";
    ChooseFirstEntry(dateMenu);
    std::array<int, 4> dialog{};
    ASSERT_TRUE(WaitUntil([&] { dialog = ActiveWindow(); return dialog[2] > 100 && dialog[2] < main[2]; }, 60))
        << "the day's comment dialog did not open";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Shot(road, "4-day-comment");
    Xdo("key Escape");
    EXPECT_TRUE(WaitUntil([&] { return ActiveWindow()[2] == main[2]; }, 60)) << "Escape does not close the dialog";
    EXPECT_EQ(Sql("select count(*) from vfolder;"), "1");
    StopProgram();
}

// The keyword list's context menu: on a keyword no picture carries it offers Delete, Delete all
// unused keywords and Cancel; Escape closes it; Delete takes the keyword out of the catalogue.
TEST_F(MoreRoadsProgram, KeywordListMenuDeletesAnUnusedKeyword)
{
    ASSERT_TRUE(Executable("/usr/bin/xdotool")) << "xdotool is needed (scripts/install-deps.sh)";
    ASSERT_TRUE(Executable("/usr/bin/sqlite3")) << "sqlite3 is needed";
    const std::string road = "keyword-menu";
    // The side panel's preview and adjustments collapsed: the keyword list shows, sorted by the
    // number of pictures, fewest first.
    WriteFile(PrefsPath(), PrefsFile({{"imagepreviewview.shrinked", 1}, {"imagecontrolview.shrinked", 1},
                                      {"exifkeywordsview.shrinked", 0}, {"keywordsview.sortcolumn", 1},
                                      {"keywordsview.sortorder", 0}}));
    std::array<int, 4> main{};
    ASSERT_NO_FATAL_FAILURE(StartToMainWindow(main));
    ASSERT_GE(main[2], 1000);
    ASSERT_NO_FATAL_FAILURE(ImportSamplePhotos(main));
    StopProgram();
    Sql("insert into exifkeywords (typeoflist, keyword) values (0, 'roadunused');");
    const std::string unused = "select count(*) from exifkeywords where keyword='roadunused';";
    ASSERT_EQ(Sql(unused), "1");
    ASSERT_NO_FATAL_FAILURE(StartToMainWindow(main));
    ASSERT_TRUE(WaitForMainWindowInput());
    const int left = main[0], top = main[1] + kMenuBar;
    // The list's rows (20 high, below its header) under the keyword entry: the unused keyword
    // first, then one that a picture carries.
    const int rowX = left + 500 + 60, unusedY = top + 346, usedY = unusedY + 20;
    const auto listShown = [&](const fs::path& s) { return Deviation(s, rowX, unusedY - 8, 200, 36) > 0.02; };
    const fs::path list = ShotUntil(road, "0-list", listShown);
    ASSERT_TRUE(listShown(list)) << "the keyword list shows no rows";

    const std::set<std::string> before = VisibleWindows();
    std::array<int, 4> menu{};
    // Opens the menu on a row and gives its height.
    const auto menuOn = [&](int y, const std::string& name) {
        if (!OpenContextMenu(rowX, y, road)) return 0;
        menu = OpenedMenu(before);
        const fs::path shot = Shot(road, name);
        EXPECT_GT(Deviation(shot, rowX + 10, y + 8, 120, 40), 0.05) << name << ": the menu's entries are drawn";
        return menu[3];
    };
    const auto menuClosed = [&] { return VisibleWindows() == before; };

    // A used keyword's menu: Delete all unused keywords and Cancel; Escape closes it.
    const int usedMenu = menuOn(usedY, "1-menu-used");
    ASSERT_GT(usedMenu, 0) << "no menu on a used keyword";
    ASSERT_TRUE(CloseMenuByEscape(before)) << "Escape does not close the menu";
    EXPECT_EQ(Sql(unused), "1");
    // The unused keyword's menu has Delete above them: one entry more.
    const int unusedMenu = menuOn(unusedY, "2-menu-unused");
    EXPECT_GT(unusedMenu, usedMenu) << "no Delete for an unused keyword";
    ASSERT_TRUE(CloseMenuByEscape(before)) << "Escape does not close the menu";
    const fs::path closed = Shot(road, "3-closed");
    EXPECT_EQ(Sql(unused), "1") << "Escape deleted the keyword";

    // Delete, the first entry: the keyword leaves the catalogue and the list, whose first row now
    // shows the next keyword; the used ones stay.
    const std::string keywords = "select count(*) from exifkeywords;";
    const std::string kept = Sql(keywords);
    ASSERT_GT(menuOn(unusedY, "4-menu-again"), 0);
    ChooseFirstEntry(menu);
    EXPECT_TRUE(WaitUntil([&] { return Sql(unused) == "0"; }, 60)) << "Delete left the keyword in the catalogue";
    EXPECT_EQ(std::atoi(Sql(keywords).c_str()), std::atoi(kept.c_str()) - 1);
    const fs::path deleted = ShotUntil(road, "5-deleted", [&](const fs::path& s) {
        return menuClosed() && Difference(closed, s, rowX - 40, unusedY - 9, 150, 18) > 4.0;
    });
    EXPECT_GT(Difference(closed, deleted, rowX - 40, unusedY - 9, 150, 18), 4.0) << "the list still shows the keyword";
    StopProgram();
}

class SmallScreenProgram : public MoreRoadsProgram
{
protected:
    std::string ScreenSize() const override { return "1366x768x24"; }
};

TEST_F(SmallScreenProgram, TheWindowFitsAndComesBackFromMinimiseAndMaximise)
{
    ASSERT_TRUE(Executable("/usr/bin/xdotool")) << "xdotool is needed (scripts/install-deps.sh)";
    const std::string road = "small-screen";
    std::array<int, 4> main{};
    ASSERT_NO_FATAL_FAILURE(StartToMainWindow(main));
    ASSERT_TRUE(WaitForMainWindowInput());
    // The window on the screen, the frame's buttons and every tab of the tab bar drawn (the
    // screen is taken once the tabs are, however long a busy machine makes the first paint).
    const auto tabDrawn = [&](const fs::path& s, int mode) {
        return Deviation(s, main[0] + kTabLeft[mode] + 20, main[1] + kMenuBar + 8, 100, 16) > 0.02;
    };
    const fs::path started = ShotUntil(road, "0-started", [&](const fs::path& s) {
        for (int mode = 0; mode < 7; ++mode)
            if (!tabDrawn(s, mode)) return false;
        return true;
    });
    EXPECT_GE(main[0], 0);
    EXPECT_GE(main[1], 0);
    EXPECT_LE(main[0] + main[2], 1366);
    EXPECT_LE(main[1] + main[3], 768);
    EXPECT_NE(WindowState().find("MAXIMIZED_HORZ"), std::string::npos);
    for (int mode = 0; mode < 7; ++mode)
        EXPECT_TRUE(tabDrawn(started, mode)) << "tab " << mode;
    // The strip of thumbnails at the bottom inside the screen: the window's lower edge.
    EXPECT_GT(main[3], 600);

    // Minimised, the window leaves the screen; restored, it comes back where it was.
    std::string window = Xdo("search --onlyvisible --name '^Tovix$'");
    window = window.substr(0, window.find('\n'));
    ASSERT_FALSE(window.empty());
    Xdo("windowminimize --sync " + window);
    EXPECT_TRUE(WaitUntil([&] { return WindowState().find("HIDDEN") != std::string::npos; }, 60)) << WindowState();
    Shot(road, "1-minimised");
    Xdo("windowactivate --sync " + window);
    EXPECT_TRUE(WaitUntil([&] { return WindowState().find("HIDDEN") == std::string::npos && Main() == main; }, 60))
        << WindowState();
    // Restored, the window is drawn again as it was: the screen is compared once it has been.
    const auto asStarted = [&](const fs::path& s) { return Difference(started, s, main[0], main[1], main[2], 60); };
    const fs::path restored = ShotUntil(road, "2-restored", [&](const fs::path& s) { return asStarted(s) < 2.0; });
    EXPECT_LT(asStarted(restored), 2.0);

    // The frame's maximise button gives the normal window back, a second click maximises it
    // again to the same place.
    Click(1366 - 27, 9);
    EXPECT_TRUE(WaitUntil([&] { return WindowState().find("MAXIMIZED") == std::string::npos; }, 60)) << WindowState();
    // The window manager may still be moving the window to its normal place: measured once it stays.
    std::array<int, 4> normal{};
    EXPECT_TRUE(WaitUntilSettled([&] { return Main(); }, normal, 60, [&](const std::array<int, 4>& at) { return at != main; }))
        << "the window did not settle at its normal place";
    Shot(road, "3-normal");
    // The normal window of a first start (1024 x 768 at (10, 10)) lies on the screen, frame
    // included: the window manager's frame above and beside it, and below it the 4-pixel border
    // the window's place counts (openbox draws a 5-pixel handle there, one row more).
    int frame[4] = {-1, -1, -1, -1};   // left, right, top, bottom
    std::sscanf(Output("xprop -display " + display + " -name Tovix _NET_FRAME_EXTENTS 2>/dev/null").c_str(),
                "_NET_FRAME_EXTENTS(CARDINAL) = %d, %d, %d, %d", &frame[0], &frame[1], &frame[2], &frame[3]);
    ASSERT_GE(frame[3], 0) << "no frame extents";
    EXPECT_GE(normal[0] - frame[0], 0);
    EXPECT_GE(normal[1] - frame[2], 0);
    EXPECT_LE(normal[0] + normal[2] + frame[1], 1366);
    EXPECT_LE(normal[1] + normal[3] + 4, 768) << "the window runs past the screen's bottom edge";
    Click(normal[0] + normal[2] - 27 + 1, normal[1] - 11);
    EXPECT_TRUE(WaitUntil([&] { return WindowState().find("MAXIMIZED_HORZ") != std::string::npos && Main() == main; }, 60))
        << WindowState();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    Shot(road, "4-maximised-again");
    StopProgram();
}

// The sample "orientation" folder holds one asymmetric picture, landscape and portrait, with each
// of the eight Exif orientations. Exported through the grid's context menu and the export
// dialog, every picture shows upright as ImageMagick shows it: as the source turned by its
// orientation (-auto-orient), in its size and in its pixels.
TEST_F(MoreRoadsProgram, ExportedPicturesOfEveryOrientationAreUpright)
{
    ASSERT_TRUE(Executable("/usr/bin/xdotool")) << "xdotool is needed (scripts/install-deps.sh)";
    ASSERT_TRUE(Executable("/usr/bin/sqlite3")) << "sqlite3 is needed";
    const std::string road = "export-orientation";
    const std::string target = (scratch / "exported").string();
    WriteFile(PrefsPath(), PrefsFile({{"exportfileformat", 0}, {"exportfileuseMetadata", 1}, {"exportfileuseCopyright", 0},
                                      {"exportwidth", 800}, {"exportheight", 800}},
                                     {{"exportpath", target.c_str()}}));
    std::array<int, 4> main{};
    ASSERT_NO_FATAL_FAILURE(StartToMainWindow(main));
    ASSERT_GE(main[2], 1000);
    ASSERT_NO_FATAL_FAILURE(ImportSamplePhotos(main));
    ASSERT_NO_FATAL_FAILURE(OpenFolder(main, 3, road));
    const int top = main[1] + kMenuBar;
    // Every picture marked, then the first entry of the grid's context menu, "Export 16 pictures".
    const int cellX = main[0] + 200 + 82, cellY = top + 195;
    fs::path marked;
    ASSERT_TRUE(MarkAllPictures(main, road, "", marked)) << "the pictures were not all marked";
    ASSERT_TRUE(OpenContextMenu(cellX, cellY, road)) << "no context menu opened";
    Xdo("key Down Return");
    std::array<int, 4> dialog{};
    ASSERT_TRUE(WaitUntil([&] { dialog = ActiveWindow(); return dialog[2] == 500 && dialog[3] == 470; }, 120))
        << "the export dialog did not open";
    Shot(road, "2-dialog");
    Click(dialog[0] + 296 + 44, dialog[1] + 425 + 14);   // "Export"
    const fs::path source = fs::path(SamplePhotos()) / "orientation";
    auto exported = [&] {
        int count = 0;
        if (fs::is_directory(target))
            for (const auto& entry : fs::directory_iterator(target)) count += entry.path().extension() == ".jpg";
        return count;
    };
    ASSERT_TRUE(WaitUntil([&] { return exported() == 16; }, 120)) << exported();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    Shot(road, "3-exported");
    Xdo("key Escape");
    // The exported pictures beside the screenshots, to look at.
    const fs::path kept = fs::path(TOVIX_BINARY_DIR) / "artifacts" / road / "exported";
    fs::remove_all(kept);
    fs::copy(target, kept);
    for (const auto& entry : fs::directory_iterator(source)) {
        if (entry.path().extension() != ".jpg") continue;
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const std::string copy = target + "/" + name;
        ASSERT_TRUE(fs::exists(copy));
        const std::string upright = "convert '" + entry.path().string() + "' -auto-orient";
        const std::string shown = "convert '" + copy + "' -auto-orient";
        EXPECT_EQ(Output(upright + " -format '%w %h' info:"), Output(shown + " -format '%w %h' info:"));
        // Small copies of the exported picture and of the upright source under each of the
        // eight turns and mirrors: the upright one, unchanged, is by far the closest. (Levels
        // may differ: the program converts a source's colour profile to sRGB.)
        const std::vector<int> exportedPixels = PixelsOf(shown + " -resize '48x48!'");
        std::vector<double> differences;
        for (const char* turn : {"", "-flop", "-flip", "-rotate 180", "-transpose", "-transverse", "-rotate 90", "-rotate 270"})
            differences.push_back(MeanDifference(PixelsOf(upright + " " + turn + " -resize '48x48!'"), exportedPixels));
        const double others = *std::min_element(differences.begin() + 1, differences.end());
        EXPECT_LT(differences[0] * 2, others) << "the exported picture is not upright: " << ::testing::PrintToString(differences);
        EXPECT_LT(differences[0], 20.0) << "the exported picture is another";
    }
    StopProgram();
}

// The lowest row (from the box's top) with text in a box of the screen, -1 without any: a
// pixel with a channel well above the list's dark ground (the list colours a row's text).
int LowestTextRow(const fs::path& shot, int x, int y, int w, int h)
{
    const std::vector<int> pixels = PixelsOf("convert '" + shot.string() + "' -crop " + std::to_string(w) + "x" +
                                             std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y) +
                                             " +repage");
    int lowest = -1;
    for (size_t i = 0; i + 2 < pixels.size(); i += 3)
        if (std::max({pixels[i], pixels[i + 1], pixels[i + 2]}) > 90) lowest = std::max(lowest, int(i / 3) / w);
    return lowest;
}

// A web user's bytes served, 0, in the web server view's list: "0.00 KB" in English, "0,00 KB" in
// German. The German comma reaches below the line the digits and "KB" stand on; the English
// point does not.
TEST_F(MoreRoadsProgram, TheWebUsersListShowsNumbersInTheProgramsLanguage)
{
    ASSERT_TRUE(Executable("/usr/bin/xdotool")) << "xdotool is needed (scripts/install-deps.sh)";
    ASSERT_TRUE(Executable("/usr/bin/sqlite3")) << "sqlite3 is needed";
    const std::string road = "numbers-in-language";
    fs::create_directories(DataFolder());
    std::array<int, 4> main{};
    ASSERT_NO_FATAL_FAILURE(StartToMainWindow(main));
    StopProgram();
    Sql("insert into webuser (accountname, password, activated, bytesserved) values ('anna', 'x', 1, 0);");
    std::map<std::string, int> lowest;
    for (const char* language : {"en", "de"}) {
        SCOPED_TRACE(language);
        {
            CPrefsStore prefs(DataFolder().c_str());
            prefs.SetString("dlgprefs.lang", language, "de");
        }
        ASSERT_NO_FATAL_FAILURE(StartToMainWindow(main));
        ASSERT_TRUE(WaitForMainWindowInput());
        // The first row's "Served" cell, in the right column below the server's settings.
        const int cellX = main[0] + 709, cellY = main[1] + 509, cellW = 97, cellH = 18;
        const fs::path shot = SwitchMode(main, 6, road, std::string("web-users-") + language, [&](const fs::path& s) {
            return LowestTextRow(s, cellX, cellY, cellW, cellH) >= 0;
        });
        lowest[language] = LowestTextRow(shot, cellX, cellY, cellW, cellH);
        EXPECT_GE(lowest[language], 0) << "the list shows no bytes served";
        StopProgram();
    }
    EXPECT_GT(lowest["de"], lowest["en"]) << "the English and German lists show the same separator";
}

// The grid's caption at the screen sizes a person meets, in English and German.
class GridCaptionProgram : public MoreRoadsProgram, public ::testing::WithParamInterface<const char*>
{
protected:
    std::string ScreenSize() const override { return GetParam(); }

    // Starts the program in `language` ("en", "de") to its main window, the sample photos
    // imported at the first start (`imported` remembers it), and waits until it takes input.
    void StartInLanguage(const char* language, std::array<int, 4>& main, bool& imported)
    {
        {
            CPrefsStore prefs(DataFolder().c_str());
            prefs.SetString("dlgprefs.lang", language, "de");
        }
        ASSERT_NO_FATAL_FAILURE(StartToMainWindow(main));
        if (!imported) {
            ASSERT_NO_FATAL_FAILURE(ImportSamplePhotos(main));
            imported = true;
        }
        ASSERT_TRUE(WaitForMainWindowInput());
    }
};

TEST_P(GridCaptionProgram, TheCaptionOfAMarkedFolderKeepsItsButtons)
{
    ASSERT_TRUE(Executable("/usr/bin/xdotool")) << "xdotool is needed (scripts/install-deps.sh)";
    ASSERT_TRUE(Executable("/usr/bin/sqlite3")) << "sqlite3 is needed";
    const std::string road = std::string("grid-caption-") + GetParam();
    fs::create_directories(DataFolder());
    bool imported = false;
    for (const char* language : {"en", "de"}) {
        SCOPED_TRACE(language);
        std::array<int, 4> main{};
        ASSERT_NO_FATAL_FAILURE(StartInLanguage(language, main, imported));
        ASSERT_NO_FATAL_FAILURE(OpenFolder(main, 3, road));
        // Every picture marked: the caption's title grows by the marked count.
        const int top = main[1] + kMenuBar;
        fs::path shot;
        ASSERT_TRUE(MarkAllPictures(main, road, std::string("-") + language, shot)) << "the pictures were not all marked";
        // The caption (its own flat grey) ends where the grid's scroll bar begins, 6 pixels
        // before the grid's right edge; the buttons sit 110, 80 and 50 pixels left of that edge.
        const int captionTop = top + 32 + 76;
        const std::vector<int> row = PixelsOf("convert '" + shot.string() + "' -crop " + std::to_string(main[2]) +
                                              "x1+" + std::to_string(main[0]) + "+" + std::to_string(captionTop + 2) +
                                              " +repage");
        int gridRight = -1;
        for (size_t x = 260; x * 3 + 2 < row.size() && gridRight < 0; ++x)
            if (std::abs(row[x * 3] - row[205 * 3]) > 8) gridRight = main[0] + int(x) + 6;
        ASSERT_GT(gridRight, main[0] + 300) << "the grid's caption is not found";
        for (const int fromRight : {110, 80, 50})
            EXPECT_GT(Deviation(shot, gridRight - fromRight, captionTop + 4, 20, 18), 0.05)
                << "no button drawn " << fromRight << " pixels left of the grid's edge";
        StopProgram();
    }
}

// Every text a person reads in the main window's views is drawn whole, in both languages: the
// program, asked by TOVIX_CUT_TEXTS, writes each label, button or caption drawn narrower than its
// text into that file; the road marks a folder's pictures (the grid's caption grows by the
// count), wheels the side panel down through the picture's information form and shows each view
// mode by its tab.
TEST_P(GridCaptionProgram, NoTextOfTheViewsIsDrawnCut)
{
    ASSERT_TRUE(Executable("/usr/bin/xdotool")) << "xdotool is needed (scripts/install-deps.sh)";
    ASSERT_TRUE(Executable("/usr/bin/sqlite3")) << "sqlite3 is needed";
    const std::string road = std::string("cut-texts-") + GetParam();
    const fs::path report = scratch / "cut-texts.txt";
    ::setenv("TOVIX_CUT_TEXTS", report.c_str(), 1);
    fs::create_directories(DataFolder());
    bool imported = false;
    for (const char* language : {"en", "de"}) {
        SCOPED_TRACE(language);
        std::array<int, 4> main{};
        ASSERT_NO_FATAL_FAILURE(StartInLanguage(language, main, imported));
        ASSERT_NO_FATAL_FAILURE(OpenFolder(main, 1, road));
        // A picture of the grid (below the library filter, which a view mode may have left
        // open) clicked, every picture marked by "a", and the clicked one's information shown
        // in the side panel, wheeled down to its end.
        const int top = main[1] + kMenuBar;
        const int cellX = main[0] + 200 + 82, cellY = top + main[3] * 3 / 5;
        Click(cellX, cellY);
        Xdo("key a");
        std::this_thread::sleep_for(std::chrono::seconds(2));
        Shot(road, std::string("marked-") + language);
        Click(cellX, cellY, 2);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        Xdo("mousemove " + std::to_string(main[0] + main[2] * 3 / 4) + " " + std::to_string(top + main[3] / 2));
        for (int notch = 0; notch < 60; ++notch) Xdo("click 5");
        Shot(road, std::string("side-panel-") + language);
        // Each view mode by its tab (below 1059 pixels the tabs narrow alike).
        const int step = std::clamp((main[2] - 2 * 10 + 11) / 7, 11 + 40, 150);
        for (int mode : {1, 2, 3, 4, 5, 6, 0}) {
            Click(main[0] + 10 + mode * step + 40, top + 16);
            std::this_thread::sleep_for(std::chrono::seconds(3));
            Shot(road, std::string("mode-") + std::to_string(mode) + "-" + language);
        }
        StopProgram();
    }
    ::unsetenv("TOVIX_CUT_TEXTS");
    std::ifstream in(report);
    const std::string cut((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(cut, "") << "texts drawn cut (needed size in the box's size: text)";
}

INSTANTIATE_TEST_SUITE_P(Screens, GridCaptionProgram, ::testing::Values("1024x700x24", "1600x1000x24"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).substr(0, std::string(info.param).rfind('x'));
                         });

}  // namespace
