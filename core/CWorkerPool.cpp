/*
 * Runs submitted tasks on a fixed set of threads and lets callers wait for them by ticket. Submit
 * numbers a task and queues it; a worker in RunTasks takes the front entry, runs it with the lock
 * released and records its end through MarkEnded. One mutex guards the queue and the ticket
 * bookkeeping. Waiters register what they wait for before they sleep, so that WaiterCanGo can tell
 * whether an end is worth a wake-up.
 */
#include "core/CWorkerPool.h"

#include "core/CForegroundWork.h"
#include "core/CPrefsStore.h"
#include "core/CRequestPriority.h"
#include "core/EveryProcessor.h"

#include "platform/Kernel.h"

#include <algorithm>
#include <iterator>

namespace
{
constexpr int32_t kMostThreads = 256;
}

int32_t CWorkerPool::DefaultThreadCount()
{
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the number is not known; one worker is then started.
    return cores > 0 ? int32_t(std::min<unsigned>(cores, kMostThreads)) : 1;
}

int32_t CWorkerPool::ConfiguredThreadCount(CPrefsStore* prefs)
{
    const int32_t configured = prefs ? prefs->GetInt(kThreadsKey, 0) : 0;
    return configured > 0 ? std::min(configured, kMostThreads) : DefaultThreadCount();
}

CWorkerPool::CWorkerPool(int32_t count, Work work) : kind(work)
{
    if (count <= 0)
        count = DefaultThreadCount();
    count = std::min(count, kMostThreads);
    // Every task frees and allocates a file's working memory again (records, bitmaps,
    // resampling rows): the workers must reuse it, not return it and fault it in anew.
    platform::KeepFreedMemoryForReuse();
    threads.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        threads.emplace_back([this, work] {
            // The main thread keeps itself to two processors; the pool uses every one.
            UseEveryProcessorOfTheProcess();
            if (work == Work::Background) {
                SetThreadPriority(GetCurrentThread(), THREAD_MODE_BACKGROUND_BEGIN);
                CForegroundWork::MarkBackgroundThread();
            }
            RunTasks();
        });
}

CWorkerPool::~CWorkerPool()
{
    // The workers use this object's members until they return, so they are told to stop and then
    // joined before anything is destroyed. Destroying a thread that is still joinable would end
    // the program.
    RequestStop();
    for (std::thread& thread : threads)
        thread.join();
}

uint64_t CWorkerPool::Submit(Task task)
{
    if (!task)
        return 0;
    // The submitter's scope does not reach the worker, so the task is wrapped to open a scope of
    // its own on the thread that runs it.
    if (kind == Work::Foreground && CRequestPriority::IsServing())
        task = [request = std::move(task)] {
            CRequestPriority::Scope serving;
            request();
        };
    uint64_t ticket = 0;
    {
        std::lock_guard guard(lock);
        // Checked under the lock that RequestStop holds while it empties the queue: no task can be
        // queued after the drop and leave a ticket that never ends.
        if (IsStopRequested())
            return 0;
        ticket = ++lastTicket;
        queue.emplace_back(ticket, std::move(task));
    }
    workReady.notify_one();
    return ticket;
}

bool CWorkerPool::HasEnded(uint64_t ticket) const
{
    std::lock_guard guard(lock);
    return EndedLocked(ticket);
}

bool CWorkerPool::EndedLocked(uint64_t ticket) const
{
    // With tickets 1, 2 and 4 ended, endedBelow is 3 and endedAbove holds only 4.
    return ticket < endedBelow || endedAbove.count(ticket) != 0;
}

bool CWorkerPool::RunTask(Task& task)
{
    bool ran = true;
    try {
        task();
    } catch (...) {
        ran = false;
    }
    task = nullptr;   // its captures go before the lock is taken again
    return ran;
}

int32_t CWorkerPool::EndedAfter(uint64_t ticket) const
{
    // Meant for a ticket that has not ended: endedBelow cannot pass it, so the later tickets that
    // ended are still in endedAbove. With 5, 6 and 8 there, ticket 4 counts 3.
    return int32_t(std::distance(endedAbove.upper_bound(ticket), endedAbove.end()));
}

bool CWorkerPool::WaiterCanGo() const
{
    if (awaitingAll > 0 && endedBelow > lastTicket)
        return true;
    for (const uint64_t ticket : awaited)
        if (EndedLocked(ticket))
            return true;
    for (const auto& [ticket, overtakers] : overtakeAwaited)
        if (EndedLocked(ticket) || EndedAfter(ticket) >= overtakers)
            return true;
    return false;
}

