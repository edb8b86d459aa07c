// The skinned scroll bar: thumb geometry, arrows with their bus-driven repeat, the wheel,
// thumb dragging and the Ctrl-drag handle.
#include "SkinTestCanvas.h"
#include "UiTestEnv.h"

#include "core/CBoundedCounter.h"
#include "platform/KernelSync.h"
#include "platform/Window.h"
#include "ui/UScrollBar.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using uitest::Environment;
using uitest::Recorder;

namespace {

constexpr int32_t kPositionChanged = UScrollBar::kPositionChanged;

struct VerticalBar {
    Environment env;
    Recorder recorder;
    UScrollBar bar{nullptr, env.mainWindow, 31, 10, 10, 16, 200, UScrollBar::kVertical, 0};
    VerticalBar()
    {
        bar.Subclass(&bar);
        bar.SetListener(&recorder);
    }
    LRESULT Send(UINT msg, WPARAM wParam, int x, int y)
    {
        return SendMessageA(bar.GetHwnd(), msg, wParam, MAKELPARAM(x, y));
    }
    BusWord Self() { return reinterpret_cast<BusWord>(&bar); }
};

TEST(ScrollBar, ThumbFollowsPageAndPosition)
{
    VerticalBar f;
    EXPECT_EQ(f.bar.GetHeight(), 200);
    EXPECT_EQ(f.bar.GetThumbLength(), 84);   // (200 - 32) x 50 / 100
    struct Case {
        int page, position, length, thumb;
    } cases[] = {
        {10, 0, 50, 0},        // below the minimum length
        {50, 100, 84, 84},     // at the end of the track: 200 - 84 - 32
        {50, 50, 84, 42},
        {100, 30, 168, 0},     // the whole track: nothing to move
    };
    for (const Case& c : cases) {
        f.bar.SetPage(c.page);
        f.bar.SetPosition(c.position);
        EXPECT_EQ(f.bar.GetThumbLength(), c.length) << c.page << "/" << c.position;
        EXPECT_EQ(f.bar.GetThumbPosition(), c.thumb) << c.page << "/" << c.position;
    }
    // Position and page changes report the new position.
    ASSERT_FALSE(f.recorder.reports.empty());
    EXPECT_EQ(f.recorder.reports.back(), (Recorder::Report{kPositionChanged, 0, 30, f.Self()}));
}

TEST(ScrollBar, ArrowClicksStepAndRepeatOnBusTicks)
{
    VerticalBar f;
    // Up arrow at 0 stays at 0 but still reports.
    f.Send(WM_LBUTTONDOWN, MK_LBUTTON, 5, 5);
    f.Send(WM_LBUTTONUP, 0, 5, 5);
    ASSERT_EQ(f.recorder.reports.size(), 1u);
    EXPECT_EQ(f.recorder.reports[0], (Recorder::Report{kPositionChanged, 0, 0, f.Self()}));

    // Holding the down arrow: one step at once, then one per bus tick at most every 50 ms.
    f.bar.GetPosition()->SetUpper(3);
    f.recorder.reports.clear();
    f.Send(WM_LBUTTONDOWN, MK_LBUTTON, 5, 195);
    EXPECT_EQ(f.bar.GetPosition()->Get(), 1);
    Sleep(120);
    EXPECT_EQ(f.bar.GetPosition()->Get(), 1);   // time alone moves nothing: the bus tick does
    g_controler->PumpTimerTick();
    EXPECT_EQ(f.bar.GetPosition()->Get(), 2);
    for (int i = 0; i < 4; ++i) {
        Sleep(110);
        g_controler->PumpTimerTick();
    }
    // Stopped at the upper bound, still reporting the same value.
    EXPECT_EQ(f.bar.GetPosition()->Get(), 3);
    ASSERT_GE(f.recorder.reports.size(), 4u);
    EXPECT_EQ(f.recorder.reports.back().b, 3);
    EXPECT_EQ(f.recorder.reports[f.recorder.reports.size() - 2].b, 3);

    f.Send(WM_LBUTTONUP, 0, 5, 195);
    const size_t reportsAtRelease = f.recorder.reports.size();
    f.bar.GetPosition()->Set(0);
    Sleep(120);
    g_controler->PumpTimerTick();
    EXPECT_EQ(f.recorder.reports.size(), reportsAtRelease);   // no repeat after the release
    EXPECT_EQ(f.bar.GetPosition()->Get(), 0);
}

TEST(ScrollBar, TrackClickDoesNothingAndWheelScrollsWithinBounds)
{
    VerticalBar f;
    f.bar.SetPosition(0);   // thumb at 16 .. 100
    f.recorder.reports.clear();
    f.Send(WM_LBUTTONDOWN, MK_LBUTTON, 5, 150);
    f.Send(WM_LBUTTONUP, 0, 5, 150);
    EXPECT_EQ(f.bar.GetPosition()->Get(), 0);
    EXPECT_TRUE(f.recorder.reports.empty());

    f.bar.SetWheelStep(40);
    struct Case {
        short delta;
        int expected;
    } cases[] = {{-120, 40}, {-120, 80}, {-120, 100}, {120, 60}, {120, 20}, {120, 0}};
    for (const Case& c : cases) {
        f.Send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(c.delta)), 5, 50);
        EXPECT_EQ(f.bar.GetPosition()->Get(), c.expected) << c.delta;
        EXPECT_EQ(f.recorder.reports.back().b, c.expected);
    }
}

