// The pixel memory of DIB sections seen from above: the size of a bitmap's block, and blocks
// faulted in ahead of need (a grid readies the next screen's thumbnails while it is idle).
// Page faults are counted on the calling thread (getrusage), never timed.
#include "platform/Gdi.h"
#include "platform/PixelMemory.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr size_t kPage = 4096;

HBITMAP Section(int width, int height, uint8_t** bits = nullptr)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* section = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &section, nullptr, 0);
    if (bits) *bits = static_cast<uint8_t*>(section);
    return bitmap;
}

long ThreadFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// Faults in until done; the number of calls it took (a bound ends a call that never says so).
int FaultInAll(size_t blockBytes, int32_t count)
{
    int calls = 1;
    while (platform::FaultInPixelBlocks(blockBytes, count) && calls < 100000) ++calls;
    return calls;
}

// Sections of one size made and written whole, as a decoder fills a thumbnail; the page faults
// that took on this thread.
long FaultsToFill(int width, int height, int count, std::vector<HBITMAP>& made)
{
    const long before = ThreadFaults();
    for (int i = 0; i < count; ++i) {
        uint8_t* bits = nullptr;
        HBITMAP bitmap = Section(width, height, &bits);
        if (!bitmap || !bits) break;
        std::memset(bits, 0x5A, size_t(width) * size_t(height) * 4);
        made.push_back(bitmap);
    }
    return ThreadFaults() - before;
}

void DeleteAll(std::vector<HBITMAP>& bitmaps)
{
    for (HBITMAP bitmap : bitmaps) DeleteObject(bitmap);
    bitmaps.clear();
}

TEST(GdiPixelMemoryTest, BlockBytesHoldTheRowsAndThumbnailBlocksAreWholePages)
{
    struct Case {
        int width, height;
        bool thumbnailSized;   // cut from the pages of the thumbnails' regions
    };
    const Case cases[] = {
        {160, 120, true}, {128, 96, true}, {120, 160, true}, {64, 64, true}, {16, 16, false}, {2000, 1500, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        HBITMAP bitmap = Section(c.width, c.height);
        ASSERT_NE(bitmap, nullptr);
        const size_t bytes = platform::PixelBlockBytes(bitmap);
        EXPECT_GE(bytes, size_t(c.width) * size_t(c.height) * 4);
        if (c.thumbnailSized) {
            EXPECT_EQ(bytes % kPage, 0u);
            EXPECT_LT(bytes, size_t(c.width) * size_t(c.height) * 4 + kPage);
        }
        // Another bitmap of the size takes the same.
        HBITMAP twin = Section(c.width, c.height);
        EXPECT_EQ(platform::PixelBlockBytes(twin), bytes);
        DeleteObject(twin);
        DeleteObject(bitmap);
    }
    EXPECT_EQ(platform::PixelBlockBytes(nullptr), 0u);
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    EXPECT_EQ(platform::PixelBlockBytes(pen), 0u);   // not a bitmap
    DeleteObject(pen);
}

TEST(GdiPixelMemoryTest, BlocksFaultedInAheadTakeNoFaultsWhenFilled)
{
    // A size of its own (11 pages), so that no freed block of another test serves it.
    constexpr int kWidth = 110, kHeight = 100, kCount = 40;
    std::vector<HBITMAP> made;
    HBITMAP probe = Section(kWidth, kHeight);
    const size_t blockBytes = platform::PixelBlockBytes(probe);
    DeleteObject(probe);
    const long pages = long(blockBytes / kPage);

    // Fresh blocks: every page faults when the pixels are first written.
    FaultsToFill(kWidth, kHeight, 1, made);   // takes the freed probe's block
    const long fresh = FaultsToFill(kWidth, kHeight, kCount, made);
    EXPECT_GE(fresh, kCount * pages * 3 / 4);

    // The next screen's blocks faulted in first: writing them takes (almost) none.
    FaultInAll(blockBytes, kCount);
    const long ready = FaultsToFill(kWidth, kHeight, kCount, made);
    EXPECT_LT(ready, kCount * pages / 8) << "fresh blocks took " << fresh;
    DeleteAll(made);
}

TEST(GdiPixelMemoryTest, FaultingInWorksInSlicesAndCountsFreedBlocksAsReady)
{
    // Sizes no other test uses: freed blocks are kept by their page count.
    struct Case {
        int width, height;
        int freed;   // blocks of the size freed before
        int asked;   // blocks faulted in for
    };
    const Case cases[] = {
        {100, 100, 0, 40},   // 10 pages each, 1.6 MB: several slices
        {130, 130, 5, 40},   // only what the freed ones leave
        {150, 150, 40, 40},  // all there: nothing to do
        {170, 170, 50, 20},  // more freed than asked
        {90, 90, 0, 1},      // the freed probe is enough
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", " + std::to_string(c.freed) +
                     " freed, " + std::to_string(c.asked) + " asked");
        std::vector<HBITMAP> made;
        for (int i = 0; i < c.freed; ++i) made.push_back(Section(c.width, c.height));
        HBITMAP probe = Section(c.width, c.height);
        const size_t blockBytes = platform::PixelBlockBytes(probe);
        made.push_back(probe);
        DeleteAll(made);   // c.freed + 1 blocks freed
        const int missing = std::max(0, c.asked - (c.freed + 1));
        const int calls = FaultInAll(blockBytes, c.asked);
        // At most a slice a call, one block at least.
        const int perCall = std::max(1, int(platform::kPixelFaultInSlice / blockBytes));
        EXPECT_EQ(calls, std::max(1, (missing + perCall - 1) / perCall));
        // Done: a second round has nothing to do.
        EXPECT_FALSE(platform::FaultInPixelBlocks(blockBytes, c.asked));
    }
    // Nothing asked, or blocks of a size the thumbnails' regions do not serve.
    EXPECT_FALSE(platform::FaultInPixelBlocks(40000, 0));
    EXPECT_FALSE(platform::FaultInPixelBlocks(64, 40));
    EXPECT_FALSE(platform::FaultInPixelBlocks(size_t(4) << 20, 40));
}

TEST(GdiPixelMemoryTest, FaultingInLeavesPixelsWrittenMeanwhileAlone)
{
    // A thread fills thumbnails while another faults in the memory they are cut from: the
    // pixels stay as written.
    constexpr int kWidth = 70, kHeight = 130, kCount = 300;
    HBITMAP probe = Section(kWidth, kHeight);
    const size_t blockBytes = platform::PixelBlockBytes(probe);
    DeleteObject(probe);
    std::atomic<bool> filling{true};
    std::thread faulting([&] {
        while (filling.load()) FaultInAll(blockBytes, 64);
    });
    struct Made {
        HBITMAP bitmap;
        uint8_t* bits;
        uint8_t value;
    };
    std::vector<Made> made;
    for (int i = 0; i < kCount; ++i) {
        uint8_t* bits = nullptr;
        HBITMAP bitmap = Section(kWidth, kHeight, &bits);
        ASSERT_NE(bits, nullptr);
        const auto value = uint8_t(1 + i % 250);
        std::memset(bits, value, size_t(kWidth) * kHeight * 4);
        made.push_back({bitmap, bits, value});
    }
    filling = false;
    faulting.join();
    int spoiled = 0;
    for (const Made& m : made) {
        for (size_t k = 0; k < size_t(kWidth) * kHeight * 4; ++k)
            if (m.bits[k] != m.value) {
                ++spoiled;
                break;
            }
        DeleteObject(m.bitmap);
    }
    EXPECT_EQ(spoiled, 0);
}

}  // namespace
