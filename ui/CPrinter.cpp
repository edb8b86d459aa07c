/*
 * Takes a print job from the dialogs to the finished document. PrintDialog runs PageSetup first if
 * it has not yet succeeded, then obtains the printer's device context and reads its measures.
 * StartDoc, StartPage, EndPage and EndDoc follow in that order on this same context. It stays
 * valid until the next print dialog or the destructor deletes it.
 */
#include "ui/CPrinter.h"

#include "core/CStringObject.h"

#include <cstdio>

namespace {
constexpr DWORD kPageSetupFlags =
    PSD_MARGINS | PSD_INHUNDREDTHSOFMILLIMETERS | PSD_DISABLEMARGINS | PSD_DISABLEPRINTER;   // 58
constexpr DWORD kPrintFlags = PD_RETURNDC | PD_COLLATE;   // 0x110
}  // namespace

CPrinter::CPrinter(HWND ownerWindow) : owner(ownerWindow)
{
    pageSetup.lStructSize = sizeof pageSetup;
    printDialog.lStructSize = sizeof printDialog;
}

CPrinter::~CPrinter()
{
    // The device context each print dialog hands out is ours to delete.
    if (printDialog.hDC) DeleteDC(printDialog.hDC);
}

BOOL CPrinter::PageSetup(HWND ownerWindow)
{
    pageSetup.lStructSize = sizeof pageSetup;
    pageSetup.hwndOwner = ownerWindow ? ownerWindow : owner;
    pageSetup.Flags = kPageSetupFlags;
    const BOOL result = PageSetupDlgA(&pageSetup);
    // A cancelled dialog leaves pageSetupDone as it was, so a first PrintDialog will ask again.
    // Sizes are in hundredths of a millimetre: A4 upright is 21000 by 29700.
    if (result) {
        paperWidth = pageSetup.ptPaperSize.x;
        paperHeight = pageSetup.ptPaperSize.y;
        pageSetupDone = true;
    }
    return result;
}

BOOL CPrinter::PrintDialog(int32_t* horizontal, int32_t* vertical, HWND ownerWindow)
{
    // Cancelling here returns before the outputs are written and before an earlier device context
    // is deleted.
    if (!pageSetupDone && !PageSetup(ownerWindow)) return FALSE;
    if (printDialog.hDC) {
        DeleteDC(printDialog.hDC);   // a second dialog replaces the first one's printer
        printDialog.hDC = nullptr;
    }
    printDialog = PRINTDLGA{};
    printDialog.lStructSize = sizeof printDialog;
    printDialog.hwndOwner = ownerWindow ? ownerWindow : owner;
    printDialog.Flags = kPrintFlags;
    printDialog.nCopies = 1;
    printDialog.nMinPage = 1;
    printDialog.nMaxPage = 0xFFFF;
    printDialog.nFromPage = 0xFFFF;
    printDialog.nToPage = 0xFFFF;
    const BOOL result = PrintDlgA(&printDialog);
    HDC dc = printDialog.hDC;
    // Without a device context all four measures become 0, which GetPageSizeMm and GetPixelsPerMm
    // report as false.
    horizontalResolution = dc ? GetDeviceCaps(dc, HORZRES) : 0;
    verticalResolution = dc ? GetDeviceCaps(dc, VERTRES) : 0;
    horizontalSize = dc ? GetDeviceCaps(dc, HORZSIZE) : 0;
    verticalSize = dc ? GetDeviceCaps(dc, VERTSIZE) : 0;
    if (horizontal) *horizontal = horizontalResolution;
    if (vertical) *vertical = verticalResolution;
    return result;
}

bool CPrinter::StartDoc(CStringObject* name)
{
    // The name is copied into a member because docInfo keeps a pointer to it and the object is
    // deleted on the next line. StartDoc thus takes over name; a null one gives an empty title.
    std::snprintf(documentName, sizeof documentName, "%s", name && name->CStr() ? name->CStr() : "");
    delete name;
    docInfo = DOCINFOA{};
    docInfo.cbSize = sizeof docInfo;
    docInfo.lpszDocName = documentName;
    // StartDocA returns a job id above 0 on success.
    return printDialog.hDC && StartDocA(printDialog.hDC, &docInfo) > 0;
}

HDC CPrinter::GetDC() { return printDialog.hDC; }
bool CPrinter::StartPage() { return ::StartPage(printDialog.hDC) >= 0; }
bool CPrinter::EndPage() { return ::EndPage(printDialog.hDC) >= 0; }

bool CPrinter::EndDoc()
{
    ::EndDoc(printDialog.hDC);
    return true;
}

bool CPrinter::GetPageSizeMm(int32_t* width, int32_t* height)
{
    if (width) *width = horizontalSize;
    if (height) *height = verticalSize;
    return horizontalSize != 0 && verticalSize != 0;
}

bool CPrinter::GetPixelsPerMm(int32_t* x, int32_t* y)
{
    // Guards the divisions below against a zero size.
    const bool known = horizontalSize != 0 && verticalSize != 0;
    // Whole-number division drops the fraction: 4960 pixels over 210 mm give 23.
    const int32_t px = known ? horizontalResolution / horizontalSize : 0;
    const int32_t py = known ? verticalResolution / verticalSize : 0;
    if (x) *x = px;
    if (y) *y = py;
    return px != 0 && py != 0;
}

int32_t CPrinter::GetPageRange(int32_t* first, int32_t* last)
{
    if (first) *first = printDialog.nFromPage;
    if (last) *last = printDialog.nToPage;
    // The copy count is the return value, beside the page range in the outputs.
    return printDialog.nCopies;
}

// PSD_MARGINS makes the next PageSetup start from these values, in hundredths of a millimetre:
// 2000 means 20 mm.
void CPrinter::SetMargins(const RECT& margins) { pageSetup.rtMargin = margins; }
