// Page set-up, print dialog and print job on the chosen printer. The print dialog opens the
// page set-up first until that has succeeded once; sizes and resolution are read from the
// printer's device context afterwards.
#pragma once

#include "platform/Gdi.h"
#include "platform/Shell.h"

#include <cstdint>

class CStringObject;

class CPrinter
{
public:
    static constexpr int32_t kDocumentNameSize = 512;

    explicit CPrinter(HWND owner);
    CPrinter(const CPrinter&) = delete;
    CPrinter& operator=(const CPrinter&) = delete;
    virtual ~CPrinter();

    // A null owner uses the stored one. Non-zero on OK.
    virtual BOOL PageSetup(HWND owner);
    virtual BOOL PrintDialog(int32_t* horizontalResolution, int32_t* verticalResolution, HWND owner);
    // Takes over the name (at most 511 characters are used).
    virtual bool StartDoc(CStringObject* documentName);
    virtual HDC GetDC();
    virtual bool StartPage();
    virtual bool EndPage();
    virtual bool EndDoc();
    virtual bool GetPageSizeMm(int32_t* width, int32_t* height);
    virtual bool GetPixelsPerMm(int32_t* x, int32_t* y);
    // The pages of the print dialog; returns the number of copies.
    virtual int32_t GetPageRange(int32_t* first, int32_t* last);
    virtual void SetMargins(const RECT& margins);

    bool IsPageSetupDone() const { return pageSetupDone; }
    LONG GetPaperWidth() const { return paperWidth; }
    LONG GetPaperHeight() const { return paperHeight; }

private:
    HWND owner = nullptr;
    DOCINFOA docInfo{};
    PRINTDLGA printDialog{};
    char documentName[kDocumentNameSize] = {};
    int32_t horizontalResolution = 0;
    int32_t verticalResolution = 0;
    int32_t horizontalSize = 0;
    int32_t verticalSize = 0;
    LONG paperWidth = 0;
    LONG paperHeight = 0;
    PAGESETUPDLGA pageSetup{};
    bool pageSetupDone = false;
};
