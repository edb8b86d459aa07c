/*
 * Turns mouse input into a counter value and the value into a thumb position. HitTest sorts the
 * pointer into thumb, before or after; a press then starts a drag or steps the value by one.
 * During a drag ApplyDrag computes the value from the pixel position, while UpdateThumb goes the
 * other way after a value or size change. Both share the counter, the thumb size and
 * thumbPosition, so Init must have set these up before input or painting. The mouse handlers
 * report to the listener through Notify.
 */
#include "ui/USlider.h"

#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "ui/CMemoryDCBitmap.h"
#include "ui/CSkinBitmap.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialog.h"

#include <algorithm>

namespace {

// Whichever skin comes back, the destructor deletes it.
CSkinBitmap* ThumbSkinOr(CSkinBitmap* given, HINSTANCE instance)
{
    return given ? given : new CSkinBitmap(instance, USlider::kThumbSkin, 0, true);
}

// The cast through 16 signed bits keeps positions left of or above the window negative: 0xFFFE
// becomes -2, not 65534.
int32_t LowWord(LPARAM value) { return int32_t(int16_t(LOWORD(DWORD_PTR(value)))); }
int32_t HighWord(LPARAM value) { return int32_t(int16_t(HIWORD(DWORD_PTR(value)))); }

}  // namespace

USlider::USlider(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                 int32_t orientation, CSkinBitmap* skin)
    : UControl(parent, id, x, y, width, height, 0, true), horizontal(orientation)
{
    thumbSkin = ThumbSkinOr(skin, parent ? parent->GetInstance() : nullptr);
    Init();
    Create();
}

USlider::USlider(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                 int32_t orientation, CSkinBitmap* skin)
    : UControl(parent, id, x, y, width, height, 0, false), horizontal(orientation)
{
    parentDialog = parent ? parent->GetParentDialog() : nullptr;
    thumbSkin = ThumbSkinOr(skin, parentDialog ? parentDialog->GetInstance() : nullptr);
    // The thumb size and the counter are in place before the window is created.
    Init();
    Create();
}

USlider::USlider(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                 int32_t orientation, CSkinBitmap* skin)
    : UControl(instance, parent, id, x, y, width, height, 0, false, 0), horizontal(orientation)
{
    thumbSkin = ThumbSkinOr(skin, instance);
    Init();
    Create();
}

USlider::~USlider()
{
    // Undoes the registration made in Init, before the members go.
    if (g_controler) g_controler->RemoveTimerClient(this);
    delete thumbSkin;
    delete counter;
}

// Needs thumbSkin set, since the thumb size is read from it. Called from the constructors, it runs
// this class's version even when a derived class overrides it.
void USlider::Init()
{
    hitState = kHitNone;
    thumbPosition = 0;
    thumbWidth = thumbSkin ? thumbSkin->GetWidth() : 0;
    // The skin holds four states one above the other: a picture 96 high gives a thumb of 24.
    thumbHeight = thumbSkin ? thumbSkin->GetHeight() / 4 : 0;
    dragOffset = 0;
    dragging = false;
    requestedPosition = 0;
    option = 1;
    ticks.clear();
    backgroundColor = 0;
    if (g_controler) g_controler->AddTimerClient(this);
    // A repeated Init replaces the counter, so a pointer taken from GetCounter earlier must be
    // fetched again.
    delete counter;
    counter = new CBoundedCounter(0);
    counter->SetLower(0);
    counter->SetUpper(100);
    UpdateThumb(0);
}

void USlider::OnTick() {}

void USlider::Notify(int32_t code)
{
    if (listener) listener->HandleMessage(GetId(), code, GetValue(), reinterpret_cast<BusWord>(this));
}

CBoundedCounter* USlider::GetCounter() { return counter; }

// Tells the listener nothing; the mouse handlers call Notify themselves after it.
void USlider::SetValue(int32_t value)
{
    counter->Set(value);
    UpdateThumb(0);
    Invalidate(false);
}

