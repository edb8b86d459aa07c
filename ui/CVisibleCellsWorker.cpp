#include "ui/CVisibleCellsWorker.h"

#include "core/CRequestPriority.h"

#include <algorithm>
#include <optional>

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
    StartIfNeeded(state.load());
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
    state = State::kStop;
    Notify();
    // Without limit: returning would free what a step still uses.
    Wait();
}

void CVisibleCellsWorker::OnStop() { Notify(); }

void CVisibleCellsWorker::Request(State next)
{
    State current = state.load();
    while (current != State::kStop && !state.compare_exchange_weak(current, next)) {
    }
    if (current == State::kStop) return;
    StartIfNeeded(next);
    Notify();
}

bool CVisibleCellsWorker::RequestFrom(State expected, State next)
{
    if (expected == State::kStop || !state.compare_exchange_strong(expected, next)) return false;
    if (next != State::kIdle) {
        StartIfNeeded(next);
        Notify();
    }
    return true;
}

bool CVisibleCellsWorker::RequestUnless(std::initializer_list<State> kept, State next)
{
    State current = state.load();
    for (;;) {
        if (current == State::kStop || std::find(kept.begin(), kept.end(), current) != kept.end()) return false;
        if (state.compare_exchange_weak(current, next)) break;
    }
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
        if (!serving && state.load() != State::kIdle) serving.emplace();
        const bool moreCommands = steps.TakeCommand();
        const State now = state.load();
        if (now == State::kStop || IsStopRequested()) break;
        if (now != State::kIdle) {
            if (!serving) serving.emplace();
            steps.TakeStep(now);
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
