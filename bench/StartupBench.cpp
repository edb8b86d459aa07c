// Start-up of the program with a catalogue of 200,000 images, in two measures, each run five
// times (the median is the figure):
//   StartToFirstPaint: in this process on Qt's offscreen platform, from the application
//     object's construction (preferences, catalogue, services) through the frame, the splash
//     screen and the views to the main window's first painted picture;
//   ProgramToMappedWindow: the built program started as a process on a virtual X server (Xvfb),
//     until its main window is on the screen (polled with xdotool every 10 ms; the counter
//     "mapped_ms", median) and painted (captured with ImageMagick until it is not black: the
//     time); then it is asked to end. Skipped without Xvfb.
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
#include <filesystem>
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

namespace {

namespace fs = std::filesystem;
using apptest::Clock;
using apptest::EnvironmentWith;
using apptest::Executable;
using apptest::Output;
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
        fs::remove(folders.program / "prefs.xml");   // every run is a first start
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
    if (!Executable("/usr/bin/Xvfb") || !Executable("/usr/bin/xdotool") || !Executable("/usr/bin/import")) {
        state.SkipWithError("Xvfb, xdotool and ImageMagick are needed");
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

void BM_ProgramToMappedWindow(benchmark::State& state)
{
    const std::unique_ptr<ProgramDesktop> desktop = StartProgramDesktop(state);
    if (!desktop)
        return;
    Folders& folders = TheFolders();
    const std::string& display = desktop->display;
    const std::vector<std::string>& environment = desktop->environment;
    // Only viewable windows: the program names its main window before it maps it.
    const std::string probe = "DISPLAY=" + display + " xdotool search --onlyvisible --name '^Tovix$' 2>/dev/null";
    const auto limit = std::chrono::seconds(60);
    std::vector<double> mappedMs;
    for (auto _ : state) {
        fs::remove(folders.program / "prefs.xml");
        const auto start = Clock::now();
        const pid_t program = Spawn({(folders.program / "tovix").string()}, environment);
        std::string window;   // the main window's id, once it is mapped
        while (window.empty() && Clock::now() - start < limit) {
            window = Output(probe);
            window = window.substr(0, window.find('\n'));
            if (window.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        mappedMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        // Painted: a capture of the window that is no longer black (the time includes the
        // capture, some 20 to 60 ms, so it is an upper bound).
        bool painted = false;
        while (!window.empty() && !painted && Clock::now() - start < limit) {
            const std::string mean = Output("import -display " + display + " -window " + window +
                                            " -format \"%[fx:mean]\" info: 2>/dev/null");
            painted = std::atof(mean.c_str()) > 0.05;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (window.empty())
            state.SkipWithError("no main window on the screen within a minute");
        else if (!painted)
            state.SkipWithError("the main window was not painted within a minute");
        ::kill(program, SIGTERM);
        ::waitpid(program, nullptr, 0);
    }
    std::sort(mappedMs.begin(), mappedMs.end());
    if (!mappedMs.empty())
        state.counters["mapped_ms"] = mappedMs[mappedMs.size() / 2];   // median
}
BENCHMARK(BM_ProgramToMappedWindow)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

// The same start, until the splash (a visible 600 x 400 window) is on the screen; its first
// capture right then is checked for a picture ("painted" counts the starts where it had one).
void BM_ProgramToSplash(benchmark::State& state)
{
    const std::unique_ptr<ProgramDesktop> desktop = StartProgramDesktop(state);
    if (!desktop)
        return;
    Folders& folders = TheFolders();
    const std::string& display = desktop->display;
    const std::vector<std::string>& environment = desktop->environment;
    const std::string probe = "DISPLAY=" + display +
                              " sh -c 'for w in $(xdotool search --onlyvisible --name \"\" 2>/dev/null); do "
                              "eval $(xdotool getwindowgeometry --shell $w 2>/dev/null); "
                              "[ \"$WIDTH\" = 600 ] && [ \"$HEIGHT\" = 400 ] && echo $w; done'";
    int painted = 0;
    for (auto _ : state) {
        fs::remove(folders.program / "prefs.xml");
        const auto start = Clock::now();
        const pid_t program = Spawn({(folders.program / "tovix").string()}, environment);
        std::string splash;
        while (splash.empty() && Clock::now() - start < std::chrono::seconds(30)) {
            splash = Output(probe);
            if (splash.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (splash.empty()) {
            state.SkipWithError("no splash");
        } else {
            splash.erase(splash.find_first_of("\n"));
            const std::string mean = Output("import -display " + display + " -window " + splash +
                                            " -format \"%[fx:mean]\" info: 2>/dev/null");
            painted += std::atof(mean.c_str()) > 0.05 ? 1 : 0;
        }
        ::kill(program, SIGTERM);
        ::waitpid(program, nullptr, 0);
    }
    state.counters["painted"] = painted;
}
BENCHMARK(BM_ProgramToSplash)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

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
