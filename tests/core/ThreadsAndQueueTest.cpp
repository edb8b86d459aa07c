// CThreadBase (cooperative stop, the check that an owner stopped its thread), CNamedMutex and
// CRingQueue.
#include "core/LifetimeFault.h"
#include "core/CNamedMutex.h"
#include "core/CRingQueue.h"
#include "core/CThreadBase.h"
#include "core/CTimedMutex.h"
#include "core/ViewCommand.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long long MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A worker in the shape of the program's views: it loops until asked to stop, and its owner
// stops it in its own destructor.
class LoopingWorker : public CThreadBase
{
public:
    ~LoopingWorker() override { Kill(INFINITE); }   // returns once the loop has ended
    DWORD Run() override
    {
        running = true;
        while (!IsStopRequested()) {
            ++passes;
            priority = GetThreadPriority(GetCurrentThread());
            Sleep(2);
        }
        if (ended)
            *ended = true;
        return 7;
    }
    void OnStop() override { ++stopHooks; }

    std::atomic<bool> running{false};
    std::atomic<bool>* ended = nullptr;   // set when the loop has seen the stop request and left
    std::atomic<int> passes{0};
    std::atomic<int> stopHooks{0};
    std::atomic<int> priority{THREAD_PRIORITY_NORMAL};
};

TEST(CThreadBase, AWorkerThatLoopsEndsWhenItsOwnerIsDestroyed)
{
    auto* worker = new LoopingWorker();
    ASSERT_TRUE(worker->Start());
    while (!worker->running)
        Sleep(1);
    EXPECT_FALSE(worker->Start()) << "one thread per object while it runs";
    EXPECT_TRUE(worker->SetAffinity(1));
    // Passes that begin after Start returned see the priority Start set.
    const int seen = worker->passes;
    while (worker->passes < seen + 3)
        Sleep(1);
    EXPECT_EQ(worker->priority.load(), THREAD_PRIORITY_IDLE) << "workers run at idle priority";
    // The owner's end asks the loop to stop and waits for it: the loop has left on its own.
    std::atomic<bool> ended{false};
    worker->ended = &ended;
    delete worker;
    EXPECT_TRUE(ended.load());
}

TEST(CThreadBase, KillStopsWaitsAndAllowsARestart)
{
    LoopingWorker worker;
    EXPECT_FALSE(worker.SetAffinity(2)) << "never started";
    EXPECT_TRUE(worker.Kill(100)) << "nothing to stop";
    ASSERT_TRUE(worker.Start());
    EXPECT_TRUE(worker.Kill(60000));
    EXPECT_EQ(worker.stopHooks.load(), 1);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(worker.GetHandle(), &code));
    EXPECT_EQ(code, 7u);
    EXPECT_TRUE(worker.Wait());

    worker.running = false;
    ASSERT_TRUE(worker.Start()) << "an ended thread is replaced";
    EXPECT_FALSE(worker.IsStopRequested());
    while (!worker.running)
        Sleep(1);
    worker.Resume();  // without a Suspend: nothing happens
    EXPECT_FALSE(worker.IsSuspended());
}

// A worker that only waits for work, as the views' workers do: it takes what was handed over,
// then sleeps in WaitForWork until the next hand-over or the stop.
class WaitingWorker : public CThreadBase
{
public:
    ~WaitingWorker() override { Kill(INFINITE); }
    void HandOver(int item)
    {
        {
            std::lock_guard guard(lock);
            waiting.push_back(item);
        }
        WakeWorker();
    }
    DWORD Run() override
    {
        while (!IsStopRequested()) {
            ++passes;
            std::vector<int> taken;
            {
                std::lock_guard guard(lock);
                taken.swap(waiting);
            }
            for (int item : taken)
                sum += item;
            WaitForWork();
        }
        return 0;
    }

    std::mutex lock;
    std::vector<int> waiting;
    std::atomic<int> passes{0};
    std::atomic<int> sum{0};
};

TEST(CThreadBase, AWorkerWaitingForWorkSleepsTakesEachHandOverAndEndsOnTheStop)
{
    WaitingWorker worker;
    worker.HandOver(1);   // before the start: the wake is kept for the first wait
    ASSERT_TRUE(worker.Start());
    const auto start = Clock::now();
    while (worker.sum < 1 && MillisecondsSince(start) < 60000)
        Sleep(1);
    ASSERT_EQ(worker.sum.load(), 1);

    // Idle, it makes no passes of its own (a polling loop would make one every few ms).
    Sleep(100);
    const int idlePasses = worker.passes;
    Sleep(300);
    EXPECT_EQ(worker.passes.load(), idlePasses) << "an idle worker sleeps until woken";

    for (int item = 2; item <= 100; ++item)
        worker.HandOver(item);
    while (worker.sum < 5050 && MillisecondsSince(start) < 60000)
        Sleep(1);
    EXPECT_EQ(worker.sum.load(), 5050) << "no hand-over is lost, also one made while the worker was busy";

    // The stop wakes the sleeping worker: Kill returns once it has ended.
    EXPECT_TRUE(worker.Kill(60000));
}

