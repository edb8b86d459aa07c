// The program's dialogs as a person meets them on a desktop (openbox on a private Xvfb): each
// is opened from where a person opens it (menu bar, the left column's add button, the grid's
// context menu), is a framed top-level window with its title, shows its texts (the language
// store logs no missing number), takes typing in its text fields, is not stacked a second time,
// and closes by Escape, by its close box and by its own button. Screenshots go to
// build/test/artifacts/dialogs/.
//
// The program's dialogs, how a person opens them, and which road walks them:
//   Settings, External programs, XMP/IPTC presets,
//   E-mail account, Send by e-mail,
//   Delete stored previews           Edit menu                               this road
//   About Tovix, Online update       Help menu                               this road
//   Import (folder chooser first)    the catalogue column's "+"              this road
//   Export, Metadata, Copy to a virtual folder, Assign pictures to a
//   pattern, Create thumbnails       the grid's context menu                 this road
//   Send by e-mail (on pictures)     the grid's and the big preview's
//                                    context menus                           PictureDialogsProgramTest
//   Slide show                       the grid's context menu                 PictureDialogsProgramTest
//   Alert (export to a relative
//   folder), Ask (quit while busy)   from the dialogs and jobs               PictureDialogsProgramTest (alert)
//   Delete files                     the URL grabber's results               UrlGrabberAppTest (in process)
//   Not walked as a person yet: Colour search, Rename, Import into a
//   virtual folder, Count pictures per day, GPS position, Convert
//   keywords, Create previews, Rearrange folder, Drives, Full-text index
//   (opened by bus codes from views no road reaches yet; tests/export,
//   tests/views and tests/app's in-process tests drive them on their own).
#include "ProgramFixture.h"

#include "core/CPrefsStore.h"

#include <fstream>
#include <sstream>

namespace {

using namespace apptest;

class Dialogs : public ProgramOnDisplay
{
protected:
    bool WithWindowManager() const override { return true; }

    fs::path Shot(const std::string& name) { return ProgramOnDisplay::Shot("dialogs", name); }
    // The program's error output, kept beside the screenshots.
    fs::path LogFile() const { return fs::path(TOVIX_BINARY_DIR) / "artifacts/dialogs/tovix.log"; }

    // The program with its error output in LogFile(), in English.
    pid_t StartLoggedProgram()
    {
        {
            CPrefsStore prefs(ProgramFolder().c_str());
            prefs.SetString("dlgprefs.lang", "en", "de");
        }
        fs::create_directories(LogFile().parent_path());
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, LogFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const pid_t pid = Spawn({(ProgramFolder() / "tovix").string()},
                                EnvironmentWith({{"DISPLAY", display},
                                                 {"QT_QPA_PLATFORM", "xcb"},
                                                 {"XDG_DATA_HOME", (scratch / "data").string()},
                                                 {"XDG_CONFIG_HOME", (scratch / "config").string()},
                                                 {"XDG_RUNTIME_DIR", (scratch / "runtime").string()}}),
                                &actions);
        posix_spawn_file_actions_destroy(&actions);
        if (pid > 0)
            programs.push_back(pid);
        return pid;
    }

    std::string Log() const
    {
        std::ifstream in(LogFile());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The visible top-level windows whose title is exactly `title`.
    std::vector<std::string> WindowsNamed(const std::string& title)
    {
        std::vector<std::string> ids;
        std::stringstream lines(Xdo("search --onlyvisible --name '^" + title + "$'"));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty())
                ids.push_back(line);
        return ids;
    }

    // The window manager's frame round a window: left, right, top, bottom (all 0 when none).
    std::array<int, 4> FrameExtents(const std::string& id)
    {
        std::array<int, 4> e{0, 0, 0, 0};
        const std::string text = Output("DISPLAY=" + display + " xprop -id " + id + " _NET_FRAME_EXTENTS 2>/dev/null");
        const size_t at = text.find('=');
        if (at != std::string::npos)
            std::sscanf(text.c_str() + at + 1, " %d, %d, %d, %d", &e[0], &e[1], &e[2], &e[3]);
        return e;
    }

