// The cell painter of the image grids (the thumbnail grid and the search results): the shared
// cell drawing with the grids' caption and number fonts, the marks a cell shows for its record
// (missing file, effects, stored preview, turned, keywords, rating), and the large message an
// empty grid shows in its middle.
#pragma once

#include "ui_catalogue/CThumbnailCellPainter.h"

#include <cstdint>
#include <memory>

class CGdiFont;
class CImageRecord;
class CPtrList;
class CSkinBitmap;

class CFolderContentCellPainter : public CThumbnailCellPainter
{
public:
    // The marks come from the instance's skin.
    explicit CFolderContentCellPainter(HINSTANCE instance);
    ~CFolderContentCellPainter() override;

    // The record's cell with the marks its fields call for.
    bool DrawGridCell(HDC hdc, CImageRecord* record, int32_t x, int32_t y, int32_t cellWidth, int32_t cellHeight,
                      int32_t index);
    // The empty grid's text (DrawGridMessage with the grid's message font).
    void DrawMessage(HDC hdc, int32_t width, int32_t height, const char* text);

    void DrawCaption(HDC hdc, int32_t x, int32_t y, int32_t width, int32_t height, char* text, UINT flags) override;
    void DrawNumber(HDC hdc, int32_t x, int32_t y, int32_t width, int32_t height, int32_t number) override;

    // Frees the decoded pixels and thumbnails of the list's records (the records stay).
    static void FreePictures(CPtrList* list);

private:
    std::unique_ptr<CGdiFont> captionFont;
    std::unique_ptr<CGdiFont> numberFont;
    std::unique_ptr<CGdiFont> messageFont;
    std::unique_ptr<CSkinBitmap> missingMark;
    std::unique_ptr<CSkinBitmap> effectsMark;
    std::unique_ptr<CSkinBitmap> previewMark;
    std::unique_ptr<CSkinBitmap> rotationMark;
    std::unique_ptr<CSkinBitmap> keywordsMark;
    std::unique_ptr<CSkinBitmap> ratingStar;
};
