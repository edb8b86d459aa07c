// A machine kept busy by the program itself: the import of the 1,000-photo set without
// embedded thumbnails (every file decoded) into a catalogue of its own, with one reader per
// core, run again and again on a thread while a view's benchmark measures. That thread takes
// the priority of the import dialog's worker (idle priority, as every worker thread of the
// program), the readers the one the import gives them; the measuring thread stays as it is.
// Constructed, it returns once the first files are read; destroyed, it cancels the run and
// joins.
#pragma once

#include "ImportSets.h"

#include "catalogue/CMainCatalog.h"
#include "import/CImportJob.h"
#include "core/CBoundedCounter.h"
#include "core/CStringObject.h"
#include "imaging/CFileTypeRegistry.h"
#include "platform/KernelSync.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

class BackgroundImport
{
public:
    BackgroundImport()
    {
        import_sets::MakeSets();
        work = std::filesystem::temp_directory_path() / ("tovix-background-import-" + std::to_string(::getpid()));
        thread = std::thread([this] { Loop(); });
        // Started when the first rows are written (the readers are busy by then).
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (files.load() == 0 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~BackgroundImport()
    {
        stop = true;
        thread.join();
        std::error_code ignored;
        std::filesystem::remove_all(work, ignored);
    }
    BackgroundImport(const BackgroundImport&) = delete;
    BackgroundImport& operator=(const BackgroundImport&) = delete;

    int Runs() const { return runs.load(); }

private:
    void Loop()
    {
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);
        while (!stop) {
            std::error_code ignored;
            std::filesystem::remove_all(work, ignored);
            std::filesystem::create_directories(work);
            CFileTypeRegistry registry(work.c_str(), nullptr, 0);
            CMainCatalog catalog(new CStringObject(work.c_str()), false);
            CImportJob job(&catalog, &registry, nullptr, nullptr);
            job.SetCancelCheck([this] {
                files.fetch_add(1);
                return stop.load();
            });
            CBoundedCounter progress(0);
            job.Run(new CStringObject(import_sets::SetFolder(false).c_str()), &progress);
            runs.fetch_add(1);
        }
    }

    std::filesystem::path work;
    std::atomic<bool> stop{false};
    std::atomic<int> files{0};
    std::atomic<int> runs{0};
    std::thread thread;
};

// The times of a benchmark's passes; their median, in milliseconds, is the counter
// "median_ms" (the figure the views' goals name).
class PassTimes
{
public:
    template <typename Pass>
    void Time(Pass&& pass)
    {
        const auto start = std::chrono::steady_clock::now();
        pass();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    double MedianMs()
    {
        if (times.empty())
            return 0;
        std::nth_element(times.begin(), times.begin() + long(times.size() / 2), times.end());
        return times[times.size() / 2];
    }

private:
    std::vector<double> times;
};
