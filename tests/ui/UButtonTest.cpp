// The push button: its state machine and reports, greyed and toggle buttons, mouse targets,
// the skin row it draws and the drawing itself; the info text panel's animation.
#include "UiTestEnv.h"

#include "ui/CFloatRange.h"
#include "ui/CSkinBitmap.h"
#include "ui/UButton.h"
#include "ui/UDialog.h"
#include "ui/UImageButton.h"
#include "ui/UInfoTextPanel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

using uitest::Click;
using uitest::Environment;
using uitest::Recorder;

namespace {

struct ButtonFixture {
    explicit ButtonFixture(Environment& env) : button(nullptr, env.mainWindow, 77, 10, 10, 139, 28, 0)
    {
        button.Subclass(&button);
        button.SetListener(&recorder);
    }
    UButton button;
    Recorder recorder;
};

TEST(PushButton, PlainButtonsReportZeroAndToggleButtonsTheirNewState)
{
    Environment env;
    ButtonFixture plain(env);
    Click(plain.button.GetHwnd());
    ASSERT_EQ(plain.recorder.reports.size(), 1u);
    EXPECT_EQ(plain.recorder.reports[0], (Recorder::Report{77, 0, 0, 0}));

    ButtonFixture toggle(env);
    toggle.button.SetToggle(1);
    Click(toggle.button.GetHwnd());
    Click(toggle.button.GetHwnd());
    ASSERT_EQ(toggle.recorder.reports.size(), 2u);
    EXPECT_EQ(toggle.recorder.reports[0].a, 1);
    EXPECT_EQ(toggle.recorder.reports[1].a, 0);
    EXPECT_FALSE(toggle.button.IsChecked());
}

TEST(PushButton, GreyedButtonsReportNothingAndKeepTheGreyedPicture)
{
    Environment env;
    ButtonFixture fixture(env);
    fixture.button.SetGreyed(true);
    SendMessageA(fixture.button.GetHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    EXPECT_EQ(fixture.button.SkinRow(), 0);
    Click(fixture.button.GetHwnd());
    EXPECT_TRUE(fixture.recorder.reports.empty());
    EXPECT_EQ(fixture.button.SkinRow(), 0);
}

TEST(PushButton, StatesFollowTheMouseAndPickTheSkinRow)
{
    Environment env;
    ButtonFixture fixture(env);
    UButton& button = fixture.button;
    ASSERT_EQ(button.GetSkin()->GetHeight(), 112);  // four pictures of 28
    EXPECT_EQ(button.SkinRow(), 28);                // normal
    SendMessageA(button.GetHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    EXPECT_EQ(button.GetState(), UButton::kStateHover);
    EXPECT_EQ(button.SkinRow(), 56);
    SendMessageA(button.GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    EXPECT_EQ(button.SkinRow(), 84);
    EXPECT_EQ(GetCapture(), button.GetHwnd());
    // Leaving keeps the press: coming back shows the pressed picture again.
    SendMessageA(button.GetHwnd(), WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(button.GetState(), UButton::kStateNormal);
    EXPECT_TRUE(button.IsPressed());
    SendMessageA(button.GetHwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(3, 3));
    EXPECT_EQ(button.GetState(), UButton::kStatePressed);
    SendMessageA(button.GetHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(500, 500));  // released outside: still a click
    EXPECT_EQ(fixture.recorder.reports.size(), 1u);
    EXPECT_EQ(GetCapture(), nullptr);
    // A release without a press reports nothing.
    SendMessageA(button.GetHwnd(), WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(fixture.recorder.reports.size(), 1u);

    // Toggle look follows the mouse; a checked toggle button always shows the pressed row.
    button.SetToggleState(true);  // not a toggle button: nothing
    EXPECT_FALSE(button.IsChecked());
    button.SetToggle(1);
    button.SetToggleState(true);
    SendMessageA(button.GetHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    EXPECT_EQ(button.GetToggleLook(), UButton::kStateHover);
    EXPECT_EQ(button.SkinRow(), 84);
    button.SetChecked(false);
    EXPECT_EQ(button.SkinRow(), 56);
}

TEST(PushButton, MouseTargetGetsTheEventsAndTheButtonKeepsItsLook)
{
    Environment env;
    ButtonFixture fixture(env);
    struct Target : UControl {
        using UControl::UControl;
        bool OnMouseMove(WPARAM, LPARAM) override { return ++moves, true; }
        bool OnLButtonDown(WPARAM, LPARAM) override { return ++downs, true; }
        bool OnLButtonUp() override { return ++ups, true; }
        int moves = 0, downs = 0, ups = 0;
    } target(nullptr, static_cast<HWND>(nullptr), 1, 0, 0, 1, 1, 0, false);
    fixture.button.SetMouseTarget(&target);
    SendMessageA(fixture.button.GetHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    SendMessageA(fixture.button.GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    EXPECT_TRUE(fixture.button.IsPressed());
    SendMessageA(fixture.button.GetHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    EXPECT_EQ(target.moves + target.downs + target.ups, 3);
    EXPECT_EQ(fixture.button.GetState(), UButton::kStateNormal);
    EXPECT_FALSE(fixture.button.IsPressed());
    EXPECT_TRUE(fixture.recorder.reports.empty());
}

TEST(PushButton, DrawsSkinAndCaptionIntoTheTarget)
{
    Environment env;
    ButtonFixture fixture(env);
    UButton& button = fixture.button;
    button.SetBackgroundColor(0x0000FF);
    button.SetText(new CStringObject("Start"));
    EXPECT_STREQ(button.GetText(), "Start");
    HDC screen = GetDC(nullptr);
    HDC target = CreateCompatibleDC(screen);
    HBITMAP canvas = CreateCompatibleBitmap(screen, 139, 28);
    HGDIOBJ old = SelectObject(target, canvas);
    ASSERT_TRUE(button.DrawItem(target));
    // The skin covers the face; its middle row of the normal picture is opaque grey, and the
    // caption put light pixels somewhere in the middle.
    int light = 0;
    for (int x = 40; x < 100; ++x)
        for (int y = 6; y < 22; ++y) {
            COLORREF c = GetPixel(target, x, y);
            if (GetRValue(c) > 0xC0 && GetGValue(c) > 0xC0 && GetBValue(c) > 0xC0) ++light;
        }
    EXPECT_GT(light, 10);
    SelectObject(target, old);
    DeleteObject(canvas);
    DeleteDC(target);
    ReleaseDC(nullptr, screen);
}

// Draws a button of that width into a bitmap of its own and hands back the pixel reader.
struct DrawnButton {
    DrawnButton(Environment& env, int width) : button(nullptr, env.mainWindow, 78, 0, 40, width, 28, 0)
    {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        canvas = CreateCompatibleBitmap(screen, width, 28);
        old = SelectObject(dc, canvas);
        ReleaseDC(nullptr, screen);
        button.SetText(new CStringObject(""));
        button.DrawItem(dc);
    }
    ~DrawnButton()
    {
        SelectObject(dc, old);
        DeleteObject(canvas);
        DeleteDC(dc);
    }
    COLORREF At(int x, int y) { return GetPixel(dc, x, y); }
    UButton button;
    HDC dc;
    HBITMAP canvas;
    HGDIOBJ old;
};

// A view's worker sets its title bar's text while the user-interface thread draws the button:
// the text drawn is always one whole text (AddressSanitizer and ThreadSanitizer check the
// reads of a replaced text).
// Draws the button on this thread, again and again, until `work` has ended on a worker.
void DrawWhileAWorkerRuns(DrawnButton& drawn, const std::function<void()>& work)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    int passes = 0;
    while (!done || passes == 0) {
        EXPECT_TRUE(drawn.button.DrawItem(drawn.dc));
        ++passes;
    }
    worker.join();
}

TEST(PushButton, TextSetByAWorkerWhileTheButtonIsDrawn)
{
    Environment env;
    DrawnButton drawn(env, 139);
    DrawWhileAWorkerRuns(drawn, [&] {
        for (int i = 0; i < 500; ++i)
            drawn.button.SetText(new CStringObject(i % 2 ? "Virtual folders (12)" : std::string(200, 'x').c_str()));
    });
    EXPECT_STREQ(drawn.button.GetText(), "Virtual folders (12)");
}

// The bottom strip's worker greys its star buttons and checks them while the user-interface
// thread draws them (ThreadSanitizer checks the flags); the last values set are drawn.
TEST(PushButton, GreyedAndCheckedByAWorkerWhileTheButtonIsDrawn)
{
    Environment env;
    DrawnButton drawn(env, 139);
    drawn.button.SetToggle(1);
    DrawWhileAWorkerRuns(drawn, [&] {
        for (int i = 0; i < 500; ++i) {
            drawn.button.SetGreyed(i % 2 == 0);
            drawn.button.SetChecked(i % 3 == 0);
        }
        drawn.button.SetGreyed(false);
        drawn.button.SetChecked(true);
    });
    EXPECT_FALSE(drawn.button.IsGreyed());
    EXPECT_TRUE(drawn.button.IsChecked());
    EXPECT_EQ(drawn.button.SkinRow(), 84);   // the pressed picture of a checked toggle
}

TEST(PushButton, OtherWidthsKeepTheTwoPixelEdgesAndStretchTheMiddle)
{
    Environment env;
    DrawnButton exact(env, 139);
    DrawnButton wide(env, 300);
    for (int y : {0, 1, 14, 26, 27}) {
        EXPECT_EQ(wide.At(0, y), exact.At(0, y)) << y;
        EXPECT_EQ(wide.At(1, y), exact.At(1, y)) << y;
        EXPECT_EQ(wide.At(299, y), exact.At(138, y)) << y;
        EXPECT_EQ(wide.At(298, y), exact.At(137, y)) << y;
    }
}

TEST(PushButton, ImageButtonTakesItsOwnSkinAndFloatRangeKeepsAnyValue)
{
    Environment env;
    auto* skin = new CSkinBitmap(nullptr, 9049, 0, true);
    const int height = skin->GetHeight();
    UImageButton button(nullptr, env.mainWindow, 5, 0, 0, 139, height / 4, 0, skin);
    EXPECT_EQ(button.GetSkin(), skin);

    CFloatRange range(99.5f);
    range.Increment();
    EXPECT_FLOAT_EQ(range.GetValue(), 100.5f);
    EXPECT_FLOAT_EQ(range.GetMaximum(), 100.0f);
}

TEST(InfoTextPanel, AnimationRunsSixteenTicksAndRestartsOnlyAfterItEnded)
{
    Environment env;
    UDialog dialog(nullptr, env.mainWindow);
    UDialog::SetCurrentDialog(&dialog);
    ASSERT_EQ(dialog.Run(2000, false), 1);
    UInfoTextPanel panel(&dialog, 1405, 0, 0, 600, 400);
    ASSERT_TRUE(panel.Create());
    g_controler->AddTimerClient(&panel);
    HDC screen = GetDC(nullptr);
    HDC target = CreateCompatibleDC(screen);
    HBITMAP canvas = CreateCompatibleBitmap(screen, 600, 400);
    HGDIOBJ old = SelectObject(target, canvas);
    ReleaseDC(nullptr, screen);
    panel.StartAnimation();
    for (int tick = 1; tick <= 15; ++tick) {
        g_controler->PumpTimerTick();
        EXPECT_EQ(panel.GetFrame(), tick);
        panel.DrawItem(target);  // frame 15 lies below the strip's last picture: nothing is read there
    }
    SelectObject(target, old);
    DeleteObject(canvas);
    DeleteDC(target);
    panel.OnLButtonDown(0, 0);  // running: no restart
    EXPECT_EQ(panel.GetFrame(), 15);
    g_controler->PumpTimerTick();
    EXPECT_EQ(panel.GetFrame(), -1);
    EXPECT_FALSE(panel.IsRunning());
    panel.OnLButtonDown(0, 0);
    EXPECT_EQ(panel.GetFrame(), 0);
    EXPECT_TRUE(panel.IsRunning());
    DestroyWindow(dialog.GetHwnd());
}

}  // namespace
