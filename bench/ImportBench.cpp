// The import's headline number: a folder of 1,000 camera-sized JPEGs (4000 x 3000, every one
// with full Exif metadata) imported into a fresh catalogue, in files per second, once for a
// set whose files carry an embedded Exif thumbnail and once for a set without, with one reader
// and with one per core; beside it, on the same files, vipsthumbnail --size 128 on one thread
// and as one process per core (xargs -P), libjpeg-turbo's 1/8 scaled decode of the files
// without thumbnails (the floor of that import), and exiftool -fast reading the metadata. Then the
// rescan of unchanged folders of 1,000, 10,000 and 100,000 files, and the peak memory of an
// import of 10,000 files.
//
// The sets are made once (from the sample photos, enlarged with ImageMagick; exiftool strips
// the thumbnails of the second set) into build/bench-data/import/. Each set holds 25
// distinct photos, each under 40 names (hard links), so that the 1,000 files take 130 MB.
// Run a Release build: build/<dir>/bench/bench_Import.
#include "ImportSets.h"
#include "LargeCatalogue.h"

#include "catalogue/CMainCatalog.h"
#include "import/CImportJob.h"
#include "core/CBoundedCounter.h"
#include "core/CStringObject.h"
#include "core/CWorkerPool.h"
#include "imaging/CFileTypeRegistry.h"
#include "platform/Kernel.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;

using import_sets::DataFolder;
using import_sets::kDistinct;
using import_sets::kFiles;
using import_sets::MakeSets;
using import_sets::Run;
using import_sets::SetFolder;

void ReportRate(benchmark::State& state)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * kFiles);
    state.counters["files_per_second"] =
        benchmark::Counter(double(kFiles), benchmark::Counter::kIsIterationInvariantRate);
}

// Processor time (user and system) of this process (`who` RUSAGE_SELF) or of its waited-for
// children (RUSAGE_CHILDREN), in seconds.
double ProcessorSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Minor page faults of this process so far: the first touch of memory the allocator handed
// out fresh (or that the kernel took back), each a trap that clears a page.
long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The processor time a file cost, all threads together: on a busy machine the rates follow
// the load, this hardly does (it grows with contention between the threads: locks, page
// faults, flushes of the other threads' address translations).
void ReportProcessorTime(benchmark::State& state, double seconds)
{
    state.counters["cpu_ms_per_file"] = seconds * 1000.0 / (double(kFiles) * double(state.iterations()));
}

// Argument 1: readers (0: one per core).
void BM_Import(benchmark::State& state)
{
    const bool withThumbnails = state.range(0) != 0;
    const int32_t threads = int32_t(state.range(1));
    MakeSets();
    const fs::path work = fs::temp_directory_path() / "tovix-import-bench";
    CFileTypeRegistry registry(work.c_str(), nullptr, 0);
    double processor = 0;
    long faults = 0;
    long laterFaults = 0;   // over each run's second half
    for (auto _ : state) {
        fs::remove_all(work);
        fs::create_directories(work);
        CMainCatalog catalog(new CStringObject(work.c_str()), false);
        CImportJob job(&catalog, &registry, nullptr, nullptr);
        job.SetWorkerThreads(threads);
        // The faults of the second half apart: what a file costs once the readers' memory has
        // grown to what they hold at once (the first half's surplus is paid once an import).
        int files = 0;
        long faultsAtHalf = -1;
        job.SetCancelCheck([&] {
            if (++files == kFiles / 2) faultsAtHalf = MinorFaults();
            return false;
        });
        CBoundedCounter progress(0);
        const long faultsBefore = MinorFaults();
        const double processorBefore = ProcessorSeconds(RUSAGE_SELF);
        const auto start = std::chrono::steady_clock::now();
        const int32_t result = job.Run(new CStringObject(SetFolder(withThumbnails).c_str()), &progress);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        processor += ProcessorSeconds(RUSAGE_SELF) - processorBefore;
        faults += MinorFaults() - faultsBefore;
        if (faultsAtHalf >= 0) laterFaults += MinorFaults() - faultsAtHalf;
        if (result != 0)
            state.SkipWithError("the import failed");
    }
    fs::remove_all(work);
    ReportRate(state);
    ReportProcessorTime(state, processor);
    state.counters["minflt_per_file"] = double(faults) / (double(kFiles) * double(state.iterations()));
    state.counters["minflt_per_file_2nd_half"] =
        double(laterFaults) / (double(kFiles - kFiles / 2) * double(state.iterations()));
    state.counters["readers"] = threads > 0 ? threads : CWorkerPool::DefaultThreadCount();
}

