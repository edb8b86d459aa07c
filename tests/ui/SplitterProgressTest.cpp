// The splitter's drag (bus message 82, clamping to the model's range) and the progress bar's
// fill, caption and tick-driven refresh.
#include "SkinTestCanvas.h"
#include "UiTestEnv.h"

#include "core/CBoundedCounter.h"
#include "core/CStringObject.h"
#include "ui/UProgressBar.h"
#include "ui/USplitter.h"

#include <gtest/gtest.h>

using uitest::Environment;
using uitest::Recorder;

namespace {

// Drives a whole drag through window messages sent straight to the splitter. SendMessageA returns
// only after the window procedure has handled the message, so the model and the recorder can be
// checked right after each call. The test needs no real pointer and no message loop.
TEST(Splitter, DragMovesTheModelWithinItsRangeAndReports82)
{
    Environment env;
    Recorder recorder;
    // The model starts at 250 while the splitter's window stands at x 200. The first move must
    // give 300, which counts from the window; counting from the model would give 350.
    CBoundedCounter model(250);
    model.SetUpper(500);
    USplitter splitter(nullptr, env.mainWindow, 40, 200, 0, 6, 300, 0);
    ASSERT_TRUE(splitter.Create());
    splitter.Subclass(&splitter);
    splitter.SetListener(&recorder);
    splitter.SetModel(&model);
    // Together with the upper bound of 500, this confines the drag to 100..500.
    splitter.SetMinimum(100);
    const HWND hwnd = splitter.GetHwnd();

    SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 10));   // grab offset 2 + 26
    EXPECT_TRUE(splitter.IsDragging());
    // The rows depend on their order, because a report is due only when the model's value changes.
    // The row for -100 works out at 200 - 100 - 28 = 72, which becomes 100, and it stays silent
    // only because the row before already left the model at 100.
    struct Case {
        int clientX, expected;
        bool reported;
    } cases[] = {
        {128, 300, true},     // 200 + 128 - 28
        {128, 300, false},    // same position: no message
        {-250, 100, true},    // past the parent's left edge: the minimum, never negative
        {-100, 100, false},   // below the minimum
        {400, 500, true},     // beyond the upper bound
        {29, 201, true},
    };
    for (const Case& c : cases) {
        recorder.reports.clear();
        // MAKELPARAM keeps 16 bits of each coordinate, so -250 travels as 65286 and gives the
        // minimum only if the receiver reads it back as signed.
        SendMessageA(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(c.clientX, 10));
        EXPECT_EQ(model.Get(), c.expected) << c.clientX;
        if (!c.reported) {
            EXPECT_TRUE(recorder.reports.empty()) << c.clientX;
            continue;
        }
        // Stops the test here on a wrong count, since reports[0] below must exist.
        ASSERT_EQ(recorder.reports.size(), 1u) << c.clientX;
        POINT screen{c.clientX, 10};
        ClientToScreen(hwnd, &screen);
        // The mask keeps a negative screen x from spreading its sign bits over the y in the upper
        // half.
        const BusWord packed = (screen.y << 16) | (screen.x & 0xFFFF);
        EXPECT_EQ(recorder.reports[0],
                  (Recorder::Report{USplitter::kMoved, 0, packed, reinterpret_cast<BusWord>(&splitter)}));
    }
    SendMessageA(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(29, 10));
    EXPECT_FALSE(splitter.IsDragging());
    recorder.reports.clear();
    // If the drag were still active, this move would set the model to 200 + 100 - 28 = 272.
    SendMessageA(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(100, 10));   // hover only
    EXPECT_TRUE(recorder.reports.empty());
    EXPECT_EQ(model.Get(), 201);
}

TEST(Splitter, WithoutModelIgnoresDragsAndPaintsHover)
{
    Environment env;
    Recorder recorder;
    USplitter splitter(nullptr, env.mainWindow, 41, 0, 100, 300, 6, USplitter::kHorizontal);
    ASSERT_TRUE(splitter.Create());
    splitter.Subclass(&splitter);
    splitter.SetListener(&recorder);
    SendMessageA(splitter.GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 2));
    SendMessageA(splitter.GetHwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(10, 50));
    EXPECT_TRUE(recorder.reports.empty());
    TestCanvas canvas(300, 6);
    splitter.DrawItem(canvas.dc);
    // A COLORREF holds blue in its high byte, so this is a light blue: red 0x77, green 0xB9, blue
    // 0xFF.
    EXPECT_EQ(canvas.At(100, 3), 0xFFB977u);   // hovered while dragging
    EXPECT_EQ(canvas.At(0, 3), 0x5E5E5Eu);     // light edge on the left
    SendMessageA(splitter.GetHwnd(), WM_LBUTTONUP, 0, 0);
    // Sent by hand, because releasing the button ends the drag but not necessarily the hover.
    SendMessageA(splitter.GetHwnd(), WM_MOUSELEAVE, 0, 0);
    splitter.DrawItem(canvas.dc);
    EXPECT_EQ(canvas.At(100, 3), 0x444444u);
    EXPECT_EQ(canvas.At(299, 3), 0x282828u);   // dark edge on the right
}

