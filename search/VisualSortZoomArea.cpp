/*
 * Draws a small coloured map of the sorted pictures with a frame on it, and turns drags of that
 * frame into scroll requests. Messages bring a new map or a new position; each is stored and
 * rendered into a bitmap under the mutex, and painting merely copies that bitmap. Hovering and
 * dragging render again through the same path. Render() itself takes no lock, so its caller must
 * hold it.
 */
#include "search/VisualSortZoomArea.h"

#include "core/ApplicationGlobals.h"
#include "core/BusCodes.h"
#include "core/CControler.h"
#include "core/CHsvConverter.h"
#include "core/CRectangle.h"
#include "ui/CDibBitmap.h"
#include "ui/CMemoryDCBitmap.h"
#include "ui/UDialog.h"

namespace {

constexpr COLORREF kBackground = 0x444444;
constexpr COLORREF kHoverBackground = 0x4B4B4B;
constexpr COLORREF kLightEdge = 0x505050;
constexpr COLORREF kHoverLightEdge = 0x5A5A5A;
constexpr COLORREF kDarkEdge = 0x282828;
constexpr COLORREF kFrame = 0x787878;

// Two 16-bit numbers share one word: 0x0003000C gives 12 from Low() and 3 from High(), read below
// as 12 columns and 3 rows.
int32_t Low(BusWord word) { return int32_t(uint32_t(word) & 0xFFFF); }
int32_t High(BusWord word) { return int32_t((uint32_t(word) >> 16) & 0xFFFF); }
}  // namespace

VisualSortZoomArea::VisualSortZoomArea(UDialog* parent, int32_t id, int32_t x, int32_t y,
                                       int32_t width, int32_t height, DWORD exStyle)
    : UControl(parent, id, x, y, width, height, exStyle, true), overview(width, height)
{
    SetUp();
}

VisualSortZoomArea::VisualSortZoomArea(UControl* parent, int32_t id, int32_t x, int32_t y,
                                       int32_t width, int32_t height, DWORD exStyle)
    : UControl(parent, id, x, y, width, height, exStyle, false), overview(width, height)
{
    parentDialog = parent ? parent->GetParentDialog() : nullptr;
    Create();
    SetUp();
}

VisualSortZoomArea::VisualSortZoomArea(HINSTANCE instance, HWND parent, int32_t id, int32_t x,
                                       int32_t y, int32_t width, int32_t height, DWORD exStyle)
    : UControl(instance, parent, id, x, y, width, height, exStyle, false, 0),
      overview(width, height)
{
    Create();
    SetUp();
}

VisualSortZoomArea::~VisualSortZoomArea()
{
    if (mutex)
        CloseHandle(mutex);
}

void VisualSortZoomArea::SetUp()
{
    converter = std::make_unique<CHsvConverter>(0);
    // Created unowned. Because the mutex has a name, a second area opens the same one, so the
    // areas share a single lock.
    mutex = CreateMutexA(nullptr, FALSE, "MutexVisualSortZoomArea");
    bitmap = std::make_unique<CDibBitmap>(width, height, false);
    bitmap->Create();
    RenderAndRepaint();
}

// Waits at most 100 ms, so a busy renderer cannot hang the window. On false the caller must leave
// out its step and must not call Unlock().
bool VisualSortZoomArea::Lock()
{
    return mutex && WaitForSingleObject(mutex, 100) == WAIT_OBJECT_0;
}

void VisualSortZoomArea::Unlock()
{
    ReleaseMutex(mutex);
}

void VisualSortZoomArea::RenderAndRepaint()
{
    if (Lock()) {
        Render();
        Unlock();
    }
    // Comes after Unlock(), since DrawItem() needs the lock to paint. It runs even when rendering
    // was left out, and then the older picture is shown again.
    Invalidate(false);
}

