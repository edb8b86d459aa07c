// Draws one cell of an image grid: background by colour label or marked state, the top and
// bottom bands, the frame of a marked or hovered cell, the thumbnail centred with a bevel and
// its pattern hits, the running number, name, type and pixel size, and the small marks (file
// missing, adjustments, stored preview, keywords, rotation, rating stars).
//
// Every image grid draws its cells with it while it renders its off-screen picture; DrawCell
// stores the cell rectangle in the record, which the grids' hit tests use. Called on the
// owner's worker with the owner's list lock held; it keeps no state between calls.
#pragma once

#include "ui/CPainter.h"

#include <cstdint>

class CGdiFont;
class CImageRecord;
class CSkinBitmap;

class CThumbnailCellPainter : public CPainter
{
public:
    static constexpr COLORREF kFrameColor = 0xFFBB77;
    static constexpr COLORREF kLabelColors[5] = {0x757491, 0x6E9190, 0x758A75, 0x917D74, 0x92747E};

    CThumbnailCellPainter();
    CThumbnailCellPainter(const CThumbnailCellPainter&) = delete;
    CThumbnailCellPainter& operator=(const CThumbnailCellPainter&) = delete;
    ~CThumbnailCellPainter() override;

    // The rectangle DrawCell fills with the cell's background before anything else: a grid
    // need not draw its own colour under it.
    CRectangle BackgroundOf(int32_t x, int32_t y, int32_t cellWidth, int32_t cellHeight) const;
    // The marks may be null (not drawn); index is the record's list index. Returns true.
    virtual bool DrawCell(HDC hdc, CImageRecord* record, int32_t x, int32_t y, int32_t cellWidth, int32_t cellHeight,
                          int32_t index, CSkinBitmap* missingMark, CSkinBitmap* effectsMark, CSkinBitmap* previewMark,
                          CSkinBitmap* rotationMark, CSkinBitmap* keywordsMark, CSkinBitmap* ratingStar);
    // Single-line, word-ellipsis text in 0xB4B4B4 with the caption font; the text may be
    // shortened in place.
    virtual void DrawCaption(HDC hdc, int32_t x, int32_t y, int32_t width, int32_t height, char* text, UINT flags);
    virtual void DrawNumber(HDC hdc, int32_t x, int32_t y, int32_t width, int32_t height, int32_t number);

    // The empty grid's text and its face and size, shared by every image grid.
    static constexpr int32_t kMessageFontSize = 24;
    static constexpr const char* kMessageFace = "Times New Roman";
    // The grid's scroll bar at the right edge of its client area.
    static constexpr int32_t kScrollBarWidth = 6;
    // Draws the empty grid's text in the message font over a grid of width x height: centred left
    // of the scroll bar on one line when it fits, else in whole words on centred lines, so that
    // no letter is cut.
    static void DrawGridMessage(HDC hdc, HFONT font, int32_t width, int32_t height, const char* text);

    // The background of a cell: the label colour (label clamped to 1..5), else the marked or
    // plain grey.
    static COLORREF BackgroundColor(int32_t colorLabel, bool marked);

protected:
    // Draws text with the font, colour and flags, restoring what the device context had.
    static void DrawTextIn(HDC hdc, HFONT font, COLORREF color, int32_t x, int32_t y, int32_t width, int32_t height,
                           char* text, UINT flags);

    CGdiFont* numberFont = nullptr;
    CGdiFont* captionFont = nullptr;
    float zoom = 1.0f;
    COLORREF frameColor = kFrameColor;
};
