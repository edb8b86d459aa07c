/*
 * Lays out image records as a grid in an off-screen bitmap and keeps hover, clicks and scrolling
 * in step with it. A new list waits in pending until Render, the one place that makes it current,
 * draws the visible cells and stores their rectangles. HitTestRecord reads those rectangles, so
 * mouse handling depends on an earlier render. Methods that change what is shown take the data
 * mutex, call Render, release the mutex and then call Repaint; OnPaint merely copies the finished
 * bitmap.
 */
#include "ui_catalogue/UMultiImageView.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "core/CBoundedCounter.h"
#include "core/CNamedMutex.h"
#include "core/CPtrList.h"
#include "core/CRectangle.h"
#include "imaging/CImageRecord.h"
#include "ui/CDibBitmap.h"
#include "ui_catalogue/CMultiImageCellPainter.h"
#include "ui_catalogue/CThumbnailCellPainter.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr COLORREF kFrame = 0x444444;
constexpr COLORREF kFill = 0x303030;
constexpr int64_t kMaxThumbnailPixels = 25'000'000;   // the stored-picture decoder's limit

// Holds a named mutex for one scope when it could be had in time.
class ScopedMutex
{
public:
    // A null mutex or a failed wait leaves held false, so test the object before touching the
    // guarded data.
    ScopedMutex(CNamedMutex* mutex, DWORD milliseconds) : mutex(mutex), held(mutex && mutex->Lock(milliseconds) == 1)
    {
    }
    ~ScopedMutex()
    {
        if (held) mutex->Unlock();
    }
    // A copy would unlock the same mutex a second time.
    ScopedMutex(const ScopedMutex&) = delete;
    ScopedMutex& operator=(const ScopedMutex&) = delete;
    explicit operator bool() const { return held; }

private:
    CNamedMutex* mutex;
    bool held;
};

}  // namespace

UMultiImageView::UMultiImageView(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width,
                                 int32_t height, DWORD exStyle, bool createNow)
    : UControl(instance, parent, id, x, y, width, height, exStyle, createNow)
{
    // This first bitmap has no handle taken from it: pictureHandle stays null until Render has
    // swapped in a bitmap of the client size.
    picture = new CDibBitmap(width, height, false);
    char name[64];
    std::snprintf(name, sizeof name, "MutexUMultiImageView%d", id);
    dataMutex = new CNamedMutex(name, false);
    std::snprintf(name, sizeof name, "MutexUMultiImageViewBitmap%d", id);
    bitmapMutex = new CNamedMutex(name, false);
    // Runs a first Render. lastWidth and lastHeight are still -1, so it makes a new bitmap.
    SetList(nullptr);
}

UMultiImageView::~UMultiImageView()
{
    delete cellPainter;
    // The images are freed while the list still holds its records, so this must come before the
    // list is deleted.
    ReleaseRecordImages(current);
    delete current;
    delete pending;
    delete picture;
    delete dataMutex;
    delete bitmapMutex;
}

// Frees the images but leaves the records and the list alive. The pointers are set to null so that
// a later Render sees a missing thumbnail and a second call does no harm. Stops at the first null
// entry.
void UMultiImageView::ReleaseRecordImages(CPtrList* list)
{
    if (!list) return;
    const int32_t n = list->Count();
    for (int32_t i = 0; i < n; ++i) {
        auto* record = static_cast<CImageRecord*>(list->GetAt(i));
        if (!record) break;
        delete[] record->pixels;
        record->pixels = nullptr;
        delete record->bitmap;
        record->bitmap = nullptr;
    }
}

// --- settings ----------------------------------------------------------------------------------

int32_t UMultiImageView::SetCellPainter(CMultiImageCellPainter* painter)
{
    // Setting the painter already in use must not destroy it.
    if (painter != cellPainter) delete cellPainter;
    cellPainter = painter;
    return 0;
}

