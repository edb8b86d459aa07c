/*
 * Feeds the list view with sent mails and looks after the image chains hanging from them. The row
 * list is kept by the base class; this class reads each row as a SentMailEntry for text and
 * colours, and frees the chains before the list is dropped or replaced. A mark is stored in the
 * entry's own flag, so counting and edge colours read the same state.
 */
#include "mail/CSentMailListAdapter.h"

#include "catalogue/AddressBookEntry.h"
#include "core/CPtrList.h"

#include <cstdio>

namespace {

SentMailEntry* Mail(void* row)
{
    return static_cast<SentMailEntry*>(row);
}

void FreeChains(CPtrList* list)
{
    if (list == nullptr) return;
    // Frees the chains only; the entries and the list are left to the caller.
    for (int32_t i = 0; i < list->Count(); ++i) FreeSentImages(Mail(list->GetAt(i)));
}

}  // namespace

CSentMailListAdapter::~CSentMailListAdapter()
{
    ClearRows();
}

bool CSentMailListAdapter::HandleMessage(int32_t, BusWord, BusWord, BusWord)
{
    return false;
}

COLORREF CSentMailListAdapter::GetRowTextColor(void*)
{
    return textColor;
}

COLORREF CSentMailListAdapter::GetRowFillColor(void*)
{
    return backgroundColor;
}

COLORREF CSentMailListAdapter::GetRowLightEdgeColor(void* row)
{
    return IsRowMarked(row) ? 0x3DAC00 : 0x5A5A5A;
}

COLORREF CSentMailListAdapter::GetRowDarkEdgeColor(void* row)
{
    return IsRowMarked(row) ? 0x3DAC00 : 0x3C3C3C;
}

bool CSentMailListAdapter::IsRowMarked(void* row)
{
    return row != nullptr && Mail(row)->flag != 0;
}

bool CSentMailListAdapter::GetCellText(char* buffer, int32_t rowIndex, int32_t column)
{
    SentMailEntry* mail = Mail(GetRow(rowIndex));
    if (buffer == nullptr || mail == nullptr) return true;
    switch (column) {
    case 0: std::snprintf(buffer, 513, "%s", mail->email); break;
    case 1: std::snprintf(buffer, 513, "%s", mail->displayDate); break;
    case 2: std::snprintf(buffer, 513, "%s", mail->subject); break;
    case 3: std::snprintf(buffer, 513, "%d", mail->imageCount); break;
    default: break;
    }
    return true;
}

bool CSentMailListAdapter::ClearRows()
{
    FreeChains(rows);
    delete rows;
    // The destructor comes through here too; the null makes a second call harmless, since both
    // steps above accept a null list.
    rows = nullptr;
    return true;
}

bool CSentMailListAdapter::SetRows(CPtrList* newRows)
{
    // Setting the same list again must keep its chains, as its entries stay in use.
    if (newRows != rows) FreeChains(rows);
    return CListViewAdapter::SetRows(newRows);
}

int32_t CSentMailListAdapter::ToggleRowMark(void* row)
{
    if (row == nullptr) return 0;
    Mail(row)->flag = Mail(row)->flag ? 0 : 1;
    return 1;
}

int32_t CSentMailListAdapter::GetColumnCount()
{
    return 3;
}

int32_t CSentMailListAdapter::GetMarkedCount()
{
    int32_t count = 0;
    for (int32_t i = 0; i < GetRowCount(); ++i)
        if (IsRowMarked(GetRow(i))) ++count;
    return count;
}
