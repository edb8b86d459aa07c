// The slider's thumb, clicks, drags and reports; the label's alignment words and clicks; the
// check box; deferred bus messages.
#include "UiTestEnv.h"

#include "core/CBoundedCounter.h"
#include "platform/HostWidget.h"
#include "ui/CDeferredMessage.h"
#include "ui/UCheckBox.h"
#include "ui/ULabel.h"
#include "ui/USlider.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>

using uitest::Click;
using uitest::Environment;
using uitest::Recorder;

namespace {

// Gives a slider with id 31 whose reports end up in the recorder. The width is left to the test
// because it decides how far the thumb can travel, and with it all expected positions.
struct SliderFixture {
    SliderFixture(Environment& env, int width) : slider(nullptr, env.mainWindow, 31, 20, 20, width, 20, 1, nullptr)
    {
        slider.Subclass(&slider);
        slider.SetListener(&recorder);
    }
    USlider slider;
    Recorder recorder;
};

TEST(Slider, ThumbPositionFollowsTheValue)
{
    Environment env;
    SliderFixture fixture(env, 347);
    ASSERT_EQ(fixture.slider.GetThumbWidth(), 17);
    // The thumb's travel is the width less the thumb, 347 - 17 = 330. Value 50 gives 50 * 330 /
    // 100 = 165, and value 1 gives 3.3, cut to 3.
    struct Case {
        int value, thumb;
    } cases[] = {{0, 0}, {50, 165}, {100, 330}, {1, 3}};
    for (const Case& c : cases) {
        fixture.slider.SetValue(c.value);
        EXPECT_EQ(fixture.slider.GetThumbPosition(), c.thumb) << c.value;
    }
    EXPECT_TRUE(fixture.recorder.reports.empty());  // setting the value reports nothing
}

TEST(Slider, ClicksBesideTheThumbStepByOneAndTheReleaseReportsTheEnd)
{
    Environment env;
    SliderFixture fixture(env, 347);
    USlider& slider = fixture.slider;
    slider.SetValue(50);  // thumb 165..182
    // A click at 100 lies before the thumb and takes the value from 50 to 49. The two at 300 lie
    // after it and lead to 50 and 51. The distance from the thumb makes no difference to the step.
    Click(slider.GetHwnd(), 100, 10);
    Click(slider.GetHwnd(), 300, 10);
    Click(slider.GetHwnd(), 300, 10);
    using R = Recorder::Report;
    const auto self = reinterpret_cast<BusWord>(&slider);
    // Each click gives a pair of reports: 1 when the press changes the value, then 2 when the
    // release ends the action. Both carry the value and the slider's address.
    EXPECT_EQ(fixture.recorder.reports,
              (std::vector<R>{{31, 1, 49, self}, {31, 2, 49, self}, {31, 1, 50, self}, {31, 2, 50, self},
                              {31, 1, 51, self}, {31, 2, 51, self}}));
    slider.SetValue(0);
    fixture.recorder.reports.clear();
    // At value 0 the thumb covers x 0 to 16, so there is no room before it to click on, and this
    // press takes hold of the thumb instead of stepping.
    SendMessageA(slider.GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(0, 10));  // on the thumb at 0
    SendMessageA(slider.GetHwnd(), WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(slider.GetValue(), 0);  // never below 0
}

TEST(Slider, DraggingBeyondTheEndGivesTheUpperBoundExactly)
{
    Environment env;
    SliderFixture fixture(env, 347);
    USlider& slider = fixture.slider;
    POINT origin{0, 0};
    // The slider stands at (20, 20) in its window, so cursor positions on the screen are worked
    // out from its own origin. The cursor and the message coordinates are kept in agreement for
    // each move.
    ClientToScreen(slider.GetHwnd(), &origin);
    SendMessageA(slider.GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 10));  // grabbed 5 into the thumb
    ASSERT_TRUE(slider.IsDragging());
    SetCursorPos(origin.x + 105, origin.y + 10);
    SendMessageA(slider.GetHwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(105, 10));
    // The grab point 5 pixels into the thumb is kept, so a cursor at 105 puts the thumb at 100.
    // The value is 100 * 100 / 330 = 30, rounded down.
    EXPECT_EQ(slider.GetThumbPosition(), 100);
    EXPECT_EQ(slider.GetValue(), 100 * 100 / 330);
    SetCursorPos(origin.x + 2000, origin.y + 10);
    SendMessageA(slider.GetHwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(2000, 10));
    // The thumb stops at the end of its travel, 330, which gives exactly 100 however far the
    // cursor goes on.
    EXPECT_EQ(slider.GetValue(), 100);
    SendMessageA(slider.GetHwnd(), WM_LBUTTONUP, 0, 0);
    EXPECT_FALSE(slider.IsDragging());
    ASSERT_FALSE(fixture.recorder.reports.empty());
    EXPECT_EQ(fixture.recorder.reports.back().a, 2);
    EXPECT_EQ(fixture.recorder.reports.back().b, 100);
}

TEST(Slider, ControlClickResetsToFiftyAndReportsTheEnd)
{
    Environment env;
    SliderFixture fixture(env, 200);
    fixture.slider.SetValue(10);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier, QString());
    // The key press goes through the window's host widget so that GetAsyncKeyState sees it. That
    // function sets the top bit of a short for a key held down, hence the check for a negative
    // result.
    QCoreApplication::sendEvent(platform::WindowHostWidget(fixture.slider.GetHwnd()), &press);
    ASSERT_LT(GetAsyncKeyState(VK_LCONTROL), 0);
    // At x 190 a plain press would be beyond the thumb and step the value from 10 to 11, so the 50
    // can only come from the Control key.
    SendMessageA(fixture.slider.GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(190, 10));
    // The key is released before any check, so that a failing assertion cannot leave Control held
    // down for later tests.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier, QString());
    QCoreApplication::sendEvent(platform::WindowHostWidget(fixture.slider.GetHwnd()), &release);
    // No button release was sent, so the single report of kind 2 comes from the press itself, with
    // no change report before it.
    ASSERT_EQ(fixture.recorder.reports.size(), 1u);
    EXPECT_EQ(fixture.recorder.reports[0].a, 2);
    EXPECT_EQ(fixture.recorder.reports[0].b, 50);
}

