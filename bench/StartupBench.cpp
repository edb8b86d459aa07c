// Start-up of the program with a catalogue of 200,000 images, in two measures, each run five
// times (the median is the figure):
//   StartToFirstPaint: in this process on Qt's offscreen platform, from the application
//     object's construction (preferences, catalogue, services) through the frame, the splash
//     screen and the views to the main window's first painted picture;
//   ProgramToMappedWindow: the built program started as a process on a virtual X server (Xvfb),
//     until its main window is on the screen (the counter "mapped_ms", median) and painted (its
//     picture is not black: the time), both looked for every millisecond through Xlib; then it
//     is asked to end. Skipped without Xvfb.
//   ProgramToSplash: the same until the splash is on the screen and painted.
//   QtWindowPeerToPaintedWindow: the same for the least Qt program with a window, the floor.
//   ProgramCpuToIdleWindow: the processor time of the program's process (all threads) from its
//     beginning until its main window is painted and the process idle, at a first start;
//   ProgramSecondStartCpuToIdleWindow: the same at a second start (the preferences kept);
//   QtMainWindowPeerCpuToIdleWindow: the same for a minimal Qt main window of that size.
#include "LargeCatalogue.h"
#include "tests/app/ChildProcesses.h"

#include "app/CTovixApp.h"
#include "app/TovixEntry.h"
#include "catalogue/CMainCatalog.h"
#include "core/CStringObject.h"
#include "ui/CTheme.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;
using apptest::Clock;
using apptest::EnvironmentWith;
using apptest::Executable;
using apptest::Spawn;
using apptest::StartPrivateDisplay;

// Program folder (lang.xml, a link to the program), data folder with the large catalogue and
// runtime folder, made once for all runs.
struct Folders {
    fs::path root = fs::temp_directory_path() / "tovix-bench-startup";
    fs::path program = root / "program";
    fs::path data = root / "data";
    fs::path runtime = root / "runtime";

    Folders()
    {
        fs::remove_all(root);
        for (const fs::path& folder : {program, data / "tovix", runtime, root / "config"})
            fs::create_directories(folder);
        ::chmod(runtime.c_str(), 0700);
        fs::copy_file(fs::path(TOVIX_SOURCE_DIR) / "resources/lang.xml", program / "lang.xml");
        fs::create_symlink(fs::path(TOVIX_BINARY_DIR) / "tovix", program / "tovix");
        {
            CMainCatalog made(new CStringObject((data / "tovix").c_str()), false);
            FillLargeCatalogue(made.CatalogPath());
        }
    }
};

Folders& TheFolders()
{
    static Folders folders;
    return folders;
}

// The next start is a first start: the program keeps its preferences in its data folder, and
// takes one found beside the program there when the data folder has none.
void ForgetPreferences(const Folders& folders)
{
    fs::remove(folders.data / "tovix" / "prefs.xml");
    fs::remove(folders.program / "prefs.xml");
}

void PumpOnce()
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

