/*
 * Supplies a list view with cell texts, colours and tick marks read from the WebUserEntry rows it
 * is given. Rows arrive as untyped pointers and are cast, so the list must hold WebUserEntry
 * objects and nothing else. A tick changes the entry in memory; storing it is left to the view
 * that handles the list's message.
 */
#include "webserver/CWebUserListAdapter.h"

#include "catalogue/WebUserEntry.h"
#include "core/CPtrList.h"
#include "ui/UControlHelpers.h"

#include <cstdio>

CWebUserListAdapter::CWebUserListAdapter(CPtrList* users)
{
    SetRows(users);
}

int32_t CWebUserListAdapter::MeasureColumns(CPtrList* widths, HDC hdc)
{
    return MeasureRowTexts(widths, hdc,
                           [](void* row) -> const char* { return static_cast<WebUserEntry*>(row)->accountName; });
}

bool CWebUserListAdapter::ClearRows()
{
    delete rows;
    rows = nullptr;
    return true;
}

std::string CWebUserListAdapter::FormatSize(double kilobytes)
{
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    int unit = 0;
    // The test is strict, so exactly 1024 stays in its unit. The bound 5 is the last index of
    // kUnits, so larger values stay in EB.
    while (kilobytes > 1024.0 && unit < 5) {
        kilobytes /= 1024.0;
        ++unit;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%4.2f %s", kilobytes, kUnits[unit]);
    return ui::LanguageNumber(text);
}

bool CWebUserListAdapter::GetCellText(char* buffer, int32_t rowIndex, int32_t column)
{
    const auto* user = static_cast<const WebUserEntry*>(GetRow(rowIndex));
    if (!buffer)
        return true;
    // Cleared before the row check, so a missing row or an unknown column leaves an empty text.
    buffer[0] = '\0';
    if (!user)
        return true;
    switch (column) {
    case 0:
        std::snprintf(buffer, kCellCapacity, "%s", user->accountName);
        break;
    case 1:
        std::snprintf(buffer, kCellCapacity, "%s", kPasswordMask);
        break;
    case 2:
        // FormatSize expects kilobytes: 5242880 bytes become 5120 here and 5 MB there.
        std::snprintf(buffer, kCellCapacity, "%s", FormatSize(static_cast<double>(user->bytesServed) / 1024.0).c_str());
        break;
    default:
        break;
    }
    return true;
}

COLORREF CWebUserListAdapter::GetRowTextColor(void* row)
{
    const auto* user = static_cast<const WebUserEntry*>(row);
    return user && user->active == 1 ? kActiveColor : textColor;
}

COLORREF CWebUserListAdapter::GetRowFillColor(void*)
{
    return backgroundColor;
}

bool CWebUserListAdapter::IsRowMarked(void* row)
{
    const auto* user = static_cast<const WebUserEntry*>(row);
    return user && user->active != 0;
}

int32_t CWebUserListAdapter::ToggleRowMark(void* row)
{
    auto* user = static_cast<WebUserEntry*>(row);
    if (!user)
        return 0;
    user->active = user->active ? 0 : 1;
    return 1;   // non-zero: a row was toggled either way, so the list reports unticking too
}
