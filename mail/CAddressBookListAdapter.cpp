/*
 * Translates the flags and fields of an address record into what a list view asks for: colours,
 * edges, cell text and counts. The record's selected field is the only store of a mark:
 * ToggleRowMark flips it, and the fill, the edges, IsRowMarked and GetMarkedCount read it afresh.
 * A null row is accepted throughout and looks like an unmarked row without a picture.
 */
#include "mail/CAddressBookListAdapter.h"

#include "catalogue/AddressBookEntry.h"
#include "core/CPtrList.h"

#include <cstring>

namespace {

AddressBookEntry* Entry(void* row)
{
    return static_cast<AddressBookEntry*>(row);
}

}  // namespace

bool CAddressBookListAdapter::HandleMessage(int32_t, BusWord, BusWord, BusWord)
{
    return false;
}

COLORREF CAddressBookListAdapter::GetRowTextColor(void* row)
{
    return row != nullptr && Entry(row)->hasPicture ? kPictureTextColor : textColor;
}

COLORREF CAddressBookListAdapter::GetRowFillColor(void* row)
{
    return row != nullptr && Entry(row)->selected ? kMarkedFill : backgroundColor;
}

COLORREF CAddressBookListAdapter::GetRowLightEdgeColor(void* row)
{
    return row != nullptr && Entry(row)->selected ? kMarkedEdge : 0x5A5A5A;
}

COLORREF CAddressBookListAdapter::GetRowDarkEdgeColor(void* row)
{
    return row != nullptr && Entry(row)->selected ? kMarkedEdge : 0x3C3C3C;
}

bool CAddressBookListAdapter::IsRowMarked(void* row)
{
    return row != nullptr && Entry(row)->selected != 0;
}

// The list view's cell buffer holds a whole field (512 bytes).
bool CAddressBookListAdapter::GetCellText(char* buffer, int32_t rowIndex, int32_t column)
{
    AddressBookEntry* entry = Entry(GetRow(rowIndex));
    // A missing row or buffer still returns true, with nothing written.
    if (buffer == nullptr || entry == nullptr) return true;
    const char* text = column == 0 ? entry->firstName : column == 1 ? entry->lastName : column == 2 ? entry->email : nullptr;
    if (text != nullptr) {
        // The size of the e-mail field is copied for the names too, so firstName and lastName must
        // be at least as large; the last byte is then forced to NUL.
        std::memcpy(buffer, text, sizeof(entry->email));
        buffer[sizeof(entry->email) - 1] = 0;
    }
    return true;
}

bool CAddressBookListAdapter::ClearRows()
{
    delete rows;
    // Cleared so that a second call deletes null, which does nothing.
    rows = nullptr;
    return true;
}

int32_t CAddressBookListAdapter::MeasureColumns(CPtrList* widths, HDC hdc)
{
    return MeasureRowTexts(widths, hdc, [](void* row) -> const char* { return Entry(row)->firstName; });
}

int32_t CAddressBookListAdapter::ToggleRowMark(void* row)
{
    if (row == nullptr) return 0;
    Entry(row)->selected = Entry(row)->selected ? 0 : 1;
    return 1;  // the list view then reports the toggle; the row is its selected row
}

int32_t CAddressBookListAdapter::GetColumnCount()
{
    return 3;
}

int32_t CAddressBookListAdapter::GetMarkedCount()
{
    int32_t count = 0;
    // Counted anew at each call, so no total has to be kept in step with the toggles.
    for (int32_t i = 0; i < GetRowCount(); ++i)
        if (IsRowMarked(GetRow(i))) ++count;
    return count;
}