int32_t USlider::GetValue() { return counter->Get(); }
void USlider::SetPosition(int32_t value) { SetValue(value); }
void USlider::SetOption(int32_t value) { option = value; }

// Copies the values, which are percentages of the width. A null pointer or a count of 0 or less
// just clears them, and no repaint is requested.
void USlider::SetTicks(const int32_t* percentages, int32_t count)
{
    ticks.clear();
    if (percentages && count > 0) ticks.assign(percentages, percentages + count);
}

// Stores the result in hitState as well, where painting and the button handler read it.
int32_t USlider::HitTest(LPARAM point)
{
    const int32_t t = thumbPosition;
    const int32_t w = thumbWidth;
    if (horizontal) {
        // Read without a sign: an x of -2 arrives as 65534, beyond the width, and hits nothing.
        const int32_t px = int32_t(DWORD_PTR(point) & 0xFFFF);
        if (t <= px && px < t + w)
            hitState = kHitThumb;
        else if (px < t)
            hitState = kHitBefore;
        else if (t + w < px && px < GetWidth())
            hitState = kHitAfter;
        else
            hitState = kHitNone;
    } else {
        const int32_t py = int32_t(DWORD_PTR(point) / 65536);
        if (t + 16 <= py && py < t + w + 16)
            hitState = kHitThumb;
        else if (py < t)
            hitState = kHitBefore;
        else if (t + w < py && py < GetHeight())
            hitState = kHitAfter;
        else
            hitState = kHitNone;
    }
    Invalidate(false);
    return hitState;
}

// Places the thumb over the travel left beside it: value 50 of 100, width 212 and thumb 12 give 50
// * 200 / 100 = 100. The product is 64-bit so that it cannot overflow. The argument is not used.
void USlider::UpdateThumb(int32_t)
{
    if (!horizontal) return;
    const int32_t controlWidth = GetWidth();
    const int32_t upper = counter ? counter->GetUpper() : 0;
    // An upper bound of 0 or below would divide by zero; the thumb then stays at the start.
    const int32_t t = upper > 0 ? int32_t(int64_t(GetValue()) * (controlWidth - thumbWidth) / upper) : 0;
    thumbPosition = std::clamp(t, 0, std::max(controlWidth, 0));
}

void USlider::ApplyDrag()
{
    const int32_t upper = counter->GetUpper();
    int32_t value = 0;
    if (horizontal) {
        // With a travel of 200 and an upper bound of 100, position 51 gives value 25. The thumb
        // stays at 51 rather than jumping to 50, so it follows the pointer by the pixel. Without
        // any travel the divisor is 1 and the value 0.
        const int32_t range = std::max(GetWidth() - thumbWidth, 0);
        const int32_t t = std::clamp(requestedPosition, 0, range);
        value = int32_t(int64_t(upper) * t / (range == 0 ? 1 : range));
        thumbPosition = t;
    } else {
        const int32_t range = std::max(GetHeight() - thumbWidth - 32, 0);
        const int32_t t = std::clamp(requestedPosition, 0, range);
        value = int32_t(int64_t(t) * upper / (range == 0 ? 1 : range));
        thumbPosition = t;
    }
    counter->Set(value);
    Notify(1);
}

bool USlider::OnMouseMove(WPARAM wParam, LPARAM lParam)
{
    UControl::OnMouseMove(wParam, lParam);
    if (dragging) {
        int32_t position;
        if (horizontal) {
            POINT cursor{};
            GetCursorPos(&cursor);
            ScreenToClient(GetHwnd(), &cursor);
            position = cursor.x;
        } else {
            position = HighWord(lParam);
        }
        position = std::max(position, 0);
        // May be negative near the start; ApplyDrag clamps it.
        requestedPosition = position - dragOffset;
        ApplyDrag();
        Invalidate(false);
    } else {
        HitTest(lParam);
    }
    return true;
}

bool USlider::OnMouseLeave()
{
    UControl::OnMouseLeave();
    hitState = kHitNone;
    Invalidate(false);
    return true;
}

