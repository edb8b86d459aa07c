/*
 * Turns two counters, position and page, into a thumb that can be drawn, hit and dragged.
 * UpdateThumb computes the thumb from the counters, and SetThumbFromDrag goes the other way while
 * the mouse holds it. Arrows, wheel and the setters change a counter first, then call UpdateThumb
 * with notification, invalidate and repaint. The bar is a timer client from Initialize to its
 * destructor, so that a held arrow can repeat. Thumb positions count from the end of the first
 * arrow, not from the window's edge.
 */
#include "ui/UScrollBar.h"

#include "core/ApplicationGlobals.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "platform/KernelSync.h"
#include "ui/BitmapHelpers.h"
#include "ui/CMemoryDCBitmap.h"
#include "ui/CSkinBitmap.h"
#include "ui/UDialog.h"

#include <algorithm>

namespace {

// Indexes into the eight skin pictures (resources 9000 to 9007).
enum Skin { kUpArrow, kRightArrow, kDownArrow, kLeftArrow, kVThumb, kHThumb, kVTrack, kHTrack };

// Narrows a coordinate to 16 bits, so only values from -32768 to 32767 survive.
int16_t X(int32_t value) { return static_cast<int16_t>(value); }

// Takes the target rectangle first, then the source rectangle. A missing picture draws nothing, so
// a bar with an incomplete skin still paints the rest.
void Stretch(HDC dc, CSkinBitmap* skin, int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx, int32_t sy,
             int32_t sw, int32_t sh)
{
    if (skin && skin->GetHandle()) StretchBitmapToDC(dc, skin->GetHandle(), X(dx), X(dy), dw, dh, sx, sy, sw, sh);
}

int32_t PictureWidth(CSkinBitmap* skin) { return skin ? skin->GetWidth() : 0; }
int32_t PictureHeight(CSkinBitmap* skin) { return skin ? skin->GetHeight() : 0; }

}  // namespace

UScrollBar::UScrollBar(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                       int32_t orientation)
    : UControl(parent, id, x, y, width, height, 0, true), orientation(orientation)
{
    Initialize();
}

UScrollBar::UScrollBar(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                       int32_t orientation)
    : UControl(parent, id, x, y, width, height, 0, false), orientation(orientation)
{
    // Initialize reads parentDialog to choose the module its pictures load from, so it must be set
    // first.
    parentDialog = parent ? parent->GetParentDialog() : nullptr;
    Initialize();
    Create();
    UpdateThumb(0, false);   // measured again on the bar's own window
}

UScrollBar::UScrollBar(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width,
                       int32_t height, int32_t orientation, DWORD exStyle)
    : UControl(instance, parent, id, x, y, width, height, exStyle, false, 0), orientation(orientation)
{
    Initialize();
    Create();
    UpdateThumb(0, false);   // measured again on the bar's own window
}

UScrollBar::~UScrollBar()
{
    // Leaves the timer before the counters go, because a tick for a held arrow changes the
    // position.
    if (g_controler) g_controler->RemoveTimerClient(this);
    for (CSkinBitmap*& skin : skins) {
        delete skin;
        skin = nullptr;
    }
    delete position;
    delete page;
}

// The owner must not be null. The constructor has already loaded the default pictures;
// SetSkinBitmaps deletes those and takes over the new ones, so the local array holds nothing that
// needs freeing here.
UScrollBar* UScrollBar::CreateForOwner(UControl* owner, int32_t id, int32_t x, int32_t y, int32_t width,
                                       int32_t height, int32_t orientation, int32_t firstSkin)
{
    auto* bar = new UScrollBar(owner->GetInstance(), owner->GetHwnd(), id, x, y, width, height, orientation, 0);
    CSkinBitmap* bitmaps[kSkinCount];
    for (int32_t i = 0; i < kSkinCount; ++i)
        bitmaps[i] = new CSkinBitmap(owner->GetInstance(), firstSkin + i, 0, false);
    bar->SetSkinBitmaps(bitmaps);
    bar->Subclass(bar);
    bar->SetListener(owner);
    bar->Show();
    owner->AddChild(bar);
    return bar;
}

