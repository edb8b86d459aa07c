/*
 * Moves an inner window sideways in timed steps and paints what surrounds it. StartSlide registers
 * the panel with the controller's timer, OnTick advances currentOffset and places the inner window
 * at its negative, and EndSlide unregisters, snaps to the target and tells whoever waits. Listener
 * and message code are both used up when a slide ends, so the next slide has to name its own.
 * PaintForm gives derived panels a buffered background for forms.
 */
#include "ui/UPanel.h"

#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "core/CIntPair.h"
#include "core/CRectangle.h"
#include "ui/CMemoryDCBitmap.h"

#include <algorithm>

namespace {

constexpr int32_t kStartSpeed = 10;
// Growth of the linear step per tick: a slide from 0 to 100 moves 10, 20, 30 and 40, so it arrives
// on the fourth tick.
constexpr int32_t kSpeedStep = 10;
// Cuts off the slow tail of a proportional slide: at a distance of 23 the step is 23 / 6 = 3,
// below this bound, and the rest is covered in one jump. Linear steps start at 10 and never fall
// under it.
constexpr int32_t kMinStep = 4;
constexpr int32_t kEndDistance = 10;
constexpr int32_t kProportionalDivisor = 6;

}  // namespace

UPanel::UPanel(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, DWORD exStyle,
               bool createNow)
    : UControl(parent ? parent->GetInstance() : nullptr, parent ? parent->GetHwnd() : nullptr, id, x, y, width,
               height, exStyle, createNow, 0),
      clientWidth(width),
      clientHeight(height)
{
    MakeClientWindow();
}

UPanel::UPanel(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
               DWORD exStyle, bool createNow)
    : UControl(instance, parent, id, x, y, width, height, exStyle, createNow, 0),
      clientWidth(width),
      clientHeight(height)
{
    MakeClientWindow();
}

void UPanel::MakeClientWindow()
{
    // The inner window takes the panel's id plus one, so a panel with id 100 also occupies 101.
    clientWindow = new UControl(GetInstance(), GetHwnd(), GetId() + 1, x, y, width, height, 0, true, 0);
    clientWindow->Subclass(clientWindow);
    clientWindow->SetListener(this);
    clientWindow->Show();
    clientWindow->SetPaintDelegate(this);
    AdoptChild(clientWindow);
}

UPanel::~UPanel()
{
    // A running slide has left this pointer with the controller, which would otherwise tick a
    // destroyed panel.
    if (slideActive && g_controler) g_controler->RemoveTimerClient(this);
}

// Called while a slide runs, this redirects it from the current offset and drops back to the
// starting speed.
void UPanel::StartSlide(int32_t target, int32_t value)
{
    targetOffset = target;
    slideValue = value;
    slideSpeed = kStartSpeed;
    // Equal offsets count as backward. The next tick then finds the distance under ten and ends
    // the slide, so the waiting side is told even though nothing moved.
    slideForward = currentOffset < target;
    // A slide that runs already stays registered once.
    if (!slideActive && g_controler) g_controler->AddTimerClient(this);
    slideActive = true;
}

void UPanel::SlideToPost(int32_t target, int32_t value, int32_t messageCode)
{
    StartSlide(target, value);
    slideMessage = messageCode;
}

void UPanel::SlideToNotify(int32_t target, int32_t value, CRootObject* newListener)
{
    StartSlide(target, value);
    // Null leaves a listener set for an unfinished slide in place.
    if (newListener) slideListener = newListener;
}

void UPanel::SetLinearSlide(int32_t linear) { linearSlide = linear; }

void UPanel::EndSlide()
{
    // Reset before the notification, so that a slide started from the handler registers with the
    // timer again.
    slideActive = false;
    currentOffset = targetOffset;
    if (g_controler) g_controler->RemoveTimerClient(this);
    if (clientWindow) clientWindow->MoveTo(-targetOffset, 0);
    // Cleared before the notification, which may start the next slide.
    CRootObject* notified = slideListener;
    int32_t message = slideMessage;
    slideListener = nullptr;
    slideMessage = 0;
    // The listener takes precedence over the message code and is called directly, while the code
    // goes through the bus. Both come last, when the panel's state is already settled.
    if (notified)
        notified->HandleMessage(GetId(), 1, 0, 0);
    else if (message && g_controler)
        g_controler->Post(message, 1, targetOffset, 0);
}