bool USlider::OnLButtonDown(WPARAM, LPARAM lParam)
{
    HitTest(lParam);
    // Either Control key turns the press into a reset, which starts no drag and takes no capture.
    if (GetAsyncKeyState(VK_LCONTROL) < 0 || GetAsyncKeyState(VK_RCONTROL) < 0) {
        SetPosition(50);
        Notify(2);
        return true;
    }
    switch (hitState) {
    case kHitThumb:
        // Remembers where the thumb was gripped: pressed at 55 with the thumb at 50 gives 5, so a
        // pointer at 80 asks for 75.
        dragOffset = (horizontal ? LowWord(lParam) : HighWord(lParam)) - thumbPosition;
        dragging = true;
        // Keeps moves and the release coming here when the pointer leaves the window.
        SetCapture(GetHwnd());
        break;
    case kHitBefore:
        SetPosition(std::max(GetValue() - 1, 0));
        Notify(1);
        break;
    case kHitAfter:
        SetPosition(std::min(GetValue() + 1, 100));
        Notify(1);
        break;
    default:
        break;
    }
    return true;
}

bool USlider::OnLButtonUp()
{
    dragging = false;
    ReleaseCapture();
    // Sent whether or not a drag was under way, so a step click yields code 1 and then 2.
    Notify(2);
    return true;
}

void USlider::Update()
{
    UpdateThumb(0);
    Invalidate(false);
}

bool USlider::OnSize(WPARAM, LPARAM)
{
    // The value stays and the thumb's pixel position follows the new width.
    UpdateThumb(0);
    return true;
}

bool USlider::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (IsShown() && paint) DrawItem(paint->hdc);
    return true;
}

bool USlider::DrawItem(HDC target)
{
    const int32_t w = GetWidth();
    const int32_t h = GetHeight();
    CMemoryDCBitmap buffer(target, w, h, 0);
    HDC dc = buffer.GetDC();
    if (!dc || !horizontal) return true;

    if (faceBitmap) {
        faceBitmap->Draw(dc, 0, 0);
        for (int32_t lineX : {0, w - 1, w / 2}) Line(dc, CIntPair(lineX, h - 2), CIntPair(lineX, 2), 0x848484, 1);
    } else {
        FillRect(dc, backgroundColor, CRectangle(0, 0, w, h));
        const COLORREF c0 = ui::ThemeColor(0);
        const COLORREF c1 = ui::ThemeColor(1);
        const COLORREF c2 = Lighten(c1, 22);
        // The two gradients meet in c2 at half height and cover the middle half of the control.
        GradientRect(dc, c1, c2, 1, CRectangle(0, h / 4, w, h / 2));
        GradientRect(dc, c2, c1, 1, CRectangle(0, h / 2, w, h / 2 + h / 4));
        Bevel(dc, c1, c0, CRectangle(0, h / 2 - 1, w, h / 2 + 1));
    }
    for (int32_t percent : ticks) {
        // Scaling by w - 1 keeps the 100 percent tick on the last pixel column.
        const int32_t tickX = percent * (w - 1) / 100;
        Line(dc, CIntPair(tickX, h - 1), CIntPair(tickX, h - 6), 0x444444, 1);
    }
    const int32_t thumbX = std::max(thumbPosition, 0);
    if (thumbSkin) {
        const int32_t thumbY = std::max(h / 2 - thumbHeight / 2 - 1, 0);
        // With a thumb 24 high the source row is 48 under the pointer and 72 otherwise. Drag moves
        // skip HitTest, so they leave the look as it was.
        const int32_t row = thumbHeight * (hitState == kHitThumb ? 2 : 3);
        thumbSkin->AlphaDraw(dc, thumbX, thumbY, thumbWidth, thumbHeight, 0, row, thumbWidth, thumbHeight);
    } else {
        FillRect(dc, 0x505096, CRectangle(thumbX, 0, thumbX + 11, h));
    }
    return true;
}