// Returns the bar to its defaults, replacing counters and pictures. Pointers obtained earlier from
// GetPosition or GetPage are invalid afterwards. When a constructor calls it, this version runs
// even for a derived class.
void UScrollBar::Initialize()
{
    zone = kNone;
    thumbDrag = false;
    grabOffset = 0;
    draggedPosition = 0;
    {
        std::lock_guard<std::mutex> lock(thumbMutex);
        thumbPosition = 0;
        thumbLength = 80;
    }
    arrowStep = 1;
    wheelStep = 1;
    ctrlDragMode = false;
    ctrlDragging = false;
    lastReportedPoint = -1;
    repeatingZone = kNone;
    if (g_controler) g_controler->AddTimerClient(this);
    delete position;
    delete page;
    position = new CBoundedCounter(0);
    position->SetLower(0);
    position->SetUpper(100);
    page = new CBoundedCounter(50);
    page->SetLower(0);
    page->SetUpper(100);
    UpdateThumb(0, false);
    HINSTANCE owner = parentDialog ? parentDialog->GetInstance() : GetInstance();
    for (int32_t i = 0; i < kSkinCount; ++i) {
        delete skins[i];
        skins[i] = new CSkinBitmap(owner, kFirstSkin + i, 0, false);
    }
}

int32_t UScrollBar::Size()
{
    return orientation == kHorizontal ? GetWidth() : GetHeight();
}

// The pixels the thumb can travel: a bar 332 long with a thumb of 150 leaves 332 - 150 - 32 = 150.
int32_t UScrollBar::Track()
{
    return Size() - GetThumbLength() - 2 * kArrowSize;
}

int32_t UScrollBar::GetThumbPosition() const
{
    std::lock_guard<std::mutex> lock(thumbMutex);
    return thumbPosition;
}

int32_t UScrollBar::GetThumbLength() const
{
    std::lock_guard<std::mutex> lock(thumbMutex);
    return thumbLength;
}

// Calls the listener directly. The bar's own address goes along, so a listener with several bars
// can tell them apart.
void UScrollBar::Notify()
{
    if (listener)
        listener->HandleMessage(kPositionChanged, orientation, position->Get(), reinterpret_cast<BusWord>(this));
}

// Leaves the first argument unused. A bar 332 long with page 50 of 100 gets a thumb of 300 * 50 /
// 100 = 150 and a track of 150; position 40 of 100 then puts the thumb at 60. A page of 10 would
// give 30, which is raised to kMinThumb, and the track shrinks to 250.
void UScrollBar::UpdateThumb(int32_t, bool notify)
{
    const int32_t size = Size();
    const int32_t pageUpper = page->GetUpper();
    const int32_t length = std::max(pageUpper != 0 ? (size - 2 * kArrowSize) * page->Get() / pageUpper : 0, kMinThumb);
    const int32_t track = size - length - 2 * kArrowSize;
    // An empty range has an upper bound of 0; dividing by 1 instead keeps the calculation defined.
    const int32_t upper = position->GetUpper() != 0 ? position->GetUpper() : 1;
    {
        std::lock_guard<std::mutex> lock(thumbMutex);
        thumbLength = length;
        // In a bar too short for its thumb the track is negative. The upper limit is raised to 0,
        // because std::clamp needs its limits in order.
        thumbPosition = std::clamp(position->Get() * track / upper, 0, std::max(track, 0));
    }
    // Outside the lock, since a listener may ask for the thumb position, and locking the same
    // std::mutex twice on one thread is not allowed.
    if (notify) Notify();
}

// Keeps the thumb at the dragged pixel and derives the position from it. With a track of 150 and
// an upper bound of 10, pixel 74 gives position 4. UpdateThumb would put that position at pixel
// 60, so calling it here would make the thumb jump under the mouse.
void UScrollBar::SetThumbFromDrag(bool notify)
{
    int32_t track = Track();
    // Avoids a division by zero when the thumb fills the bar.
    if (track <= 0) track = 1;
    const int32_t p = std::clamp(draggedPosition, 0, track);
    {
        std::lock_guard<std::mutex> lock(thumbMutex);
        thumbPosition = p;
    }
    position->Set(p * position->GetUpper() / track);
    if (notify) Notify();
}

CBoundedCounter* UScrollBar::GetPosition() { return position; }
CBoundedCounter* UScrollBar::GetPage() { return page; }

// Notifies the listener even when the value is the same as before, so a listener that sets the
// position from its handler has to guard against going round.
void UScrollBar::SetPosition(int32_t value)
{
    position->Set(value);
    UpdateThumb(0, true);
    Invalidate(false);
    // Names the base version on purpose: the override in this class only measures and invalidates.
    UControl::Update();
}

