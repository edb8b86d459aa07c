/*
 * Passes collected pictures from one thread to another through a linked chain, with release stores
 * paired to acquire loads in place of a lock. Append() publishes an entry, and Take() walks the
 * cursor along the chain, marking what it hands out.
 */
#include "search/VisualSortRun.h"

VisualSortRun::VisualSortRun(float zoom) : zoom(zoom)
{
}

VisualSortRun::~VisualSortRun() = default;

void VisualSortRun::Append(std::unique_ptr<VisualSortItem> item)
{
    VisualSortItem* entry = item.get();
    owned.push_back(std::move(item));
    VisualSortItem* tail = last.load(std::memory_order_relaxed);
    // The first entry is not counted: after three appends produced is 2, so Take(false) yields two
    // entries and the third waits for Take(true).
    if (tail == nullptr) {
        first.store(entry, std::memory_order_release);
        last.store(entry, std::memory_order_release);
        cursor.store(entry, std::memory_order_release);
        return;
    }
    tail->next.store(entry, std::memory_order_release);
    last.store(entry, std::memory_order_release);
    // Counted only after linking. Otherwise the consumer could take the tail before it has a
    // successor, and the cursor would rest on a taken entry, which ends the counted loop.
    produced.fetch_add(1, std::memory_order_acq_rel);
}

void VisualSortRun::TakeOne(VisualSortItem* item, std::vector<VisualSortItem*>& taken)
{
    item->consumed = 1;
    taken.push_back(item);
    if (VisualSortItem* next = item->next.load(std::memory_order_acquire))
        cursor.store(next, std::memory_order_release);
}

int32_t VisualSortRun::Take(bool complete, std::vector<VisualSortItem*>& taken)
{
    const size_t before = taken.size();
    const int32_t target = produced.load(std::memory_order_acquire);
    while (consumed.load(std::memory_order_acquire) != target) {
        VisualSortItem* item = cursor.load(std::memory_order_acquire);
        if (item == nullptr || item->consumed != 0)
            break;
        consumed.fetch_add(1, std::memory_order_acq_rel);
        TakeOne(item, taken);
    }
    if (complete) {
        VisualSortItem* item = cursor.load(std::memory_order_acquire);
        // The cursor rests on the last entry taken when that one had no successor yet.
        if (item != nullptr && item->consumed != 0)
            item = item->next.load(std::memory_order_acquire);
        // These entries are not added to consumed, so the count can end below the number taken.
        for (; item != nullptr && item->consumed == 0;
             item = item->next.load(std::memory_order_acquire))
            TakeOne(item, taken);
    }
    return static_cast<int32_t>(taken.size() - before);
}
