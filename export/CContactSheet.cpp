/*
 * Lays the thumbnails of a picture list out in rows on a white page and hands over each page as it
 * fills. Render draws through a device context on the sheet's own bitmap, and HandOver gives the
 * receiver the sheet itself. The bitmap is then cleared for the next page, so a receiver must take
 * what it needs of the picture within TakePage.
 */
#include "export/CContactSheet.h"

#include "catalogue/CPictureRecord.h"
#include "catalogue/CPictureRecordList.h"
#include "core/CStringObject.h"
#include "ui/CThumbnailBitmap.h"
#include "views/browse/CThumbCell.h"

#include <cstdio>
#include <memory>

CContactSheet::CContactSheet(int32_t pageWidth, int32_t pageHeight, CContactSheetPageReceiver* pageReceiver)
    : CDibBitmap(pageWidth, pageHeight, false), receiver(pageReceiver)
{
}

CContactSheet::~CContactSheet()
{
    // The sheet owns the receiver and the title; the context and the picture list are left to
    // others.
    delete receiver;
    delete title;
}

void CContactSheet::SetPageContext(CRootObject* object) { context = object; }

bool CContactSheet::SetPictureList(CPictureRecordList* list)
{
    pictures = list;
    return true;
}

void CContactSheet::ClearPage(HDC dc)
{
    int32_t w = 0, h = 0;
    GetSize(&w, &h);
    RECT page{0, 0, w, h};
    FillRect(dc, &page, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

void CContactSheet::HandOver(int32_t pageNumber)
{
    UpdateHandle();
    if (!receiver)
        return;
    char name[600];
    // Title "Holiday" and page 2 give "Holiday 2".
    std::snprintf(name, sizeof name, "%s %d", title && title->CStr() ? title->CStr() : "", pageNumber);
    int32_t w = 0, h = 0;
    GetSize(&w, &h);
    receiver->SetContext(context);
    receiver->SetPage(this);
    receiver->SetSize(w, h);
    receiver->TakePage(new CStringObject(name), 0);
}

bool CContactSheet::Render(CStringObject* newTitle)
{
    // Takes the new title over. Passing the current one again must not delete it, as it is still
    // used for the page names.
    if (newTitle != title) {
        delete title;
        title = newTitle;
    }
    int32_t pageNumber = 1;
    bool pageHasContent = false;
    if (!pictures || !pictures->NextRecord(true) || !Create())
        return true;

    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldBitmap = SelectObject(dc, GetHandle());
    ClearPage(dc);
    int32_t pageWidth = 0, pageHeight = 0;
    GetSize(&pageWidth, &pageHeight);

    CThumbCell cell(1.0f, kCellSize, kCellSize);
    cell.SetTextColor(0);   // black names on the white page
    HBRUSH frame = CreateSolidBrush(RGB(0xC8, 0xC8, 0xC8));
    int32_t x = 0, y = 0;
    for (CPictureRecord* record = pictures->NextRecord(true); record; record = pictures->NextRecord(false)) {
        if (record->kind != CPictureRecord::kFile || !record->pixels)
            continue;   // records without thumbnail pixels leave no gap
        auto thumbnail = std::make_unique<CThumbnailBitmap>(128, 96, true);
        if (!thumbnail->Create())
            continue;
        thumbnail->SetPixelsRGB(record->pixels, 3);
        thumbnail->SetName(record->findData.cFileName);
        thumbnail->FitInto(record->width, record->height);
        thumbnail->UpdateHandle();
        const int32_t size = cell.DrawCell(dc, x, y, thumbnail.get(), false);
        // The cell's size comes packed, width in the low 16 bits and height above: 0x00A00080 is
        // 128 wide and 160 high.
        const int32_t cw = size & 0xFFFF;
        const int32_t ch = size >> 16;
        RECT border{x + 2, y + 2, x + cw - 4, y + ch - 4};
        FrameRect(dc, &border, frame);
        pageHasContent = true;
        x += cw;
        // Starts a new row when another cell of this width would not fit: on a page 800 wide with
        // cells of 150, x = 600 still takes a fifth cell and x = 750 wraps.
        if (pageWidth - cw < x) {
            x = 0;
            y += ch;
        }
        // A full page goes out at once, and clearing pageHasContent keeps a blank page from
        // following when the list ends exactly here.
        if (pageHeight - ch < y) {
            HandOver(pageNumber++);
            ClearPage(dc);
            x = y = 0;
            pageHasContent = false;
        }
    }
    DeleteObject(frame);
    // The bitmap belongs to the sheet and outlives the device context, so it is selected out
    // before the context is deleted.
    SelectObject(dc, oldBitmap);
    DeleteDC(dc);
    UpdateHandle();
    if (pageHasContent)
        HandOver(pageNumber);
    return true;
}