    // x, y, width, height of a window's client area on the screen (xwininfo's absolute place:
    // xdotool's counts a window manager's frame twice).
    // The geometry once the window manager has placed the window: a dialog that comes back
    // where it was last left is moved there after it shows.
    std::array<int, 4> SettledGeometry(const std::string& id)
    {
        std::array<int, 4> g{};
        WaitUntilSettled([&] { return Geometry(id); }, g, 20);
        return g;
    }
    std::array<int, 4> Geometry(const std::string& id)
    {
        std::array<int, 4> g{-1, -1, 0, 0};
        const std::string text = Output("xwininfo -display " + display + " -id " + id + " 2>/dev/null");
        const char* keys[] = {"Absolute upper-left X:", "Absolute upper-left Y:", "Width:", "Height:"};
        for (int i = 0; i < 4; ++i)
            if (const size_t at = text.find(keys[i]); at != std::string::npos)
                g[size_t(i)] = std::atoi(text.c_str() + at + std::strlen(keys[i]));
        return g;
    }

    // Opens a menu of the menu bar by its title's place and chooses its n-th item (counted from
    // 1, separators not counted) with the arrow keys, as a person may.
    void ChooseMenuItem(int titleX, int downs)
    {
        Click(main[0] + titleX, main[1] + 9);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));   // the menu drops down
        for (int i = 0; i < downs; ++i)
            Xdo("key Down");
        Xdo("key Return");
    }

    // Waits for the one window of that title; its id, or "" after the limit.
    std::string WaitForWindow(const std::string& title)
    {
        std::string id;
        WaitUntil(
            [&] {
                const auto ids = WindowsNamed(title);
                id = ids.size() == 1 ? ids[0] : "";
                return !id.empty();
            },
            20);
        return id;
    }

    bool WaitForNoWindow(const std::string& title)
    {
        return WaitUntil([&] { return WindowsNamed(title).empty(); }, 20);
    }

    // Checks what every dialog must be: framed with its title, one copy, closes by Escape, by
    // its close box and by its own button (at `button` in its client area; none: {-1, -1}).
    // `open` opens it as a person does.
    void CheckDialog(const std::string& title, const std::string& shot, const std::function<void()>& open,
                     std::array<int, 2> button, const std::function<void(const std::array<int, 4>&)>& inside = {})
    {
        SCOPED_TRACE(title);
        open();
        std::string id = WaitForWindow(title);
        if (id.empty())
            Shot(shot + "-not-opened");
        ASSERT_FALSE(id.empty()) << "the dialog did not open as one window titled \"" << title << "\"";
        const auto frame = FrameExtents(id);
        EXPECT_GT(frame[2], 10) << "no title bar from the window manager";
        auto g = Geometry(id);
        EXPECT_GT(g[2], 100);
        if (inside)
            inside(g);
        Shot(shot);

        // Opening it again brings the open one to the front; none is stacked. The dialog opens
        // over the owner's top-left corner, where the menu or the grid is clicked to open it:
        // moved aside first, as a person would, the clicks reach the owner and not the dialog.
        // Into the screen's lower right corner, all of it on the screen (the dialog comes back
        // where it was left, close box included).
        Xdo("windowmove --sync " + id + " " + std::to_string(std::max(0, 1270 - g[2])) + " " +
            std::to_string(std::max(40, 1014 - g[3])));
        open();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        EXPECT_EQ(WindowsNamed(title).size(), 1u) << "a second copy was stacked";

        Xdo("windowactivate --sync " + id);
        Xdo("key Escape");
        EXPECT_TRUE(WaitForNoWindow(title)) << "Escape did not close it";

        open();
        id = WaitForWindow(title);
        ASSERT_FALSE(id.empty());
        g = SettledGeometry(id);
        const auto extents = FrameExtents(id);
        // openbox puts the close box at the right end of the title bar.
        Click(g[0] + g[2] - 10, g[1] - extents[2] / 2);
        EXPECT_TRUE(WaitForNoWindow(title)) << "the close box did not close it";

        if (button[0] >= 0) {
            open();
            id = WaitForWindow(title);
            ASSERT_FALSE(id.empty());
            g = SettledGeometry(id);
            Click(g[0] + button[0], g[1] + (button[1] < 0 ? g[3] + button[1] : button[1]));
            EXPECT_TRUE(WaitForNoWindow(title)) << "its own button did not close it";
        }
    }

    std::array<int, 4> main{};
};

