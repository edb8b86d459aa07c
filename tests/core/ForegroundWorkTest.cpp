// Foreground work against background threads: only a background thread gives way, and only
// while a view's step runs; it waits for the step's end or its whole bound, never less; and
// beside a step that never ends it still goes on.
#include "core/CForegroundWork.h"
#include "core/CWorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

// Runs the body on a thread of a background pool, as an import's reader runs.
template <class Body>
void OnBackgroundThread(Body body)
{
    CWorkerPool pool(1, CWorkerPool::Work::Background);
    ASSERT_TRUE(pool.WaitFor(pool.Submit(body)));
}

TEST(ForegroundWork, OnlyABackgroundThreadGivesWayAndOnlyWhileAStepRuns)
{
    const struct
    {
        const char* name;
        bool background;
        bool step;
        bool gaveWay;
    } cases[] = {
        {"a view's own thread beside a step", false, true, false},
        {"a background thread, no step", true, false, false},
        {"a background thread beside a step", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<CForegroundWork::Scope> step;
        if (c.step)
            step.emplace();
        bool gaveWay = !c.gaveWay;
        if (c.background)
            OnBackgroundThread([&] { gaveWay = CForegroundWork::GiveWay(); });
        else
            gaveWay = CForegroundWork::GiveWay();
        EXPECT_EQ(c.gaveWay, gaveWay);
    }
}

TEST(ForegroundWork, ABackgroundThreadWaitsForTheStepsEndOrItsWholeBound)
{
    std::optional<CForegroundWork::Scope> step(std::in_place);
    std::atomic<bool> waiting{false};
    std::atomic<Clock::rep> ended{0};
    Clock::time_point asked, returned;
    std::thread view([&] {
        while (!waiting.load())
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ended = Clock::now().time_since_epoch().count();
        step.reset();
    });
    OnBackgroundThread([&] {
        waiting = true;
        asked = Clock::now();
        EXPECT_TRUE(CForegroundWork::GiveWay());
        returned = Clock::now();
    });
    view.join();
    // On a busy machine the step may outlast the bound; the wait is never shorter than both.
    const bool afterTheEnd = returned.time_since_epoch().count() >= ended.load();
    EXPECT_TRUE(afterTheEnd || returned - asked >= CForegroundWork::kLongestPause);
}

TEST(ForegroundWork, BesideAStepWithoutEndBackgroundWorkGoesOn)
{
    CForegroundWork::Scope endless;
    int passed = 0;
    OnBackgroundThread([&] {
        for (int item = 0; item < 20; ++item) {
            CForegroundWork::GiveWay();
            ++passed;
        }
    });
    EXPECT_EQ(20, passed);
}
}  // namespace
