/*
 * Gathers counts per file in a map and empties it by a swap, so that the database write runs
 * without the lock and Add does not wait for it.
 */
#include "webserver/core/CPreviewViewCounter.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"

void CPreviewViewCounter::Add(int64_t file)
{
    std::lock_guard guard(lock);
    // Only the first view after a flush starts the clock: views at 0.0 s and 0.9 s are both due at
    // 1.0 s.
    if (pending.empty())
        pendingSince = std::chrono::steady_clock::now();
    ++pending[file];
}

void CPreviewViewCounter::FlushIfDue(CMainCatalog* catalogue)
{
    {
        std::lock_guard guard(lock);
        if (pending.empty() || std::chrono::steady_clock::now() - pendingSince < std::chrono::seconds(1))
            return;
    }
    Flush(catalogue);
}

void CPreviewViewCounter::Flush(CMainCatalog* catalogue)
{
    std::map<int64_t, int64_t> writing;
    {
        std::lock_guard guard(lock);
        writing.swap(pending);
    }
    if (writing.empty() || !catalogue)
        return;
    bool written = false;
    {
        CScopedConnection conn(catalogue, true);   // one transaction for all
        if (conn.IsOpen()) {
            for (const auto& [file, views] : writing)
                catalogue->AddPreviewViews(file, views, conn.get());
            written = true;
        }
    }
    if (written)
        return;
    // The connection did not open: the views join those added meanwhile, and an empty map starts a
    // new second.
    std::lock_guard guard(lock);
    if (pending.empty())
        pendingSince = std::chrono::steady_clock::now();
    for (const auto& [file, views] : writing)
        pending[file] += views;
}
