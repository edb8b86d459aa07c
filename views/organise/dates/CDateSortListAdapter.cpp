/*
 * Turns DateSortDay rows into the five text cells and the colours a list view asks for, reading a
 * row list the adapter owns from construction until ClearRows deletes it.
 */
#include "views/organise/dates/CDateSortListAdapter.h"

#include "catalogue/DateSortDay.h"
#include "core/CPtrList.h"

#include <cstdio>

namespace {
constexpr size_t kCellSize = 1024;   // the list view's cell buffer
}

CDateSortListAdapter::CDateSortListAdapter(CPtrList* list) { SetRows(list ? list : new CPtrList(true)); }
CDateSortListAdapter::~CDateSortListAdapter() { ClearRows(); }

bool CDateSortListAdapter::HandleMessage(int32_t, BusWord, BusWord, BusWord) { return false; }

COLORREF CDateSortListAdapter::GetRowTextColor(void* row)
{
    const auto* day = static_cast<const DateSortDay*>(row);
    // A null row gets the ordinary text colour, like a day whose flag is not 0.
    return day && day->flag == 0 ? kCatalogueDayColor : textColor;
}

COLORREF CDateSortListAdapter::GetBackgroundColor() { return backgroundColor; }
COLORREF CDateSortListAdapter::GetRowFillColor(void*) { return backgroundColor; }

bool CDateSortListAdapter::GetCellText(char* buffer, int32_t rowIndex, int32_t column)
{
    const auto* day = static_cast<const DateSortDay*>(GetRow(rowIndex));
    // Without a row the buffer stays as it was, yet the result is still true.
    if (!buffer || !day) return true;
    switch (column) {
    case 0: std::snprintf(buffer, kCellSize, "%d", day->day); break;
    case 1: std::snprintf(buffer, kCellSize, "%d", day->month); break;
    case 2: std::snprintf(buffer, kCellSize, "%d", day->year); break;
    case 3:
        // Only -1 shows as blank; a count of 0 prints "0".
        if (day->imageCount == -1) std::snprintf(buffer, kCellSize, " ");
        else std::snprintf(buffer, kCellSize, "%d", day->imageCount);
        break;
    // Passed as an argument, so a percent sign in the comment prints literally; text beyond 1023
    // bytes is cut.
    case 4: std::snprintf(buffer, kCellSize, "%s", day->comment[0] ? day->comment : " "); break;
    default: break;
    }
    return true;
}

bool CDateSortListAdapter::ClearRows()
{
    delete rows;
    // Lets the destructor call this again after an explicit clear without a double delete.
    rows = nullptr;
    return true;
}

// Matches cases 0 to 4 of GetCellText.
int32_t CDateSortListAdapter::GetColumnCount() { return 5; }
