// Animations on the bus timer (panel slides, dialog-surface slides, the blink marker), the
// switchable view's caption bar and collapsed state, the dialog surface's relaying and
// dragging, and the 64-bit range.
#include "UiTestEnv.h"

#include "platform/KernelSync.h"
#include "core/CInt64Range.h"
#include "ui/CDibBitmap.h"
#include "ui/CSkinBitmap.h"
#include "ui/CTimerTask.h"
#include "ui/UDialog.h"
#include "ui/UDialogBaseView.h"
#include "ui/UImageButton.h"
#include "ui/UPanel.h"
#include "ui/USwitchableView.h"

#include <gtest/gtest.h>

#include <vector>

using uitest::Environment;
using uitest::Recorder;

namespace {

// GetWindowRect answers in screen coordinates, so the left edge is converted into the parent's
// client area. A window slid 50 pixels to the left therefore reads as -50, wherever the main
// window stands.
int ClientLeft(UControl* control)
{
    RECT r{};
    GetWindowRect(control->GetHwnd(), &r);
    POINT p{r.left, r.top};
    ScreenToClient(GetParent(control->GetHwnd()), &p);
    return p.x;
}

// Ticks the bus until the panel stops sliding (bounded), recording where the inner window went.
std::vector<int> RunSlide(UPanel& panel, std::vector<int>* ends = nullptr)
{
    // One entry per tick, read after the tick has moved the inner window, so the last entry is the
    // resting place. The limit of 100 ticks makes a slide that never finishes fail on its
    // positions instead of hanging the run.
    std::vector<int> positions;
    for (int tick = 0; tick < 100 && panel.IsSliding(); ++tick) {
        g_controler->PumpTimerTick();
        positions.push_back(ClientLeft(panel.GetClientWindow()));
    }
    if (ends) ends->push_back(panel.GetOffset());
    return positions;
}

// Each step is 10 pixels longer than the one before: 10, 20, 30 and so on up to 70 bring the
// window to -280. The next step of 80 would overshoot to -360, so it is cut to land on -300.
TEST(PanelSlide, LinearSlideAcceleratesAndEndsExactlyAtTheTarget)
{
    Environment env;
    Recorder listener;
    UPanel panel(nullptr, env.mainWindow, 60, 0, 0, 300, 100, 0, true);
    panel.SlideToNotify(300, 7, &listener);
    // The panel takes one place on the bus timer while it slides and must give it back when it
    // arrives, which the count of 0 after the slide checks.
    EXPECT_EQ(g_controler->GetTimerClientCount(), 1);
    EXPECT_EQ(RunSlide(panel), (std::vector<int>{-10, -30, -60, -100, -150, -210, -280, -300}));
    EXPECT_EQ(g_controler->GetTimerClientCount(), 0);
    // Exactly one report arrives, under the panel's own id 60. The 7 given to SlideToNotify does
    // not appear in it.
    EXPECT_EQ(listener.reports, (std::vector<Recorder::Report>{{60, 1, 0, 0}}));
}

TEST(PanelSlide, ProportionalSlideCoversASixthOfTheRestAndPostsItsMessage)
{
    Environment env;
    Recorder bus;
    g_controler->AddListener(&bus);
    UPanel panel(nullptr, env.mainWindow, 60, 0, 0, 300, 100, 0, true);
    // Turning the linear mode off makes each step a sixth of the remaining distance, in whole
    // pixels: 300/6 = 50, then 250/6 = 41 gives 91, then 209/6 = 34 gives 125.
    panel.SetLinearSlide(0);
    panel.SlideToPost(300, 0, 4242);
    std::vector<int> positions = RunSlide(panel);
    ASSERT_GE(positions.size(), 3u);
    EXPECT_EQ(positions[0], -50);
    EXPECT_EQ(positions[1], -91);
    EXPECT_EQ(positions[2], -125);
    EXPECT_EQ(positions.back(), -300);
    // Strictly decreasing positions mean that no tick is wasted. A plain division by six would
    // give a step of 0 once fewer than six pixels remained, and the slide would stall.
    for (size_t i = 1; i < positions.size(); ++i) EXPECT_LT(positions[i], positions[i - 1]);
    g_controler->PumpTimerTick();  // delivers the posted message
    EXPECT_EQ(bus.reports, (std::vector<Recorder::Report>{{4242, 1, 300, 0}}));

    // Back to 0, and a slide to where the panel already is ends on the first tick.
    bus.reports.clear();
    panel.SlideToPost(0, 0, 4243);
    RunSlide(panel);
    EXPECT_EQ(ClientLeft(panel.GetClientWindow()), 0);
    // The panel already rests at 0, so there is no distance to cover. It still has to finish and
    // post 4244, or a caller waiting for that message would wait forever.
    panel.SlideToPost(0, 0, 4244);
    g_controler->PumpTimerTick();
    EXPECT_FALSE(panel.IsSliding());
    // Posted messages go out on a later tick than the one that posts them, so extra ticks are
    // pumped before both messages are compared in order.
    g_controler->PumpTimerTick();
    g_controler->PumpTimerTick();
    EXPECT_EQ(bus.reports, (std::vector<Recorder::Report>{{4243, 1, 0, 0}, {4244, 1, 0, 0}}));
    // The recorder is a local that is destroyed before the environment, so it has to leave the bus
    // first.
    g_controler->RemoveListener(&bus);
}

TEST(PanelSlide, RestartWhileSlidingKeepsOneRegistration)
{
    Environment env;
    UPanel panel(nullptr, env.mainWindow, 60, 0, 0, 300, 100, 0, true);
    panel.SlideToNotify(300, 0, nullptr);
    g_controler->PumpTimerTick();
    // The second slide starts while the first is under way and replaces its target: the panel
    // comes to rest at -100, not -300. A second registration would show as a count of 2 here, or
    // as one left over at the end.
    panel.SlideToNotify(100, 0, nullptr);
    EXPECT_EQ(g_controler->GetTimerClientCount(), 1);
    RunSlide(panel);
    EXPECT_EQ(ClientLeft(panel.GetClientWindow()), -100);
    EXPECT_EQ(g_controler->GetTimerClientCount(), 0);
}

TEST(SwitchableView, CollapsesToItsCaptionBarAndExpandsToItsFullHeight)
{
    Environment env;
    USwitchableView view(nullptr, env.mainWindow, 70, 0, 0, 300, 200, 0, true);
    view.SetTitle(new CStringObject("Dates"), false);
    view.ShowTitleBar(true, nullptr);
    UImageButton* bar = view.GetTitleBar();
    ASSERT_NE(bar, nullptr);
    // The skin image is four times as high as the bar, so the bar's height is a quarter of it.
    EXPECT_EQ(view.GetTitleBarHeight(), bar->GetSkin()->GetHeight() / 4);
    EXPECT_STREQ(bar->GetText(), "Dates");
    // The bar's id is the view's id plus one, 70 + 1, so ids next to a view's own are not free for
    // other controls.
    EXPECT_EQ(bar->GetId(), 71);
    EXPECT_FALSE(bar->IsEnabled());

    // The height is set to 150 first so that the later Expand can tell the remembered height of
    // 200 from the current one. Shrinking changes the height alone and leaves the width at 300.
    view.SetSize(300, 150);
    view.Shrink();
    EXPECT_TRUE(view.IsShrunk());
    EXPECT_EQ(view.GetHeight(), USwitchableView::kShrunkHeight);
    EXPECT_EQ(view.GetWidth(), 300);
    view.Expand();
    EXPECT_FALSE(view.IsShrunk());
    EXPECT_EQ(view.GetHeight(), 200);  // the constructor's height, not the one before shrinking
    // SetInitialSize replaces the height that Expand returns to, so the next round trip ends at
    // 180 instead of 200.
    view.SetInitialSize(-1, 180);
    view.Shrink();
    view.Expand();
    EXPECT_EQ(view.GetHeight(), 180);
    // The bar is 6 pixels narrower than the view's 300.
    EXPECT_EQ(bar->GetWidth(), 294);

    view.ShowTitleBar(false, nullptr);
    // Hiding the bar keeps the same object, so the pointer taken earlier stays usable and a new
    // title still reaches it.
    EXPECT_EQ(view.GetTitleBar(), bar);
    view.SetTitle(new CStringObject("Keywords"), true);
    EXPECT_STREQ(bar->GetText(), "Keywords");
}

// Builds a dialog with a surface filling its 400 by 300 client area. The dialog is declared before
// the surface because the surface's constructor needs it. Its position of (100, 100) is the base
// for the numbers in the drag test.
struct SurfaceFixture {
    explicit SurfaceFixture(Environment& env) : dialog(nullptr, env.mainWindow)
    {
        UDialog::SetCurrentDialog(&dialog);
        dialog.Run(2000, false);
        dialog.SetClientSize(400, 300);
        dialog.MoveTo(100, 100);
        surface = std::make_unique<UDialogBaseView>(&dialog, 90, 0, 0, 400, 300, 0, true);
        surface->Subclass(surface.get());
        surface->SetListener(&dialog);
        dialog.AddChild(surface.get());
    }
    ~SurfaceFixture()
    {
        // The surface is a child of the dialog, so it goes first, while its parent window still
        // exists.
        surface.reset();
        DestroyWindow(dialog.GetHwnd());
    }
    // Stores each message instead of passing it to UDialog, so a test sees exactly what the
    // surface relayed, and answers true so that the relayed result can be checked too.
    struct RecordingDialog : UDialog {
        using UDialog::UDialog;
        bool HandleMessage(int32_t code, BusWord a, BusWord b, BusWord c) override
        {
            seen.push_back({code, a, b, c});
            return true;
        }
        std::vector<Recorder::Report> seen;
    } dialog;
    std::unique_ptr<UDialogBaseView> surface;
};

TEST(DialogSurface, RelaysMessagesAndSlidesInSeventhsOnBusTicks)
{
    Environment env;
    SurfaceFixture fixture(env);
    EXPECT_TRUE(fixture.surface->HandleMessage(13000, 1, 2, 3));
    EXPECT_EQ(fixture.dialog.seen, (std::vector<Recorder::Report>{{13000, 1, 2, 3}}));

    // Each step is a seventh of the rest in whole pixels: 350/7 = 50, then 300/7 = 42 gives 92,
    // 258/7 = 36 gives 128 and 222/7 = 31 gives 159.
    fixture.surface->StartSlide(350, 0);
    std::vector<int> positions;
    for (int tick = 0; tick < 40 && fixture.surface->IsSliding(); ++tick) {
        g_controler->PumpTimerTick();
        positions.push_back(ClientLeft(fixture.surface.get()));
    }
    ASSERT_GE(positions.size(), 5u);
    EXPECT_EQ((std::vector<int>(positions.begin(), positions.begin() + 4)), (std::vector<int>{-50, -92, -128, -159}));
    // At -318 there are 32 pixels left, whose seventh would be only 4. The slide covers the whole
    // rest in its last tick instead of creeping on.
    EXPECT_EQ(positions[positions.size() - 2], -318);
    EXPECT_EQ(positions.back(), -350);
    EXPECT_EQ(g_controler->GetTimerClientCount(), 0);
}

TEST(DialogSurface, DragsTheDialogAndKeepsItOnScreen)
{
    Environment env;
    SurfaceFixture fixture(env);
    HWND surface = fixture.surface->GetHwnd();
    // The cursor is 50 pixels right of and below the dialog's corner, and the drag keeps that
    // distance.
    SetCursorPos(150, 150);
    SendMessageA(surface, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 50));
    EXPECT_EQ(GetCapture(), surface);
    SetCursorPos(55, 140);  // would put the dialog at (5, 90)
    // The coordinates in the message are deliberately not those of the cursor. The dialog must
    // follow the real cursor position, since client coordinates shift along with the window being
    // dragged.
    SendMessageA(surface, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(0, 0));
    RECT r{};
    GetWindowRect(fixture.dialog.GetHwnd(), &r);
    // The left edge at 5 is drawn to the screen edge at 0, while the top stays at 90.
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 90);
    SendMessageA(surface, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_FALSE(fixture.surface->IsDragging());
}

