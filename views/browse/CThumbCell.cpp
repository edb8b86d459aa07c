#include "views/browse/CThumbCell.h"

#include "ui/CDibBitmap.h"

#include <cstdio>
#include <cstring>

CThumbCell::CThumbCell(float zoomFactor, int32_t width, int32_t height)
    : zoom(zoomFactor), cellWidth(int32_t(float(width) * zoomFactor)), cellHeight(int32_t(float(height) * zoomFactor))
{
}

int32_t CThumbCell::GetCellWidth() const { return cellWidth; }
int32_t CThumbCell::GetCellHeight() const { return cellHeight; }

void CThumbCell::DrawCell(HDC hdc, int32_t x, int32_t y, CDibBitmap* picture, bool selected)
{
    if (!hdc || !picture)
        return;
    if (selected) {
        RECT cell{x, y, x + cellWidth, y + cellHeight};
        HBRUSH brush = CreateSolidBrush(0xF0E0D0);
        FillRect(hdc, &cell, brush);
        DeleteObject(brush);
    }
    int32_t w = 0, h = 0;
    picture->GetDisplaySize(&w, &h);
    if (w <= 0 || h <= 0)
        picture->GetSize(&w, &h);
    const int32_t scaledW = int32_t(float(w) * zoom);
    const int32_t scaledH = int32_t(float(h) * zoom);
    picture->StretchDraw(hdc, x + (cellWidth - scaledW) / 2, y + (cellHeight - scaledH) / 2, scaledW, scaledH);
    if (zoom != 1.0f)
        return;

    HGDIOBJ oldFont = SelectObject(hdc, GetStockObject(DEFAULT_GUI_FONT));
    const int oldMode = SetBkMode(hdc, TRANSPARENT);
    const COLORREF oldColor = SetTextColor(hdc, 0x000000);
    int32_t boxW = 0, boxH = 0;
    picture->GetBoxSize(&boxW, &boxH);
    char size[64];
    std::snprintf(size, sizeof size, exifThumbnail ? "(Exif) %dx%d" : "%dx%d", boxW, boxH);
    RECT top{x + 6, y + 5, x + cellWidth - 6, y + 18};
    DrawTextA(hdc, size, -1, &top, DT_CENTER | DT_SINGLELINE | DT_TOP);
    char name[272];
    std::snprintf(name, sizeof name, "%s", picture->GetName() ? picture->GetName() : "");
    RECT bottom{x + 6, y + cellHeight - 19, x + cellWidth - 6, y + cellHeight - 6};
    DrawTextA(hdc, name, -1, &bottom, DT_CENTER | DT_SINGLELINE | DT_BOTTOM | DT_END_ELLIPSIS);
    SetTextColor(hdc, oldColor);
    SetBkMode(hdc, oldMode);
    SelectObject(hdc, oldFont);
}
