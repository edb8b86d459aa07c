#include "views/browse/grid/CFolderContentCellPainter.h"

#include "ui/CGdiFont.h"

#include <cstdio>

CFolderContentCellPainter::CFolderContentCellPainter(CGdiFont* gridCaptionFont, CGdiFont* gridNumberFont)
    : gridCaptionFont(gridCaptionFont), gridNumberFont(gridNumberFont)
{
}

void CFolderContentCellPainter::DrawCaption(HDC hdc, int32_t x, int32_t y, int32_t width, int32_t height, char* text,
                                            UINT flags)
{
    DrawTextIn(hdc, gridCaptionFont->GetHandle(), 0xB4B4B4, x, y, width, height, text, flags);
}

void CFolderContentCellPainter::DrawNumber(HDC hdc, int32_t x, int32_t y, int32_t width, int32_t height,
                                           int32_t number)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", number);
    DrawTextIn(hdc, gridNumberFont->GetHandle(), 0xA0A0A0, x, y, width, height, text, 0);
}
