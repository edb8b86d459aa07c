// The views of full-size pictures the web server served, kept in memory and written to the
// catalogue in one transaction at most a second later (and when the server stops): a commit
// per picture would make every request wait for the disk. Workers add, the listener writes.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>

class CMainCatalog;

class CPreviewViewCounter
{
public:
    void Add(int64_t file);
    // Writes the pending views when the oldest waits for a second or more.
    void FlushIfDue(CMainCatalog* catalogue);
    // Writes them now; views that cannot be written (no connection) stay pending.
    void Flush(CMainCatalog* catalogue);

private:
    std::mutex lock;
    std::map<int64_t, int64_t> pending;   // file -> views not yet written
    std::chrono::steady_clock::time_point pendingSince;
};
