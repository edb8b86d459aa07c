// The image files of one grab, in arrival order: the preview window appends each file it
// could show, the result view takes them while the grab runs. One producer and one consumer
// share it without a lock: an entry is written and linked completely before the count is
// raised (release), and the consumer reads the count (acquire) before it follows the link.
// Every entry is counted, the last one included.
#pragma once

#include <atomic>
#include <cstdint>

struct GrabResultEntry
{
    static constexpr int kPathSize = 512;
    char path[kPathSize];                  // the full path; a longer one is not appended
    int32_t reserved;                      // always 0
    std::atomic<GrabResultEntry*> next;    // null for the last
};

class GrabResultList
{
public:
    GrabResultList() = default;
    GrabResultList(const GrabResultList&) = delete;
    GrabResultList& operator=(const GrabResultList&) = delete;
    ~GrabResultList();

    // Producer: appends a copy of the path; false for a null path or one that does not fit.
    bool Append(const char* path);
    // Consumer: the next entry not taken yet, or null when every published entry was taken.
    const GrabResultEntry* Take();

    int32_t Count() const { return count.load(std::memory_order_acquire); }
    int32_t Taken() const { return taken.load(std::memory_order_acquire); }

private:
    std::atomic<int32_t> count{0};
    std::atomic<int32_t> taken{0};
    GrabResultEntry* first = nullptr;
    GrabResultEntry* last = nullptr;       // the producer's
    const GrabResultEntry* cursor = nullptr;   // the consumer's: the entry taken last
};