void UScrollBar::SetPage(int32_t value)
{
    page->Set(value);
    // A new page length also reaches the listener as a position message, carrying the position as
    // it stands.
    UpdateThumb(0, true);
    Invalidate(false);
    UControl::Update();
}

void UScrollBar::SetSkinBitmaps(CSkinBitmap** bitmaps)
{
    if (!bitmaps) return;
    for (int32_t i = 0; i < kSkinCount; ++i) {
        // A picture handed in again is kept, not deleted.
        if (skins[i] != bitmaps[i]) delete skins[i];
        skins[i] = bitmaps[i];
    }
}

void UScrollBar::SetWheelStep(int32_t value) { wheelStep = value; }
void UScrollBar::SetCtrlDragMode(bool on) { ctrlDragMode = on; }

void UScrollBar::SetDragCursor(WPARAM)
{
    // The cursor points across the bar: up and down for a horizontal one, left and right for a
    // vertical one.
    if (ctrlDragMode) SetCursor(LoadCursorA(nullptr, orientation == kHorizontal ? IDC_SIZENS : IDC_SIZEWE));
}

// More than a query: it stores the zone, which DrawItem uses for highlighting, and requests a
// repaint. Points on the track beside the thumb give kNone, so a click there does nothing.
int32_t UScrollBar::HitTestZone(LPARAM lParam)
{
    // Sign-extended, because a captured mouse can report coordinates left of or above the window.
    const int32_t px = static_cast<int16_t>(LOWORD(lParam));
    const int32_t py = static_cast<int16_t>(HIWORD(lParam));
    const int32_t w = GetWidth();
    const int32_t h = GetHeight();
    const int32_t p = GetThumbPosition();
    const int32_t l = GetThumbLength();
    if (orientation == kHorizontal) {
        if (px <= kArrowSize) zone = kLeft;
        else if (px >= w - kArrowSize) zone = kRight;
        else if (px >= p + kArrowSize && px < p + l + kArrowSize) zone = kHorizontalThumb;
        else zone = kNone;
    } else {
        // The arrows are tested before the thumb, whose position is shifted by the arrow's size:
        // at position 60 with length 150 it covers 76 to 225.
        if (py <= kArrowSize) zone = kUp;
        else if (py >= h - kArrowSize) zone = kDown;
        else if (py >= p + kArrowSize && py < p + l + kArrowSize) zone = kVerticalThumb;
        else zone = kNone;
    }
    Invalidate(false);
    return zone;
}

// Stops at 0 and at the upper bound, but notifies the listener at either end too.
void UScrollBar::StepArrow(int32_t arrow)
{
    if (arrow == kUp || arrow == kLeft)
        position->Set(std::max(position->Get() - arrowStep, 0));
    else
        position->Set(std::min(position->Get() + arrowStep, position->GetUpper()));
    UpdateThumb(0, true);
    Invalidate(false);
    UControl::Update();
}

bool UScrollBar::OnLButtonDown(WPARAM wParam, LPARAM lParam)
{
    Focus();
    repeatingZone = kNone;
    // Ctrl-drag takes precedence over the zones: with Ctrl held, neither thumb nor arrows react to
    // the press.
    if (ctrlDragMode && (wParam & MK_CONTROL)) {
        SetDragCursor(wParam);
        ctrlDragging = true;
        lastReportedPoint = -1;
        SetCapture(GetHwnd());
        return true;
    }
    const int32_t hit = HitTestZone(lParam);
    if (hit == kVerticalThumb || hit == kHorizontalThumb) {
        const int32_t along = hit == kVerticalThumb ? static_cast<int16_t>(HIWORD(lParam))
                                                    : static_cast<int16_t>(LOWORD(lParam));
        // The distance stays constant during the drag. Pressed at 100 with the thumb at 60 it is
        // 40; moving to 130 gives a thumb position of 90. The arrow's size is part of it and
        // cancels out.
        grabOffset = along - GetThumbPosition();
        thumbDrag = true;
        SetCapture(GetHwnd());
    } else if (hit >= kUp && hit <= kRight) {
        StepArrow(hit);
        // With the capture, the button's release arrives here even outside the bar and ends the
        // repeat.
        SetCapture(GetHwnd());
        repeatTime = timeGetTime();
        repeatingZone = hit;
    }
    return true;
}

