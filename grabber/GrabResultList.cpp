/*
 * Keeps copied paths in a singly linked chain: Append links behind the last entry, and Take moves
 * a cursor along without freeing, so entries live until the destructor.
 */
#include "grabber/GrabResultList.h"

#include <cstring>

GrabResultList::~GrabResultList()
{
    for (GrabResultEntry* entry = first; entry;) {
        GrabResultEntry* next = entry->next.load(std::memory_order_relaxed);
        delete entry;
        entry = next;
    }
}

bool GrabResultList::Append(const char* path)
{
    if (!path)
        return false;
    const size_t length = std::strlen(path);
    // 511 characters fit beside the terminator, 512 do not.
    if (length >= sizeof(GrabResultEntry::path))
        return false;
    auto* entry = new GrabResultEntry{};
    std::memcpy(entry->path, path, length + 1);
    if (!first)
        first = entry;   // published by the release below
    else
        last->next.store(entry, std::memory_order_release);
    last = entry;
    count.fetch_add(1, std::memory_order_release);
    return true;
}

const GrabResultEntry* GrabResultList::Take()
{
    if (taken.load(std::memory_order_relaxed) >= count.load(std::memory_order_acquire))
        return nullptr;
    // The plain pointer first may be read here because the count seen above is at least 1.
    const GrabResultEntry* entry = cursor ? cursor->next.load(std::memory_order_acquire) : first;
    if (!entry)
        return nullptr;
    cursor = entry;
    taken.fetch_add(1, std::memory_order_release);
    return entry;
}