TEST(DialogSurface, PaintsTheThemeBackgroundWithSeparatorsAndFrame)
{
    Environment env;
    SurfaceFixture fixture(env);
    HDC dc = GetDC(fixture.surface->GetHwnd());
    EXPECT_TRUE(fixture.surface->OnEraseBackground(reinterpret_cast<WPARAM>(dc), 0));
    EXPECT_EQ(GetPixel(dc, 200, 50), g_theme->GetColor(1));
    // Row 76 lies on a separator, while row 50 above it shows plain background. The last two
    // probes lie on the left and top edges, where the frame is.
    EXPECT_EQ(GetPixel(dc, 200, 76), COLORREF(0x545454));
    EXPECT_EQ(GetPixel(dc, 0, 150), g_theme->GetHighlightColor());
    EXPECT_EQ(GetPixel(dc, 200, 0), g_theme->GetHighlightColor());
    ReleaseDC(fixture.surface->GetHwnd(), dc);
}

// A form taller than its panel, as the views' setting panels are: one box and two lines.
class FormPanel : public UPanel
{
public:
    using UPanel::UPanel;
    bool OnPaint(HWND, PAINTSTRUCT* paint) override
    {
        // The form is 120 by 200 in a panel of only 100 by 50. Its two lines run from x 10 to 110
        // at heights 60 and 150.
        PaintForm(paint, 120, 200, {CRectangle(4, 4, 116, 190)}, 10, 110, {60, 150}, 0x565656);
        return true;
    }
};

