/*
 * Shows one sample picture centred in the control and lets the user move or resize a square over
 * it. A bus message loads the pixels and sets the origin and the square. Mouse, grow and shrink
 * actions then change the square, clamp it to the picture area, copy it to the counters and
 * announce it, in that order, so a listener finds current counters. Square and counters are in
 * client coordinates, with the origin as the offset to picture pixels.
 */
#include "patterns/USamplePicker.h"

#include "catalogue/CPictureRecord.h"
#include "core/ApplicationGlobals.h"
#include "core/BusCodes.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CRectangle.h"
#include "ui/CDibBitmap.h"
#include "ui/CMemoryDCBitmap.h"

#include <algorithm>
#include <memory>

namespace
{
constexpr int32_t kPictureWidth = 128;
constexpr int32_t kPictureHeight = 96;
// Three bytes per pixel without row padding: 128 * 96 * 3 = 36864.
constexpr uint32_t kPictureBytes = kPictureWidth * kPictureHeight * 3;

// The caller owns the returned counter; the destructor deletes all three.
CBoundedCounter* NewCounter()
{
    auto* counter = new CBoundedCounter(0);
    counter->SetLower(0);
    counter->SetUpper(100);
    return counter;
}

// The cast keeps the sign: while the mouse is captured, a point left of the control has a negative
// x. 0xFFFB must read as -5, not 65531.
int32_t ClientX(LPARAM lParam) { return static_cast<int16_t>(LOWORD(lParam)); }
int32_t ClientY(LPARAM lParam) { return static_cast<int16_t>(HIWORD(lParam)); }
} // namespace

USamplePicker::USamplePicker(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                             DWORD exStyle)
    : UControl(parent, id, x, y, width, height, exStyle, true)
{
    Init(width, height);
}

USamplePicker::USamplePicker(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                             DWORD exStyle)
    : UControl(parent, id, x, y, width, height, exStyle, true)
{
    Init(width, height);
}

USamplePicker::USamplePicker(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width,
                             int32_t height, DWORD exStyle)
    : UControl(instance, parent, id, x, y, width, height, exStyle, true)
{
    Init(width, height);
}

void USamplePicker::Init(int32_t width, int32_t height)
{
    // 25 is half the initial square size of 50, so a control 200 wide gets a square from 75 to
    // 125.
    squareLeft = width / 2 - 25;
    squareTop = height / 2 - 25;
    squareRight = squareLeft + squareSize;
    squareBottom = squareTop + squareSize;
    picture = new CDibBitmap(kPictureWidth, kPictureHeight, true);
    picture->Create();
    xCounter = NewCounter();
    yCounter = NewCounter();
    sizeCounter = NewCounter();
}

USamplePicker::~USamplePicker()
{
    delete picture;
    delete xCounter;
    delete yCounter;
    delete sizeCounter;
}

bool USamplePicker::HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3)
{
    if (code == bus::kShowSample)
        return OnEvent(code, word1, word2, word3);
    return UControl::HandleMessage(code, word1, word2, word3);
}

bool USamplePicker::OnEvent(int32_t code, BusWord, BusWord, BusWord object)
{
    if (code != bus::kShowSample)
        return false;
    // Taken before any early return, so the object is released on every path.
    auto holder = bus::Take<bus::kShowSample>(object);
    if (!picture)
        return true;
    if (!holder) {
        // Sample id -1 silences NotifyChange and origin -1 makes DrawItem leave out picture and
        // square.
        sampleId = -1;
        originX = originY = -1;
        ClearPicture();
        Invalidate(true);
        return true;
    }
    CPictureRecord* record = holder->GetRecord();
    // Only a whole 128 x 96 RGB picture is shown; a shorter buffer would be read past its end.
    if (record && record->pixels && record->pixelBytes >= kPictureBytes) {
        sampleId = record->sampleId;
        boxWidth = record->width;
        boxHeight = record->height;
        picture->FitInto(boxWidth, boxHeight);
        picture->GetDisplaySize(&displayWidth, &displayHeight);
        // Centres the picture: a control 200 wide with a 128 wide picture gives 36. The lower
        // limit of 0 keeps a real origin distinct from the -1 that means no picture.
        originX = std::max(0, GetWidth() / 2 - displayWidth / 2);
        originY = std::max(0, GetHeight() / 2 - displayHeight / 2);
        displayHeight = std::min(displayHeight, kPictureHeight);
        squareLeft = record->sampleRect[0];
        squareTop = record->sampleRect[1];
        // The size comes from the stored width alone, as the selection is always square. The
        // rectangle is relative to the picture, hence the origin added next: left 10 with origin
        // 36 becomes 46.
        squareSize = std::max(record->sampleRect[2] - record->sampleRect[0], kMinimumSize);
        squareLeft += originX;
        squareTop += originY;
        ClampSquare();
        picture->SetPixelsRGB(record->pixels, 3);
        picture->UpdateHandle();
    }
    Invalidate(true);
    return true;
}

// Moves the square into the displayed picture without changing its size, then derives right and
// bottom from left and top. Callers therefore set only left, top and size. With origin 36 and
// display width 128 the area ends at 164, so a square of 40 at left 150 moves to 124.
void USamplePicker::ClampSquare()
{
    const int32_t areaRight = originX + displayWidth;
    const int32_t areaBottom = originY + displayHeight;
    squareLeft = std::max(squareLeft, originX);
    squareTop = std::max(squareTop, originY);
    if (squareLeft > areaRight - squareSize)
        squareLeft = areaRight - squareSize;
    if (squareTop > areaBottom - squareSize)
        squareTop = areaBottom - squareSize;
    squareRight = squareLeft + squareSize;
    squareBottom = squareTop + squareSize;
    if (squareRight > areaRight) {
        squareLeft = areaRight - squareSize;
        squareRight = squareLeft + squareSize;
    }
    if (squareBottom > areaBottom) {
        squareTop = areaBottom - squareSize;
        squareBottom = squareTop + squareSize;
    }
}

