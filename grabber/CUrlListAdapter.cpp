/*
 * Turns UrlRecords into what the list view draws: a text for each cell, a text colour and mark
 * from the active flag, and the address widths for measuring the columns. The list view asks by
 * row pointer or by row index. A null row is tolerated by the colour, mark and toggle methods.
 * Nothing is written to the database here, so a toggled flag must be stored by the owner of the
 * list.
 */
#include "grabber/CUrlListAdapter.h"

#include "core/AsciiText.h"
#include "core/CBoundedCounter.h"
#include "core/CPtrList.h"
#include "grabber/CUrlDatabase.h"
#include "ui/UControlHelpers.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t kCellBufferSize = 1024;   // the list view's cell buffer

UrlRecord* Record(void* row) { return static_cast<UrlRecord*>(row); }

}  // namespace

bool CUrlListAdapter::HandleMessage(int32_t, BusWord, BusWord, BusWord) { return false; }

COLORREF CUrlListAdapter::GetRowTextColor(void* row)
{
    // A null row gets the normal colour. Only 0 counts as inactive, while IsRowMarked wants
    // exactly 1, so a stored 2 would be neither blue nor marked.
    return row && Record(row)->aktiviert == 0 ? kInactiveColor : textColor;
}

COLORREF CUrlListAdapter::GetBackgroundColor() { return backgroundColor; }
COLORREF CUrlListAdapter::GetRowFillColor(void*) { return backgroundColor; }

bool CUrlListAdapter::IsRowMarked(void* row) { return row && Record(row)->aktiviert == 1; }

std::string CUrlListAdapter::SizeText(int64_t bytes)
{
    char text[64];
    if (bytes < 1024) {
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(bytes));
        return text;
    }
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    // For example, 1536 bytes give "1.50 KB", and 3145728 bytes become 3072 KB and after one more
    // division "3.00 MB". The limit of 5 keeps the index inside kUnits.
    double value = double(bytes) / 1024.0;
    int unit = 0;
    while (unit < 5 && value > 1024.0) {
        value /= 1024.0;
        ++unit;
    }
    std::snprintf(text, sizeof text, "%4.2f %s", value, kUnits[unit]);
    return ui::LanguageNumber(text);
}

bool CUrlListAdapter::GetCellText(char* buffer, int32_t rowIndex, int32_t column)
{
    UrlRecord* record = Record(GetRow(rowIndex));
    // An invalid request leaves the buffer untouched and still reports true.
    if (!buffer || !record || column < 0 || column > 5)
        return true;
    switch (column) {
    case 0:
        // An address can hold 1535 characters, more than the cell buffer takes.
        ascii::CopyBounded(buffer, record->urlname, kCellBufferSize - 1);
        break;
    case 1:
        std::snprintf(buffer, kCellBufferSize, "%d", record->grabbedImages);
        break;
    case 2:
        sizeText = SizeText(record->reserved1);
        std::snprintf(buffer, kCellBufferSize, "%s", sizeText.c_str());
        break;
    case 3:
        std::snprintf(buffer, kCellBufferSize, "%02d.%02d.%04d", record->scanDay, record->scanMonth, record->scanYear);
        break;
    case 4:
        std::snprintf(buffer, kCellBufferSize, "%s", ui::LanguageText(record->autoAdded == 0 ? 584 : 585));
        break;
    default:
        std::snprintf(buffer, kCellBufferSize, "%x", static_cast<unsigned>(record->crc));
        break;
    }
    return true;
}

bool CUrlListAdapter::ClearRows()
{
    delete rows;
    rows = nullptr;
    return true;
}

int32_t CUrlListAdapter::ToggleRowMark(void* row)
{
    if (!row)
        return 0;
    Record(row)->aktiviert = Record(row)->aktiviert == 0 ? 1 : 0;
    return 1;
}

int32_t CUrlListAdapter::MeasureColumns(CPtrList* widths, HDC hdc)
{
    return MeasureRowTexts(widths, hdc, [](void* row) -> const char* { return Record(row)->urlname; });
}

int32_t CUrlListAdapter::GetColumnCount() { return 6; }