TEST(ProgressBar, PercentOfACounterNeverDividesByZero)
{
    // 50 of 200 gives 25, and an upper bound of zero or below gives 0. The row with two thousand
    // millions guards the multiplication: times 100 it no longer fits in 32 bits.
    struct Case {
        int32_t counter, upper, percent;
    } cases[] = {{50, 200, 25}, {7, 0, 0}, {7, -3, 0}, {0, 0, 0}, {2000000000, 2000000000, 100}, {3, 3, 100}};
    for (const Case& c : cases) EXPECT_EQ(UProgressBar::Percent(c.counter, c.upper), c.percent) << c.counter;
}

// The environment is declared before the bar because members are built in that order and destroyed
// in reverse, and the bar needs the main window.
struct BarFixture {
    Environment env;
    UProgressBar bar{nullptr, env.mainWindow, 50, 0, 0, 300, 6, 0};
    // Draws the bar with the given value on a fresh green canvas and returns one pixel of row 3.
    // It calls no OnTick, so the drawing has to follow the counter by itself.
    COLORREF At(int value, int x)
    {
        bar.GetCounter()->Set(value);
        TestCanvas canvas(300, 6, 0x00FF00);
        bar.DrawItem(canvas.dc);
        return canvas.At(x, 3);
    }
};

TEST(ProgressBar, FillsTheValuesShareAndCapsAt100)
{
    BarFixture f;
    // Without a caption no letter can cover the sampled pixels.
    f.bar.SetCaption(new CStringObject(""));
    const COLORREF empty = f.At(0, 150);
    const COLORREF full = f.At(100, 150);
    // The checks below tell filled from unfilled by these two colours, so they would prove nothing
    // if the two were equal.
    ASSERT_NE(empty, full);
    // Half of 300 pixels ends at 150; sampling two pixels to either side leaves room for rounding
    // at the edge.
    EXPECT_EQ(f.At(50, 148), full);
    EXPECT_EQ(f.At(50, 152), empty);
    EXPECT_EQ(f.At(130, 299), full);
    EXPECT_EQ(f.At(-5, 2), empty);

    f.bar.GetCounter()->Set(130);
    f.bar.OnTick();
    EXPECT_EQ(f.bar.GetShownValue(), 100);
    // Driven by the bus: a timer client refreshes on the tick.
    g_controler->AddTimerClient(&f.bar);
    f.bar.GetCounter()->Set(42);
    g_controler->PumpTimerTick();
    EXPECT_EQ(f.bar.GetShownValue(), 42);
    g_controler->RemoveTimerClient(&f.bar);

    // A task's counter reaches the bar as its percentage; a task without upper bound shows 0.
    CBoundedCounter task(30);
    task.SetUpper(120);
    EXPECT_EQ(f.At(UProgressBar::Percent(task.Get(), task.GetUpper()), 73), full);   // 25 %: 75 pixels
    EXPECT_EQ(f.At(UProgressBar::Percent(task.Get(), task.GetUpper()), 77), empty);
    task.SetUpper(0);
    EXPECT_EQ(f.At(UProgressBar::Percent(task.Get(), task.GetUpper()), 1), empty);
}

TEST(ProgressBar, OnlyAChangedValueRepaintsOnTheTick)
{
    BarFixture f;
    const HWND bar = f.bar.GetHwnd();
    // ValidateRect treats a null handle as a request concerning all windows, so the test must not
    // go on without one.
    ASSERT_NE(bar, nullptr);
    struct Step {
        int32_t value;
        bool repaints;
    };
    // 130 shows as 100, so a value stuck above the end does not repaint either.
    const Step steps[] = {{40, true}, {40, false}, {41, true}, {130, true}, {130, false}, {100, false}, {0, true}};
    for (const Step& step : steps) {
        // Clears what the previous step left to repaint, so that an update region found afterwards
        // comes from this step.
        ValidateRect(bar, nullptr);
        ASSERT_FALSE(GetUpdateRect(bar, nullptr, FALSE));
        f.bar.GetCounter()->Set(step.value);
        f.bar.OnTick();
        EXPECT_EQ(GetUpdateRect(bar, nullptr, FALSE) != FALSE, step.repaints) << step.value;
    }
}

TEST(ProgressBar, CaptionShowsUntilEmptied)
{
    BarFixture f;
    // At 0 nothing is filled, so without a caption the row has a single colour, which the last
    // loop relies on.
    f.bar.GetCounter()->Set(0);
    EXPECT_STREQ(f.bar.GetCaption()->CStr(), "pbar");
    TestCanvas plain(300, 6, 0x00FF00), captioned(300, 6, 0x00FF00);
    f.bar.DrawItem(captioned.dc);
    f.bar.SetCaption(new CStringObject(""));
    f.bar.DrawItem(plain.dc);
    bool differs = false;
    for (int x = 100; x < 200; ++x)
        for (int y = 0; y < 6; ++y) differs = differs || plain.At(x, y) != captioned.At(x, y);
    EXPECT_TRUE(differs);   // "pbar" drawn in the middle
    for (int x = 0; x < 300; x += 7) EXPECT_EQ(plain.At(x, 3), plain.At(150, 3)) << x;
}

}  // namespace