TEST_F(Dialogs, EveryDialogIsFramedTitledSingleAndClosesByEscapeCloseBoxAndButton)
{
    ASSERT_TRUE(Executable("/usr/bin/xdotool")) << "xdotool is needed (scripts/install-deps.sh)";
    ASSERT_TRUE(Executable("/usr/bin/xprop")) << "xprop is needed";
    ASSERT_GT(StartLoggedProgram(), 0);
    // Under a window manager the main window sits in a frame: it is found by name, not among
    // the root's children.
    const bool started = WaitUntil([&] { return WindowsNamed("Tovix").size() == 1; }, 120);
    if (!started)
        Shot("not-started");
    ASSERT_TRUE(started);
    EXPECT_TRUE(WaitForSplashToLeave());
    // A search that runs while the splash's window goes away can come back empty: ask again.
    std::vector<std::string> mainIds;
    ASSERT_TRUE(WaitUntil([&] { return (mainIds = WindowsNamed("Tovix")).size() == 1; }, 60)) << mainIds.size();
    main = Geometry(mainIds[0]);
    ASSERT_GE(main[2], 1000);
    SCOPED_TRACE("main window at " + std::to_string(main[0]) + "," + std::to_string(main[1]));
    Shot("0-started");

    // The menu bar: "File" at the left, "Edit" and "Help" beside it. The arrow keys stop on the
    // separators too: Edit holds Settings, External programs, XMP/IPTC presets, a separator,
    // E-mail account, E-mail, a separator, Stored previews.
    constexpr int kEditMenu = 57;
    auto menu = [&](int downs) { return [this, downs] { ChooseMenuItem(kEditMenu, downs); }; };

    // Settings: its Close button sits at (276, height - 47), 87 x 28.
    ASSERT_NO_FATAL_FAILURE(CheckDialog("Settings", "settings", menu(1), {276 + 40, -47 + 14}, [&](auto g) {
        // The folder field takes typing and Ctrl+A; its text is not taken over, so nothing changes.
        Click(g[0] + 17 + 100, g[1] + 104 + 9);
        Xdo("key ctrl+a");
        Xdo("type --delay 40 'typed'");
        Shot("settings-typed");
    }));
    ASSERT_NO_FATAL_FAILURE(CheckDialog("External programs", "external-programs", menu(2), {-1, -1}));
    ASSERT_NO_FATAL_FAILURE(CheckDialog("XMP/IPTC presets", "xmp-iptc-presets", menu(3), {-1, -1}));
    ASSERT_NO_FATAL_FAILURE(CheckDialog("E-mail account", "email-account", menu(5), {-1, -1}));
    ASSERT_NO_FATAL_FAILURE(CheckDialog("Delete stored previews", "stored-previews", menu(8), {-1, -1}));
    // The address book: 800 wide, its Close button at (703, height - 44), 87 x 28. Its search
    // field (11, 73, 400 x 20, colour 0x444444) takes typing at once, without a click: the
    // dialog has the keyboard as it opens.
    ASSERT_NO_FATAL_FAILURE(CheckDialog("Send by e-mail", "email", menu(6), {703 + 43, -44 + 14}, [&](auto g) {
        Xdo("type --delay 40 'anna'");
        EXPECT_TRUE(WaitUntil(
            [&] {
                const fs::path shot = Shot("email-typed");
                return Pixel(shot, g[0] + 11 + 390, g[1] + 73 + 10) == std::array<int, 3>{0x44, 0x44, 0x44} &&
                       Deviation(shot, g[0] + 15, g[1] + 75, 100, 16) > 0.03;
            },
            20))
            << "the typed text does not show in the search field";
    }));

    // The Help menu beside Edit: About, a separator, the manual, Online update. The About
    // window is its information panel alone (closed by Escape and its close box): the text at
    // (290, 20) over the splash picture, whose left part below the logo is an even gradient. The
    // old message layer's text and OK button would show there, the text a second time. The
    // update dialog's Close sits at (288, 107).
    constexpr int kHelpMenu = 96;
    auto helpMenu = [&](int downs) { return [this, downs] { ChooseMenuItem(kHelpMenu, downs); }; };
    ASSERT_NO_FATAL_FAILURE(CheckDialog("About Tovix", "about", helpMenu(1), {-1, -1}, [&](auto g) {
        const fs::path shot = Shot("about-panel");
        EXPECT_GT(Deviation(shot, g[0] + 290, g[1] + 20, 300, 200), 0.03) << "the information text is not drawn";
        EXPECT_LT(Deviation(shot, g[0] + 5, g[1] + 150, 270, 240), 0.03)
            << "something is drawn over the panel's picture (the text twice, or an OK button)";
    }));
    ASSERT_NO_FATAL_FAILURE(CheckDialog("Online update", "online-update", helpMenu(4), {288 + 40, 107 + 11}));

    // The import dialog: the left column's "+" asks for a folder first. Its Close button sits at
    // (276, height - 47).
    const int top = main[1] + 19;   // below the menu bar
    auto importDialog = [&] {
        Click(main[0] + 170, top + 32 + 16);
        WaitForWindow("Choose the folder to add to the catalogue");
        std::this_thread::sleep_for(std::chrono::seconds(1));
        Xdo("type --delay 25 '" + SamplePhotos() + "'");
        Xdo("key Return");
    };
    ASSERT_NO_FATAL_FAILURE(CheckDialog("Import", "import", importDialog, {276 + 40, -47 + 14}));

    // The grid's context menu on one picture: the dialogs it opens.
    importDialog();
    const std::string importId = WaitForWindow("Import");
    ASSERT_FALSE(importId.empty());
    const auto importPlace = Geometry(importId);
    Click(importPlace[0] + 47 + 70, importPlace[1] + importPlace[3] - 47 + 14);   // its start button
    const std::string expected = std::to_string(SamplePhotoCount());
    ASSERT_TRUE(WaitUntil([&] { return Sql("select count(*) from files;") == expected; }, 300));
    ASSERT_TRUE(WaitForNoWindow("Import"));
    const int treeTop = top + 32 + 26;
    auto rowY = [&](int row) { return treeTop + 20 * row + 10; };
    Click(main[0] + 27, rowY(0));   // expand the medium
    std::this_thread::sleep_for(std::chrono::seconds(2));
    Click(main[0] + 120, rowY(3));   // its "orientation" folder
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const int cellX = main[0] + 200 + 82, cellY = top + 195;
    auto contextItem = [&](int downs) {
        return [=, this] {
            std::this_thread::sleep_for(std::chrono::seconds(1));   // the grid takes input again
            Click(cellX, cellY);
            std::this_thread::sleep_for(std::chrono::seconds(1));
            Xdo("mousemove " + std::to_string(cellX) + " " + std::to_string(cellY) + " click 3");
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));   // the menu opens
            for (int i = 0; i < downs; ++i)
                Xdo("key Down");
            Xdo("key Return");
        };
    };
    // One picture's menu: open with, export, open folder, metadata, import again, copy to a
    // virtual folder, assign to a pattern, create thumbnails, ...
    ASSERT_NO_FATAL_FAILURE(CheckDialog("Export", "export", contextItem(2), {399 + 44, 425 + 14}));
    ASSERT_NO_FATAL_FAILURE(CheckDialog("Metadata", "metadata", contextItem(4), {-1, -1}));
    ASSERT_NO_FATAL_FAILURE(CheckDialog("Copy to a virtual folder", "copy-to-virtual-folder", contextItem(6), {-1, -1}));
    ASSERT_NO_FATAL_FAILURE(CheckDialog("Assign pictures to a pattern", "assign-to-pattern", contextItem(7), {-1, -1}));
    ASSERT_NO_FATAL_FAILURE(CheckDialog("Create thumbnails", "create-thumbnails", contextItem(8), {-1, -1}));

    const std::string log = Log();
    EXPECT_EQ(log.find("lang.xml has no text"), std::string::npos) << log;
}

}  // namespace