// A body that looks at its own handle at once, as the side panel's and the strip's workers do.
class OwnHandleWorker : public CThreadBase
{
public:
    ~OwnHandleWorker() override { Kill(INFINITE); }
    DWORD Run() override
    {
        seen.store(GetHandle());
        return 0;
    }
    std::atomic<HANDLE> seen{nullptr};
};

TEST(CThreadBase, TheBodyFindsItsOwnHandleSet)
{
    for (int round = 0; round < 200; ++round) {
        OwnHandleWorker worker;
        ASSERT_TRUE(worker.Start());
        ASSERT_TRUE(worker.Wait());
        EXPECT_EQ(worker.seen.load(), worker.GetHandle()) << "round " << round;
    }
}

TEST(CTimedMutex, AWaitEndsWithoutTheLockWhileAnotherHoldsItAndWithItOnceReleased)
{
    CTimedMutex mutex;
    mutex.lock();
    bool gotWhileHeld = true;
    std::thread([&] { gotWhileHeld = mutex.try_lock_for(std::chrono::milliseconds(20)); }).join();
    EXPECT_FALSE(gotWhileHeld);
    EXPECT_FALSE(mutex.try_lock());
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        // Generous: only a hang ends it.
        got = mutex.try_lock_for(std::chrono::seconds(30));
        if (got)
            mutex.unlock();
    });
    mutex.unlock();
    waiter.join();
    EXPECT_TRUE(got.load());

    // Mutual exclusion: increments under the lock from four threads are all counted.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                if (i % 2) {
                    std::lock_guard<CTimedMutex> guard(mutex);
                    ++counter;
                } else if (mutex.try_lock_for(std::chrono::seconds(30))) {
                    ++counter;
                    mutex.unlock();
                }
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(counter, 40000);
}

TEST(CThreadBase, DestroyingAnUnstartedThreadDoesNothing)
{
    CThreadBase thread;
    EXPECT_EQ(thread.GetHandle(), nullptr);
    EXPECT_EQ(thread.Run(), 0u);
}

// Owners whose destructor forgets to stop the thread: by the time the base's destructor runs,
// the thread runs the overrides of an object that is gone.
class WorkerLeftRunning : public CThreadBase
{
public:
    DWORD Run() override
    {
        while (!IsStopRequested())
            WaitForWork();
        return 0;
    }
};

class WorkerBeforeItsStart : public CThreadBase
{
public:
    WorkerBeforeItsStart() { Start(); }   // started by its own constructor, as the data adapters do
    DWORD Run() override
    {
        while (!IsStopRequested())
            WaitForWork();
        return 0;
    }
};

// The run ends there, naming the class that started the thread (in the base's destructor the
// object is a CThreadBase only). A thread that ended before its owner went passes.
TEST(CThreadBaseDeathTest, AnOwnerDestroyedWhileItsThreadRunsEndsTheRunNamingItsClass)
{
    if (!LifetimeFaultsEndTheProcess())
        GTEST_SKIP() << "built without lifetime checks";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            WorkerLeftRunning worker;
            worker.Start();
        },
        "WorkerLeftRunning destroyed while its worker thread still runs");
    EXPECT_DEATH({ WorkerBeforeItsStart worker; }, "WorkerBeforeItsStart destroyed while its worker thread still runs");

    WorkerLeftRunning stopped;
    ASSERT_TRUE(stopped.Start());
    ASSERT_TRUE(stopped.Kill(INFINITE));
}