void USamplePicker::NotifyChange()
{
    if (sampleId == -1 || !g_controler)
        return;
    // The masks keep each coordinate in its own 16 bits. Origin x 36 and y 10 give 0x000A0024.
    const BusWord origin = BusWord((uint32_t(originY & 0xFFFF) << 16) | uint32_t(originX & 0xFFFF));
    g_controler->Send(bus::kSamplePickerChanged, sampleId, origin, 0);
}

void USamplePicker::StoreCounters()
{
    xCounter->Set(squareLeft);
    yCounter->Set(squareTop);
    sizeCounter->Set(squareSize);
}

bool USamplePicker::DrawItem(HDC target)
{
    const int32_t w = GetWidth();
    const int32_t h = GetHeight();
    CMemoryDCBitmap buffer(target, w, h, 0);
    HDC dc = buffer.GetDC();
    if (!dc)
        return true;
    FillRect(dc, hover ? 0x505050 : 0x444444, CRectangle(0, 0, w, h));
    Bevel(dc, hover ? 0x5A5A5A : 0x505050, 0x282828, CRectangle(0, 0, w, h - 1));
    if (picture && originX != -1) {
        bool drawn = false;
        // The stored size is preferred while it fits 128 x 96; otherwise the size reported by the
        // bitmap is used.
        if (boxWidth >= 1 && boxWidth <= kPictureWidth && boxHeight >= 1 && boxHeight <= kPictureHeight) {
            SetStretchBltMode(dc, HALFTONE);
            picture->StretchDraw(dc, originX, originY, boxWidth, boxHeight);
            drawn = true;
        } else if (displayWidth >= 1 && displayHeight >= 1) {
            SetStretchBltMode(dc, HALFTONE);
            picture->StretchDraw(dc, originX, originY, displayWidth, displayHeight);
            drawn = true;
        }
        if (drawn)
            FrameRect(dc, frameColor, CRectangle(squareLeft, squareTop, squareRight, squareBottom));
    }
    return true;
}

bool USamplePicker::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (paint && IsShown())
        DrawItem(paint->hdc);
    return true;
}

bool USamplePicker::OnLButtonDown(WPARAM, LPARAM lParam)
{
    const int32_t x = ClientX(lParam);
    const int32_t y = ClientY(lParam);
    if (x >= squareLeft && x < squareRight && y >= squareTop && y < squareBottom) {
        // Remembers where inside the square it was gripped, so it doesn't jump to the cursor.
        // Pressed at x 60 with left 46, the grip is 14; a move to 70 puts left at 56.
        grabX = x - squareLeft;
        grabY = y - squareTop;
        dragging = true;
        SetCursor(LoadCursorA(nullptr, IDC_HAND));
        // Capture keeps move and release messages coming when the cursor leaves the control during
        // a drag.
        SetCapture(GetHwnd());
    }
    return true;
}

bool USamplePicker::OnMouseMove(WPARAM wParam, LPARAM lParam)
{
    UControl::OnMouseMove(wParam, lParam);
    const int32_t x = ClientX(lParam);
    const int32_t y = ClientY(lParam);
    if (x >= squareLeft && x < squareRight && y >= squareTop && y < squareBottom)
        SetCursor(LoadCursorA(nullptr, IDC_HAND));
    hover = true;
    if (dragging) {
        squareLeft = x - grabX;
        squareTop = y - grabY;
        ClampSquare();
        // The counters follow each step of the drag, but the bus message waits for the button
        // release.
        StoreCounters();
    }
    Invalidate(true);
    return true;
}

bool USamplePicker::OnMouseLeave()
{
    UControl::OnMouseLeave();
    hover = false;
    Invalidate(true);
    return true;
}

bool USamplePicker::OnLButtonUp()
{
    dragging = false;
    ReleaseCapture();
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    NotifyChange();
    return true;
}

void USamplePicker::ClearPicture()
{
    // Also reached from OnEvent when a message without a sample arrives.
    if (!picture)
        return;
    picture->Clear();
    picture->UpdateHandle();
    Invalidate(false);
}

CDibBitmap* USamplePicker::GetPicture() { return picture; }

void USamplePicker::GetCounters(CBoundedCounter** x, CBoundedCounter** y, CBoundedCounter** size)
{
    // Callers may pass null for a counter they don't need. The returned pointers are valid only
    // while the picker exists.
    if (x)
        *x = xCounter;
    if (y)
        *y = yCounter;
    if (size)
        *size = sizeCounter;
}

void USamplePicker::Grow()
{
    // Two pixels outward on each side keep the centre in place until clamping moves it: left 60
    // with size 40 becomes 58 with 44, centre 80 both times.
    squareLeft -= 2;
    squareTop -= 2;
    squareSize += 4;
    ClampSquare();
    StoreCounters();
    Invalidate(true);
    NotifyChange();
}

void USamplePicker::Shrink()
{
    squareLeft += 2;
    squareTop += 2;
    // Size 42 becomes 38, while 27 would fall to 23 and is held at 25.
    squareSize = std::max(squareSize - 4, kMinimumSize);
    ClampSquare();
    StoreCounters();
    Invalidate(true);
    NotifyChange();
}
