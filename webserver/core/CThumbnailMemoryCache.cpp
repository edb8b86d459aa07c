/*
 * Keeps a list ordered by last use and a map from file to list position, which change together
 * with the byte count under one lock. Find moves a hit to the front; Store adds at the front and
 * drops from the back until the budget holds.
 */
#include "webserver/core/CThumbnailMemoryCache.h"

CThumbnailMemoryCache::CThumbnailMemoryCache(size_t maxBytes, std::chrono::milliseconds lifetime)
    : maxBytes(maxBytes), lifetime(lifetime)
{
}

CThumbnailMemoryCache::Bytes CThumbnailMemoryCache::Find(int64_t file, Clock::time_point now, bool readsAnew)
{
    std::lock_guard guard(lock);
    const auto found = byFile.find(file);
    if (found == byFile.end())
        return nullptr;
    const auto entry = found->second;
    // With a lifetime of 1000 ms and an entry stored at 0, a reading caller at 1100 marks it and
    // gets null; later callers get the old bytes until 1350, when the entry is dropped if nothing
    // new was stored.
    if (now - entry->stored >= lifetime) {
        if (!entry->refreshing) {
            if (!readsAnew)
                return nullptr;
            entry->refreshing = true;   // this caller reads it anew
            entry->refreshSince = now;
            return nullptr;
        }
        if (now - entry->refreshSince >= kRefreshGrace) {
            RemoveLocked(entry);   // the read anew stored nothing
            return nullptr;
        }
    }
    recent.splice(recent.begin(), recent, entry);
    return entry->bytes;
}

void CThumbnailMemoryCache::Store(int64_t file, Bytes shared, Clock::time_point now)
{
    if (!shared || shared->empty() || shared->size() > maxBytes)
        return;
    std::lock_guard guard(lock);
    if (const auto found = byFile.find(file); found != byFile.end())
        RemoveLocked(found->second);
    byteCount += shared->size();
    recent.push_front({file, std::move(shared), now});
    byFile[file] = recent.begin();
    // Stops before the new entry at the latest, which fits the budget by itself.
    while (byteCount > maxBytes && !recent.empty())
        RemoveLocked(std::prev(recent.end()));
}

void CThumbnailMemoryCache::RemoveLocked(std::list<Entry>::iterator entry)
{
    byteCount -= entry->bytes->size();
    // Reads entry->file, so it must come before the list frees the entry.
    byFile.erase(entry->file);
    recent.erase(entry);
}

void CThumbnailMemoryCache::Clear()
{
    std::lock_guard guard(lock);
    recent.clear();
    byFile.clear();
    byteCount = 0;
}

size_t CThumbnailMemoryCache::GetByteCount() const
{
    std::lock_guard guard(lock);
    return byteCount;
}

size_t CThumbnailMemoryCache::GetCount() const
{
    std::lock_guard guard(lock);
    return recent.size();
}
