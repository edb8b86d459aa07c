/*
 * Supplies the fonts, colours and mark bitmaps for a grid cell and leaves the layout to the
 * inherited DrawCell. Fonts and marks are made once in the constructor and owned here for the
 * painter's lifetime; drawing only lends out raw pointers to them. FreePictures stands apart from
 * this and works on the records' own picture data.
 */
#include "views/browse/grid/CFolderContentCellPainter.h"

#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CImageRecord.h"
#include "ui/CDibBitmap.h"
#include "ui/CGdiFont.h"
#include "ui/CSkinBitmap.h"

#include <algorithm>
#include <cstdio>

namespace {

std::unique_ptr<CSkinBitmap> Mark(HINSTANCE instance, int32_t resource)
{
    return std::make_unique<CSkinBitmap>(instance, resource, 0, true);
}

}  // namespace

CFolderContentCellPainter::CFolderContentCellPainter(HINSTANCE instance)
    : captionFont(std::make_unique<CGdiFont>(11, new CStringObject("Verdana"), false)),
      numberFont(std::make_unique<CGdiFont>(12, new CStringObject("Times New Roman"), false)),
      messageFont(std::make_unique<CGdiFont>(kMessageFontSize, kMessageFace, false)),
      missingMark(Mark(instance, 9036)),
      effectsMark(Mark(instance, 9028)),
      previewMark(Mark(instance, 9067)),
      rotationMark(Mark(instance, 9068)),
      keywordsMark(Mark(instance, 9071)),
      ratingStar(Mark(instance, 9080))
{
}

CFolderContentCellPainter::~CFolderContentCellPainter() = default;

bool CFolderContentCellPainter::DrawGridCell(HDC hdc, CImageRecord* record, int32_t x, int32_t y, int32_t cellWidth,
                                             int32_t cellHeight, int32_t index)
{
    // A null pointer stands for a mark the record does not call for. The first two marks are
    // passed for every record, so the choice to show them is not made here. The record is read
    // without a check and must not be null.
    return DrawCell(hdc, record, x, y, cellWidth, cellHeight, index, missingMark.get(), effectsMark.get(),
                    record->previewLength >= 11 ? previewMark.get() : nullptr,
                    record->rotation != 0 ? rotationMark.get() : nullptr,
                    record->keywordsLength >= 1 ? keywordsMark.get() : nullptr,
                    record->rating >= 1 ? ratingStar.get() : nullptr);
}

void CFolderContentCellPainter::DrawMessage(HDC hdc, int32_t width, int32_t height, const char* text)
{
    DrawGridMessage(hdc, messageFont->GetHandle(), width, height, text);
}

void CFolderContentCellPainter::DrawCaption(HDC hdc, int32_t x, int32_t y, int32_t width, int32_t height, char* text,
                                            UINT flags)
{
    DrawTextIn(hdc, captionFont->GetHandle(), 0xB4B4B4, x, y, width, height, text, flags);
}

void CFolderContentCellPainter::DrawNumber(HDC hdc, int32_t x, int32_t y, int32_t width, int32_t height,
                                           int32_t number)
{
    // Enough for any 32-bit value: -2147483648 takes 11 characters and the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", number);
    DrawTextIn(hdc, numberFont->GetHandle(), 0xA0A0A0, x, y, width, height, text, 0);
}

// Accepts a null list and skips null entries. Clearing both pointers makes a second call harmless
// and leaves no record pointing at freed memory; no other thread may be drawing from these records
// meanwhile.
void CFolderContentCellPainter::FreePictures(CPtrList* list)
{
    const int32_t n = list ? list->Count() : 0;
    for (int32_t i = 0; i < n; ++i)
        if (auto* record = static_cast<CImageRecord*>(list->GetAt(i))) {
            delete[] record->pixels;
            record->pixels = nullptr;
            delete record->bitmap;
            record->bitmap = nullptr;
        }
}
