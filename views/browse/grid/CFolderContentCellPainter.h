// The thumbnail grid's cell painter: the shared cell drawing with the grid's own fonts.
#pragma once

#include "ui/catalogue/CThumbnailCellPainter.h"

class CGdiFont;

class CFolderContentCellPainter : public CThumbnailCellPainter
{
public:
    // The fonts stay the grid's.
    CFolderContentCellPainter(CGdiFont* gridCaptionFont, CGdiFont* gridNumberFont);

    void DrawCaption(HDC hdc, int32_t x, int32_t y, int32_t width, int32_t height, char* text, UINT flags) override;
    void DrawNumber(HDC hdc, int32_t x, int32_t y, int32_t width, int32_t height, int32_t number) override;

private:
    CGdiFont* gridCaptionFont;
    CGdiFont* gridNumberFont;
};