void BM_StartToFirstPaint(benchmark::State& state)
{
    Folders& folders = TheFolders();
    setenv("XDG_DATA_HOME", folders.data.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folders.root / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", folders.runtime.c_str(), 1);
    fs::current_path(folders.program);
    for (auto _ : state) {
        ForgetPreferences(folders);   // every run is a first start
        const auto start = Clock::now();
        auto app = std::make_unique<CTovixApp>(nullptr);
        tovix_entry::SetApplication(app.get());
        tovix_entry::RegisterMainWindowClass(nullptr);
        tovix_entry::StartUp(app.get());
        HWND main = app->GetMainWindow();
        const COLORREF background = app->GetTheme()->GetBackgroundColor();
        bool painted = false;
        while (!painted && Clock::now() - start < std::chrono::seconds(30)) {
            PumpOnce();
            HDC dc = GetDC(main);
            painted = GetPixel(dc, 300, 300) == background;
            ReleaseDC(main, dc);
            if (!painted)
                QThread::usleep(200);
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!painted)
            state.SkipWithError("the main window was never painted");
        DestroyWindow(main);
        PumpOnce();
        app.reset();
        tovix_entry::SetApplication(nullptr);
    }
}
BENCHMARK(BM_StartToFirstPaint)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

// The program's desktop for the measures that start it as a process: a private X server and
// the environment the program runs with there. Null when a tool is missing or the server did
// not start; the benchmark is then skipped with the reason.
struct ProgramDesktop {
    pid_t xvfb = -1;
    std::string display;
    std::vector<std::string> environment;

    ~ProgramDesktop()
    {
        if (xvfb > 0) {
            ::kill(xvfb, SIGTERM);
            ::waitpid(xvfb, nullptr, 0);
        }
    }
};

std::unique_ptr<ProgramDesktop> StartProgramDesktop(benchmark::State& state)
{
    std::unique_ptr<ProgramDesktop> desktop;
    if (!Executable("/usr/bin/Xvfb")) {
        state.SkipWithError("Xvfb is needed");
    } else {
        desktop = std::make_unique<ProgramDesktop>();
        std::tie(desktop->xvfb, desktop->display) = StartPrivateDisplay(std::chrono::seconds(20));
        if (desktop->display.empty()) {
            state.SkipWithError("no display");
            desktop.reset();
        }
    }
    if (!desktop) {
        for (auto _ : state) {
        }
        return desktop;
    }
    Folders& folders = TheFolders();
    desktop->environment = EnvironmentWith({{"DISPLAY", desktop->display},
                                            {"QT_QPA_PLATFORM", "xcb"},
                                            {"XDG_DATA_HOME", folders.data.string()},
                                            {"XDG_CONFIG_HOME", (folders.root / "config").string()},
                                            {"XDG_RUNTIME_DIR", folders.runtime.string()}});
    return desktop;
}

// Looks at the private X server's screen from this process (a look takes well under a
// millisecond, where starting xdotool or ImageMagick for each took 10 to 60 ms): the viewable
// top-level windows and the mean brightness of one window's picture.
class ScreenWatcher
{
public:
    explicit ScreenWatcher(const std::string& display) : connection(XOpenDisplay(display.c_str()))
    {
        // A window may go between the look at the tree and the look at the window.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~ScreenWatcher()
    {
        if (connection)
            XCloseDisplay(connection);
    }
    ScreenWatcher(const ScreenWatcher&) = delete;
    ScreenWatcher& operator=(const ScreenWatcher&) = delete;

    bool IsOpen() const { return connection != nullptr; }

    // The first viewable top-level window of that size (0 for any) and that name (empty for any).
    Window FindViewable(int width, int height, const std::string& name) const
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(connection, DefaultRootWindow(connection), &root, &parent, &children, &count))
            return 0;
        Window found = 0;
        for (unsigned int i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes(connection, children[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            if (width && (attributes.width != width || attributes.height != height))
                continue;
            if (!name.empty()) {
                char* title = nullptr;
                const bool same = XFetchName(connection, children[i], &title) && title && name == title;
                if (title)
                    XFree(title);
                if (!same)
                    continue;
            }
            found = children[i];
        }
        if (children)
            XFree(children);
        return found;
    }

    // The mean of the red, green and blue of the window's middle (up to 200 x 200 pixels, every
    // fourth one), 0 to 1 (0 when it cannot be read). Only the middle: reading the whole of a
    // maximised window every millisecond kept the X server busy enough to slow the program.
    double Brightness(Window window) const
    {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(connection, window, &attributes) || attributes.map_state != IsViewable)
            return 0;
        const int width = std::min(attributes.width, 200);
        const int height = std::min(attributes.height, 200);
        XImage* image = XGetImage(connection, window, (attributes.width - width) / 2, (attributes.height - height) / 2,
                                  unsigned(width), unsigned(height), AllPlanes, ZPixmap);
        if (!image)
            return 0;
        double sum = 0;
        size_t pixels = 0;
        for (int y = 0; y < image->height; y += 4)
            for (int x = 0; x < image->width; x += 4, ++pixels) {
                const unsigned long pixel = XGetPixel(image, x, y);
                sum += double((pixel >> 16) & 0xFF) + double((pixel >> 8) & 0xFF) + double(pixel & 0xFF);
            }
        XDestroyImage(image);
        return pixels ? sum / (double(pixels) * 3 * 255) : 0;
    }

    // The window's width and height.
    std::array<int, 2> Size(Window window) const
    {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(connection, window, &attributes))
            return {0, 0};
        return {attributes.width, attributes.height};
    }

private:
    Display* connection;
};