// Runs a command from a thread in background mode when asked: the processes it starts inherit
// that thread's scheduling class and nice value, which are then the import's readers' own.
int RunCommand(const std::string& command, bool background)
{
    if (!background)
        return std::system(command.c_str());
    int rc = -1;
    std::thread starter([&] {
        SetThreadPriority(GetCurrentThread(), THREAD_MODE_BACKGROUND_BEGIN);   // this thread only
        rc = std::system(command.c_str());
    });
    starter.join();
    return rc;
}

// Times a command of other tools, one run per iteration.
void TimeCommand(benchmark::State& state, const std::string& command, const char* failure, bool background = false)
{
    const double processorBefore = ProcessorSeconds(RUSAGE_CHILDREN);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int rc = RunCommand(command, background);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (rc != 0)
            state.SkipWithError(failure);
    }
    ReportRate(state);
    ReportProcessorTime(state, ProcessorSeconds(RUSAGE_CHILDREN) - processorBefore);
}

// Argument 1: processes, one thread each (0: one per core, each over its share of the files
// through xargs -P). Argument 2: 1 runs them in background mode (the class and nice value the
// import's readers run at, inherited from the starting thread), so that on a busy machine both
// sides get the same share.
void BM_Vipsthumbnail(benchmark::State& state)
{
    const bool withThumbnails = state.range(0) != 0;
    const int processes = state.range(1) > 0 ? int(state.range(1)) : CWorkerPool::DefaultThreadCount();
    const bool background = state.range(2) != 0;
    MakeSets();
    const fs::path out = fs::temp_directory_path() / "tovix-import-bench-vips";
    fs::remove_all(out);
    fs::create_directories(out);
    TimeCommand(state,
                "find '" + SetFolder(withThumbnails).string() + "' -name '*.jpg' -print0 | VIPS_CONCURRENCY=1 " +
                    "xargs -0 -P " + std::to_string(processes) + " -n " +
                    std::to_string((kFiles + processes - 1) / processes) + " vipsthumbnail --size 128 -o '" +
                    out.string() + "/%s.jpg'",
                "vipsthumbnail failed (libvips-tools installed?)", background);
    fs::remove_all(out);
    state.counters["processes"] = processes;
    state.counters["background"] = background ? 1 : 0;
}

// The floor of an import without embedded thumbnails: libjpeg-turbo's own 1/8 scaled decode
// (tjDecompress2, the scale the import's decoder picks for a 128-pixel box) of the same files,
// each file read whole into a buffer kept by the thread, on N threads each over its share
// of the files. Argument 1: threads (0: one per core). Argument 2: 1 runs them in background
// mode, as the import's readers run.
void BM_TurboScaledDecode(benchmark::State& state)
{
    const bool withThumbnails = state.range(0) != 0;
    const int threads = state.range(1) > 0 ? int(state.range(1)) : CWorkerPool::DefaultThreadCount();
    const bool background = state.range(2) != 0;
    MakeSets();
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(SetFolder(withThumbnails)))
        files.push_back(entry.path().string());
    std::atomic<int> failures{0};
    const auto decodeShare = [&](int first) {
        if (background)
            SetThreadPriority(GetCurrentThread(), THREAD_MODE_BACKGROUND_BEGIN);   // this thread only
        tjhandle tj = tjInitDecompress();
        std::vector<unsigned char> bytes, pixels;
        for (size_t i = size_t(first); i < files.size(); i += size_t(threads)) {
            std::FILE* in = std::fopen(files[i].c_str(), "rb");
            if (!in) {
                ++failures;
                continue;
            }
            std::fseek(in, 0, SEEK_END);
            bytes.resize(size_t(std::ftell(in)));
            std::fseek(in, 0, SEEK_SET);
            const bool read = std::fread(bytes.data(), 1, bytes.size(), in) == bytes.size();
            std::fclose(in);
            int width = 0, height = 0, subsampling = 0, colourspace = 0;
            if (!read || tjDecompressHeader3(tj, bytes.data(), bytes.size(), &width, &height, &subsampling, &colourspace) != 0) {
                ++failures;
                continue;
            }
            const int w = TJSCALED(width, (tjscalingfactor{1, 8})), h = TJSCALED(height, (tjscalingfactor{1, 8}));
            pixels.resize(size_t(w) * size_t(h) * 4);
            if (tjDecompress2(tj, bytes.data(), bytes.size(), pixels.data(), w, 0, h, TJPF_BGRX, 0) != 0)
                ++failures;
        }
        tjDestroy(tj);
    };
    const double processorBefore = ProcessorSeconds(RUSAGE_SELF);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back(decodeShare, t);
        for (std::thread& thread : pool)
            thread.join();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    if (failures > 0)
        state.SkipWithError("a file did not decode");
    ReportRate(state);
    ReportProcessorTime(state, ProcessorSeconds(RUSAGE_SELF) - processorBefore);
    state.counters["threads"] = threads;
    state.counters["background"] = background ? 1 : 0;
}