TEST(PanelForm, PaintsSurfaceBoxAndLinesOverTheWholeFormNotOnlyThePanel)
{
    Environment env;
    FormPanel panel(nullptr, env.mainWindow, 5, 0, 0, 100, 50, 0, true);
    // The bitmap has the size of the form, because the panel's own window would clip everything
    // beyond 100 by 50, including most of the probes.
    CDibBitmap target(120, 200, false);
    ASSERT_TRUE(target.Create());
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, target.GetHandle());
    PAINTSTRUCT paint{};
    paint.hdc = dc;
    panel.OnPaint(panel.GetHwnd(), &paint);
    struct Probe {
        int x, y;
        COLORREF color;
    };
    // The box's bottom edge of 190 is exclusive, so its frame is found on row 189. The probe at x
    // 118 is right of both the box and the panel.
    for (const Probe& probe : {Probe{2, 2, UPanel::kFormSurface}, Probe{4, 30, UPanel::kFormBoxFrame},
                               Probe{50, 30, UPanel::kFormBoxFill}, Probe{50, 60, 0x565656},
                               Probe{50, 150, 0x565656}, Probe{50, 189, UPanel::kFormBoxFrame},
                               Probe{50, 195, UPanel::kFormSurface}, Probe{118, 100, UPanel::kFormSurface}})
        EXPECT_EQ(GetPixel(dc, probe.x, probe.y), probe.color) << probe.x << "," << probe.y;
    // A bitmap must not be deleted while it is selected into a device context, so the old one goes
    // back before the context and the target are released.
    SelectObject(dc, old);
    DeleteDC(dc);
}

