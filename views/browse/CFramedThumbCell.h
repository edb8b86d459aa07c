// A 148 x 148 picture-file cell that also outlines the part of the picture its bitmap marks
// (CThumbnailBitmap::GetMarkedRect), in red.
#pragma once

#include "ui/CPainter.h"
#include "views/browse/CThumbCell.h"

class CFramedThumbCell : public CThumbCell, public CPainter
{
public:
    static constexpr int32_t kCellSize = 148;
    static constexpr COLORREF kFrameColor = 0x0000FF;

    explicit CFramedThumbCell(float zoom);

    // The cell as CThumbCell draws it, then the frame of a non-empty marked rectangle; same
    // result.
    int32_t DrawCell(HDC hdc, int32_t x, int32_t y, CThumbnailBitmap* picture, bool selected) override;
};
