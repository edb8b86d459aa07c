/*
 * Supplies a list view with rows, cell texts, colours and widths, mostly as fixed defaults that a
 * derived adapter overrides. The rows live in one CPtrList, which AddRow and RemoveRow change and
 * GetRow reads by position. SetRows may leave the adapter without a list, which is why the row
 * methods test rows first and then answer 0, false or null.
 */
#include "ui/CListViewAdapter.h"

#include "core/CBoundedCounter.h"
#include "core/CPtrList.h"
#include "platform/Gdi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The list view asks for cell texts into buffers of this size.
static constexpr size_t kCellTextBufferSize = 260;

CListViewAdapter::CListViewAdapter() : rows(new CPtrList(true)) {}

CListViewAdapter::~CListViewAdapter()
{
    delete rows;
    std::free(buffer);
}

bool CListViewAdapter::HandleMessage(int32_t, BusWord, BusWord, BusWord)
{
    return false;
}

bool CListViewAdapter::AddRow(void* row)
{
    return rows != nullptr && rows->Add(row);
}

int32_t CListViewAdapter::GetRowCount()
{
    return rows == nullptr ? 0 : rows->Count();
}

void* CListViewAdapter::GetRow(int32_t index)
{
    if (rows == nullptr)
        return nullptr;
    rows->SetIndexed(true);
    rows->BuildIndex();
    return rows->GetAt(index);
}

bool CListViewAdapter::RemoveRow(void* row)
{
    if (rows == nullptr)
        return false;
    rows->SetIndexed(true);
    rows->BuildIndex();
    if (rows->Count() <= 0)
        return false;
    return rows->Remove(row);
}

// These getters answer with constants; the two setters below them store into protected fields that
// this base does not read.
COLORREF CListViewAdapter::GetRowTextColor(void*) { return 0xF0F0F0; }
COLORREF CListViewAdapter::GetBackgroundColor() { return 0x303030; }
COLORREF CListViewAdapter::GetRowFillColor(void*) { return 0x5A5A5A; }
COLORREF CListViewAdapter::GetRowLightEdgeColor(void*) { return 0x5A5A5A; }
COLORREF CListViewAdapter::GetRowDarkEdgeColor(void*) { return 0x3C3C3C; }
void CListViewAdapter::SetTextColor(COLORREF color) { textColor = color; }
void CListViewAdapter::SetBackgroundColor(COLORREF color) { backgroundColor = color; }
bool CListViewAdapter::IsRowMarked(void*) { return false; }
void CListViewAdapter::OnRowEvent(void*, int32_t) {}

bool CListViewAdapter::GetCellText(char* text, int32_t, int32_t column)
{
    // The int32_t size argument is ignored, so the caller's buffer must hold 260 bytes. Column 2
    // gives "col: 2".
    if (text != nullptr)
        std::snprintf(text, kCellTextBufferSize, "col: %d", column);
    return true;
}

bool CListViewAdapter::ClearRows() { return true; }
int32_t CListViewAdapter::ToggleRowMark(void*) { return 0; }
CPtrList* CListViewAdapter::GetRows() { return rows; }

bool CListViewAdapter::SetRows(CPtrList* newRows)
{
    // Passing the current list again must not delete it, since the adapter goes on using it.
    if (newRows != rows)
        delete rows;
    rows = newRows;
    return true;
}

int32_t CListViewAdapter::MeasureColumns(CPtrList*, HDC) { return 0; }

int32_t CListViewAdapter::MeasureRowTexts(CPtrList* widths, HDC hdc, const char* (*textOf)(void* row))
{
    if (!rows)
        return 0;
    // Without a caller's context the widths come from a fresh screen-compatible one, which has the
    // default font selected and not the list's font.
    HDC measuring = hdc ? hdc : CreateCompatibleDC(nullptr);
    int32_t total = 0;
    for (int32_t i = 0; i < rows->Count(); ++i) {
        void* row = rows->GetAt(i);
        const char* text = row ? textOf(row) : nullptr;
        // A row without text adds no width object, so positions in widths can differ from row
        // indexes: texts of 30 and 50 pixels around an empty row give two objects and a total of
        // 80.
        if (!text)
            continue;
        SIZE size{};
        GetTextExtentPoint32A(measuring, text, int(std::strlen(text)), &size);
        if (widths)
            widths->Add(new CBoundedCounter(size.cx));
        total += size.cx;
    }
    // The caller's context stays the caller's; this deletes just the one made above.
    if (!hdc)
        DeleteDC(measuring);
    return total;
}
int32_t CListViewAdapter::GetColumnCount() { return 0; }
int32_t CListViewAdapter::GetMarkedCount() { return 0; }
bool CListViewAdapter::HasData() { return false; }

bool CListViewAdapter::SetBuffer(void* newBuffer)
{
    if (newBuffer == nullptr)
        return false;
    // Handing in the current block again keeps it; freeing it here would leave buffer pointing at
    // released memory.
    if (newBuffer != buffer)
        std::free(buffer);
    buffer = newBuffer;
    return true;
}

void CListViewAdapter::SetUserValue(int32_t value) { userValue = value; }
int32_t CListViewAdapter::GetUserValue(int32_t) { return userValue; }
