// The hand-over between the visual sort's collecting worker (the producer) and the result
// map's worker (the consumer): a chain of collected pictures that grows at its end while the
// consumer takes entries from its cursor, without a lock.
//
// The producer links an entry and moves the last-entry pointer before it counts it, and it
// counts every entry after the first; the consumer takes entries only while its count differs
// from the producer's, which keeps it at least one entry behind the writer. Once the producer
// has finished, the consumer takes everything that is left, the last entry included.
//
// The run owns every entry for its whole life; the consumer holds plain pointers, so whoever
// keeps the taken entries clears them before the run goes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct VisualSortItem
{
    static constexpr size_t kFileNameBytes = 384;

    int64_t mediumId = 0;
    int64_t fileId = 0;
    int32_t hue = 0;          // mean hue of the inner area, whole degrees
    int32_t brightness = 0;   // 0..255
    // The decoded stored thumbnail, 3 bytes per pixel (red, green, blue), rows of width x 3
    // bytes, in a buffer of width x height x 4 bytes. The consumer may free it once drawn.
    std::unique_ptr<uint8_t[]> pixels;
    int32_t width = 0;
    int32_t height = 0;
    int32_t kind = 0;
    int32_t fullWidth = 0;
    int32_t fullHeight = 0;
    int32_t last = 0;       // 1: appended after the run was told to stop; the run's last entry
    int32_t consumed = 0;   // set by the consumer when it takes the entry
    int32_t hover = 0;      // the consumer's
    std::string fileName;   // at most kFileNameBytes - 1 bytes
    std::atomic<VisualSortItem*> next{nullptr};
};

class VisualSortRun
{
public:
    explicit VisualSortRun(float zoom);
    VisualSortRun(const VisualSortRun&) = delete;
    VisualSortRun& operator=(const VisualSortRun&) = delete;
    ~VisualSortRun();

    // Producer: links the entry at the end of the chain.
    void Append(std::unique_ptr<VisualSortItem> item);

    // Consumer: appends the entries it may take now to `taken` and returns how many. While
    // the run is going (`complete` false) it stays one entry behind the producer; once the
    // producer has reported its end it takes every remaining entry.
    int32_t Take(bool complete, std::vector<VisualSortItem*>& taken);

    int32_t Produced() const { return produced.load(std::memory_order_acquire); }
    int32_t Consumed() const { return consumed.load(std::memory_order_acquire); }
    float Zoom() const { return zoom; }
    int32_t Size() const { return static_cast<int32_t>(owned.size()); }   // producer side

private:
    void TakeOne(VisualSortItem* item, std::vector<VisualSortItem*>& taken);

    std::atomic<int32_t> produced{0};
    std::atomic<int32_t> consumed{0};
    float zoom;
    int32_t reserved = 0;
    std::atomic<VisualSortItem*> first{nullptr};
    std::atomic<VisualSortItem*> last{nullptr};
    std::atomic<VisualSortItem*> cursor{nullptr};
    std::vector<std::unique_ptr<VisualSortItem>> owned;   // touched by the producer only
};