void BM_ExiftoolFast(benchmark::State& state)
{
    const bool withThumbnails = state.range(0) != 0;
    MakeSets();
    TimeCommand(state, "exiftool -fast -q -q -j '" + SetFolder(withThumbnails).string() + "' > /dev/null",
                "exiftool failed");
}

// Runs the import of `folder` into the catalogue in `work` in a forked process of its own, which
// opens the catalogue cold; whether it went through, and the child's peak resident size (KB)
// into *peakKb when asked for.
bool ImportInProcessOfItsOwn(const fs::path& work, const fs::path& folder, long* peakKb = nullptr)
{
    int report[2] = {-1, -1};
    if (pipe(report) != 0)
        return false;
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        CFileTypeRegistry registry(work.c_str(), nullptr, 0);
        CMainCatalog catalog(new CStringObject(work.c_str()), false);
        CImportJob job(&catalog, &registry, nullptr, nullptr);
        const bool done = job.Run(new CStringObject(folder.c_str()), nullptr) == 0;
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const ssize_t written = write(report[1], &usage.ru_maxrss, sizeof usage.ru_maxrss);
        _exit(done && written == ssize_t(sizeof usage.ru_maxrss) ? 0 : 1);
    }
    close(report[1]);
    long childPeak = 0;
    if (child > 0 && read(report[0], &childPeak, sizeof childPeak) == ssize_t(sizeof childPeak) && peakKb)
        *peakKb = std::max(*peakKb, childPeak);
    close(report[0]);
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A folder of `count` hard links (the i-th to original(i)), 1,000 to a subfolder; made once.
fs::path LinkFolder(const std::string& name, int count, const std::function<fs::path(int)>& original)
{
    const fs::path folder = DataFolder() / name;
    const fs::path done = folder / ".complete";
    if (fs::exists(done))
        return folder;
    fs::remove_all(folder);
    for (int i = 0; i < count; ++i) {
        const fs::path sub = folder / ("d" + std::to_string(i / 1000));
        if (i % 1000 == 0)
            fs::create_directories(sub);
        fs::create_hard_link(original(i), sub / ("p" + std::to_string(i) + ".jpg"));
    }
    std::FILE* mark = std::fopen(done.c_str(), "w");
    if (mark)
        std::fclose(mark);
    return folder;
}

// The folder of `count` small pictures that the rescan walks; made once.
fs::path RescanFolder(int count)
{
    // A file system allows some 65,000 links to one file: one copy of the picture per 10,000.
    const auto small = [](int i) { return DataFolder() / ("small" + std::to_string(i / 10000) + ".jpg"); };
    for (int copy = 0; copy < (count + 9999) / 10000; ++copy)
        if (!fs::exists(small(copy * 10000)))
            Run("/usr/bin/convert -size 96x72 gradient:red-blue -quality 80 '" + small(copy * 10000).string() + "'");
    return LinkFolder("rescan-" + std::to_string(count), count, small);
}

// The processor time (user and system) of the processes an iteration started and waited for,
// per iteration: on a busy machine it follows the work more than the load, where wall time
// follows the load.
void ReportChildProcessorTime(benchmark::State& state, double childStart)
{
    state.counters["child_cpu_s"] =
        (ProcessorSeconds(RUSAGE_CHILDREN) - childStart) / double(std::max<int64_t>(1, state.iterations()));
}