TEST(Slider, HitTestTellsThumbBeforeAndAfter)
{
    Environment env;
    SliderFixture fixture(env, 347);
    fixture.slider.SetValue(50);  // thumb 165..182
    // The thumb is 17 pixels wide from 165, so 181 is its last pixel. Pixel 182, just past it,
    // belongs to no zone, and the zone after the thumb begins at 183. Position 347 equals the
    // width and is already outside.
    struct Case {
        int x, state;
    } cases[] = {{165, USlider::kHitThumb}, {181, USlider::kHitThumb}, {164, USlider::kHitBefore},
                 {182, USlider::kHitNone}, {183, USlider::kHitAfter}, {347, USlider::kHitNone}};
    for (const Case& c : cases) EXPECT_EQ(fixture.slider.HitTest(MAKELPARAM(c.x, 5)), c.state) << c.x;
}

TEST(Label, AlignmentWordsIgnoreCaseAndOtherWordsKeepTheAlignment)
{
    Environment env;
    ULabel label(nullptr, env.mainWindow, 40, 0, 0, 100, 20, new CStringObject("x"));
    EXPECT_EQ(label.GetTextColor(), COLORREF(0xE6E6E6));
    EXPECT_EQ(label.TextFormat(), DT_LEFT | DT_TOP | DT_SINGLELINE | DT_WORD_ELLIPSIS);
    label.SetAlignment("CENTER");
    label.SetVerticalAlignment("Middle");
    EXPECT_EQ(label.GetAlignment(), ULabel::kAlignCenter);
    // An unknown word and a null pointer are both ignored, so the label stays centred instead of
    // falling back to the left.
    label.SetAlignment("justify");
    label.SetAlignment(nullptr);
    EXPECT_EQ(label.GetAlignment(), ULabel::kAlignCenter);
    label.SetAlignment("right");
    label.SetVerticalAlignment("bottom");
    label.SetWordWrap(true);
    // Word wrap replaces the single-line and ellipsis flags of the default format and does not add
    // to them.
    EXPECT_EQ(label.TextFormat(), DT_RIGHT | DT_BOTTOM | DT_WORDBREAK | DT_MODIFYSTRING);
    // A null text leaves the old caption in place.
    label.SetText(nullptr);
    EXPECT_STREQ(label.GetText(), "x");
    label.SetText(new CStringObject(std::string(1500, 'w').c_str()));
    HDC dc = GetDC(label.GetHwnd());
    EXPECT_TRUE(label.DrawItem(dc));  // a caption over 1023 characters is cut, not overrun
    ReleaseDC(label.GetHwnd(), dc);
}