void VisualSortZoomArea::Render()
{
    if (!bitmap || !bitmap->GetHandle())
        return;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc)
        return;
    HGDIOBJ previous = SelectObject(dc, bitmap->GetHandle());
    const int32_t w = width, h = height;
    FillRect(dc, hover ? kHoverBackground : kBackground, CRectangle(0, 0, w, h));
    Bevel(dc, hover ? kHoverLightEdge : kLightEdge, kDarkEdge, CRectangle(0, 0, w, h - 1));

    // The new map and its size take effect together here, so the loops below do not index one map
    // with the dimensions of another.
    if (pendingMap) {
        map = std::move(pendingMap);
        overview.SetMapSize(pendingColumns, pendingRows);
    }
    if (map) {
        int32_t cellWidth = 0, cellHeight = 0;
        overview.CellSize(&cellWidth, &cellHeight);
        for (int32_t row = 0; row < overview.MapRows(); ++row)
            for (int32_t column = 0; column < overview.MapColumns(); ++column) {
                // Each cell holds two neighbouring values, row by row: with 10 columns, row 2 and
                // column 3 start at (2 * 10 + 3) * 2 = 46. The map must therefore hold columns *
                // rows * 2 values.
                const size_t at = (size_t(row) * overview.MapColumns() + column) * 2;
                const int32_t colour =
                    CVisualSortOverview::CellColour(*converter, map[at], map[at + 1]);
                // A negative colour marks a cell with nothing to draw, and the background stays
                // visible there.
                if (colour < 0)
                    continue;
                int32_t left = 0, top = 0;
                overview.CellOrigin(column, row, &left, &top);
                FillRect(dc, COLORREF(colour),
                         CRectangle(left, top, left + cellWidth, top + cellHeight));
            }
    }
    const OverviewFrame& frame = overview.Frame();
    FrameRect(dc, kFrame, CRectangle(frame.left, frame.top, frame.right, frame.bottom));
    // The bitmap must leave this context before the context is deleted; GDI lets a bitmap be
    // selected into only one context at a time.
    SelectObject(dc, previous);
    DeleteDC(dc);
    bitmap->UpdateHandle();
}

bool VisualSortZoomArea::HandleMessage(int32_t code, BusWord value, BusWord second,
                                       BusWord object)
{
    if (code == bus::kMapPosition) {
        if (Lock()) {
            overview.FollowMap(uint32_t(value), uint32_t(second), uint32_t(object));
            Render();
            Unlock();
        }
        Invalidate(false);
        return true;
    }
    if (code != bus::kNewMap)
        return false;
    // The map is taken out of the message before the lock is tried. An empty one still counts as
    // handled and changes nothing.
    auto received = bus::Take<bus::kNewMap>(object);
    if (!received)
        return true;
    if (Lock()) {
        pendingMap = std::move(received);
        pendingColumns = Low(value);
        pendingRows = High(value);
        Render();
        Unlock();
    }
    Invalidate(false);
    return true;
}

bool VisualSortZoomArea::DrawItem(HDC hdc)
{
    if (!Lock())
        return true;
    {
        // The inner block ends the buffer's life before the lock is released.
        CMemoryDCBitmap buffer(hdc, width, height, 0);
        if (HDC dc = buffer.GetDC())
            bitmap->Draw(dc, 0, 0);
    }
    Unlock();
    return true;
}

bool VisualSortZoomArea::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (IsShown() && paint)
        DrawItem(paint->hdc);
    return true;
}

void VisualSortZoomArea::Clear()
{
    if (Lock()) {
        // Only the picture is wiped. The map is kept, so the next Render() draws its cells again.
        bitmap->Clear();
        Unlock();
    }
    Invalidate(false);
}

bool VisualSortZoomArea::OnLButtonDown(WPARAM, LPARAM lParam)
{
    if (overview.BeginDrag(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))) {
        SetCursor(LoadCursorA(nullptr, IDC_HAND));
        // With the capture, moves and the button release still arrive when the pointer leaves the
        // area during a drag.
        SetCapture(GetHwnd());
    }
    return true;
}

bool VisualSortZoomArea::OnMouseMove(WPARAM wParam, LPARAM lParam)
{
    UControl::OnMouseMove(wParam, lParam);
    // The macros keep the sign, which matters during a captured drag: left of or above the area
    // the coordinates are negative.
    const int32_t px = GET_X_LPARAM(lParam), py = GET_Y_LPARAM(lParam);
    const OverviewFrame& frame = overview.Frame();
    if (px >= frame.left && px < frame.right && py >= frame.top && py < frame.bottom)
        SetCursor(LoadCursorA(nullptr, IDC_HAND));
    hover = true;
    // A move scrolls only during a drag that OnLButtonDown() began. DragTo() fills both words of
    // the request, which is sent before the area is drawn again.
    if (overview.IsDragging()) {
        uint32_t request = 0, area = 0;
        overview.DragTo(px, py, &request, &area);
        if (g_controler)
            g_controler->Send(bus::kScrollRequest, BusWord(request), BusWord(area), 0);
    }
    RenderAndRepaint();
    return true;
}

bool VisualSortZoomArea::OnLButtonUp()
{
    overview.EndDrag();
    ReleaseCapture();
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    RenderAndRepaint();
    return true;
}

bool VisualSortZoomArea::OnMouseLeave()
{
    UControl::OnMouseLeave();
    hover = false;
    RenderAndRepaint();
    return true;
}
