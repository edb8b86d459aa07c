// The image jobs' worker pool: tasks run at once on all its threads, results are collected by
// ticket in any order, a throwing task is reported, and a stop drops what has not started.
#include "core/CPrefsStore.h"
#include "core/CWorkerPool.h"
#include "platform/Kernel.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sched.h>

namespace
{
using namespace std::chrono_literals;

// Opens when told; tasks wait at it.
class Gate
{
public:
    void Open()
    {
        {
            std::lock_guard guard(lock);
            open = true;
        }
        opened.notify_all();
    }
    void Pass()
    {
        std::unique_lock guard(lock);
        opened.wait(guard, [&] { return open; });
    }

private:
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
};

TEST(WorkerPoolTest, TasksRunTogetherOnEveryThreadAndResultsAreCollectedInAnyOrder)
{
    constexpr int kThreads = 4;
    CWorkerPool pool(kThreads);
    EXPECT_EQ(kThreads, pool.GetThreadCount());
    // Each of the first four tasks waits until all four have begun: only four threads at
    // once get them through.
    std::mutex lock;
    std::condition_variable arrived;
    int present = 0;
    std::vector<int> results(40, 0);
    std::vector<uint64_t> tickets;
    for (int i = 0; i < int(results.size()); ++i) {
        tickets.push_back(pool.Submit([&, i] {
            if (i < kThreads) {
                std::unique_lock guard(lock);
                ++present;
                arrived.notify_all();
                if (!arrived.wait_for(guard, 10s, [&] { return present == kThreads; }))
                    throw std::runtime_error("the tasks did not run together");
            }
            results[size_t(i)] = i * i;
        }));
    }
    for (size_t i = tickets.size(); i-- > 0;) {   // last first: tasks end in any order
        ASSERT_TRUE(pool.WaitFor(tickets[i])) << i;
        EXPECT_EQ(int(i * i), results[i]);
    }
    EXPECT_FALSE(pool.WaitFor(0));
    EXPECT_FALSE(pool.WaitFor(tickets.back() + 1));
}

// Threads waiting at once, each for its own task or for all of them, go on exactly when what
// they wait for has ended, whatever order the tasks end in.
TEST(WorkerPoolTest, EveryWaiterGoesOnWhenItsTaskEndsAndNotBefore)
{
    constexpr int kTasks = 4;
    CWorkerPool pool(kTasks);
    std::vector<Gate> gates(kTasks);
    std::vector<uint64_t> tickets;
    for (int i = 0; i < kTasks; ++i)
        tickets.push_back(pool.Submit([&gates, i] { gates[size_t(i)].Pass(); }));
    std::vector<std::atomic<bool>> done(kTasks + 1);   // the last one waits for all
    std::vector<std::thread> waiters;
    for (int i = 0; i < kTasks; ++i)
        waiters.emplace_back([&, i] {
            EXPECT_TRUE(pool.WaitFor(tickets[size_t(i)]));
            done[size_t(i)] = true;
        });
    waiters.emplace_back([&] {
        pool.WaitAll();
        done[kTasks] = true;
    });
    auto waitDone = [&](int i) {   // the limit only ends a hang
        const auto limit = std::chrono::steady_clock::now() + 60s;
        while (!done[size_t(i)] && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(1ms);
        return done[size_t(i)].load();
    };
    std::vector<bool> opened(kTasks, false);
    int openedCount = 0;
    for (const int i : {2, 0, 3, 1}) {
        SCOPED_TRACE(i);
        gates[size_t(i)].Open();
        opened[size_t(i)] = true;
        ++openedCount;
        ASSERT_TRUE(waitDone(i));
        for (int k = 0; k < kTasks; ++k)
            if (!opened[size_t(k)])
                EXPECT_FALSE(done[size_t(k)]) << "the waiter for task " << k << " went on before it ended";
        if (openedCount < kTasks)
            EXPECT_FALSE(done[kTasks]) << "the wait for all ended before the last task";
    }
    EXPECT_TRUE(waitDone(kTasks));
    for (std::thread& waiter : waiters)
        waiter.join();
}

TEST(WorkerPoolTest, AThrowingTaskIsReportedAndThePoolGoesOn)
{
    CWorkerPool pool(2);
    const uint64_t bad = pool.Submit([] { throw std::runtime_error("unreadable"); });
    std::atomic<int> ran{0};
    const uint64_t good = pool.Submit([&] { ++ran; });
    EXPECT_FALSE(pool.WaitFor(bad));
    EXPECT_TRUE(pool.WaitFor(good));
    EXPECT_EQ(1, ran.load());
}

TEST(WorkerPoolTest, AStopDropsTasksNotStartedAndLetsTheRunningOneFinish)
{
    CWorkerPool pool(1);
    Gate gate;
    std::atomic<bool> started{false};
    std::atomic<bool> sawStop{false};
    const uint64_t running = pool.Submit([&] {
        started = true;
        gate.Pass();
        sawStop = pool.IsStopRequested();
    });
    std::atomic<int> laterRan{0};
    std::vector<uint64_t> later;
    for (int i = 0; i < 10; ++i)
        later.push_back(pool.Submit([&] { ++laterRan; }));
    while (!started)
        std::this_thread::sleep_for(1ms);
    pool.RequestStop();
    EXPECT_EQ(0u, pool.Submit([] {}));
    gate.Open();
    EXPECT_TRUE(pool.WaitFor(running));
    EXPECT_TRUE(sawStop.load());
    for (uint64_t ticket : later)
        EXPECT_FALSE(pool.WaitFor(ticket));
    pool.WaitAll();
    EXPECT_EQ(0, laterRan.load());
}

// A job taking its results in order is never held up by one worker: a task no worker has
// started runs on the waiting thread, one whose worker is held up is given up once enough
// later tasks ended, and a given-up task still runs to its end without being reported again.
TEST(WorkerPoolTest, AWaitInOrderRunsAQueuedTaskItselfAndGivesUpAHeldUpOne)
{
    CWorkerPool pool(2);
    Gate first, second;
    std::atomic<int> started{0};
    std::atomic<bool> heldUpEnded{false};
    const uint64_t heldUp = pool.Submit([&] {
        ++started;
        first.Pass();
        heldUpEnded = true;
    });
    const uint64_t busy = pool.Submit([&] {
        ++started;
        second.Pass();
    });
    while (started < 2)
        std::this_thread::sleep_for(1ms);
    // Both workers are held: the next task waits in the queue and runs on this thread.
    std::thread::id ranOn;
    const uint64_t queued = pool.Submit([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(CWorkerPool::InOrder::Ended, pool.WaitInOrder(queued, 3));
    EXPECT_EQ(std::this_thread::get_id(), ranOn);
    const uint64_t failing = pool.Submit([] { throw std::runtime_error("unreadable"); });
    EXPECT_EQ(CWorkerPool::InOrder::Failed, pool.WaitInOrder(failing, 3));

    // One worker free again: later tasks overtake the held-up one (three have already: the
    // busy one, the queued one and the failing one).
    second.Open();
    EXPECT_TRUE(pool.WaitFor(busy));
    std::atomic<int> later{0};
    for (int i = 0; i < 3; ++i)
        pool.Submit([&] { ++later; });
    EXPECT_EQ(CWorkerPool::InOrder::Overtaken, pool.WaitInOrder(heldUp, 6));
    EXPECT_EQ(3, later.load());
    EXPECT_FALSE(heldUpEnded.load());
    EXPECT_FALSE(pool.HasEnded(heldUp));
    first.Open();
    pool.WaitAll();
    EXPECT_TRUE(heldUpEnded.load());
    EXPECT_TRUE(pool.HasEnded(heldUp));

    // A task that ends before it is overtaken is reported as ended, also when it ends while
    // the wait is on (nothing overtakes it then: the wait must still go on).
    const uint64_t quick = pool.Submit([] {});
    EXPECT_EQ(CWorkerPool::InOrder::Ended, pool.WaitInOrder(quick, 100));
    Gate last;
    std::atomic<bool> lastStarted{false};
    const uint64_t slow = pool.Submit([&] {
        lastStarted = true;
        last.Pass();
    });
    while (!lastStarted)
        std::this_thread::sleep_for(1ms);
    std::atomic<bool> returned{false};
    CWorkerPool::InOrder seen = CWorkerPool::InOrder::Failed;
    std::thread waiter([&] {
        seen = pool.WaitInOrder(slow, 100);
        returned = true;
    });
    std::this_thread::sleep_for(20ms);   // gives the wait time to begin; not a measure
    EXPECT_FALSE(returned.load());
    last.Open();
    waiter.join();
    EXPECT_EQ(CWorkerPool::InOrder::Ended, seen);
}

TEST(WorkerPoolTest, ThePreferenceSetsTheThreadCount)
{
    EXPECT_GE(CWorkerPool::DefaultThreadCount(), 1);
    EXPECT_EQ(CWorkerPool::DefaultThreadCount(), CWorkerPool::ConfiguredThreadCount(nullptr));
    const auto folder = std::filesystem::temp_directory_path() / "tovix-workerpool-prefs";
    std::filesystem::create_directories(folder);
    {
        CPrefsStore prefs(folder.c_str());
        EXPECT_EQ(CWorkerPool::DefaultThreadCount(), CWorkerPool::ConfiguredThreadCount(&prefs));
        prefs.SetInt(CWorkerPool::kThreadsKey, 3, 0);
        EXPECT_EQ(3, CWorkerPool::ConfiguredThreadCount(&prefs));
        CWorkerPool pool(CWorkerPool::ConfiguredThreadCount(&prefs));
        EXPECT_EQ(3, pool.GetThreadCount());
    }
    std::filesystem::remove_all(folder);
}

// The main thread keeps to two processors and the user interface and the views' workers come
// first: a foreground pool (a view's decoding) keeps its maker's priority, a background pool
// (the import) runs below them; both use every processor of the process, not their maker's two.
TEST(WorkerPoolTest, WorkersUseEveryProcessorAndBackgroundWorkRunsBelowTheViews)
{
    DWORD_PTR processMask = 0, systemMask = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask));
    struct Seen {
        int priority = THREAD_PRIORITY_ERROR_RETURN;
        int policy = -1;
        int nice = -1;
        DWORD_PTR mask = 0;
    };
    auto run = [&](CWorkerPool::Work work) {
        Seen seen;
        std::thread maker([&] {
            SetThreadAffinityMask(GetCurrentThread(), 1);   // as narrow as can be
            SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);
            CWorkerPool pool(1, work);
            pool.WaitFor(pool.Submit([&] {
                seen.priority = GetThreadPriority(GetCurrentThread());
                seen.policy = ::sched_getscheduler(0);
                seen.nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
                seen.mask = SetThreadAffinityMask(GetCurrentThread(), processMask);   // answers the old mask
            }));
        });
        maker.join();
        return seen;
    };
    const Seen foreground = run(CWorkerPool::Work::Foreground);
    EXPECT_EQ(foreground.mask, processMask);
    EXPECT_EQ(foreground.priority, THREAD_PRIORITY_IDLE);
    EXPECT_EQ(foreground.policy, SCHED_OTHER);
    // Background work is the ordinary class at a higher nice value than the views' idle priority.
    const Seen background = run(CWorkerPool::Work::Background);
    EXPECT_EQ(background.mask, processMask);
    EXPECT_EQ(background.policy, SCHED_OTHER);
    EXPECT_GT(background.nice, foreground.nice);
}
}
