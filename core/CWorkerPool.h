// Worker threads for the long image jobs (the import's reading and decoding; previews,
// thumbnails, export and hue features): a job hands the pool tasks and collects their results
// by ticket, in whatever order it needs them, while the tasks run on every core.
//
//   CWorkerPool pool(CWorkerPool::ConfiguredThreadCount(prefs));
//   uint64_t ticket = pool.Submit([&item] { item.Read(); });   // runs on a worker
//   ...
//   if (pool.WaitFor(ticket))   // item's results are complete and visible here
//       Store(item);
//
// - Threads: the constructor starts them, the destructor ends them. One per core by default;
//   the preference kThreadsKey (0 or missing: one per core) sets another number. They inherit
//   the scheduling priority of the thread that makes the pool, unless the pool is made for
//   Work::Background (the import's readers, batch encoding): then they run below the user
//   interface and the views' workers (background mode).
// - Order: tasks start in the order they were submitted; they end in any order. A job that
//   needs its results in order waits for their tickets in that order.
// - What a task writes is visible to the thread whose WaitFor (or WaitAll) returned for it.
//   Tasks share nothing through the pool; what they share with each other or with the job is
//   the job's to lock.
// - Stopping is cooperative: RequestStop drops the tasks that have not started (WaitFor
//   reports false for them), and running tasks that take long check IsStopRequested. The
//   destructor requests a stop and waits for the running tasks to end; a job waits for the
//   tickets whose results it still uses before its pool goes.
// - A task that throws ends there: WaitFor reports false for it, and the pool goes on.
// - Submit, WaitFor, WaitAll and RequestStop may be called from any thread, including a task.
//   A task must not wait for a ticket submitted after its own: the tickets it waits for could
//   still be queued behind it with every worker busy.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

class CPrefsStore;

class CWorkerPool
{
public:
    using Task = std::function<void()>;

    // The preference that sets the number of threads of the image jobs' pools.
    static constexpr const char* kThreadsKey = "imagejobs.workerthreads";

    // One per core (at least 1).
    static int32_t DefaultThreadCount();
    // The preference's number when it is above 0 (at most 256), else DefaultThreadCount.
    static int32_t ConfiguredThreadCount(CPrefsStore* prefs);

    // Foreground work runs at the priority of the thread that makes the pool (a view's own
    // decoding), and a task submitted while its submitter serves a request a person waits for
    // (CRequestPriority::Scope) at the request's; background work below every view and the
    // user interface (long jobs).
    enum class Work { Foreground, Background };

    // Starts `threads` workers; 0 or less means DefaultThreadCount.
    explicit CWorkerPool(int32_t threads = 0, Work work = Work::Foreground);
    ~CWorkerPool();
    CWorkerPool(const CWorkerPool&) = delete;
    CWorkerPool& operator=(const CWorkerPool&) = delete;

    int32_t GetThreadCount() const { return int32_t(threads.size()); }

    // Queues the task; its ticket (counting from 1), or 0 once a stop was requested.
    uint64_t Submit(Task task);
    // Waits until the task has ended; true when it ran to its end, false when it threw, was
    // dropped by a stop, or the ticket was never handed out. Each ticket is waited for once.
    bool WaitFor(uint64_t ticket);
    // For a job that takes its results in ticket order, where one held-up worker would hold
    // up everything behind it. Like WaitFor, with two ways out: a task no worker has started
    // runs on the calling thread (Ended or Failed); a task that `overtakers` later tasks have
    // overtaken (ended while it still ran) is given up: Overtaken, and the caller does the
    // work itself. A given-up task still runs to its end (what it writes into must live until
    // the pool is gone or WaitAll returned) and its ticket is not waited for again.
    enum class InOrder { Ended, Failed, Overtaken };
    InOrder WaitInOrder(uint64_t ticket, int32_t overtakers);
    // Whether the task has ended (for a given-up one: whether what it writes into may go).
    bool HasEnded(uint64_t ticket) const;
    // Waits until every task submitted so far has ended.
    void WaitAll();
    // Drops the tasks not yet started and refuses new ones; running tasks are not interrupted.
    void RequestStop();
    bool IsStopRequested() const { return stopRequested.load(std::memory_order_acquire); }

private:
    void RunTasks();
    // Runs the task outside the lock and drops it; false when it threw.
    static bool RunTask(Task& task);
    void MarkEnded(uint64_t ticket, bool ran);   // under the lock
    bool EndedLocked(uint64_t ticket) const;     // under the lock
    bool WaiterCanGo() const;                    // under the lock
    int32_t EndedAfter(uint64_t ticket) const;   // under the lock: later tickets that ended

    const Work kind;
    mutable std::mutex lock;
    std::condition_variable workReady;
    std::condition_variable taskEnded;
    std::deque<std::pair<uint64_t, Task>> queue;
    uint64_t lastTicket = 0;
    uint64_t endedBelow = 1;          // every ticket below this has ended
    std::set<uint64_t> endedAbove;    // tickets at or above endedBelow that have ended
    std::set<uint64_t> failed;        // ended tickets that did not run to their end
    std::set<uint64_t> givenUp;       // tickets left to run to their end unwaited for
    // What the waiting threads wait for: a task's end wakes them only when one of them can go
    // on, not at every task (the job's thread waits for the tickets one by one, in order).
    std::multiset<uint64_t> awaited;
    // The waits that end when their ticket is overtaken: ticket and how many must overtake it.
    std::multiset<std::pair<uint64_t, int32_t>> overtakeAwaited;
    int32_t awaitingAll = 0;
    std::atomic<bool> stopRequested{false};
    std::vector<std::thread> threads;
};