void UMultiImageView::SetVisibleLines(int32_t lines) { visibleLines = lines; }
// At least 1, because SetList divides by this count.
void UMultiImageView::SetPerLine(int32_t count) { perLine = std::max(count, 1); }
void UMultiImageView::SetCellWidth(int32_t value) { cellWidth = value; }
void UMultiImageView::SetCellHeight(int32_t value) { cellHeight = value; }
void UMultiImageView::SetScale(float value) { scale = value; }
void UMultiImageView::SetHoverEnabled(int32_t on) { hoverEnabled = on; }
void UMultiImageView::SetCatalog(CMainCatalog* value) { catalog = value; }

// Reports the list taken over by the last Render, not one still pending; an empty list is reported
// as null.
CPtrList* UMultiImageView::GetList() { return current && current->Count() > 0 ? current : nullptr; }

void UMultiImageView::Repaint()
{
    Invalidate(false);
    Update();
}

void UMultiImageView::FocusParent()
{
    if (parentControl) parentControl->Focus();
}

// --- lists -------------------------------------------------------------------------------------

bool UMultiImageView::SetList(CPtrList* list)
{
    {
        ScopedMutex lock(dataMutex, 1000);
        if (!lock) {
            delete list;   // the control owns what it is given
            return true;
        }
        delete pending;   // a list never taken over is replaced
        // A null list leaves pending empty, so the Render below keeps the current list and just
        // draws it again.
        pending = list;
        if (list && parentControl) {
            hovered = nullptr;
            firstLine = 0;
            const int32_t n = list->Count();
            // Rounds up to whole lines: 20 records at 3 per line give 6 + 1 = 7 lines. With 4
            // visible lines the counter's maximum is 3; when all lines fit it is 0.
            const int32_t lines = n / perLine + (n % perLine ? 1 : 0);
            if (positionCounter) {
                positionCounter->Set(0);
                positionCounter->SetUpper(std::max(0, lines - visibleLines));
            }
            parentControl->Invalidate(false);
            parentControl->Update();
        }
        Render();
    }
    // Repainted after the release: paint takes the same mutex on the user-interface thread.
    Repaint();
    return true;
}

bool UMultiImageView::Clear()
{
    {
        ScopedMutex lock(dataMutex, 1000);
        if (!lock) return false;
        // The lists are forgotten, not destroyed: their owner keeps them.
        current = nullptr;
        pending = nullptr;
        // The hovered record belongs to a list this control no longer holds, so the pointer must
        // go with it.
        hovered = nullptr;
        Render();
    }
    Repaint();
    return true;
}

bool UMultiImageView::Refresh()
{
    {
        ScopedMutex lock(dataMutex, 1000);
        if (!lock) return false;
        Render();
    }
    Repaint();
    return true;
}

// --- rendering ---------------------------------------------------------------------------------

void UMultiImageView::LoadThumbnail(CImageRecord* record, DbConnection* connection)
{
    // Fetches the stored thumbnail and the preview length. The length is kept even when no
    // thumbnail can be used. A record left without a bitmap is asked for again at the next Render
    // that shows it.
    int32_t size = 0, tw = 0, th = 0, mode = 0;
    // The unique_ptr takes the returned bytes, so the early return below frees them too.
    std::unique_ptr<uint8_t[]> bytes(catalog->LoadThumbnail(record->fileId, connection, &size, &tw, &th, &mode));
    int32_t previewLength = 0;
    if (catalog->GetPreviewDataLength(record->fileId, connection, false, &previewLength) == 0)
        record->previewLength = previewLength;
    // Sizes come from the catalogue file: more than the decoder takes is not allocated.
    if (!bytes || size <= 0 || tw <= 0 || th <= 0 || int64_t(tw) * th > kMaxThumbnailPixels) return;

    CDibBitmap* thumbnail = DecodeUpright(record, bytes.get(), size, tw, th, mode);
    // The old bitmap goes after decoding, so the record still has it while DecodeUpright runs.
    delete record->bitmap;
    record->bitmap = thumbnail;
}