// The rescan of an unchanged folder: the catalogue is made once; each rescan is timed as a
// process of its own (forked, opening the catalogue cold: its own connection and page cache,
// nothing read before), as its peer find is.
void BM_Rescan(benchmark::State& state)
{
    const int count = int(state.range(0));
    const fs::path folder = RescanFolder(count);
    const fs::path work = fs::temp_directory_path() / ("tovix-rescan-bench-" + std::to_string(count));
    fs::remove_all(work);
    fs::create_directories(work);
    // The import, then a rescan that stores the access times it moved; each in a process of
    // its own, so that the rescans timed below start from a heap as small as a fresh
    // program's (a fork of a process that ran the import would inherit its freed blocks, and
    // the rescan's first allocations would walk them).
    for (int pass = 0; pass < 2; ++pass)
        if (!ImportInProcessOfItsOwn(work, folder))
            state.SkipWithError("the import failed");
    const double childStart = ProcessorSeconds(RUSAGE_CHILDREN);
    for (auto _ : state) {
        // The catalogue's pages out of the page cache, so that the rescan reads it from the disk
        // (the tree's directory entries stay cached for both sides: only root may drop them).
        for (const char* name : {"tovixmaincatalog.db", "tovixmaincatalog.db-wal"}) {
            const int file = open((work / name).c_str(), O_RDONLY);
            if (file >= 0) {
                posix_fadvise(file, 0, 0, POSIX_FADV_DONTNEED);
                close(file);
            }
        }
        const auto start = std::chrono::steady_clock::now();
        const bool ran = ImportInProcessOfItsOwn(work, folder);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        state.counters["us_per_file"] = seconds * 1e6 / count;
        if (!ran)
            state.SkipWithError("the rescan failed");
    }
    ReportChildProcessorTime(state, childStart);
    state.counters["files"] = count;
    fs::remove_all(work);
}

// The floor of a rescan: find looking at every entry of the same tree and printing the times
// a rescan compares (one stat a file), a process of its own started through the shell.
void BM_RescanFind(benchmark::State& state)
{
    const int count = int(state.range(0));
    const fs::path folder = RescanFolder(count);
    const double childStart = ProcessorSeconds(RUSAGE_CHILDREN);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int rc = std::system(("find '" + folder.string() + "' -printf '%p %C@ %A@ %T@\\n' > /dev/null").c_str());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (rc != 0)
            state.SkipWithError("find failed");
    }
    ReportChildProcessorTime(state, childStart);
    state.counters["files"] = count;
}

// Peak memory (resident set) of an import of 10,000 camera-sized files without thumbnails, one
// reader per core, in a process of its own.
// Peak memory of an import of 10,000 files, in a process of its own, into an empty catalogue
// (argument 0) or into one that holds 200,000 pictures of another medium already (1): what
// the import holds should not grow with the catalogue.
void BM_ImportPeakMemory(benchmark::State& state)
{
    MakeSets();
    const bool filled = state.range(0) != 0;
    const fs::path distinct = DataFolder() / "distinct";
    const fs::path folder = LinkFolder("memory-10000", 10000, [&](int i) {
        return distinct / ("photo" + std::to_string(i % kDistinct) + ".jpg");
    });
    const fs::path work = fs::temp_directory_path() / "tovix-memory-bench";
    long peakKb = 0;
    for (auto _ : state) {
        fs::remove_all(work);
        fs::create_directories(work);
        if (filled) {
            CMainCatalog made(new CStringObject(work.c_str()), false);
            FillLargeCatalogue(made.CatalogPath());
        }
        const auto start = std::chrono::steady_clock::now();
        const bool ran = ImportInProcessOfItsOwn(work, folder, &peakKb);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!ran)
            state.SkipWithError("the import failed");
    }
    const int workers = CWorkerPool::DefaultThreadCount();
    state.counters["peak_MB"] = double(peakKb) / 1024.0;
    state.counters["limit_MB"] = 150.0 + 60.0 * workers;
    state.counters["readers"] = workers;
    state.counters["catalogue_rows"] = filled ? 200000 : 0;
    state.counters["files_per_second"] =
        benchmark::Counter(10000.0, benchmark::Counter::kIsIterationInvariantRate);
    fs::remove_all(work);
}
}

// Argument 0: 1 the set with embedded thumbnails, 0 the set without; argument 1 (import):
// readers, 0 for one per core.
BENCHMARK(BM_Import)->Args({1, 1})->Args({1, 0})->Args({0, 1})->Args({0, 0})->Iterations(1)->UseManualTime()
    ->Unit(benchmark::kSecond);
// Argument 2 (vipsthumbnail, libjpeg-turbo): 1 in background mode, as the import's readers.
BENCHMARK(BM_Vipsthumbnail)->Args({1, 1, 0})->Args({1, 0, 0})->Args({0, 1, 0})->Args({0, 0, 0})->Args({1, 0, 1})
    ->Args({0, 0, 1})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_TurboScaledDecode)->Args({0, 1, 0})->Args({0, 0, 0})->Args({0, 0, 1})->Iterations(1)->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_ExiftoolFast)->Arg(1)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Rescan)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(3)->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_RescanFind)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(3)->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_ImportPeakMemory)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