bool UScrollBar::OnMouseMove(WPARAM wParam, LPARAM lParam)
{
    UControl::OnMouseMove(wParam, lParam);
    if (ctrlDragMode && (wParam & MK_CONTROL)) {
        SetDragCursor(wParam);
        if (ctrlDragging && listener) {
            POINT point{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
            // Screen coordinates stay meaningful even if the listener moves the bar in response to
            // the report.
            ClientToScreen(GetHwnd(), &point);
            // The point (300, 200) becomes 200 * 65536 + 300 = 13107500. The unsigned casts keep
            // negative coordinates, which occur with several monitors, from spilling into the
            // other half; a receiver must read both halves as signed 16-bit values.
            const int32_t packed = static_cast<int32_t>((static_cast<uint32_t>(point.y) << 16) |
                                                        (static_cast<uint32_t>(point.x) & 0xFFFF));
            // Repeated mouse messages for the same point are reported once.
            if (packed != lastReportedPoint) {
                lastReportedPoint = packed;
                listener->HandleMessage(kCtrlDragMoved, orientation, packed, reinterpret_cast<BusWord>(this));
            }
        }
        return true;
    }
    if (!thumbDrag) {
        HitTestZone(lParam);
        return true;
    }
    POINT cursor{};
    // Asks for the cursor's present place instead of using the message's, which may be older.
    GetCursorPos(&cursor);
    ScreenToClient(GetHwnd(), &cursor);
    const int32_t along = std::max<int32_t>(orientation == kHorizontal ? cursor.x : cursor.y, 0);
    // May be negative or beyond the track; SetThumbFromDrag limits it.
    draggedPosition = along - grabOffset;
    SetThumbFromDrag(true);
    Invalidate(false);
    UpdateWindow(GetHwnd());
    return true;
}

bool UScrollBar::OnMouseLeave()
{
    zone = kNone;
    Invalidate(false);
    return true;
}

bool UScrollBar::OnLButtonUp()
{
    // Remembered because the flags are reset before the capture is released.
    const bool wasCtrlDragging = ctrlDragging;
    thumbDrag = false;
    ctrlDragging = false;
    repeatingZone = kNone;
    ReleaseCapture();
    // The drag may have left notifications about this bar on the bus; only those are stale.
    // Everything else pending belongs to other parts of the program and must still arrive.
    if (wasCtrlDragging && g_controler) g_controler->DropPendingFor(reinterpret_cast<BusWord>(this));
    return true;
}

bool UScrollBar::OnMouseWheel(WPARAM wParam, LPARAM lParam)
{
    const int16_t delta = static_cast<int16_t>(HIWORD(wParam));
    // A list gives its bar the keyboard focus when the pointer moves over it, so that the wheel
    // scrolls the list under the pointer. The wheel then comes here by the focus: once a column
    // holding the list has moved it away under a still pointer, the wheel belongs to the window
    // the pointer is over; and a list at its end in the wheel's direction hands the wheel on to
    // the windows holding it (false: the message climbs to the parent).
    if (GetFocus() == GetHwnd()) {
        const HWND owner = GetParent(GetHwnd());
        POINT cursor{};
        const HWND under = GetCursorPos(&cursor) ? WindowFromPoint(cursor) : nullptr;
        // The guard keeps a window that hands the wheel back to this bar from going round.
        static thread_local bool handingOn = false;
        // The bar is itself a child of the owner, so a pointer over the bar or anything else in
        // the owner keeps the wheel here.
        if (owner && under && under != owner && !IsChild(owner, under) && !handingOn) {
            handingOn = true;
            // SendMessageA returns only after the other window has handled the wheel, so the guard
            // covers the whole detour.
            SendMessageA(under, WM_MOUSEWHEEL, wParam, lParam);
            handingOn = false;
            return true;
        }
        if (delta > 0 ? position->Get() <= 0 : position->Get() >= position->GetUpper()) return false;
    }
    // Only the direction counts: each wheel message moves by one wheelStep, however large its
    // delta.
    if (delta > 0)
        position->Set(std::max(position->Get() - wheelStep, 0));
    else
        position->Set(std::min(position->Get() + wheelStep, position->GetUpper()));
    UpdateThumb(0, true);
    Invalidate(false);
    UControl::Update();
    return true;
}

void UScrollBar::OnTick()
{
    if (repeatingZone == kNone) return;
    const DWORD now = timeGetTime();
    // The signed difference stays right when timeGetTime wraps around to 0.
    if (static_cast<int32_t>(now - (repeatTime + kRepeatMs)) > 0) {
        // Set ahead of the present time, so later repeats wait longer than the first: pressed at
        // 1000, a tick at 1060 steps and stores 1110, and the next step needs a time after 1160.
        repeatTime = now + kRepeatMs;
        StepArrow(repeatingZone);
    }
}

bool UScrollBar::OnSize(WPARAM, LPARAM)
{
    // The size changes the thumb but not the position, so the listener is not told.
    UpdateThumb(0, false);
    return true;
}

// Brings the thumb in line after a caller has changed the counters directly; the listener hears
// nothing.
void UScrollBar::Update()
{
    UpdateThumb(0, false);
    Invalidate(false);
}

bool UScrollBar::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (IsShown() && paint) DrawItem(paint->hdc);
    return true;
}

