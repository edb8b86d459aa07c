/*
 * Paints a dialog's background, drags the owner dialog with the mouse and slides itself to the
 * left on timer ticks. A drag starts in OnLButtonDown, which notes where the cursor holds the
 * window, goes on in OnMouseMove and ends in OnLButtonUp. StartSlide registers the surface with
 * the timer, and OnTick takes it off again on arrival.
 */
#include "ui/UDialogBaseView.h"

#include "core/CControler.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialog.h"

namespace {

constexpr int32_t kSnapDistance = 15;
constexpr int32_t kSlideDivisor = 7;
constexpr int32_t kMinSlideStep = 5;

}  // namespace

UDialogBaseView::UDialogBaseView(UDialog* owner, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                                 DWORD exStyle, bool createNow)
    : UControl(owner ? owner->GetInstance() : nullptr, owner ? owner->GetHwnd() : nullptr, id, x, y, width, height,
               exStyle, createNow, 0),
      owner(owner)
{
}

UDialogBaseView::~UDialogBaseView()
{
    // A surface deleted in the middle of a slide must leave the timer, which would otherwise keep
    // a pointer to a destroyed object.
    if (slideActive && g_controler) g_controler->RemoveTimerClient(this);
}

bool UDialogBaseView::HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3)
{
    return listener ? listener->HandleMessage(code, word1, word2, word3) : false;
}

// Each tick covers a seventh of the way left, so the slide slows down: towards 700 the offset goes
// from 0 to 100, then by 600 / 7 = 85 to 185. With less than 35 pixels left the step falls below 5
// and the surface jumps to the target; the integer division would otherwise end in steps of 0.
void UDialogBaseView::OnTick()
{
    if (!slideActive || currentOffset >= targetOffset) return;
    int32_t step = (targetOffset - currentOffset) / kSlideDivisor;
    if (step < kMinSlideStep) {
        currentOffset = targetOffset;
        MoveTo(-targetOffset, 0);
        slideActive = false;
        if (g_controler) g_controler->RemoveTimerClient(this);
        return;
    }
    currentOffset += step;
    // Offsets count upwards while the surface moves left, hence the minus sign.
    MoveTo(-currentOffset, 0);
}

void UDialogBaseView::SetSize(int32_t newWidth, int32_t newHeight) { UControl::SetSize(newWidth, newHeight); }
bool UDialogBaseView::OnPaint(HWND, PAINTSTRUCT*) { return true; }

bool UDialogBaseView::OnEraseBackground(WPARAM wParam, LPARAM)
{
    auto hdc = reinterpret_cast<HDC>(wParam);
    const int32_t w = GetWidth();
    const int32_t h = GetHeight();
    FillRect(hdc, ui::ThemeColor(1), CRectangle(0, 0, w, h));
    Line(hdc, CIntPair(0, 76), CIntPair(w - 1, 76), 0x545454, 1);
    Line(hdc, CIntPair(0, 434), CIntPair(w - 1, 434), 0x545454, 1);
    COLORREF highlight = ui::ThemeHighlightColor();
    Bevel(hdc, highlight, highlight, CRectangle(0, 0, w, h - 1));
    return true;
}

bool UDialogBaseView::OnMouseMove(WPARAM wParam, LPARAM lParam)
{
    UControl::OnMouseMove(wParam, lParam);
    if (dragging && owner) {
        // Screen coordinates are needed because the window moves during the drag, which shifts any
        // position measured from its own corner.
        POINT cursor{};
        GetCursorPos(&cursor);
        int32_t left = cursor.x - grabX;
        int32_t top = cursor.y - grabY;
        // The result is negative while the key is down, so holding the left Shift key turns the
        // snapping off.
        if (GetAsyncKeyState(VK_LSHIFT) >= 0) {
            // The surface's size stands for the dialog's: the dialog has no frame.
            const int32_t screenWidth = GetSystemMetrics(SM_CXFULLSCREEN);
            const int32_t screenHeight = GetSystemMetrics(SM_CYFULLSCREEN);
            const int32_t w = GetWidth();
            const int32_t h = GetHeight();
            // Negative positions snap to 0 too. On a width of 1920 a dialog 400 wide snaps to 1520
            // once left passes 1505. The right and lower checks run last, so they win where both
            // apply.
            if (left < kSnapDistance) left = 0;
            if (top < kSnapDistance) top = 0;
            if (left > screenWidth - w - kSnapDistance) left = screenWidth - w;
            if (top > screenHeight - h - kSnapDistance) top = screenHeight - h;
        }
        owner->MoveTo(left, top);
    }
    return false;
}

bool UDialogBaseView::OnMouseLeave()
{
    UControl::OnMouseLeave();
    return false;
}

bool UDialogBaseView::OnLButtonDown(WPARAM, LPARAM)
{
    GetWindowRect(owner ? owner->GetHwnd() : nullptr, &ownerRect);
    GetCursorPos(&dragCursor);
    // A window at 300 gripped at 340 gives grabX 40; with the cursor at 500 the window then goes
    // to 460.
    grabX = dragCursor.x - ownerRect.left;
    grabY = dragCursor.y - ownerRect.top;
    dragging = true;
    // Capture keeps the moves and the button's release coming here when the cursor leaves the
    // surface during a drag.
    SetCapture(hwnd);
    return true;
}

bool UDialogBaseView::OnLButtonUp()
{
    UControl::OnLButtonUp();
    dragging = false;
    ReleaseCapture();
    return false;
}

int32_t UDialogBaseView::SpareHookA(int32_t, int32_t, int32_t) { return 0; }
int32_t UDialogBaseView::SpareHookB(int32_t, int32_t, int32_t) { return 0; }
int32_t UDialogBaseView::SpareHookC(int32_t, int32_t, int32_t) { return 0; }
int32_t UDialogBaseView::SpareHookD(int32_t, int32_t, int32_t) { return 0; }
int32_t UDialogBaseView::SpareHookE() { return 0; }

void UDialogBaseView::SetValuePair(int32_t first, int32_t second)
{
    valueFirst = first;
    valueSecond = second;
}

void UDialogBaseView::StartSlide(int32_t target, int32_t value)
{
    // currentOffset is not reset, so a new target continues from where the surface stands.
    targetOffset = target;
    slideValue = value;
    // A slide that runs already stays registered once.
    if (!slideActive && g_controler) g_controler->AddTimerClient(this);
    slideActive = true;
}
