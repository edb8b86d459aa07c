// CVisibleCellsWorker: the worker every grid of cells runs its steps on. What the grids rely on:
// a step runs until it says it is done, a step asked for while another runs is taken after it
// (a scroll during a redraw is not lost), as is the same step asked again while it runs, queued commands are all taken without a wake each,
// an idle worker that looks for late pictures looks again, a request that must not be
// overwritten is kept, a stopped worker takes no step, a hidden grid's worker starts when
// the grid is shown or given work, and only the worker's own calls are told they run on it.
#include "ui/CVisibleCellsWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using State = CVisibleCellsWorker::State;
using namespace std::chrono_literals;

// Only ends a hang: the worker runs at idle priority on a machine that may be busy.
bool WaitUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// A grid whose steps only write down what ran; what a step does beyond that is given per test.
class RecordingGrid : public CVisibleCellsWorker::Steps
{
public:
    void TakeStep(State step) override
    {
        {
            std::lock_guard lock(mutex);
            taken.push_back(step);
        }
        if (onStep) onStep(step);
    }
    bool TakeCommand() override
    {
        if (pendingCommands.load() == 0) return false;
        ++commandsTaken;
        return --pendingCommands > 0;
    }
    bool WhileIdle() override
    {
        idlePriority = GetThreadPriority(GetCurrentThread());
        ++idlePasses;
        return false;
    }
    void WorkerEnds() override
    {
        if (onEnd) onEnd();
        ++ends;
    }

    std::vector<State> Taken()
    {
        std::lock_guard lock(mutex);
        return taken;
    }

    std::function<void(State)> onStep;
    std::function<void()> onEnd;
    std::atomic<int32_t> pendingCommands{0};
    std::atomic<int32_t> commandsTaken{0};
    std::atomic<int32_t> idlePasses{0};
    std::atomic<int> idlePriority{THREAD_PRIORITY_ERROR_RETURN};   // as the scheduler runs it
    std::atomic<int32_t> ends{0};

private:
    std::mutex mutex;
    std::vector<State> taken;
};

TEST(CVisibleCellsWorker, AStepRunsUntilItIsDoneAndOneAskedMeanwhileFollows)
{
    RecordingGrid grid;
    CVisibleCellsWorker worker(grid);
    int32_t layoutPasses = 0;
    grid.onStep = [&](State step) {
        if (step == State::kRender) {
            // A scroll while the redraw runs: the redraw's end must not drop it.
            worker.Request(State::kLayout);
            worker.Finish(State::kRender);
        } else if (step == State::kLayout && ++layoutPasses == 3) {
            // The layout reads pictures for two passes, then has nothing new.
            worker.Finish(State::kLayout);
        }
    };
    ASSERT_TRUE(worker.Start(false));
    EXPECT_TRUE(worker.IsIdle());
    worker.Request(State::kRender);
    ASSERT_TRUE(WaitUntil([&] { return worker.IsIdle() && grid.Taken().size() == 4; }));
    EXPECT_EQ(grid.Taken(), (std::vector<State>{State::kRender, State::kLayout, State::kLayout, State::kLayout}));
    worker.Stop();
    EXPECT_EQ(grid.ends.load(), 1);
}

