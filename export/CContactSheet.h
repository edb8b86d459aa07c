// Lays the thumbnails of a picture list out as pages of a contact sheet: the sheet itself is a
// 32-bit bitmap of the page size, filled with a grid of 148 x 148 cells (thumbnail, name, size,
// thin grey frame). Every full page, and the last partly filled one, goes to the page receiver
// with the name "<title> <page number>".
#pragma once

#include "ui/CDibBitmap.h"

#include <cstdint>

class CPictureRecordList;
class CStringObject;

// What receives the pages (printing, saving, showing): called in this order for every page.
class CContactSheetPageReceiver
{
public:
    virtual ~CContactSheetPageReceiver() = default;
    virtual void SetContext(CRootObject* context) = 0;
    virtual void SetPage(CDibBitmap* page) = 0;   // valid during the call of TakePage only
    virtual void SetSize(int32_t width, int32_t height) = 0;
    // Takes the page name over.
    virtual void TakePage(CStringObject* name, int32_t reserved) = 0;
};

class CContactSheet : public CDibBitmap
{
public:
    static constexpr int32_t kCellSize = 148;

    // receiver: owned (may be null: pages are drawn but nobody receives them).
    CContactSheet(int32_t pageWidth, int32_t pageHeight, CContactSheetPageReceiver* receiver);
    ~CContactSheet() override;

    // Handed to the receiver before every page; not owned.
    virtual void SetPageContext(CRootObject* context);
    // Not owned.
    virtual bool SetPictureList(CPictureRecordList* list);
    // Takes the title over; always true.
    virtual bool Render(CStringObject* title);

private:
    void HandOver(int32_t pageNumber);
    void ClearPage(HDC dc);

    CContactSheetPageReceiver* receiver;
    CStringObject* title = nullptr;
    CPictureRecordList* pictures = nullptr;
    CRootObject* context = nullptr;
};
