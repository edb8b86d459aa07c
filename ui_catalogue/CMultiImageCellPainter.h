// Cell painter of the picture grid: the record's thumbnail at half size, a frame when the
// record is selected (with an optional marker) and once more while it is under the mouse.
#pragma once

#include "ui/CPainter.h"

#include <cstdint>

class CImageRecord;
class CSkinBitmap;

class CMultiImageCellPainter : public CPainter
{
public:
    explicit CMultiImageCellPainter(float scale);
    CMultiImageCellPainter(const CMultiImageCellPainter&) = delete;
    CMultiImageCellPainter& operator=(const CMultiImageCellPainter&) = delete;
    ~CMultiImageCellPainter() override;

    // The four trailing arguments are not used. Returns 1.
    virtual int32_t DrawCell(HDC hdc, CImageRecord* record, int32_t x, int32_t y, int32_t cellWidth,
                             int32_t cellHeight, int32_t index = 0, int32_t unused2 = 0, int32_t unused3 = 0,
                             int32_t unused4 = 0);
    virtual void SetFrameColor(COLORREF color);
    // Takes over the marker.
    virtual void SetMarkerBitmap(CSkinBitmap* marker);

private:
    float scale;
    COLORREF frameColor = 0x5E5E5E;
    CSkinBitmap* marker = nullptr;
};