void CWorkerPool::MarkEnded(uint64_t ticket, bool ran)
{
    // Nobody waits again for a given-up ticket, so its failure is not stored; either way its
    // givenUp entry goes.
    if (!ran && givenUp.erase(ticket) == 0)
        failed.insert(ticket);
    else if (ran)
        givenUp.erase(ticket);
    endedAbove.insert(ticket);
    // Closes the gap once the lowest open ticket ends: with endedBelow at 3 and 4 in the set, the
    // end of 3 moves endedBelow to 5 and empties the set.
    while (!endedAbove.empty() && *endedAbove.begin() == endedBelow) {
        endedAbove.erase(endedAbove.begin());
        ++endedBelow;
    }
}

bool CWorkerPool::WaitFor(uint64_t ticket)
{
    std::unique_lock guard(lock);
    // A ticket that was never handed out has no task to end it, so waiting could last forever.
    if (ticket == 0 || ticket > lastTicket)
        return false;
    const auto waiting = awaited.insert(ticket);
    taskEnded.wait(guard, [&] { return EndedLocked(ticket); });
    awaited.erase(waiting);
    // Reading the failure also removes it, which keeps the set small and is why a ticket is waited
    // for once.
    return failed.erase(ticket) == 0;
}

CWorkerPool::InOrder CWorkerPool::WaitInOrder(uint64_t ticket, int32_t overtakers)
{
    std::unique_lock guard(lock);
    if (ticket == 0 || ticket > lastTicket)
        return InOrder::Failed;
    const auto queued = std::find_if(queue.begin(), queue.end(), [&](const auto& entry) { return entry.first == ticket; });
    if (queued != queue.end()) {
        // No worker has started it (all of them held up or busy): it runs here.
        Task task = std::move(queued->second);
        queue.erase(queued);
        guard.unlock();
        const bool ran = RunTask(task);
        guard.lock();
        MarkEnded(ticket, true);   // waited for here: nothing to keep for a later wait
        if (WaiterCanGo())
            taskEnded.notify_all();
        return ran ? InOrder::Ended : InOrder::Failed;
    }
    // At least 1, because with 0 the wait would end at once and give up a task that nobody has
    // overtaken.
    const auto waiting = overtakeAwaited.emplace(ticket, std::max<int32_t>(overtakers, 1));
    taskEnded.wait(guard, [&] { return EndedLocked(ticket) || EndedAfter(ticket) >= waiting->second; });
    overtakeAwaited.erase(waiting);
    // Tested first, since the task may have ended by the time this thread holds the lock again;
    // its own result is then preferred to giving it up.
    if (EndedLocked(ticket))
        return failed.erase(ticket) == 0 ? InOrder::Ended : InOrder::Failed;
    givenUp.insert(ticket);
    return InOrder::Overtaken;
}

void CWorkerPool::WaitAll()
{
    std::unique_lock guard(lock);
    ++awaitingAll;
    // lastTicket is read afresh at each check, so tasks submitted during the wait are waited for
    // as well.
    taskEnded.wait(guard, [&] { return endedBelow > lastTicket; });
    --awaitingAll;
}

void CWorkerPool::RequestStop()
{
    std::deque<std::pair<uint64_t, Task>> dropped;
    {
        std::lock_guard guard(lock);
        stopRequested.store(true, std::memory_order_release);
        dropped.swap(queue);
        // Dropped tickets count as ended and failed; without this their waiters would sleep on and
        // endedBelow would stop at the first of them.
        for (const auto& entry : dropped)
            MarkEnded(entry.first, false);
    }
    workReady.notify_all();
    taskEnded.notify_all();
    // The dropped tasks' captures are released here, outside the lock.
}

void CWorkerPool::RunTasks()
{
    std::unique_lock guard(lock);
    for (;;) {
        workReady.wait(guard, [&] { return IsStopRequested() || !queue.empty(); });
        if (queue.empty())
            return;   // stopping, nothing left that started
        auto [ticket, task] = std::move(queue.front());
        queue.pop_front();
        guard.unlock();
        const bool ran = RunTask(task);
        guard.lock();
        MarkEnded(ticket, ran);
        // Waiters with different conditions share taskEnded, so all are woken and each tests its
        // own; waking one could pick a thread that cannot go on.
        if (WaiterCanGo())
            taskEnded.notify_all();
    }
}