TEST(BlinkMarker, BlinksOnBusTicksAndStopsDarkOnTheNextTick)
{
    Environment env;
    UControl button(nullptr, env.mainWindow, 3, 0, 0, 60, 20, 0, true);
    CBlinkMarker marker(&button);
    marker.SetPeriod(0);
    marker.Start();
    // A second Start must not register the marker twice, and a started marker begins dark.
    marker.Start();
    EXPECT_EQ(g_controler->GetTimerClientCount(), 1);
    EXPECT_FALSE(marker.IsLit());
    // With a period of 0 the marker still depends on the millisecond clock, so this waits for the
    // clock to move before ticking. The spin limit keeps a standing clock from hanging the test.
    auto tickAfterClockMoves = [] {
        const DWORD start = timeGetTime();
        for (int spin = 0; spin < 1000000 && timeGetTime() == start; ++spin) {
        }
        g_controler->PumpTimerTick();
    };
    tickAfterClockMoves();
    EXPECT_TRUE(marker.IsLit());
    // Lit: the bar at the right edge is painted in the marker's colour.
    HDC dc = GetDC(button.GetHwnd());
    RECT all{0, 0, 60, 20};
    // The area is blackened first, so the pixel at x 40 proves that Paint touches only the bar on
    // the right and leaves the rest of the button alone.
    HBRUSH black = CreateSolidBrush(0);
    FillRect(dc, &all, black);
    DeleteObject(black);
    marker.Paint(dc);
    EXPECT_EQ(GetPixel(dc, 52, 10), CBlinkMarker::kColor);
    EXPECT_EQ(GetPixel(dc, 40, 10), COLORREF(0));
    ReleaseDC(button.GetHwnd(), dc);
    tickAfterClockMoves();
    EXPECT_FALSE(marker.IsLit());
    tickAfterClockMoves();
    // The marker has to be lit before Stop, or finding it dark afterwards would prove nothing. One
    // further tick puts it out and removes it from the timer.
    ASSERT_TRUE(marker.IsLit());
    marker.Stop();
    g_controler->PumpTimerTick();
    EXPECT_FALSE(marker.IsLit());
    EXPECT_FALSE(marker.IsRunning());
    EXPECT_EQ(g_controler->GetTimerClientCount(), 0);
}

TEST(Int64Range, IncrementCarriesIntoTheHighHalfAndBoundsAreOnlyKept)
{
    // The start value fills the low 32 bits, so adding one must carry into the high half. The
    // result is far above the maximum of 100, and -5 is also stored unchanged: the bounds are not
    // applied to the value.
    CInt64Range range(0xFFFFFFFFLL);
    range.Increment();
    EXPECT_EQ(range.GetValue(), 0x100000000LL);
    EXPECT_EQ(range.GetMaximum(), 100);
    range.SetValue(-5);
    EXPECT_EQ(range.GetValue(), -5);
}

}  // namespace
