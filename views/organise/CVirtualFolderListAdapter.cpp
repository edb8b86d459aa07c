/*
 * Turns the rows of virtual folders into what a list view draws: the text of two columns, a text
 * colour and a mark. All of it is read from the entry at the moment of the call, so a flag flipped
 * by ToggleRowMark shows at the next paint without a reload. The methods that take or fetch a row
 * accept a null one.
 */
#include "views/organise/CVirtualFolderListAdapter.h"

#include "catalogue/VirtualFolderEntry.h"
#include "core/CPtrList.h"
#include "platform/Gdi.h"

#include <cstdio>
#include <cstring>

CVirtualFolderListAdapter::CVirtualFolderListAdapter(CPtrList* list) { SetRows(list ? list : new CPtrList(true)); }

bool CVirtualFolderListAdapter::HandleMessage(int32_t, BusWord, BusWord, BusWord) { return false; }

// Inactive means exactly 0 here, while IsRowMarked asks for exactly 1; a row with another value
// would get the normal colour and no mark.
COLORREF CVirtualFolderListAdapter::GetRowTextColor(void* row)
{
    const auto* entry = static_cast<const VirtualFolderEntry*>(row);
    return entry && entry->aktiviert == 0 ? kInactiveColor : textColor;
}

COLORREF CVirtualFolderListAdapter::GetBackgroundColor() { return backgroundColor; }
COLORREF CVirtualFolderListAdapter::GetRowFillColor(void*) { return backgroundColor; }

bool CVirtualFolderListAdapter::IsRowMarked(void* row)
{
    const auto* entry = static_cast<const VirtualFolderEntry*>(row);
    return entry && entry->aktiviert == 1;
}

bool CVirtualFolderListAdapter::GetCellText(char* buffer, int32_t rowIndex, int32_t column)
{
    const auto* entry = static_cast<const VirtualFolderEntry*>(GetRow(rowIndex));
    // The buffer stays as it was, so the caller has to clear it beforehand if it draws the text
    // regardless.
    if (!buffer || !entry) return true;
    // The list view's cell buffer holds a full name (VirtualFolderEntry::kNameSize).
    if (column == 0) std::snprintf(buffer, VirtualFolderEntry::kNameSize, "%s", entry->foldername);
    else if (column == 1) std::snprintf(buffer, 32, "%d", entry->num);
    return true;
}

bool CVirtualFolderListAdapter::ClearRows()
{
    delete rows;
    rows = nullptr;
    return true;
}

int32_t CVirtualFolderListAdapter::ToggleRowMark(void* row)
{
    auto* entry = static_cast<VirtualFolderEntry*>(row);
    if (entry) entry->aktiviert = entry->aktiviert == 0 ? 1 : 0;
    // A row pointer does not fit the 32-bit result; non-zero says a row was toggled.
    return entry ? 1 : 0;
}

// Measures the names, not the counts, and adds one width per non-null row: names 60 and 90 pixels
// wide give two entries and the result 150.
int32_t CVirtualFolderListAdapter::MeasureColumns(CPtrList* widths, HDC hdc)
{
    const HDC dc = hdc ? hdc : CreateCompatibleDC(nullptr);
    int32_t total = 0;
    for (int32_t i = 0; i < GetRowCount(); ++i) {
        const auto* entry = static_cast<const VirtualFolderEntry*>(GetRow(i));
        if (!entry) continue;
        SIZE size{};
        GetTextExtentPoint32A(dc, entry->foldername, static_cast<int>(std::strlen(entry->foldername)), &size);
        if (widths) widths->Add(new int32_t(size.cx));
        total += size.cx;
    }
    if (!hdc && dc) DeleteDC(dc);
    return total;
}

int32_t CVirtualFolderListAdapter::GetColumnCount() { return 2; }