// Draws into the existing bitmap while the client size is unchanged, and into a new one otherwise,
// which replaces the old at the end.
void UMultiImageView::Render()
{
    RECT client{};
    GetClientRect(GetHwnd(), &client);
    const int32_t w = client.right - client.left;
    const int32_t h = client.bottom - client.top;

    if (pending) {
        // Order matters: images first, then the list with its records, then the switch. hovered
        // points into the old list and is cleared with it.
        ReleaseRecordImages(current);
        delete current;
        current = pending;
        pending = nullptr;
        hovered = nullptr;
    }

    CDibBitmap* fresh = nullptr;
    HBITMAP target = pictureHandle;
    if (w != lastWidth || h != lastHeight) {
        lastWidth = w;
        lastHeight = h;
        // A client area of 0 x 0, as in a collapsed window, still gets a 1 x 1 bitmap.
        fresh = new CDibBitmap(std::max(w, 1), std::max(h, 1), false);
        fresh->Create();
        target = fresh->GetHandle();
    }
    if (!target) {
        delete fresh;
        return;
    }

    HDC dc = CreateCompatibleDC(nullptr);
    // The previous object is kept because a bitmap must be out of the device context before the
    // context is deleted or the bitmap is used elsewhere.
    HGDIOBJ previous = SelectObject(dc, target);
    FillFramedRect(dc, kFrame, CRectangle(0, 0, w, h), kFill);

    const int32_t n = current ? current->Count() : 0;
    if (n > 0) {
        const int32_t sx = StepX();
        const int32_t sy = StepY();
        // Skips whole lines: firstLine 2 with 3 per line starts at record 6.
        int32_t i = firstLine * perLine;
        int32_t x = 1;
        int32_t y = 1;
        CScopedConnection connection(catalog);
        // Stops below the client area or at the end of the list, so thumbnails are loaded just for
        // cells that come into view. A step of 0 draws nothing.
        while (y < h && i >= 0 && i < n && sx > 0 && sy > 0) {
            auto* record = static_cast<CImageRecord*>(current->GetAt(i));
            if (!record) break;
            if (cellPainter) {
                if (connection && !record->bitmap) LoadThumbnail(record, connection.get());
                // Stored before the painter is called, so the rectangle is set whatever the
                // painter does. In the other branch DrawCell of the plain painter stores it.
                record->cellLeft = x;
                record->cellTop = y;
                record->cellRight = x + sx - 1;
                record->cellBottom = y + sy - 1;
                // A painter that returns false ends the grid at this cell.
                if (!cellPainter->DrawCell(dc, record, x, y, cellWidth, cellHeight, i)) break;
            } else {
                // No marks are passed, so the plain painter also makes no file check.
                plainPainter.DrawCell(dc, record, x, y, cellWidth, cellHeight, i, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
            }
            ++i;
            x += sx;
            // Wraps when the next cell would not fit whole: at width 200 and step 65, cells start
            // at 1, 66 and 131, and 196 + 65 is too far. Lines thus follow the width while
            // firstLine counts by perLine, so perLine should equal the number of cells that fit.
            if (w < x + sx) {
                x = 1;
                y += sy;
            }
        }
    }
    SelectObject(dc, previous);
    DeleteDC(dc);

    if (fresh) {
        // The bitmap mutex covers just the exchange, not the drawing. On a timeout the old picture
        // stays, and sizes of -1 make the next Render build a new one.
        ScopedMutex swap(bitmapMutex, 1000);
        if (!swap) {
            delete fresh;
            lastWidth = lastHeight = -1;   // try again on the next render
            return;
        }
        delete picture;
        picture = fresh;
        pictureHandle = fresh->GetHandle();
    }
}

// Walks from the first visible record and compares the point with the stored rectangles. Right and
// bottom edges are exclusive: a cell stored as 1 to 65 takes x 1 to 64. The mouse handlers hold
// the data mutex around the call, as the list could otherwise be replaced during the walk.
CImageRecord* UMultiImageView::HitTestRecord(int32_t px, int32_t py)
{
    const int32_t n = current ? current->Count() : 0;
    if (n == 0) return nullptr;
    const int32_t sx = StepX();
    const int32_t sy = StepY();
    const int32_t w = lastWidth;
    const int32_t h = lastHeight;
    // Clamped so that a scroll position past the end still gives a valid index.
    int32_t i = std::clamp(firstLine * perLine, 0, n - 1);
    int32_t x = 1;
    int32_t y = 1;
    while (y < h && i < n) {
        auto* record = static_cast<CImageRecord*>(current->GetAt(i));
        if (!record) break;
        if (record->cellLeft <= px && px < record->cellRight && record->cellTop <= py && py < record->cellBottom)
            return record;
        ++i;
        x += sx;
        if (w < x) {
            x = 1;
            y += sy;
        }
        if (sx <= 0 || sy <= 0) break;
    }
    return nullptr;
}

// --- window messages ---------------------------------------------------------------------------

bool UMultiImageView::HandleMessage(int32_t code, BusWord flag, BusWord value, BusWord)
{
    if (code != kScrolled) return false;
    // A nonzero flag counts as handled but scrolls nothing.
    if (flag != 0) return true;
    firstLine = static_cast<int32_t>(value);
    {
        ScopedMutex lock(dataMutex, 1000);
        // If the mutex is not free in time, firstLine keeps the new value and takes effect at the
        // next Render.
        if (lock) Render();
    }
    Repaint();
    return true;
}

bool UMultiImageView::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (!paint) return true;
    ScopedMutex lock(dataMutex, 200);
    if (!lock) return true;
    // Until a Render has produced a bitmap, a plain framed area is painted instead.
    if (pictureHandle) {
        picture->Draw(paint->hdc, 0, 0);
    } else {
        FillFramedRect(paint->hdc, kFrame, CRectangle(0, 0, GetWidth(), GetHeight()), backgroundColor);
    }
    return true;
}