bool UScrollBar::DrawItem(HDC target)
{
    const int32_t w = GetWidth();
    const int32_t h = GetHeight();
    CMemoryDCBitmap buffer(target, w, h, 0);
    HDC dc = buffer.GetDC();
    if (!dc) return true;
    int32_t p = 0;
    int32_t l = 0;
    {
        // Copies both values under one lock, so that a worker cannot change one between the reads,
        // and releases it before the slower drawing.
        std::lock_guard<std::mutex> lock(thumbMutex);
        p = std::max(thumbPosition, 0);
        l = thumbLength;
    }
    if (orientation == kHorizontal) {
        const int32_t th = PictureHeight(skins[kHTrack]);
        const int32_t aw = PictureWidth(skins[kLeftArrow]);
        // Arrow pictures stack three states of equal height; the first is the normal one and the
        // second is used while the mouse is in the arrow's zone.
        const int32_t ah = PictureHeight(skins[kLeftArrow]) / 3;
        Stretch(dc, skins[kHTrack], 0, 0, w, h, 0, 0, PictureWidth(skins[kHTrack]), th);
        Stretch(dc, skins[kLeftArrow], 0, 0, aw, ah, 0, zone == kLeft ? ah : 0, aw, ah);
        Stretch(dc, skins[kRightArrow], w - aw, 0, aw, ah, 0, zone == kRight ? ah : 0, aw, ah);
        const int32_t o = zone == kHorizontalThumb ? th : 0;
        CSkinBitmap* thumb = skins[kHThumb];
        // The body is stretched over the full length first, then the end pieces and the middle
        // piece are laid over it unscaled. The 16 is the arrow's size.
        Stretch(dc, thumb, p + 16, 0, l, th, 25, o, 106, th);
        Stretch(dc, thumb, p + 16, 0, 11, 15, 0, o, 11, 15);
        // The end piece is 11 wide, so it starts at p + 16 + l - 11. With p = 60 and l = 150 it
        // covers 215 to 225, the last columns HitTestZone counts as thumb.
        Stretch(dc, thumb, p + l + 5, 0, 11, 15, 289, o, 11, 15);
        Stretch(dc, thumb, p + l / 2 + 8, 0, 16, 15, 142, o, 16, 15);
    } else {
        const int32_t aw = PictureWidth(skins[kVTrack]);
        const int32_t ah = PictureHeight(skins[kUpArrow]) / 3;
        Stretch(dc, skins[kVTrack], 0, 0, w, h, 0, 0, aw, PictureHeight(skins[kVTrack]));
        Stretch(dc, skins[kUpArrow], 0, 0, aw, ah, 0, zone == kUp ? ah : 0, aw, ah);
        Stretch(dc, skins[kDownArrow], 0, h - ah, aw, ah, 0, zone == kDown ? ah : 0, aw, ah);
        // The normal thumb fills rows 0 to 220, its last piece being 11 rows from 210; the
        // highlighted one follows from row 221.
        const int32_t o = zone == kVerticalThumb ? 221 : 0;
        CSkinBitmap* thumb = skins[kVThumb];
        Stretch(dc, thumb, 0, p + 15, aw, l, 0, o + 30, aw, 10);
        Stretch(dc, thumb, 0, p + 15, aw, 15, 0, o, aw, 15);
        Stretch(dc, thumb, 0, p + ah + l - 11, aw, 11, 0, o + 210, aw, 11);
        Stretch(dc, thumb, 0, p + ah + l / 2 - 5, aw, 10, 0, o + 106, aw, 10);
    }
    return true;
}
