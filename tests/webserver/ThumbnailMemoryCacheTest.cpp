// The request workers' short-lived thumbnail cache: hits within the lifetime, expiry, the byte
// budget (least recently used first), replacement and sharing between threads.
#include "webserver/core/CThumbnailMemoryCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
using Clock = CThumbnailMemoryCache::Clock;
using namespace std::chrono_literals;

CThumbnailMemoryCache::Bytes Make(size_t size, char fill)
{
    return std::make_shared<const std::string>(size, fill);
}
}

TEST(ThumbnailMemoryCache, EntriesLiveForTheLifetimeOnly)
{
    CThumbnailMemoryCache cache(1000, 1000ms);
    const Clock::time_point start = Clock::now();
    cache.Store(42, Make(10, 'a'), start);
    struct Case
    {
        std::chrono::milliseconds after;
        bool found;
    } cases[] = {{0ms, true}, {999ms, true}, {1000ms, false}, {5000ms, false}};   // the first past it reads anew
    for (const Case& c : cases) {
        CThumbnailMemoryCache again(1000, 1000ms);
        again.Store(42, Make(10, 'a'), start);
        EXPECT_EQ(c.found, again.Find(42, start + c.after) != nullptr) << c.after.count();
    }
    EXPECT_EQ(nullptr, cache.Find(43, start));   // another file
    ASSERT_NE(nullptr, cache.Find(42, start));
    EXPECT_EQ(std::string(10, 'a'), *cache.Find(42, start));
    // Past its lifetime the first caller reads it anew; the callers after it get the old
    // bytes meanwhile, not a catalogue read each ...
    EXPECT_EQ(nullptr, cache.Find(42, start + 2s, false));   // hands on: no read anew started
    EXPECT_EQ(nullptr, cache.Find(42, start + 2s));
    ASSERT_NE(nullptr, cache.Find(42, start + 2s + 10ms));
    EXPECT_EQ(std::string(10, 'a'), *cache.Find(42, start + 2s + 10ms));
    // ... until the new bytes are stored, which live a lifetime again.
    cache.Store(42, Make(10, 'b'), start + 2s + 20ms);
    EXPECT_EQ(std::string(10, 'b'), *cache.Find(42, start + 2s + 30ms));
    // A read anew that stores nothing within the grace drops the entry with its bytes.
    EXPECT_EQ(nullptr, cache.Find(42, start + 4s));
    EXPECT_EQ(nullptr, cache.Find(42, start + 4s + CThumbnailMemoryCache::kRefreshGrace));
    EXPECT_EQ(0u, cache.GetCount());
    EXPECT_EQ(0u, cache.GetByteCount());
}

TEST(ThumbnailMemoryCache, TheByteBudgetDropsTheLeastRecentlyUsed)
{
    CThumbnailMemoryCache cache(100, 1000ms);
    const Clock::time_point now = Clock::now();
    cache.Store(1, Make(40, '1'), now);
    cache.Store(2, Make(40, '2'), now);
    ASSERT_NE(nullptr, cache.Find(1, now));   // 1 is now more recent than 2
    cache.Store(3, Make(40, '3'), now);         // 120 bytes: 2 goes
    EXPECT_NE(nullptr, cache.Find(1, now));
    EXPECT_EQ(nullptr, cache.Find(2, now));
    EXPECT_NE(nullptr, cache.Find(3, now));
    EXPECT_EQ(80u, cache.GetByteCount());

    // Larger than the whole budget, or empty: not kept, and nothing else goes for it.
    cache.Store(4, Make(101, '4'), now);
    cache.Store(5, Make(0, '5'), now);
    cache.Store(6, nullptr, now);
    EXPECT_EQ(nullptr, cache.Find(4, now));
    EXPECT_EQ(nullptr, cache.Find(5, now));
    EXPECT_EQ(2u, cache.GetCount());

    // New bytes of a file replace the old ones and their size.
    cache.Store(1, Make(10, 'n'), now);
    EXPECT_EQ(std::string(10, 'n'), *cache.Find(1, now));
    EXPECT_EQ(50u, cache.GetByteCount());
    cache.Clear();
    EXPECT_EQ(0u, cache.GetCount());
    EXPECT_EQ(0u, cache.GetByteCount());
}

TEST(ThumbnailMemoryCache, BytesHandedOutStayValidWhileOtherThreadsReplaceThem)
{
    CThumbnailMemoryCache cache(4096, 1000ms);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                const int64_t file = i % 13;
                if (CThumbnailMemoryCache::Bytes bytes = cache.Find(file)) {
                    if (bytes->size() != static_cast<size_t>(100 + file) ||
                        bytes->find_first_not_of(static_cast<char>('a' + file)) != std::string::npos)
                        ++wrong;
                } else {
                    cache.Store(file, Make(static_cast<size_t>(100 + file), static_cast<char>('a' + file)));
                }
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, wrong.load());
    EXPECT_LE(cache.GetByteCount(), 4096u);
}
