// Draws one picture of a list of picture files into a fixed-size cell: the picture's small
// bitmap centred and, at full scale, its name along the bottom and its pixel size (marked
// "(Exif)" when the picture's flag says it came with Exif data) along the top. The contact
// sheet draws its pages with it.
#pragma once

#include "core/CRootObject.h"
#include "platform/Gdi.h"

#include <cstdint>
#include <memory>

class CGdiFont;
class CThumbnailBitmap;

class CThumbCell : public CRootObject
{
public:
    static constexpr COLORREF kHighlightColor = 0x4688EF;
    static constexpr COLORREF kSelectedTextColor = 0x141414;
    // The thumbnail area of a picture bitmap.
    static constexpr int32_t kThumbnailWidth = 128;
    static constexpr int32_t kThumbnailHeight = 96;

    // The cell is the base size times the zoom (truncated).
    CThumbCell(float zoom, int32_t baseWidth, int32_t baseHeight);
    ~CThumbCell() override;

    // Draws the picture into the cell at (x, y); returns (cell height << 16) | cell width, also
    // for a null picture (which draws nothing).
    virtual int32_t DrawCell(HDC hdc, int32_t x, int32_t y, CThumbnailBitmap* picture, bool selected);
    virtual void SetHighlightColor(COLORREF color);
    virtual COLORREF GetHighlightColor();
    virtual int32_t GetCellWidth();
    virtual int32_t GetCellHeight();
    virtual void SetValues(int32_t first, int32_t second);
    virtual void SetTextColor(COLORREF color);
    virtual float GetZoom();
    // Keeps the zoom and sizes the cell again from the base size.
    virtual void SetZoom(float zoom);

    // Where the last DrawCell put the thumbnail.
    int32_t GetThumbnailLeft() const { return thumbnailLeft; }
    int32_t GetThumbnailTop() const { return thumbnailTop; }
    COLORREF GetTextColor() const { return textColor; }

private:
    int32_t thumbnailLeft = 0;
    int32_t thumbnailTop = 0;
    int32_t cellWidth = 0;
    int32_t cellHeight = 0;
    std::unique_ptr<CGdiFont> font;
    float zoom = 1.0f;
    COLORREF highlightColor = kHighlightColor;
    int32_t secondValue = 0;
    COLORREF textColor;
    COLORREF selectedTextColor = kSelectedTextColor;
    int32_t firstValue = 0;
    int32_t baseWidth;
    int32_t baseHeight;
};
