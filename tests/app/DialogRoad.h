// The dialogs road's helpers: the program on a private desktop with openbox, its dialogs found by
// title, and the checks every dialog must pass (on the screen whole, frame and title, one copy,
// Escape, close box, its own button). Screenshots go to build/test/artifacts/dialogs/.
#pragma once

#include "ProgramFixture.h"

#include "core/CLanguageStore.h"
#include "core/CPrefsStore.h"
#include "core/CStringObject.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

namespace apptest {

class DialogRoad : public ProgramOnDisplay
{
protected:
    bool WithWindowManager() const override { return true; }

    fs::path Shot(const std::string& name) { return ProgramOnDisplay::Shot("dialogs", name); }
    // The program's error output, kept beside the screenshots, one file per road.
    fs::path LogFile() const
    {
        return fs::path(TOVIX_BINARY_DIR) / "artifacts/dialogs" /
               (std::string(::testing::UnitTest::GetInstance()->current_test_suite()->name()) + ".log");
    }

    // The language the program is started in ("en", "de"); a road in another language gives
    // its own.
    virtual const char* Language() const { return "en"; }
    // The program's text `id` in Language(), as lang.xml holds it: the titles the road looks for.
    std::string Text(int id)
    {
        if (!texts) {
            texts = std::make_unique<CLanguageStore>(nullptr);
            EXPECT_TRUE(texts->Load(new CStringObject((ProgramFolder() / "lang.xml").c_str())));
            EXPECT_TRUE(texts->SelectLanguageByKey(Language()));
        }
        const char* text = texts->GetText(id);
        return text ? text : "";
    }
    // The screen's width and height, from ScreenSize() ("1280x1024x24").
    std::array<int, 2> Screen() const
    {
        std::array<int, 2> size{0, 0};
        std::sscanf(ScreenSize().c_str(), "%dx%d", &size[0], &size[1]);
        return size;
    }

    // The program with its error output in LogFile(), in Language().
    pid_t StartLoggedProgram()
    {
        {
            CPrefsStore prefs(ProgramFolder().c_str());
            prefs.SetString("dlgprefs.lang", Language(), "de");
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
            30);
        return id;
    }

    // Waits for the chooser of that title to have the keyboard and gives it `path`; true once
    // the chooser has gone.
    bool ChoosePath(const std::string& chooserTitle, const std::string& path)
    {
        if (WaitForWindow(chooserTitle).empty())
            return false;
        const std::string which = "search --onlyvisible --name '" + chooserTitle + "'";
        return GivePathToChooser([&](const std::array<int, 4>& g) { return g == ActiveWindow(which); }, path,
                                 [&] { return WindowsNamed(chooserTitle).empty(); });
    }

    // Opens the dialog as `open` does and waits for it; the dialog's window, or "". On a busy
    // machine a menu may drop down after its keys were typed, and the choice is lost: the menu
    // left open is closed and the choice made again, three times at most.
    std::string OpenDialog(const std::string& title, const std::function<void()>& open)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            open();
            const std::string id = WaitForWindow(title);
            if (!id.empty())
                return id;
            Xdo("key Escape");
        }
        return "";
    }

    bool WaitForNoWindow(const std::string& title)
    {
        return WaitUntil([&] { return WindowsNamed(title).empty(); }, 60);
    }

    // Checks what every dialog must be: on the screen whole, framed with its title, one copy,
    // closes by Escape, by its close box and by its own button (at `button` in its client area;
    // none: {-1, -1}). `open` opens it as a person does.
    void CheckDialog(const std::string& title, const std::string& shot, const std::function<void()>& open,
                     std::array<int, 2> button, const std::function<void(const std::array<int, 4>&)>& inside = {})
    {
        SCOPED_TRACE(title);
        std::string id = OpenDialog(title, open);
        if (id.empty())
            Shot(shot + "-not-opened");
        ASSERT_FALSE(id.empty()) << "the dialog did not open as one window titled \"" << title << "\"";
        const auto frame = FrameExtents(id);
        EXPECT_GT(frame[2], 10) << "no title bar from the window manager";
        auto g = SettledGeometry(id);
        EXPECT_GT(g[2], 100);
        // All of it, frame included, is on the screen: a person reaches each of its controls.
        const auto screen = Screen();
        EXPECT_TRUE(g[0] - frame[0] >= 0 && g[1] - frame[2] >= 0 && g[0] + g[2] + frame[1] <= screen[0] &&
                    g[1] + g[3] + frame[3] <= screen[1])
            << "the dialog (" << g[2] << " x " << g[3] << " at " << g[0] << "," << g[1] << ") reaches off the screen";
        if (inside)
            inside(g);
        Shot(shot);

        // Opening it again brings the open one to the front; none is stacked. The dialog opens
        // over the owner's top-left corner, where the menu or the grid is clicked to open it:
        // moved aside first, as a person would, the clicks reach the owner and not the dialog.
        // Into the screen's lower right corner, all of it on the screen (the dialog comes back
        // where it was left, close box included).
        Xdo("windowmove --sync " + id + " " + std::to_string(std::max(0, screen[0] - 10 - g[2])) + " " +
            std::to_string(std::max(40, screen[1] - 10 - g[3])));
        open();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        EXPECT_EQ(WindowsNamed(title).size(), 1u) << "a second copy was stacked";

        Xdo("windowactivate --sync " + id);
        Xdo("key Escape");
        EXPECT_TRUE(WaitForNoWindow(title)) << "Escape did not close it";

        id = OpenDialog(title, open);
        ASSERT_FALSE(id.empty());
        g = SettledGeometry(id);
        const auto extents = FrameExtents(id);
        // openbox puts the close box at the right end of the title bar.
        Click(g[0] + g[2] - 10, g[1] - extents[2] / 2);
        EXPECT_TRUE(WaitForNoWindow(title)) << "the close box did not close it";

        if (button[0] >= 0) {
            id = OpenDialog(title, open);
            ASSERT_FALSE(id.empty());
            g = SettledGeometry(id);
            Click(g[0] + button[0], g[1] + (button[1] < 0 ? g[3] + button[1] : button[1]));
            EXPECT_TRUE(WaitForNoWindow(title)) << "its own button did not close it";
        }
    }

    // Starts the program in Language() and waits for its main window, the splash gone; its place
    // goes to `main`.
    void StartAndFindMain()
    {
        ASSERT_TRUE(Executable("/usr/bin/xdotool")) << "xdotool is needed (scripts/install-deps.sh)";
        ASSERT_TRUE(Executable("/usr/bin/xprop")) << "xprop is needed";
        ASSERT_GT(StartLoggedProgram(), 0);
        // Under a window manager the main window sits in a frame: it is found by name, not among
        // the root's children. Beside the rest of the suite the sanitized program's start can take
        // minutes: the limit only ends a hang.
        const bool started = WaitUntil([&] { return WindowsNamed("Tovix").size() == 1; }, 300);
        if (!started)
            Shot("not-started");
        ASSERT_TRUE(started);
        EXPECT_TRUE(WaitForSplashToLeave());
        // A search that runs while the splash's window goes away can come back empty: ask again.
        std::vector<std::string> mainIds;
        ASSERT_TRUE(WaitUntil([&] { return (mainIds = WindowsNamed("Tovix")).size() == 1; }, 60)) << mainIds.size();
        main = Geometry(mainIds[0]);
        ASSERT_GE(main[2], 1000);
    }

    std::array<int, 4> main{};

private:
    std::unique_ptr<CLanguageStore> texts;
};

}  // namespace apptest
