/*
 * Paints a picture's bitmap and two lines of text into a cell whose size follows the zoom. SetZoom
 * derives the cell size from the base size, and DrawCell places the bitmap with that size, stores
 * the resulting corner for later readers and then writes the text. DrawCell changes the caller's
 * DC only for the time of the call: stretch mode, font, background mode and text colour are put
 * back before it returns.
 */
#include "views/browse/CThumbCell.h"

#include "core/ApplicationGlobals.h"
#include "core/CStringObject.h"
#include "ui/CGdiFont.h"
#include "ui/CTheme.h"
#include "ui/CThumbnailBitmap.h"

#include <algorithm>
#include <cstdio>

CThumbCell::CThumbCell(float zoomFactor, int32_t width, int32_t height)
    : font(std::make_unique<CGdiFont>(11, new CStringObject("Tahoma"), false)),
      textColor(g_theme ? g_theme->GetContrastTextColor(0) : 0xE6E6E6), baseWidth(width), baseHeight(height)
{
    // Called in the body because it multiplies the base sizes, which the initialiser list has set
    // by then.
    SetZoom(zoomFactor);
}

CThumbCell::~CThumbCell() = default;

void CThumbCell::SetHighlightColor(COLORREF color) { highlightColor = color; }
COLORREF CThumbCell::GetHighlightColor() { return highlightColor; }
int32_t CThumbCell::GetCellWidth() { return cellWidth; }
int32_t CThumbCell::GetCellHeight() { return cellHeight; }

void CThumbCell::SetValues(int32_t first, int32_t second)
{
    firstValue = first;
    secondValue = second;
}

void CThumbCell::SetTextColor(COLORREF color) { textColor = color; }
float CThumbCell::GetZoom() { return zoom; }

void CThumbCell::SetZoom(float zoomFactor)
{
    zoom = zoomFactor;
    cellWidth = int32_t(float(baseWidth) * zoom);
    cellHeight = int32_t(float(baseHeight) * zoom);
}

int32_t CThumbCell::DrawCell(HDC hdc, int32_t x, int32_t y, CThumbnailBitmap* picture, bool selected)
{
    // Both sizes travel in one integer: a 148 x 148 cell at zoom 1 gives 0x00940094, at zoom 0.5
    // it gives 0x004A004A.
    const int32_t packed = int32_t((uint32_t(cellHeight) << 16) | (uint32_t(cellWidth) & 0xFFFF));
    if (!hdc || !picture) return packed;
    int32_t bw = 0, bh = 0, dw = 0, dh = 0;
    picture->GetBoxSize(&bw, &bh);
    picture->GetDisplaySize(&dw, &dh);
    auto place = [&](int32_t w, int32_t h) {
        thumbnailLeft = x + (cellWidth - 1) / 2 - int32_t(float(w) * zoom) / 2;
        // 20 pixels at the bottom stay out of the centring, for the name. In a 148 pixel cell at
        // zoom 1 a 128 x 96 thumbnail lands at x + 9, y + 16; a taller one is held at the cell's
        // top edge.
        thumbnailTop = std::max(y, y + (cellHeight - 20) / 2 - int32_t(float(h) * zoom) / 2);
    };
    place(dw, dh);
    dh = std::min(dh, kThumbnailHeight);

    HDC source = CreateCompatibleDC(hdc);
    HGDIOBJ previousBitmap = source ? SelectObject(source, picture->GetHandle()) : nullptr;
    const int previousStretch = SetStretchBltMode(hdc, HALFTONE);
    if (bw >= 1 && bw <= kThumbnailWidth && bh >= 1 && bh <= kThumbnailHeight) {
        // A picture smaller than the thumbnail area is shown at its own size.
        place(bw, bh);
        thumbnailLeft = std::max(thumbnailLeft, x);
        StretchBlt(hdc, thumbnailLeft, thumbnailTop, int32_t(float(bw) * zoom), int32_t(float(bh) * zoom), source, 0,
                   0, kThumbnailWidth, kThumbnailHeight, SRCCOPY);
    } else if (dw > 0 && dh > 0) {
        StretchBlt(hdc, thumbnailLeft, thumbnailTop, int32_t(float(dw) * zoom), int32_t(float(dh) * zoom), source, 0,
                   0, kThumbnailWidth, kThumbnailHeight, SRCCOPY);
    }
    if (previousStretch) SetStretchBltMode(hdc, previousStretch);
    if (source) {
        // The picture's bitmap must leave the memory DC before the DC goes, since GDI lets a
        // bitmap be selected into only one DC at a time.
        SelectObject(source, previousBitmap);
        DeleteDC(source);
    }
    // Only a zoom of exactly 1 gets text; other scales end here with the bitmap alone.
    if (zoom != 1.0f) return packed;

    HGDIOBJ previousFont = SelectObject(hdc, font->GetHandle());
    const int previousMode = SetBkMode(hdc, TRANSPARENT);
    const COLORREF previousColor = ::SetTextColor(hdc, selected ? selectedTextColor : textColor);
    constexpr UINT kFlags = DT_SINGLELINE | DT_WORD_ELLIPSIS | DT_MODIFYSTRING;
    // Room for the ellipsis that DT_MODIFYSTRING may write.
    char name[300] = {};
    std::snprintf(name, sizeof name - 4, "%s", picture->GetName() ? picture->GetName() : "");
    RECT bottom{x + 3, y + cellHeight - 21, x + cellWidth - 6, y + cellHeight - 5};
    DrawTextA(hdc, name, -1, &bottom, kFlags | DT_CENTER);
    char size[64] = {};
    std::snprintf(size, sizeof size - 4, (picture->GetFlag() & 1) ? "(Exif) %dx%d" : "%dx%d", bw, bh);
    RECT top{x + 8, y + 3, x + cellWidth - 20, y + 16};
    DrawTextA(hdc, size, -1, &top, kFlags | DT_RIGHT);
    ::SetTextColor(hdc, previousColor);
    SetBkMode(hdc, previousMode);
    SelectObject(hdc, previousFont);
    return packed;
}
