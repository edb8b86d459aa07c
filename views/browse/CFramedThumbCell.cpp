/*
 * Lets the base cell draw first, because that call stores the thumbnail's corner, then shifts the
 * bitmap's marked rectangle by that corner and outlines it on top of the picture.
 */
#include "views/browse/CFramedThumbCell.h"

#include "ui/CThumbnailBitmap.h"

CFramedThumbCell::CFramedThumbCell(float zoom) : CThumbCell(zoom, kCellSize, kCellSize) {}

int32_t CFramedThumbCell::DrawCell(HDC hdc, int32_t x, int32_t y, CThumbnailBitmap* picture, bool selected)
{
    const int32_t packed = CThumbCell::DrawCell(hdc, x, y, picture, selected);
    // Without a DC or picture the base returns early, so the stored corner would still belong to
    // an earlier cell.
    if (!hdc || !picture) return packed;
    const RECT mark = picture->GetMarkedRect();
    if (mark.right <= mark.left || mark.bottom <= mark.top) return packed;
    const int32_t left = GetThumbnailLeft();
    const int32_t top = GetThumbnailTop();
    FrameRect(hdc, kFrameColor, CRectangle(left + mark.left, top + mark.top, left + mark.right, top + mark.bottom));
    return packed;
}