TEST(Label, ClicksReportUnlessTheIdIsMinusOne)
{
    Environment env;
    Recorder recorder;
    ULabel label(nullptr, env.mainWindow, 40, 0, 0, 100, 20, new CStringObject("x"));
    ULabel silent(nullptr, env.mainWindow, -1, 0, 30, 100, 20, new CStringObject("y"));
    // Both labels share one recorder, so a single report in total, carrying the first label's
    // address, shows that the one with id -1 stayed silent. They are placed apart so that neither
    // covers the other.
    for (ULabel* l : {&label, &silent}) {
        l->Subclass(l);
        l->SetListener(&recorder);
        Click(l->GetHwnd());
    }
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0], (Recorder::Report{40, 0, 0, reinterpret_cast<BusWord>(&label)}));
}

// The box starts unchecked, so the first toggle reports 1. It is 11 pixels square, and the tests
// that name a point must stay inside that.
struct CheckBoxFixture {
    explicit CheckBoxFixture(Environment& env) : box(nullptr, env.mainWindow, 50, 5, 5, 11, 11, false)
    {
        box.Subclass(&box);
        box.SetListener(&recorder);
    }
    UCheckBox box;
    Recorder recorder;
};

TEST(CheckBox, AnyReleaseTogglesAndReports)
{
    Environment env;
    CheckBoxFixture f(env);
    UCheckBox& box = f.box;
    Recorder& recorder = f.recorder;
    SendMessageA(box.GetHwnd(), WM_LBUTTONUP, 0, 0);  // the press happened elsewhere
    Click(box.GetHwnd());
    box.SetChecked(true);  // no report
    using R = Recorder::Report;
    // The lone release checks the box and reports 1, and the full click clears it and reports 0.
    // SetChecked then changes the state without a third report.
    EXPECT_EQ(recorder.reports, (std::vector<R>{{50, 1, 0, 0}, {50, 0, 0, 0}}));
    EXPECT_TRUE(box.IsChecked());
}

// A double click is two clicks to a check box: it toggles twice, and the mouse is free again
// afterwards (a press left to the window class would keep it captured, and every later click
// anywhere in the window would toggle the box).
TEST(CheckBox, ADoubleClickTogglesTwiceAndLeavesTheMouseFree)
{
    Environment env;
    CheckBoxFixture f(env);
    UCheckBox& box = f.box;
    Recorder& recorder = f.recorder;
    Click(box.GetHwnd());
    // Windows sends the second press of a double click as WM_LBUTTONDBLCLK in place of
    // WM_LBUTTONDOWN, so the box has to treat it as a press of its own.
    SendMessageA(box.GetHwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(3, 3));
    SendMessageA(box.GetHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    using R = Recorder::Report;
    EXPECT_EQ(recorder.reports, (std::vector<R>{{50, 1, 0, 0}, {50, 0, 0, 0}}));
    EXPECT_FALSE(box.IsChecked());
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST(DeferredMessage, PostsAndSendsExactlyItsFourWords)
{
    Environment env;
    Recorder listener;
    g_controler->AddListener(&listener);
    // The object serves only for its address, which travels as the fourth word of the message.
    int object = 0;
    CDeferredMessage message(13059, 1, 2, &object);
    message.SetTag(9);
    EXPECT_TRUE(message.Post());
    // Post only queues the message, and the listener hears nothing until the next tick. Send,
    // further down, delivers at once and needs no tick.
    EXPECT_TRUE(listener.reports.empty());
    g_controler->PumpTimerTick();
    message.SetSecondValue(3);
    EXPECT_TRUE(message.Send());
    using R = Recorder::Report;
    const auto word = reinterpret_cast<BusWord>(&object);
    // The second value changed between the two deliveries shows as 2 and then 3. The tag stays
    // with the message object and is not part of what the bus carries.
    EXPECT_EQ(listener.reports, (std::vector<R>{{13059, 1, 2, word}, {13059, 1, 3, word}}));
    EXPECT_EQ(message.GetTag(), 9);

    // A full ring refuses the post, and the message says so instead of claiming it went.
    while (g_controler->Post(13060, 0, 0, 0)) {
    }
    EXPECT_FALSE(message.Post());
    // After code -1 is sent, the ring has room again and the same message object can be posted
    // once more.
    g_controler->Send(-1, 0, 0, 0);
    EXPECT_TRUE(message.Post());
    g_controler->Send(-1, 0, 0, 0);
    g_controler->RemoveListener(&listener);
}

}  // namespace