// Starts the program (or the peer) on the desktop, waits until a viewable window that `find`
// names is on the screen and then until its picture is not black; the iteration's time is
// until painted, `mappedMs` gets the time until mapped. Ends the program.
void TimeToPaintedWindow(benchmark::State& state, const ProgramDesktop& desktop, const std::vector<std::string>& command,
                         const std::function<Window(const ScreenWatcher&)>& find, std::vector<double>& mappedMs)
{
    const ScreenWatcher screen(desktop.display);
    if (!screen.IsOpen()) {
        state.SkipWithError("the private display cannot be opened");
        return;
    }
    const auto limit = std::chrono::seconds(60);
    const auto start = Clock::now();
    const pid_t program = Spawn(command, desktop.environment);
    Window window = 0;
    while (!window && Clock::now() - start < limit) {
        window = find(screen);
        if (!window)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    mappedMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    bool painted = false;
    while (window && !painted && Clock::now() - start < limit) {
        painted = screen.Brightness(window) > 0.05;
        if (!painted)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (!window)
        state.SkipWithError("no window on the screen within a minute");
    else if (!painted)
        state.SkipWithError("the window was not painted within a minute");
    ::kill(program, SIGTERM);
    ::waitpid(program, nullptr, 0);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_ProgramToMappedWindow(benchmark::State& state)
{
    const std::unique_ptr<ProgramDesktop> desktop = StartProgramDesktop(state);
    if (!desktop)
        return;
    Folders& folders = TheFolders();
    std::vector<double> mappedMs;
    for (auto _ : state) {
        ForgetPreferences(folders);
        // Only viewable windows: the program names its main window before it maps it.
        TimeToPaintedWindow(state, *desktop, {(folders.program / "tovix").string()},
                            [](const ScreenWatcher& screen) { return screen.FindViewable(0, 0, "Tovix"); }, mappedMs);
    }
    state.counters["mapped_ms"] = Median(mappedMs);
}
BENCHMARK(BM_ProgramToMappedWindow)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

// The same start, until the splash (a viewable 600 x 400 window) is on the screen and painted.
void BM_ProgramToSplash(benchmark::State& state)
{
    const std::unique_ptr<ProgramDesktop> desktop = StartProgramDesktop(state);
    if (!desktop)
        return;
    Folders& folders = TheFolders();
    std::vector<double> mappedMs;
    for (auto _ : state) {
        ForgetPreferences(folders);
        TimeToPaintedWindow(state, *desktop, {(folders.program / "tovix").string()},
                            [](const ScreenWatcher& screen) { return screen.FindViewable(600, 400, ""); }, mappedMs);
    }
    state.counters["mapped_ms"] = Median(mappedMs);
}
BENCHMARK(BM_ProgramToSplash)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

// The peer: the least Qt program with a window (Qt's application object and one painted
// 600 x 400 widget, bench/QtWindowPeer.cpp), on the same desktop: what any program built on
// these libraries pays before its first window is on the screen.
void BM_QtWindowPeerToPaintedWindow(benchmark::State& state)
{
    const std::unique_ptr<ProgramDesktop> desktop = StartProgramDesktop(state);
    if (!desktop)
        return;
    std::vector<double> mappedMs;
    for (auto _ : state)
        TimeToPaintedWindow(state, *desktop, {std::string(TOVIX_BINARY_DIR) + "/bench/qt_window_peer"},
                            [](const ScreenWatcher& screen) { return screen.FindViewable(600, 400, ""); }, mappedMs);
    state.counters["mapped_ms"] = Median(mappedMs);
}
BENCHMARK(BM_QtWindowPeerToPaintedWindow)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

// The processor time, user and system, that a process's threads have used so far (ms); -1 when
// the process is gone.
double ProcessCpuMs(pid_t pid)
{
    std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!file)
        return -1;
    char line[1024] = {};
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    const char* fields = read ? std::strrchr(line, ')') : nullptr;
    unsigned long user = 0, system = 0;
    // After the name: state, then eleven fields up to utime and stime.
    if (!fields || std::sscanf(fields + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2)
        return -1;
    return double(user + system) * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

// Starts the command on the desktop and waits until `find` names its window painted, then
// until the process has been idle for a second (at most 100 ms of processor time in it: the
// program's 50 ms timer ticks and its workers' waits go on, some 50 to 70 ms a second on a
// busy machine). The iteration's time is the processor time used until that
// second began (none without a state: a start made only for what it leaves); `paintedMs` gets
// the wall time until painted and `size` the window's size.
void CpuToIdleWindow(benchmark::State* state, const ProgramDesktop& desktop, const std::vector<std::string>& command,
                     const std::function<Window(const ScreenWatcher&)>& find, std::vector<double>& paintedMs,
                     std::array<int, 2>& size)
{
    const ScreenWatcher screen(desktop.display);
    if (!screen.IsOpen()) {
        if (state)
            state->SkipWithError("the private display cannot be opened");
        return;
    }
    const auto limit = std::chrono::seconds(120);
    const auto start = Clock::now();
    const pid_t program = Spawn(command, desktop.environment);
    Window window = 0;
    bool painted = false;
    while (!painted && Clock::now() - start < limit) {
        if (!window)
            window = find(screen);
        painted = window && screen.Brightness(window) > 0.05;
        if (!painted)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    paintedMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (painted)
        size = screen.Size(window);
    double quietFrom = ProcessCpuMs(program);
    bool idle = false;
    while (painted && !idle && Clock::now() - start < limit) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double now = ProcessCpuMs(program);
        idle = now - quietFrom <= 100;
        if (!idle)
            quietFrom = now;
    }
    if (state) {
        state->SetIterationTime(quietFrom / 1000.0);
        if (!painted)
            state->SkipWithError("the window was not painted within two minutes");
        else if (!idle)
            state->SkipWithError("the process did not come to rest within two minutes");
    }
    ::kill(program, SIGTERM);
    ::waitpid(program, nullptr, 0);
}

// The main window's size the program's measure found, for the peer's window.
std::array<int, 2> g_programWindowSize{1220, 964};

// The processor time of a start, from the process's beginning until its main window is painted
// and the process idle: the figure beside the peer's below. A first start has no preferences,
// and so no stamp of the catalogue's clean close: it checks the whole catalogue (665 MB read).
// A second start finds the preferences the start before it left (the first of its runs follows
// a start of its own that leaves them).
void ProgramCpuToIdleWindow(benchmark::State& state, bool firstStart)
{
    const std::unique_ptr<ProgramDesktop> desktop = StartProgramDesktop(state);
    if (!desktop)
        return;
    Folders& folders = TheFolders();
    const std::vector<std::string> command{(folders.program / "tovix").string()};
    const auto findMain = [](const ScreenWatcher& screen) { return screen.FindViewable(0, 0, "Tovix"); };
    std::vector<double> paintedMs;
    if (!firstStart) {
        std::vector<double> ignored;
        std::array<int, 2> size{};
        CpuToIdleWindow(nullptr, *desktop, command, findMain, ignored, size);
    }
    for (auto _ : state) {
        if (firstStart)
            ForgetPreferences(folders);
        CpuToIdleWindow(&state, *desktop, command, findMain, paintedMs, g_programWindowSize);
    }
    state.counters["painted_ms"] = Median(paintedMs);
    state.counters["width"] = g_programWindowSize[0];
    state.counters["height"] = g_programWindowSize[1];
}

void BM_ProgramCpuToIdleWindow(benchmark::State& state) { ProgramCpuToIdleWindow(state, true); }
BENCHMARK(BM_ProgramCpuToIdleWindow)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

void BM_ProgramSecondStartCpuToIdleWindow(benchmark::State& state) { ProgramCpuToIdleWindow(state, false); }
BENCHMARK(BM_ProgramSecondStartCpuToIdleWindow)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

// The same for a minimal Qt main window (a menu bar and a label) of the program's size.
void BM_QtMainWindowPeerCpuToIdleWindow(benchmark::State& state)
{
    const std::unique_ptr<ProgramDesktop> desktop = StartProgramDesktop(state);
    if (!desktop)
        return;
    std::vector<double> paintedMs;
    std::array<int, 2> size{};
    for (auto _ : state)
        CpuToIdleWindow(&state, *desktop,
                        {std::string(TOVIX_BINARY_DIR) + "/bench/qt_window_peer", std::to_string(g_programWindowSize[0]),
                         std::to_string(g_programWindowSize[1])},
                        [](const ScreenWatcher& screen) { return screen.FindViewable(0, 0, "Peer"); }, paintedMs, size);
    state.counters["painted_ms"] = Median(paintedMs);
    state.counters["width"] = size[0];
    state.counters["height"] = size[1];
}
BENCHMARK(BM_QtMainWindowPeerCpuToIdleWindow)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(fs::temp_directory_path() / "tovix-bench-startup", ignored);   // 600 MB
    return 0;
}
