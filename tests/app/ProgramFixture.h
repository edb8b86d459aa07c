// The built program on a virtual X server (Xvfb) of its own, driven as a person drives it:
// xdotool for the mouse and keyboard, ImageMagick for screenshots and their pixels, sqlite3 for
// the catalogue. The program runs from the test's scratch folder with its own data,
// configuration and runtime folders. Screenshots are kept under build/test/artifacts/.
// Test programs named *ProgramTest run alone in CTest (see tests/CMakeLists.txt).
#pragma once

#include "AppTestEnv.h"
#include "ChildProcesses.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace apptest {

// Under ThreadSanitizer (make tsan) the program runs many times slower, so the limits that
// only end a hang are longer there.
#if defined(__SANITIZE_THREAD__)
inline constexpr int kHangLimitFactor = 8;
#else
inline constexpr int kHangLimitFactor = 1;
#endif

// The exit code of the process, or -1 when it did not end in time (it is then killed).
inline int WaitForExit(pid_t pid, int seconds)
{
    const auto end = Clock::now() + std::chrono::seconds(seconds * kHangLimitFactor);
    while (Clock::now() < end) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

// Mean absolute difference of two equally sized RGB pictures read by ImageMagick as PPM text.
inline std::vector<int> PixelsOf(const std::string& command)
{
    const std::string text = Output(command + " -depth 8 -compress none ppm:- 2>/dev/null");
    std::vector<int> values;
    size_t at = 0;
    int header = 0;
    while (at < text.size()) {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        size_t end = at;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
        if (end == at) break;
        const std::string word = text.substr(at, end - at);
        at = end;
        if (header < 4) {   // P3, width, height, maximum
            ++header;
            continue;
        }
        values.push_back(std::atoi(word.c_str()));
    }
    return values;
}

inline double MeanDifference(const std::vector<int>& a, const std::vector<int>& b)
{
    if (a.empty() || a.size() != b.size()) return 1e9;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
    return sum / double(a.size());
}

class ProgramOnDisplay : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        if (!Executable("/usr/bin/Xvfb") || !Executable("/usr/bin/import") || !Executable("/usr/bin/xwininfo"))
            FAIL() << "Xvfb, ImageMagick and xwininfo are needed (scripts/install-deps.sh)";
        // Qt on an X display reaches the session bus and fontconfig (under a window manager,
        // and without one where a session bus runs), which keep a few bytes to the end of the
        // process: theirs, not the program's.
        const fs::path suppressions = scratch / "lsan.supp";
        std::ofstream(suppressions) << "leak:libdbus-1.so\nleak:libfontconfig.so\n";
        ::setenv("LSAN_OPTIONS", ("suppressions=" + suppressions.string()).c_str(), 1);
        ASSERT_TRUE(StartDisplay());
        if (WithWindowManager()) {
            if (!Executable("/usr/bin/openbox"))
                FAIL() << "openbox is needed (scripts/install-deps.sh)";
            ASSERT_TRUE(StartWindowManager());
        }
        // The program's folder: the program and its texts. The program finds its folder through
        // its own executable, so it needs a hard link (or a copy) here, not a symbolic link.
        std::error_code linkError;
        fs::create_hard_link(fs::path(TOVIX_BINARY_DIR) / "tovix", ProgramFolder() / "tovix", linkError);
        if (linkError)
            fs::copy_file(fs::path(TOVIX_BINARY_DIR) / "tovix", ProgramFolder() / "tovix");
    }

    void TearDown() override
    {
        ::unsetenv("LSAN_OPTIONS");
        // What the screen showed when a check failed: build/test/artifacts/failed/<test>.png.
        if (HasFailure() && xvfb > 0 && !display.empty()) {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            Shot("failed", std::string(info->test_suite_name()) + "." + info->name());
        }
        // Only a child not yet reaped is ended: a reaped one's number may belong to another
        // process by now (another test's X server, say), and a kill would end that one instead.
        for (pid_t pid : programs)
            if (::waitpid(pid, nullptr, WNOHANG) == 0)
                WaitForExit(pid, 0);
        if (windowManager > 0) {
            ::kill(windowManager, SIGTERM);
            WaitForExit(windowManager, 10);
        }
        if (xvfb > 0) {
            ::kill(xvfb, SIGTERM);
            WaitForExit(xvfb, 10);
        }
        AppTest::TearDown();
    }

    // A private X server on a free display.
    bool StartDisplay()
    {
        std::tie(xvfb, display) = StartPrivateDisplay(std::chrono::seconds(60), ScreenSize());
        return !display.empty();
    }
    // The screen's size and depth; a test of a smaller desktop gives its own.
    virtual std::string ScreenSize() const { return "1280x1024x24"; }

    // Tests that walk the program as on a desktop run it under a window manager, so that its
    // dialogs are framed top-level windows with titles and close boxes.
    virtual bool WithWindowManager() const { return false; }

    // openbox on the private display; ready once it owns the screen's window-manager selection.
    bool StartWindowManager()
    {
        windowManager = Spawn({"/usr/bin/openbox", "--sm-disable"}, EnvironmentWith({{"DISPLAY", display}}));
        if (windowManager <= 0)
            return false;
        return WaitUntil(
            [&] {
                return Output("DISPLAY=" + display + " xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null")
                           .find("window id") != std::string::npos;
            },
            20);
    }

    // The program; with `errorLog` its error output goes into that file (made anew).
    pid_t StartProgram(const fs::path& errorLog = {})
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!errorLog.empty())
            posix_spawn_file_actions_addopen(&actions, 2, errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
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

    // The top-level windows of the display named "Tovix".
    int MainWindowCount()
    {
        // Under a window manager the program's windows sit inside its frames, one level down.
        const std::string tree = Output("xwininfo -display " + display + " -root " +
                                        (windowManager > 0 ? "-tree" : "-children") + " 2>/dev/null");
        int count = 0;
        for (size_t at = tree.find("\"Tovix\""); at != std::string::npos; at = tree.find("\"Tovix\"", at + 1))
            ++count;
        return count;
    }

    // The start of the sanitized program on a loaded machine can take minutes: callers give a
    // limit that only ends a hang. With a program given, the wait ends as soon as that program
    // has ended without a main window.
    bool WaitForMainWindow(int seconds, pid_t program = -1)
    {
        const auto end = Clock::now() + std::chrono::seconds(seconds * kHangLimitFactor);
        while (Clock::now() < end) {
            if (MainWindowCount() > 0)
                return true;
            if (program > 0 && Ended(program))
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // Whether a child of this process has ended; it is left unreaped, so its number stays its own
    // until WaitForExit reaps it.
    static bool Ended(pid_t child)
    {
        siginfo_t info{};
        return ::waitid(P_PID, id_t(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child;
    }
    // What a failed start found of the program and its display, for the failure's message.
    std::string StartReport(pid_t program)
    {
        const bool reached = !Output("xdpyinfo -display " + display + " 2>/dev/null | head -1").empty();
        return std::string("the program ") + (Ended(program) ? "had ended" : "still ran") + ", the X server on " +
               display + " " + (xvfb > 0 && Ended(xvfb) ? "had ended" : "still ran") + " and a client " +
               (reached ? "could" : "could not") + " connect to it";
    }
    // The start every walk of the main window begins with: the tools that drive the program
    // (xdotool, sqlite3) are there, the program runs, its main window is on the screen and the
    // splash has gone. The main window's geometry (as ActiveWindow gives it, at least 1000
    // pixels wide) goes to `main`. Call it with ASSERT_NO_FATAL_FAILURE; StopProgram ends it.
    void StartToMainWindow(std::array<int, 4>& main)
    {
        ASSERT_TRUE(Executable("/usr/bin/xdotool")) << "xdotool is needed (scripts/install-deps.sh)";
        ASSERT_TRUE(Executable("/usr/bin/sqlite3")) << "sqlite3 is needed";
        startedProgram = StartProgram();
        ASSERT_GT(startedProgram, 0);
        ASSERT_TRUE(WaitForMainWindow(300, startedProgram)) << StartReport(startedProgram);
        EXPECT_TRUE(WaitForSplashToLeave());
        main = ActiveWindow("search --onlyvisible --name '^Tovix$'");
        ASSERT_GE(main[2], 1000);
    }
    // Ends the program StartToMainWindow started as the desktop ends it, and waits for its exit.
    void StopProgram()
    {
        ::kill(startedProgram, SIGTERM);
        EXPECT_EQ(0, WaitForExit(startedProgram, 300));
    }

    // True while a window of the splash's size (600 x 400) is on the screen.
    bool SplashShown()
    {
        return Output("DISPLAY=" + display +
                      " sh -c 'for w in $(xdotool search --onlyvisible --name \"\" 2>/dev/null); do "
                      "xdotool getwindowgeometry $w 2>/dev/null; done'")
                   .find("Geometry: 600x400") != std::string::npos;
    }
    // Waits until the start has ended: the main window is on the screen (it shows after the
    // splash, at the end of the start) and the splash has left (five seconds after it came, on
    // a bus tick, however late a busy machine makes the start and that tick). A whole start of
    // the sanitized program on a heavily loaded machine can take minutes (over five with four
    // busy processes per core): ten end only a hang.
    bool WaitForSplashToLeave()
    {
        return WaitUntil([&] { return !Xdo("search --onlyvisible --name '^Tovix$'").empty() && !SplashShown(); },
                         600);
    }
    // Waits until the main window has the keyboard focus: the dialogs a start may open (the
    // keyword conversion of a catalogue never converted, a notice) have closed. They wait until
    // no view is busy, which on a loaded machine or under ThreadSanitizer lasts long enough to
    // swallow the first clicks on the main window.
    bool WaitForMainWindowInput()
    {
        return WaitUntil(
            [&] {
                const int width = ActiveWindow("search --onlyvisible --name '^Tovix$'")[2];
                return width > 0 && ActiveWindow()[2] == width;
            },
            300);
    }

    std::string Xdo(const std::string& arguments)
    {
        return Output("DISPLAY=" + display + " xdotool " + arguments + " 2>/dev/null");
    }
    // A click as a person makes it: press and release at once (button 1 left, 3 right).
    void Click(int x, int y, int repeat = 1, int button = 1)
    {
        Xdo("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click --repeat " + std::to_string(repeat) +
            " --delay 80 " + std::to_string(button));
    }
    // Geometry of the window with the keyboard focus (without a window manager the program's
    // own dialogs take it): x, y, width, height of its client area on the screen. Under a
    // window manager xdotool's geometry is off by the frame, so xwininfo gives the place.
    std::array<int, 4> ActiveWindow(const std::string& which = "getwindowfocus")
    {
        std::array<int, 4> g{-1, -1, 0, 0};
        if (windowManager <= 0) {
            const std::string text = Xdo(which + " getwindowgeometry --shell");
            const size_t at = text.find("X=");
            if (at != std::string::npos)
                std::sscanf(text.c_str() + at, "X=%d Y=%d WIDTH=%d HEIGHT=%d", &g[0], &g[1], &g[2], &g[3]);
            return g;
        }
        const std::string id = Xdo(which);
        const long window = std::strtol(id.c_str(), nullptr, 10);
        if (window <= 0)
            return g;
        const std::string text =
            Output("xwininfo -display " + display + " -id " + std::to_string(window) + " 2>/dev/null");
        auto value = [&](const char* label, int& out) {
            const size_t at = text.find(label);
            if (at != std::string::npos)
                out = std::atoi(text.c_str() + at + std::strlen(label));
        };
        value("Absolute upper-left X:", g[0]);
        value("Absolute upper-left Y:", g[1]);
        value("Width:", g[2]);
        value("Height:", g[3]);
        return g;
    }
    // A database of the program's data folder as sqlite3 reads it; a read waits up to a minute
    // while the program writes.
    std::string SqlOn(const std::string& database, const std::string& query)
    {
        std::string out = Output("sqlite3 -cmd '.timeout 60000' '" + (DataFolder() / database).string() + "' \"" +
                                 query + "\"");
        while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back()))) out.pop_back();
        return out;
    }
    std::string Sql(const std::string& query) { return SqlOn("tovixmaincatalog.db", query); }
    // Waits until the condition holds. The limit only ends a hang: a loaded machine runs the
    // program many times slower than an idle one, so no wait gives up before a minute.
    bool WaitUntil(const std::function<bool()>& condition, int seconds)
    {
        const auto end = Clock::now() + std::chrono::seconds(std::max(seconds, kHangLimitMs / 1000) * kHangLimitFactor);
        while (Clock::now() < end) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return condition();
    }
    // Waits until a window stays where it is: the window manager may still be placing a dialog
    // (or moving it back where it was last left) after it shows. `place` measures the window
    // (x, y, width, height); true once two measures half a second apart agree and `accept`
    // takes them. The last measure goes to `settled`.
    bool WaitUntilSettled(const std::function<std::array<int, 4>()>& place, std::array<int, 4>& settled, int seconds,
                          const std::function<bool(const std::array<int, 4>&)>& accept = {})
    {
        settled = place();
        return WaitUntil(
            [&] {
                const auto before = settled;
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                settled = place();
                return settled == before && (!accept || accept(settled));
            },
            seconds);
    }
    // A screenshot of the whole display as build/test/artifacts/<folder>/<name>.png.
    fs::path Shot(const std::string& folderName, const std::string& name)
    {
        const fs::path folder = fs::path(TOVIX_BINARY_DIR) / "artifacts" / folderName;
        fs::create_directories(folder);
        const fs::path shot = folder / (name + ".png");
        fs::remove(shot);
        EXPECT_EQ(0, std::system(("import -display " + display + " -window root " + shot.string()).c_str()));
        return shot;
    }
    std::array<int, 3> Pixel(const fs::path& shot, int x, int y)
    {
        const std::vector<int> v =
            PixelsOf("convert '" + shot.string() + "' -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) + " +repage");
        return v.size() >= 3 ? std::array<int, 3>{v[0], v[1], v[2]} : std::array<int, 3>{-1, -1, -1};
    }
    double Deviation(const fs::path& shot, int x, int y, int w, int h)
    {
        const std::string text = Output("convert '" + shot.string() + "' -crop " + std::to_string(w) + "x" +
                                        std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y) +
                                        " +repage -format \"%[fx:standard_deviation]\" info:");
        return std::atof(text.c_str());
    }

    // The sample photos (tests/data/photos) and how many pictures they hold.
    static std::string SamplePhotos() { return fs::canonical(fs::path(TOVIX_TESTDATA_DIR) / "photos").string(); }
    static int SamplePhotoCount()
    {
        int count = 0;
        for (const auto& entry : fs::recursive_directory_iterator(SamplePhotos()))
            count += entry.path().extension() == ".jpg";
        return count;
    }

    // True while one of the program's alerts ("Note", the busy alert among them) has the focus.
    bool BusyAlertActive()
    {
        const std::string name = Xdo("getwindowfocus getwindowname");
        return name.rfind("Hinweis", 0) == 0 || name.rfind("Note", 0) == 0;
    }
    // Closes that alert, given the keyboard first (under openbox it may show without it), and
    // lets the view that is still working go on for a while.
    void CloseBusyAlert(const std::string& shot)
    {
        Shot("import", shot);
        Xdo("getwindowfocus windowactivate --sync");
        Xdo("key Escape");
        WaitUntil([&] { return !BusyAlertActive(); }, 60);
        std::this_thread::sleep_for(std::chrono::seconds(5));
    }
    // Expands the catalogue tree's medium with a click on its row at (x, y) and waits until the
    // catalogue records the row as open. The tree may still be filling after the start, or the
    // program too busy to take the click: a click that changed nothing is given again.
    bool ExpandMedium(int x, int y)
    {
        const auto expanded = [&] { return Sql("select count(*) from folder where aufgeklappt=1;") != "0"; };
        // A medium left open by an earlier start of the same catalogue opens again by itself:
        // a click would close it.
        if (expanded())
            return true;
        for (int attempt = 0; attempt < 3; ++attempt) {
            Click(x, y);
            if (WaitUntil(expanded, 60))
                return true;
        }
        return false;
    }
    // Opens the import dialog for a folder (the sample photos unless given) as a person does:
    // the left column's add-medium button and the folder chooser. `dialog` receives the dialog's
    // place once it stays there. Call it with ASSERT_NO_FATAL_FAILURE.
    void OpenImportDialog(const std::array<int, 4>& main, std::array<int, 4>& dialog,
                          const std::string& folder = SamplePhotos())
    {
        ASSERT_TRUE(WaitForMainWindowInput()) << "a dialog of the start stays over the main window";
        const int top = main[1] + 19;   // the client area below the menu bar
        // The caption's "+" at the left column's right end. The first click after a start can
        // be lost while the program is still settling; a second one opens the chooser then.
        // While a view still works (the date list filling, a conversion of the first start; far
        // longer under ThreadSanitizer) the click brings the alert that says so instead: it is
        // closed and the button clicked again a little later.
        bool chooser = false;
        for (int attempt = 0; attempt < 10 + 3 * kHangLimitFactor && !chooser; ++attempt) {
            Click(main[0] + 170, top + 32 + 16);
            chooser = WaitUntil([&] { return ActiveWindow()[2] > 0 && ActiveWindow()[2] < main[2]; }, 15);
            if (chooser && BusyAlertActive()) {
                chooser = false;
                CloseBusyAlert("busy-alert");
            }
        }
        ASSERT_TRUE(chooser) << "the folder chooser did not open";
        const auto isChooser = [&](const std::array<int, 4>& g) { return g[2] > 0 && g[2] < main[2]; };
        const bool opened = GivePathToChooser(isChooser, folder, [&] {
            dialog = ActiveWindow();
            // The chooser is wider, the main window too; the alert is lower.
            return dialog[2] > 300 && dialog[2] < 500 && dialog[3] > 200;
        });
        ASSERT_TRUE(opened) << "the import dialog did not open";
        // On a busy machine the window manager may still be placing the dialog when it first
        // has the focus: click only once it stays where it is.
        ASSERT_TRUE(WaitUntilSettled([&] { return ActiveWindow(); }, dialog, 30,
                                     [](const std::array<int, 4>& g) { return g[2] > 300 && g[2] < 500; }))
            << "the import dialog does not settle";
    }
    // Gives `path` to the file or folder chooser that has the keyboard (`isChooser` knows it by
    // its geometry) as a person does: once the window manager has placed it, a click into its
    // name field (54 pixels above its bottom edge), the field's text selected and typed over,
    // Return. On a busy machine the chooser's completer, or its list when it took the keyboard
    // late, can take some of the typed keys ("main" "tests"/...): the chooser then stays, or
    // refuses the path with an alert, which is closed before the path is given again (three
    // times at most). `taken` says when the program has the path.
    bool GivePathToChooser(const std::function<bool(const std::array<int, 4>&)>& isChooser, const std::string& path,
                           const std::function<bool()>& taken)
    {
        std::array<int, 4> chooser{};
        if (!WaitUntilSettled([&] { return ActiveWindow(); }, chooser, 30, isChooser))
            return false;
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (attempt > 0 && ActiveWindow() != chooser) {   // the chooser's alert
                Xdo("key Return");
                std::this_thread::sleep_for(std::chrono::seconds(1));
            }
            // Typed twice: the first time the chooser reads the folders on the way (their lists
            // come in while the keys do, and a list that takes the keyboard then takes keys of
            // the last name: a folder above the one given was taken); the second time they are read.
            for (int pass = 0; pass < 2; ++pass) {
                Click(chooser[0] + 200, chooser[1] + chooser[3] - 54);
                Xdo("key ctrl+a");
                Xdo("type --delay 25 '" + path + "'");
            }
            Xdo("key Return");
            // The chooser goes at once or stays (with its alert, about 100 pixels high, over it);
            // what comes after it may take minutes on a busy machine and is waited for, never
            // typed into.
            const auto chooserThere = [&] {
                const auto g = ActiveWindow();
                return g == chooser || (g[3] > 0 && g[3] < 200);
            };
            if (WaitUntil([&] { return taken() || !chooserThere(); }, 60 * kHangLimitFactor))
                return WaitUntil(taken, 300 * kHangLimitFactor);
        }
        return false;
    }
    // Adds the sample photos as a person does: the left column's add-medium button, the folder
    // chooser, the import dialog's start button (`onDialog` runs while the dialog is open);
    // returns when the catalogue holds all of them and the dialog has gone. `main` is the main
    // window's geometry (ActiveWindow). Call it with ASSERT_NO_FATAL_FAILURE.
    void ImportSamplePhotos(const std::array<int, 4>& main, const std::function<void()>& onDialog = {})
    {
        std::array<int, 4> dialog{};
        ASSERT_NO_FATAL_FAILURE(OpenImportDialog(main, dialog));
        if (onDialog) onDialog();
        // Its start button: at (47, height - 47), 139 x 28 in the dialog. On a busy machine the
        // dialog may take the first click before its button is there; the button is greyed
        // while the import runs, so a click repeated while nothing has been added is harmless.
        // A view that still works answers the click with its alert (another small window, in
        // front of the dialog): it is closed and the button clicked again, as for the chooser.
        bool started = false;
        for (int attempt = 0; attempt < 10 && !started; ++attempt) {
            Click(dialog[0] + 47 + 70, dialog[1] + dialog[3] - 47 + 14);
            std::array<int, 4> focused{};
            started = WaitUntil(
                [&] {
                    focused = ActiveWindow();
                    return Sql("select count(*) from files;") != "0" || focused != dialog;
                },
                60);
            if (started && focused != dialog && BusyAlertActive() && Sql("select count(*) from files;") == "0") {
                CloseBusyAlert("busy-alert-on-start");
                WaitUntil([&] { return ActiveWindow() == dialog; }, 60);
                started = false;
            }
        }
        const std::string expected = std::to_string(SamplePhotoCount());
        const bool imported = WaitUntil([&] { return Sql("select count(*) from files;") == expected; }, 300);
        if (!imported)
            Shot("import", "not-imported");
        ASSERT_TRUE(imported) << Sql("select count(*) from files;");
        // The sample folder itself is the medium, not the folder above it (tests/data, with
        // "update" beside "photos"): the tree's rows the walks click are its folders.
        ASSERT_EQ(Sql("select count(*) from folder where foldername like '%update%';"), "0")
            << "the folder chooser took the folder above the sample photos";
        ASSERT_TRUE(WaitUntil([&] { return ActiveWindow()[2] == main[2]; }, 60)) << "the import dialog stays open";
    }

    // Takes screenshots (build/test/artifacts/<folder>/<name>.png) until `shows` holds on one,
    // and returns the last: the screen is checked once the program has drawn what it was asked
    // for, however long a busy machine makes it take. The caller's checks then run on it.
    fs::path ShotUntil(const std::string& folderName, const std::string& name,
                       const std::function<bool(const fs::path&)>& shows, int seconds = 120)
    {
        fs::path shot;
        WaitUntil([&] { return shows(shot = Shot(folderName, name)); }, seconds);
        return shot;
    }
    // How much a box of the screen differs between two screenshots (mean of the channels).
    double Difference(const fs::path& a, const fs::path& b, int x, int y, int w, int h)
    {
        const std::string crop = " -crop " + std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) +
                                 "+" + std::to_string(y) + " +repage";
        return MeanDifference(PixelsOf("convert '" + a.string() + "'" + crop), PixelsOf("convert '" + b.string() + "'" + crop));
    }
    // True when the library's thumbnail grid (the middle column below the tab bar, the timeline
    // and the grid's caption) shows a picture in its first cell. `main` as ActiveWindow gives it.
    bool GridShowsPicture(const fs::path& shot, const std::array<int, 4>& main)
    {
        return Deviation(shot, main[0] + 200 + 20, main[1] + 19 + 32 + 76 + 26 + 20, 120, 120) > 0.05;
    }
    // Opens a context menu with a right click at (x, y) and waits until it is drawn below and
    // right of the pointer; a right click lost on a busy machine is given again. The keys for
    // the menu go in only once it is there (before, they would reach the view under it).
    bool OpenContextMenu(int x, int y, const std::string& folderName)
    {
        const std::string area = "-crop 150x200+" + std::to_string(x + 6) + "+" + std::to_string(y + 6) + " +repage";
        const std::vector<int> before = PixelsOf("convert '" + Shot(folderName, "before-menu").string() + "' " + area);
        for (int attempt = 0; attempt < 3; ++attempt) {
            Xdo("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 3");
            if (WaitUntil([&] { return MeanDifference(before, PixelsOf("convert '" + Shot(folderName, "menu").string() +
                                                                       "' " + area)) > 8.0; },
                          60))
                return true;
        }
        return false;
    }

    std::string display;
    pid_t xvfb = -1;
    pid_t windowManager = -1;
    std::vector<pid_t> programs;
    pid_t startedProgram = -1;
};


// The program on a display with openbox.
class ProgramUnderWindowManager : public ProgramOnDisplay
{
protected:
    bool WithWindowManager() const override { return true; }
};

}  // namespace apptest