TEST(ScrollBar, DraggingTheThumbReportsPositions)
{
    VerticalBar f;
    f.bar.SetPosition(0);   // thumb 84 long at 16; track 84
    POINT origin{0, 0};
    ClientToScreen(f.bar.GetHwnd(), &origin);
    f.recorder.reports.clear();
    f.Send(WM_LBUTTONDOWN, MK_LBUTTON, 5, 30);   // grabbed 30 - 0 pixels into the thumb
    ASSERT_TRUE(f.bar.IsDraggingThumb());
    struct Case {
        int cursorY, thumb, position;
    } cases[] = {{72, 42, 50}, {300, 84, 100}, {-50, 0, 0}, {51, 21, 25}};
    for (const Case& c : cases) {
        SetCursorPos(origin.x + 5, origin.y + c.cursorY);
        f.Send(WM_MOUSEMOVE, MK_LBUTTON, 5, c.cursorY);
        EXPECT_EQ(f.bar.GetThumbPosition(), c.thumb) << c.cursorY;
        EXPECT_EQ(f.bar.GetPosition()->Get(), c.position) << c.cursorY;
        ASSERT_FALSE(f.recorder.reports.empty());
        EXPECT_EQ(f.recorder.reports.back(), (Recorder::Report{kPositionChanged, 0, c.position, f.Self()}));
    }
    f.Send(WM_LBUTTONUP, 0, 5, 51);
    EXPECT_FALSE(f.bar.IsDraggingThumb());
}

TEST(ScrollBar, CtrlDragReportsThePointAndDropsOnlyItsOwnPendingMessages)
{
    VerticalBar f;
    f.bar.SetCtrlDragMode(true);
    POINT origin{0, 0};
    ClientToScreen(f.bar.GetHwnd(), &origin);
    f.Send(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, 5, 50);
    f.Send(WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, 6, 60);
    f.Send(WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, 6, 60);   // same point: no second report
    ASSERT_EQ(f.recorder.reports.size(), 1u);
    const BusWord packed = ((origin.y + 60) << 16) | (origin.x + 6);
    EXPECT_EQ(f.recorder.reports[0], (Recorder::Report{UScrollBar::kCtrlDragMoved, 0, packed, f.Self()}));
    EXPECT_EQ(f.bar.GetPosition()->Get(), 0);   // the handle does not scroll

    // The bus holds a message about the bar and one for someone else.
    Recorder busListener;
    g_controler->AddListener(&busListener);
    g_controler->Post(500, 1, 2, f.Self());
    g_controler->Post(600, 3, 4, 0);
    f.Send(WM_LBUTTONUP, 0, 6, 60);
    while (g_controler->HasPending()) g_controler->DispatchOne();
    ASSERT_EQ(busListener.reports.size(), 1u);
    EXPECT_EQ(busListener.reports[0].code, 600);
    g_controler->RemoveListener(&busListener);
}

