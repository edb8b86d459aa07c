// Hot paths of the core services: the directory walk of an import, the bus's post and
// delivery, and the command queue between a view and its worker.
#include "core/CControler.h"
#include "core/CDirectoryScanner.h"
#include "core/CObjectList.h"
#include "core/CRingQueue.h"
#include "core/CStringObject.h"
#include "core/ViewCommand.h"
#include "platform/Kernel.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// A medium of 100 folders with 100 photos each, made once.
const fs::path& Medium()
{
    static const fs::path root = [] {
        const fs::path path = fs::temp_directory_path() / "tovix-bench-medium";
        // The marker is written after the last photo, so a medium whose creation was interrupted
        // is filled again, while a finished one is reused by later runs.
        if (!fs::exists(path / "done")) {
            for (int folder = 0; folder < 100; ++folder) {
                const fs::path dir = path / ("2024-" + std::to_string(folder));
                fs::create_directories(dir);
                for (int file = 0; file < 100; ++file)
                    std::ofstream(dir / ("IMG_" + std::to_string(file) + ".JPG")) << "x";
            }
            std::ofstream(path / "done") << "";
        }
        return path;
    }();
    return root;
}

void BM_DirectoryScanOfTenThousandFiles(benchmark::State& state)
{
    const std::string root = Medium().string();
    for (auto _ : state) {
        // List and scanner are new in each pass, so results do not pile up and their construction
        // and release are timed too.
        CObjectList result;
        CDirectoryScanner scanner(true, new CStringObject(root.c_str()));
        scanner.SetListFolders(1);
        benchmark::DoNotOptimize(scanner.Scan(&result, 0, nullptr));
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_DirectoryScanOfTenThousandFiles)->Unit(benchmark::kMillisecond);

// Accepts each message and does nothing with it, so the time measured is that of the bus and not
// of a listener.
class Sink : public CRootObject
{
public:
    bool HandleMessage(int32_t, BusWord, BusWord, BusWord) override { return true; }
};

void BM_BusPostAndDeliver(benchmark::State& state)
{
    CControler bus;
    Sink sink;
    bus.AddListener(&sink);
    for (auto _ : state) {
        // Each posted message is delivered before the next is posted, so the measurement is of a
        // queue that does not grow.
        bus.Post(100, 1, 2, 3);
        bus.DispatchOne();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BusPostAndDeliver);

void BM_CommandQueuePushPop(benchmark::State& state)
{
    CRingQueue queue(2048, "MutexBenchViewFifo");
    for (auto _ : state) {
        queue.Push(ViewCommand::New(135, 0, 0, nullptr, 135));
        // Pop hands out the slot rather than the command. The pointer is still in it, so the
        // command is freed through the slot, which is then set to null so that it keeps no pointer
        // to freed memory.
        RingSlot* slot = queue.Pop();
        ViewCommand::Free(slot->load());
        *slot = nullptr;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CommandQueuePushPop);

}  // namespace

BENCHMARK_MAIN();