// The same step asked again by the grid's other thread while it runs (a scroll during a layout
// pass, a hover during a redraw) runs once more after it, also where the step leads on to the
// next; the step asking for itself decides by its own end, as before.
TEST(CVisibleCellsWorker, TheSameStepAskedAgainWhileItRunsRunsOnceMore)
{
    struct Case {
        const char* what;
        State step;
        bool askedByTheStep;   // else by the test's thread while the step is held
        std::vector<State> taken;
    };
    const Case cases[] = {
        {"a layout during a layout pass", State::kLayout, false, {State::kLayout, State::kLayout}},
        {"a redraw during a redraw", State::kRender, false, {State::kRender, State::kRender}},
        {"a focus during a focus, which lays out", State::kFocus, false, {State::kFocus, State::kFocus, State::kLayout}},
        {"a layout asking for itself before its end", State::kLayout, true, {State::kLayout}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingGrid grid;
        CVisibleCellsWorker worker(grid);
        std::atomic<int32_t> passes{0};
        std::atomic<bool> held{false};
        std::atomic<bool> release{false};
        grid.onStep = [&](State step) {
            if (step == c.step && ++passes == 1) {
                if (c.askedByTheStep) {
                    worker.Request(step);
                } else {
                    held = true;
                    while (!release.load()) std::this_thread::sleep_for(1ms);
                }
            }
            if (step == State::kFocus)
                worker.RequestFrom(State::kFocus, State::kLayout);
            else
                worker.Finish(step);
        };
        ASSERT_TRUE(worker.Start(false));
        worker.Request(c.step);
        if (!c.askedByTheStep) {
            ASSERT_TRUE(WaitUntil([&] { return held.load(); }));
            worker.Request(c.step);
            release = true;
        }
        ASSERT_TRUE(WaitUntil([&] { return worker.IsIdle(); }));
        worker.Stop();
        EXPECT_EQ(grid.Taken(), c.taken);
    }
}

// What a grid keeps for its worker alone (a catalogue connection) is used and closed only where
// the worker says the caller is its thread: in its steps and its last call, nowhere else.
TEST(CVisibleCellsWorker, OnlyItsStepsAndItsLastCallRunOnTheWorkerThread)
{
    RecordingGrid grid;
    CVisibleCellsWorker worker(grid);
    std::atomic<int32_t> stepsOnWorker{0};
    std::atomic<bool> endOnWorker{false};
    grid.onStep = [&](State step) {
        if (worker.OnWorkerThread()) ++stepsOnWorker;
        worker.Finish(step);
    };
    grid.onEnd = [&] { endOnWorker = worker.OnWorkerThread(); };
    EXPECT_FALSE(worker.OnWorkerThread());
    ASSERT_TRUE(worker.Start(false));
    worker.Request(State::kRender);
    ASSERT_TRUE(WaitUntil([&] { return worker.IsIdle() && grid.Taken().size() == 1; }));
    EXPECT_EQ(stepsOnWorker.load(), 1);
    EXPECT_FALSE(worker.OnWorkerThread());
    worker.Stop();
    EXPECT_TRUE(endOnWorker.load());
}

TEST(CVisibleCellsWorker, AStepLeadsToTheNextOnlyFromWhereItStands)
{
    RecordingGrid grid;
    CVisibleCellsWorker worker(grid);
    grid.onStep = [&](State step) {
        if (step == State::kFocus) worker.RequestFrom(State::kFocus, State::kLayout);
        if (step == State::kLayout) worker.Finish(State::kLayout);
    };
    // Not in kStart: nothing is asked for.
    EXPECT_FALSE(worker.RequestFrom(State::kStart, State::kFollow));
    EXPECT_TRUE(worker.IsIdle());
    ASSERT_TRUE(worker.Start(false));
    EXPECT_TRUE(worker.RequestFrom(State::kIdle, State::kFocus));
    ASSERT_TRUE(WaitUntil([&] { return worker.IsIdle() && grid.Taken().size() == 2; }));
    EXPECT_EQ(grid.Taken(), (std::vector<State>{State::kFocus, State::kLayout}));
}

TEST(CVisibleCellsWorker, QueuedCommandsAreAllTakenWithOneWake)
{
    RecordingGrid grid;
    CVisibleCellsWorker worker(grid);
    ASSERT_TRUE(worker.Start(false));
    grid.pendingCommands = 5;
    worker.Wake();
    ASSERT_TRUE(WaitUntil([&] { return grid.commandsTaken.load() == 5; }));
    EXPECT_EQ(grid.pendingCommands.load(), 0);
    EXPECT_TRUE(grid.Taken().empty());
}

TEST(CVisibleCellsWorker, AnIdleWorkerWithAPauseLooksAgainWithoutBeingAsked)
{
    RecordingGrid grid;
    CVisibleCellsWorker worker(grid, 5ms);
    ASSERT_TRUE(worker.Start(false));
    // A late thumbnail is looked for again and again, with no request at all.
    ASSERT_TRUE(WaitUntil([&] { return grid.idlePasses.load() >= 3; }));
    EXPECT_TRUE(grid.Taken().empty());
}

// A step is what a person asked for: it runs at the user interface's level; what the worker
// does while idle runs below it again.
TEST(CVisibleCellsWorker, AStepRunsAtTheUserInterfacesPriorityAndIdleWorkBelowIt)
{
    RecordingGrid grid;
    CVisibleCellsWorker worker(grid, 5ms);
    std::vector<int> seen;   // written on the worker, read after it went idle again
    grid.onStep = [&](State step) {
        seen.push_back(GetThreadPriority(GetCurrentThread()));
        worker.Finish(step);
    };
    ASSERT_TRUE(worker.Start(false));
    ASSERT_TRUE(WaitUntil([&] { return grid.idlePasses.load() >= 1; }));
    seen.push_back(grid.idlePriority.load());
    worker.Request(State::kLayout);
    ASSERT_TRUE(WaitUntil([&] { return grid.Taken().size() == 1 && worker.IsIdle(); }));
    const int32_t passesAfterStep = grid.idlePasses.load();
    ASSERT_TRUE(WaitUntil([&] { return grid.idlePasses.load() > passesAfterStep; }));
    seen.push_back(grid.idlePriority.load());
    EXPECT_EQ(seen, (std::vector<int>{THREAD_PRIORITY_IDLE, THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_IDLE}));
}

TEST(CVisibleCellsWorker, AStoppedWorkerTakesNoStepAskedForAfterwards)
{
    RecordingGrid grid;
    std::atomic<bool> inStep{false};
    std::atomic<bool> release{false};
    CVisibleCellsWorker worker(grid);
    grid.onStep = [&](State) {
        inStep = true;
        while (!release.load()) std::this_thread::sleep_for(1ms);
    };
    ASSERT_TRUE(worker.Start(false));
    worker.Request(State::kLayout);
    ASSERT_TRUE(WaitUntil([&] { return inStep.load(); }));
    // The grid is going while a step runs; its window still runs a message that asks for a step.
    std::thread stopping([&] { worker.Stop(); });
    ASSERT_TRUE(WaitUntil([&] { return worker.IsStopping(); }));
    worker.Request(State::kRender);
    EXPECT_FALSE(worker.RequestFrom(State::kStop, State::kRender));
    release = true;
    stopping.join();
    EXPECT_EQ(worker.Current(), State::kStop);
    EXPECT_EQ(grid.Taken(), (std::vector<State>{State::kLayout}));
    EXPECT_EQ(grid.ends.load(), 1);
    EXPECT_FALSE(worker.Start(false));
}

}  // namespace