TEST(CNamedMutex, HeldByOneThreadTimesOutForAnotherAfterTheWait)
{
    CNamedMutex holder("MutexTestView", false);
    CNamedMutex sameName("MutexTestView", false);  // the same lock
    ASSERT_EQ(holder.Lock(1000), 1);
    EXPECT_TRUE(holder.IsLocked());
    EXPECT_EQ(holder.GetTimeout(), 1000);

    std::atomic<int> result{-1};
    std::atomic<long long> waited{0};
    std::thread other([&] {
        const auto start = Clock::now();
        result = sameName.Lock(120);
        waited = MillisecondsSince(start);
    });
    other.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_GE(waited.load(), 110);   // a time-out never ends early

    std::thread immediate([&] { result = sameName.Lock(0); });
    immediate.join();
    EXPECT_EQ(result.load(), 0);   // refused at once, while the holder still holds it

    holder.Unlock();
    EXPECT_FALSE(holder.IsLocked());
    std::thread after([&] {
        result = sameName.Lock(1000);
        sameName.Unlock();
    });
    after.join();
    EXPECT_EQ(result.load(), 1);

    // A holder that ends without unlocking does not block the others for ever.
    std::thread([&] { EXPECT_EQ(holder.Lock(0), 1); }).join();
    EXPECT_EQ(sameName.Lock(100), 0) << "abandoned: this pass is skipped";
    EXPECT_EQ(sameName.Lock(100), 1) << "and the next one gets it";
    sameName.Unlock();

    CNamedMutex owned("MutexTestOwned", true);
    EXPECT_TRUE(owned.IsLocked());
    CNamedMutex again("MutexTestOwned", true);  // exists already: not taken by this object
    EXPECT_FALSE(again.IsLocked());
}

TEST(CRingQueue, KeepsOrderAndRefusesWhenFull)
{
    CRingQueue queue(4, "MutexTestQueueFifo");
    std::vector<ViewCommand*> pushed;
    for (int i = 0; i < 4; ++i) {
        pushed.push_back(ViewCommand::New(135, i, 0, nullptr, 135));
        ASSERT_EQ(queue.Push(pushed.back()), 1);
    }
    ViewCommand* extra = ViewCommand::New(137, 9, 0, nullptr, 137);
    EXPECT_EQ(queue.Push(extra), 0) << "a full queue refuses";
    ViewCommand::Free(extra);

    for (int i = 0; i < 3; ++i) {
        RingSlot* slot = queue.Pop();
        ASSERT_NE(slot, nullptr);
        auto* command = static_cast<ViewCommand*>(slot->load());
        EXPECT_EQ(command, pushed[static_cast<size_t>(i)]);
        EXPECT_EQ(command->value, i);
        ViewCommand::Free(command);
        *slot = nullptr;
    }
    // The fourth block stays queued: the destructor frees it (the sanitizer checks that).
    EXPECT_EQ(queue.Pending(), 1);
    ASSERT_EQ(queue.Push(ViewCommand::New(1, 4, 0, nullptr, 1)), 1);
    EXPECT_EQ(queue.Pending(), 2);
}

TEST(CRingQueue, ASlotNotYetClearedByTheConsumerIsNotReused)
{
    CRingQueue queue(2, "MutexTestQueue2Fifo");
    ASSERT_EQ(queue.Push(ViewCommand::New(1, 1, 0, nullptr, 1)), 1);
    RingSlot* slot = queue.Pop();  // taken, but not yet handled and cleared
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(queue.Push(ViewCommand::New(2, 2, 0, nullptr, 2)), 1);
    void* blocked = ViewCommand::New(3, 3, 0, nullptr, 3);
    EXPECT_EQ(queue.Push(blocked), 0);
    ViewCommand::Free(slot->load());
    *slot = nullptr;
    EXPECT_EQ(queue.Push(blocked), 1);
    RingSlot* second = queue.Pop();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(static_cast<ViewCommand*>(second->load())->value, 2);
}

TEST(CRingQueue, ManyProducersOneConsumerLoseNothing)
{
    CRingQueue queue(64, "MutexTestQueueThreadsFifo");
    constexpr int kProducers = 4;
    constexpr int kEach = 500;
    std::atomic<bool> producing{true};
    std::vector<int> lastSeen(kProducers, -1);
    std::atomic<int> received{0};
    std::thread consumer([&] {
        while (producing || queue.Pending() > 0) {
            RingSlot* slot = queue.Pop();
            if (!slot) {
                std::this_thread::yield();
                continue;
            }
            auto* command = static_cast<ViewCommand*>(slot->load());
            EXPECT_GT(command->value, lastSeen[static_cast<size_t>(command->code)]);
            lastSeen[static_cast<size_t>(command->code)] = command->value;
            ViewCommand::Free(command);
            *slot = nullptr;
            ++received;
        }
    });
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i) {
                ViewCommand* command = ViewCommand::New(p, i, 0, nullptr, 1);
                while (queue.Push(command) == 0)  // full: the producer keeps its block and retries
                    std::this_thread::yield();
            }
        });
    for (auto& producer : producers)
        producer.join();
    producing = false;
    consumer.join();
    EXPECT_EQ(received.load(), kProducers * kEach);
}

}  // namespace