TEST(ScrollBar, LeavesTheBusTimerWhenDestroyed)
{
    Environment env;
    const int32_t before = g_controler->GetTimerClientCount();
    {
        UScrollBar bar(nullptr, env.mainWindow, 1, 0, 0, 200, 16, UScrollBar::kHorizontal, 0);
        EXPECT_EQ(g_controler->GetTimerClientCount(), before + 1);
        EXPECT_EQ(bar.GetThumbLength(), 84);
        bar.SetPosition(100);
        EXPECT_EQ(bar.GetThumbPosition(), 84);
        EXPECT_EQ(bar.HitTestZone(MAKELPARAM(5, 5)), UScrollBar::kLeft);
        EXPECT_EQ(bar.HitTestZone(MAKELPARAM(190, 5)), UScrollBar::kRight);
        EXPECT_EQ(bar.HitTestZone(MAKELPARAM(100, 5)), UScrollBar::kHorizontalThumb);
        EXPECT_EQ(bar.HitTestZone(MAKELPARAM(50, 5)), UScrollBar::kNone);
    }
    EXPECT_EQ(g_controler->GetTimerClientCount(), before);
}

TEST(ScrollBar, PaintsTrackArrowsAndThumbInEveryZone)
{
    Environment env;
    for (int32_t orientation : {UScrollBar::kVertical, UScrollBar::kHorizontal}) {
        const bool vertical = orientation == UScrollBar::kVertical;
        UScrollBar bar(nullptr, env.mainWindow, 2, 0, 0, vertical ? 16 : 200, vertical ? 200 : 16, orientation, 0);
        for (int32_t position : {0, 50, 100}) {
            bar.SetPosition(position);
            for (int along : {5, 60, 150, 195}) {
                bar.HitTestZone(vertical ? MAKELPARAM(5, along) : MAKELPARAM(along, 5));
                TestCanvas canvas(bar.GetWidth(), bar.GetHeight(), 0x00FF00);
                EXPECT_TRUE(bar.DrawItem(canvas.dc));
                // The whole bar is covered by the skin: no background shows through.
                EXPECT_NE(canvas.At(vertical ? 8 : 100, vertical ? 100 : 8), 0x00FF00u);
                EXPECT_NE(canvas.At(vertical ? 8 : 2, vertical ? 2 : 8), 0x00FF00u);
            }
        }
    }
}

// The views' workers set a bar's range while the user-interface thread draws it and hit-tests
// the pointer against the thumb (ThreadSanitizer sees any unguarded thumb access here).
TEST(ScrollBar, RangeSetByAWorkerWhileTheBarIsDrawn)
{
    VerticalBar f;
    f.bar.SetListener(nullptr);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 400; ++i) {
            f.bar.GetPosition()->SetUpper(100 + i % 7);
            f.bar.SetPosition(i % 100);
            f.bar.SetPage(i % 2 ? 10 : 100);
        }
        done = true;
    });
    int passes = 0;
    while (!done || passes == 0) {
        TestCanvas canvas(f.bar.GetWidth(), f.bar.GetHeight(), 0x00FF00);
        EXPECT_TRUE(f.bar.DrawItem(canvas.dc));
        f.bar.HitTestZone(MAKELPARAM(5, 100));
        const int32_t length = f.bar.GetThumbLength();
        EXPECT_GE(length, UScrollBar::kMinThumb);
        EXPECT_LE(length, 200 - 2 * UScrollBar::kArrowSize);
        platform::PumpSentMessages();   // the worker's repaints run here
        ++passes;
    }
    worker.join();
    // The last range set is the one shown: the shortest thumb at 99 of 100 on a 118-pixel track.
    EXPECT_EQ(f.bar.GetThumbLength(), UScrollBar::kMinThumb);
    EXPECT_EQ(f.bar.GetThumbPosition(), 99 * 118 / 100);
}

TEST(ScrollBar, HoveredArrowAndThumbShowTheirOtherState)
{
    Environment env;
    UScrollBar bar(nullptr, env.mainWindow, 3, 0, 0, 16, 200, UScrollBar::kVertical, 0);
    auto paintArea = [&](LPARAM point, int top, int bottom) {
        bar.HitTestZone(point);
        TestCanvas canvas(16, 200);
        bar.DrawItem(canvas.dc);
        std::vector<COLORREF> pixels;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < 16; ++x) pixels.push_back(canvas.At(x, y));
        return pixels;
    };
    const LPARAM nowhere = MAKELPARAM(5, 150);   // the track below the thumb
    EXPECT_NE(paintArea(nowhere, 0, 14), paintArea(MAKELPARAM(5, 5), 0, 14));         // up arrow
    EXPECT_NE(paintArea(nowhere, 186, 200), paintArea(MAKELPARAM(5, 195), 186, 200));  // down arrow
    EXPECT_NE(paintArea(nowhere, 20, 96), paintArea(MAKELPARAM(5, 50), 20, 96));       // thumb
}

}  // namespace