TEST(CVisibleCellsWorker, ARequestLeavesAKeptRequestAndAStopAlone)
{
    // A grid's layout or return to rest must not overwrite a source or jump request that
    // came meanwhile: each case starts the worker's state at `from` (no thread runs).
    struct Case {
        State from;
        State next;
        bool asked;
        State after;
    };
    const Case cases[] = {
        {State::kIdle, State::kLayout, true, State::kLayout},
        {State::kRender, State::kLayout, true, State::kLayout},
        {State::kLayout, State::kIdle, true, State::kIdle},
        {State::kIdle, State::kIdle, true, State::kIdle},
        {State::kSource, State::kLayout, false, State::kSource},
        {State::kFocus, State::kIdle, false, State::kFocus},
        {State::kStop, State::kLayout, false, State::kStop},
    };
    for (const Case& c : cases) {
        RecordingGrid grid;
        CVisibleCellsWorker worker(grid);
        if (c.from == State::kStop)
            worker.Stop();
        else
            worker.Request(c.from);
        EXPECT_EQ(worker.RequestUnless({State::kSource, State::kFocus}, c.next), c.asked)
            << int(c.from) << " -> " << int(c.next);
        EXPECT_EQ(worker.Current(), c.after) << int(c.from) << " -> " << int(c.next);
    }
}

// A grid hidden at start leaves its thread for later: a layout or render asked for meanwhile
// waits (no thread draws for a screen no one sees) and is taken once the grid is shown; a step
// that brings the grid work starts the thread at once, as does a wake for queued work.
TEST(CVisibleCellsWorker, AWorkerLeftForLaterStartsWhenShownOrWhenGivenWork)
{
    struct Case {
        const char* what;
        std::function<void(CVisibleCellsWorker&, RecordingGrid&)> ask;
        bool startsHidden;                // the thread starts before the grid is shown
        std::vector<State> takenHidden;   // the steps taken before it is shown
    };
    const Case cases[] = {
        {"layout", [](CVisibleCellsWorker& w, RecordingGrid&) { w.Request(State::kLayout); }, false, {}},
        {"render from idle", [](CVisibleCellsWorker& w, RecordingGrid&) { w.RequestFrom(State::kIdle, State::kRender); },
         false, {}},
        {"a list to install", [](CVisibleCellsWorker& w, RecordingGrid&) { w.Request(State::kInstall); }, true,
         {State::kInstall}},
        {"a growing list", [](CVisibleCellsWorker& w, RecordingGrid&) { w.RequestUnless({State::kSource}, State::kStart); },
         true, {State::kStart}},
        {"a layout, then a focus over it",
         [](CVisibleCellsWorker& w, RecordingGrid&) {
             w.Request(State::kLayout);
             w.Request(State::kFocus);
         },
         true, {State::kFocus}},
        {"a queued command",
         [](CVisibleCellsWorker& w, RecordingGrid& g) {
             g.pendingCommands = 1;
             w.Wake();
         },
         true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingGrid grid;
        CVisibleCellsWorker worker(grid);
        grid.onStep = [&](State step) { worker.Finish(step); };
        worker.StartWhenNeeded(false);
        EXPECT_FALSE(worker.IsStarted());
        c.ask(worker, grid);
        EXPECT_EQ(worker.IsStarted(), c.startsHidden);
        if (c.startsHidden) {
            ASSERT_TRUE(WaitUntil([&] { return worker.IsIdle() && grid.pendingCommands.load() == 0; }));
            EXPECT_EQ(grid.Taken(), c.takenHidden);
        }
        const size_t before = grid.Taken().size();
        worker.Shown();
        EXPECT_TRUE(worker.IsStarted());
        // Shown: what was asked meanwhile is taken now, and a later layout as at any time.
        worker.Request(State::kLayout);
        ASSERT_TRUE(WaitUntil([&] { return worker.IsIdle() && grid.Taken().size() > before; }));
        EXPECT_EQ(grid.Taken().back(), State::kLayout);
        worker.Stop();
        EXPECT_EQ(grid.ends.load(), 1);
    }
    // A grid that goes before it was ever shown starts no thread, not even for a step a
    // message asks for while it goes.
    RecordingGrid grid;
    CVisibleCellsWorker worker(grid);
    worker.StartWhenNeeded(true);
    worker.Request(State::kLayout);
    worker.Stop();
    worker.Request(State::kInstall);
    worker.Shown();
    EXPECT_FALSE(worker.IsStarted());
    EXPECT_EQ(grid.ends.load(), 0);
}