void UPanel::OnTick()
{
    if (!slideActive) return;
    if (slideForward) {
        int32_t step = linearSlide ? slideSpeed : (targetOffset - currentOffset) / kProportionalDivisor;
        slideSpeed += kSpeedStep;
        if (step < kMinStep || currentOffset > targetOffset - kEndDistance) {
            EndSlide();
            return;
        }
        currentOffset += step;
    } else {
        int32_t step = linearSlide ? slideSpeed : (currentOffset - targetOffset) / kProportionalDivisor;
        slideSpeed += kSpeedStep;
        if (step < kMinStep || currentOffset < targetOffset + kEndDistance) {
            EndSlide();
            return;
        }
        currentOffset -= step;
    }
    // A step can overshoot: from 0 to 50 the offsets are 10, 30 and 60. EndSlide then places the
    // window at 50, and 60 is never shown.
    bool beforeTarget = slideForward ? currentOffset < targetOffset : currentOffset > targetOffset;
    if (!beforeTarget) {
        EndSlide();
        return;
    }
    if (clientWindow) clientWindow->MoveTo(-currentOffset, 0);
}

// Resizes the panel alone; the inner window and the recorded client size keep their values.
void UPanel::SetSize(int32_t newWidth, int32_t newHeight) { UControl::SetSize(newWidth, newHeight); }
bool UPanel::OnPaint(HWND, PAINTSTRUCT* paint)
{
    // What the client window does not cover (a list shorter than the panel) shows the panel's
    // colour, not whatever the screen held.
    if (paint && paint->hdc) {
        HBRUSH brush = CreateSolidBrush(backgroundColor);
        ::FillRect(paint->hdc, &paint->rcPaint, brush);
        DeleteObject(brush);
    }
    return true;
}
// OnPaint fills the invalid rectangle itself, so nothing is erased beforehand.
bool UPanel::OnEraseBackground(WPARAM, LPARAM) { return true; }

bool UPanel::OnLButtonDown(WPARAM, LPARAM)
{
    Focus();
    return true;
}

bool UPanel::OnRButtonDown(WPARAM, LPARAM)
{
    Focus();
    return true;
}

void UPanel::Update()
{
    if (hwnd) UpdateWindow(hwnd);
    if (clientWindow && clientWindow->GetHwnd()) UpdateWindow(clientWindow->GetHwnd());
}

void UPanel::OnCreated() {}
HWND UPanel::GetClientHandle() { return clientWindow ? clientWindow->GetHwnd() : nullptr; }

// Leaves currentOffset alone, so a later slide still starts from the offset the last slide
// reached.
void UPanel::MoveClient(int32_t newX, int32_t newY)
{
    if (clientWindow) clientWindow->MoveTo(newX, newY);
}

void UPanel::InvalidateAll()
{
    Invalidate(false);
    if (clientWindow) clientWindow->Invalidate(false);
}

UControl* UPanel::GetClientWindow() { return clientWindow; }

void UPanel::PaintForm(PAINTSTRUCT* paint, int32_t formWidth, int32_t formHeight,
                       std::initializer_list<CRectangle> boxes, int32_t lineFrom, int32_t lineTo,
                       std::initializer_list<int32_t> lineRows, COLORREF lineColor)
{
    if (!paint || !paint->hdc) return;
    int32_t w = std::max(formWidth, GetWidth());
    int32_t h = std::max(formHeight, GetHeight());
    // The inner window can be larger than the panel, and the same drawing serves both, so the
    // buffer must cover the larger of the two.
    if (UControl* client = GetClientWindow()) {
        w = std::max(w, client->GetWidth());
        h = std::max(h, client->GetHeight());
    }
    CMemoryDCBitmap buffer(paint->hdc, w, h, 0);
    HDC dc = buffer.GetDC();
    if (!dc) return;
    // The order matters: the surface covers the whole buffer, and boxes and lines are laid over
    // it.
    FillRect(dc, kFormSurface, CRectangle(0, 0, w, h));
    for (const CRectangle& box : boxes) FillFramedRect(dc, kFormBoxFrame, box, kFormBoxFill);
    for (int32_t y : lineRows) Line(dc, CIntPair(lineFrom, y), CIntPair(lineTo, y), lineColor, 1);
}

// Only records the numbers; neither window is resized.
void UPanel::SetClientSize(int32_t newWidth, int32_t newHeight)
{
    clientWidth = newWidth;
    clientHeight = newHeight;
}