bool UMultiImageView::OnEraseBackground(WPARAM, LPARAM) { return true; }
bool UMultiImageView::OnMouseWheel(WPARAM, LPARAM) { return true; }

bool UMultiImageView::OnMouseMove(WPARAM wParam, LPARAM lParam)
{
    UControl::OnMouseMove(wParam, lParam);
    FocusParent();
    if (!current || !hoverEnabled) return true;
    {
        ScopedMutex lock(dataMutex, 1000);
        if (!lock) return true;
        // The old flag is cleared before the new one is set, so moving within one cell leaves it
        // at 1 and leaving it marks at most one record.
        if (hovered) hovered->hovered = 0;
        hovered = HitTestRecord(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        if (hovered) hovered->hovered = 1;
        Render();
    }
    Repaint();
    return true;
}

bool UMultiImageView::OnMouseLeave()
{
    UControl::OnMouseLeave();
    if (!current) return true;
    {
        ScopedMutex lock(dataMutex, 1000);
        if (!lock) return true;
        // Without this the last cell would keep its hover mark after the pointer has left.
        if (hovered) hovered->hovered = 0;
        hovered = nullptr;
        Render();
    }
    Repaint();
    return true;
}

bool UMultiImageView::OnLButtonDown(WPARAM, LPARAM lParam)
{
    FocusParent();
    if (!current) return true;
    bool repaint = false;
    {
        ScopedMutex lock(dataMutex, 1000);
        if (!lock) return true;
        CImageRecord* record = HitTestRecord(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        if (record && listener) {
            // The listener runs with the data mutex held, so the record cannot be freed by a
            // SetList on another thread meanwhile. It should return soon, since paints skip frames
            // while it runs. Its result decides on the repaint; the Render after it picks up
            // changes it made to the record.
            repaint = listener->HandleMessage(id, kRecordClicked, 0, reinterpret_cast<BusWord>(record));
            Render();
        }
    }
    if (repaint) Repaint();
    return true;
}
