#include "ui/CVisibleCellsWorker.h"

#include "core/CRequestPriority.h"

#include <algorithm>

CVisibleCellsWorker::CVisibleCellsWorker(Steps& steps, std::chrono::milliseconds idleWait)
    : steps(steps), idleWait(idleWait)
{
}

CVisibleCellsWorker::~CVisibleCellsWorker() { Stop(); }

bool CVisibleCellsWorker::Start(bool firstProcessor)
{
    std::lock_guard hold(startMutex);
    startLeft = false;
    if (started || IsStopping()) return false;
    if (!CThreadBase::Start()) return false;
    started = true;
    if (firstProcessor) SetAffinity(1);
    return true;
}

void CVisibleCellsWorker::StartWhenNeeded(bool firstProcessor)
{
    {
        std::lock_guard hold(startMutex);
        if (started) return;
        startLeft = true;
        startOnFirstProcessor = firstProcessor;
    }
    // A step asked for before this call was kept in the state: it counts as asked now.
    StartIfNeeded(Current());
}

void CVisibleCellsWorker::Shown() { StartLeft(); }

bool CVisibleCellsWorker::IsStarted() const
{
    std::lock_guard hold(startMutex);
    return started;
}

void CVisibleCellsWorker::StartIfNeeded(State asked)
{
    if (asked != State::kIdle && asked != State::kStop && asked != State::kLayout && asked != State::kRender)
        StartLeft();
}

void CVisibleCellsWorker::StartLeft()
{
    bool firstProcessor = false;
    {
        std::lock_guard hold(startMutex);
        if (!startLeft) return;
        firstProcessor = startOnFirstProcessor;
    }
    Start(firstProcessor);
}

void CVisibleCellsWorker::Stop()
{
    {
        // No start after this one: a step asked for while the grid goes starts nothing.
        std::lock_guard hold(startMutex);
        startLeft = false;
    }
    RequestStop();
    Move(State::kStop, [](Asked) { return true; });
    Notify();
    // Without limit: returning would free what a step still uses.
    Wait();
}

void CVisibleCellsWorker::OnStop() { Notify(); }

template <typename Allowed>
std::optional<CVisibleCellsWorker::State> CVisibleCellsWorker::Move(State next, Allowed allowed)
{
    // Only requests from other threads are counted: what the worker asks of itself while a
    // step runs is that step's own business, and its end decides over it.
    const uint32_t counted = OnWorkerThread() ? 0 : 1;
    Asked word = asked.load();
    for (;;) {
        const State current = StateOf(word);
        if (current == State::kStop || !allowed(word)) return std::nullopt;
        if (asked.compare_exchange_weak(word, Pack(next, RequestsOf(word) + counted))) return current;
    }
}

void CVisibleCellsWorker::Request(State next)
{
    if (!Move(next, [](Asked) { return true; })) return;
    StartIfNeeded(next);
    Notify();
}

bool CVisibleCellsWorker::RequestFrom(State expected, State next)
{
    if (expected == State::kStop) return false;
    // The running step leaving itself: not when it was asked for again since it began, or
    // that request would be lost with it.
    const bool ownStep = OnWorkerThread() && takingStep && StateOf(taking) == expected;
    const auto moved = Move(next, [&](Asked word) { return ownStep ? word == taking : StateOf(word) == expected; });
    if (!moved) return false;
    if (next != State::kIdle) {
        StartIfNeeded(next);
        Notify();
    }
    return true;
}

bool CVisibleCellsWorker::RequestUnless(std::initializer_list<State> kept, State next)
{
    const auto moved =
        Move(next, [&](Asked word) { return std::find(kept.begin(), kept.end(), StateOf(word)) == kept.end(); });
    if (!moved) return false;
    if (next != State::kIdle) {
        StartIfNeeded(next);
        Notify();
    }
    return true;
}

void CVisibleCellsWorker::Wake()
{
    // Work that reached the grid another way (a queued command, a batch) needs the thread.
    StartLeft();
    Notify();
}

void CVisibleCellsWorker::Notify()
{
    {
        std::lock_guard lock(wakeMutex);
        woken = true;
    }
    wake.notify_one();
}

void CVisibleCellsWorker::Pause(std::chrono::milliseconds most)
{
    std::unique_lock lock(wakeMutex);
    if (most < std::chrono::milliseconds::zero())
        wake.wait(lock, [&] { return woken; });
    else
        wake.wait_for(lock, most, [&] { return woken; });
    woken = false;
}

DWORD CVisibleCellsWorker::Run()
{
    // Steps are what a person asked for: they run at the user interface's priority, from the
    // first until the worker goes idle (not raised and lowered again for every pass).
    std::optional<CRequestPriority::Scope> serving;
    runner = std::this_thread::get_id();
    while (!IsStopping()) {
        if (!serving && !IsIdle()) serving.emplace();
        const bool moreCommands = steps.TakeCommand();
        const Asked word = asked.load();
        const State now = StateOf(word);
        if (now == State::kStop || IsStopRequested()) break;
        if (now != State::kIdle) {
            if (!serving) serving.emplace();
            taking = word;
            takingStep = true;
            steps.TakeStep(now);
            takingStep = false;
            continue;
        }
        serving.reset();   // what it does while idle is its own
        if (moreCommands || steps.WhileIdle()) continue;
        // A step asked for between the look above and here left the wake set.
        Pause(steps.LooksAgainWhileIdle() ? idleWait : kUntilRequested);
    }
    steps.WorkerEnds();
    runner = std::thread::id{};   // an id may be given to a later thread
    return 0;
}
