/*
 * Paints one grid cell from the record's bitmap and its marked and hovered states.
 */
#include "ui_catalogue/CMultiImageCellPainter.h"

#include "core/CRectangle.h"
#include "imaging/CImageRecord.h"
#include "ui/CDibBitmap.h"
#include "ui/CSkinBitmap.h"

CMultiImageCellPainter::CMultiImageCellPainter(float scale) : scale(scale) {}

CMultiImageCellPainter::~CMultiImageCellPainter() { delete marker; }

void CMultiImageCellPainter::SetFrameColor(COLORREF color) { frameColor = color; }

void CMultiImageCellPainter::SetMarkerBitmap(CSkinBitmap* bitmap)
{
    // Setting the current marker again must not delete it, as the same pointer is kept below. Null
    // removes the marker.
    if (bitmap != marker) delete marker;
    marker = bitmap;
}

int32_t CMultiImageCellPainter::DrawCell(HDC hdc, CImageRecord* record, int32_t x, int32_t y, int32_t cellWidth,
                                         int32_t cellHeight, int32_t, int32_t, int32_t, int32_t)
{
    if (!record) return 1;
    const int32_t w = static_cast<int32_t>(cellWidth * scale);
    const int32_t h = static_cast<int32_t>(cellHeight * scale);
    const int32_t hw = w / 2;
    const int32_t hh = h / 2;
    if (record->bitmap) {
        int32_t tw = 0, th = 0;
        record->bitmap->GetSize(&tw, &th);
        // The half-size picture ends at the frame's lower right corner: with w 160 and tw 100 it
        // spans x + 30 to x + 80, where the frame ends too.
        record->bitmap->StretchDraw(hdc, x + hw - tw / 2, y + hh - th / 2, tw / 2, th / 2);
    }
    if (record->marked == 1) {
        FrameRect(hdc, frameColor, CRectangle(x, y, x + hw, y + hh));
        if (marker) marker->AlphaDraw(hdc, x + 1, y + 2, 19, 17, 0, 51, 19, 17);
    }
    // This is the same rectangle and colour as the selection frame, so on a marked record it
    // changes nothing visible.
    if (record->hovered) FrameRect(hdc, frameColor, CRectangle(x, y, x + hw, y + hh));
    return 1;
}
