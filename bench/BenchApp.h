// What the view benchmarks set up: a scratch folder, the application object their views ask
// (a fresh catalogue there, a plain main window where a view needs one, the broadcast table and
// the shared adjustment values), a write transaction on the catalogue, the one medium and
// folder the generated files go into, generated JPEG pictures, a bounded wait, and their main.
#pragma once

#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "platform/KernelSystem.h"
#include "core/CBroadcastTable.h"
#include "core/CStringObject.h"
#include "imaging/ImageAdjustments.h"
#include "platform/Window.h"
#include "tests/ui/support/TestAppHost.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace bench {

// An empty folder of the name under the temporary folder (emptied when it was there).
inline std::string ScratchFolder(const std::string& name)
{
    auto path = std::filesystem::temp_directory_path() / ("tovix_bench_" + name);
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path.string();
}

// The application as far as the views ask it: the tests' empty host with a catalogue, the
// broadcast table, the shared adjustment values and, where a view needs one, a main window.
// The busy alert is answered as the application answers it and counted, so a benchmark can
// tell that it ran into one.
class BenchApp : public TestAppHost
{
public:
    explicit BenchApp(const std::string& folder, bool withMainWindow = false)
    {
        catalogue = std::make_unique<CMainCatalog>(folder.c_str(), false);
        if (!withMainWindow) return;
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
            return DefWindowProcA(hwnd, msg, w, l);
        };
        windowClass.lpszClassName = "TovixBenchMain";
        RegisterClassA(&windowClass);
        mainWindow = CreateWindowExA(0, "TovixBenchMain", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1200, 1000,
                                     nullptr, nullptr, nullptr, nullptr);
    }
    ~BenchApp() override
    {
        if (mainWindow) DestroyWindow(mainWindow);
        mainWindow = nullptr;
    }
    HWND GetMainWindow() override { return mainWindow; }
    CMainCatalog* GetCatalogue() override { return catalogue.get(); }
    CBroadcastTable* GetBroadcastTable() override { return &broadcast; }
    int32_t GetViewMode() override { return viewMode; }
    ImageAdjustments* GetDefaultAdjustments() override { return &adjustments; }
    bool ShowBusyAlert(HWND owner) override
    {
        ++busyAlerts;
        return TestAppHost::ShowBusyAlert(owner);
    }

    std::unique_ptr<CMainCatalog> catalogue;
    CBroadcastTable broadcast;
    ImageAdjustments adjustments = ImageAdjustments::Neutral();
    int32_t viewMode = 0;
    int busyAlerts = 0;
};

// Medium 1 "/media" with its folder 1 "/media/f", which the generated files go into.
inline void AddMediaFolder(CMainCatalog& catalogue, DbConnection* conn)
{
    catalogue.ExecuteStatement(conn, "insert into medien (id,foldername) values (1,'/media')");
    catalogue.ExecuteStatement(conn, "insert into folder (id,medien_id,depth,foldername) values (1,1,1,'/media/f')");
}

// A JPEG of width x height with some structure (different for each seed), at quality 90.
inline std::vector<uint8_t> GeneratedJpeg(int width, int height, int seed)
{
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    const size_t rowBytes = size_t(width) * 3;
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t((i * 7 + size_t(seed) * 13) ^ (i / rowBytes));
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0);
    std::vector<uint8_t> out(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(handle);
    return out;
}

// Waits until the condition holds, five seconds at the most; the condition's last answer.
template <typename Condition>
bool WaitUntil(Condition condition)
{
    for (int i = 0; i < 5000 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return condition();
}

// Runs the benchmarks the command line names; the views draw on Qt's off-screen platform
// unless the environment names another.
inline int RunOffscreen(int argc, char** argv)
{
    // The heap as the program sets it up at start: freed memory is reused, not faulted in again.
    platform::KeepFreedMemoryForReuse();
    // This thread stands for the user-interface thread: its priority as the program's entry
    // gives it (the desktop's normal, with the short slice of a thread a person waits for).
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
