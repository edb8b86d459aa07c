// Draws one cell of a thumbnail grid: the thumbnail centred in the cell and, at zoom 1, the
// picture's name on the bottom line and its size on the top line.
#pragma once

#include "platform/Gdi.h"

#include <cstdint>

class CDibBitmap;

class CThumbCell
{
public:
    // The cell is the given size times the zoom.
    CThumbCell(float zoom, int32_t cellWidth, int32_t cellHeight);
    virtual ~CThumbCell() = default;

    virtual int32_t GetCellWidth() const;
    virtual int32_t GetCellHeight() const;
    // The picture's display size (CDibBitmap::FitInto) is drawn centred; its box size is the
    // size caption ("%dx%d", "(Exif) %dx%d" when the picture is the Exif thumbnail), its name
    // the name caption. A selected cell gets a light background first.
    virtual void DrawCell(HDC hdc, int32_t x, int32_t y, CDibBitmap* picture, bool selected);
    // Marks the picture as the file's Exif thumbnail for the size caption.
    void SetExifThumbnail(bool flag) { exifThumbnail = flag; }

private:
    float zoom;
    int32_t cellWidth;
    int32_t cellHeight;
    bool exifThumbnail = false;
};
