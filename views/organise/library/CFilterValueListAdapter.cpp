/*
 * Turns the raw field values behind a filter column into the text its cells show. The field index
 * given at construction selects the format, and the rows come from the inherited list. GetCellText
 * fetches a row, passes the total row's text through as it stands and sends other non-empty values
 * through FormatValue, which reads the leading number and picks a unit, a language text or the
 * unchanged value. ClearRows drops the list, after which cell requests leave the buffer untouched.
 */
#include "views/organise/library/CFilterValueListAdapter.h"

#include "catalogue/FilterValueRow.h"
#include "core/CPtrList.h"
#include "ui/UControlHelpers.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A language text as it stands (never used as a format).

std::string Printf(const char* format, double value)
{
    // The callers pass widened floats, so even the largest has 39 digits before the point and fits
    // with its unit.
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string PrintInt(const char* format, long value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// As much of the text's beginning as forms a number; 0 when none.
float LeadingFloat(const char* text) { return std::strtof(text, nullptr); }
// Stops at the decimal point, so "2.8" gives 2 here but 2.8 from LeadingFloat; base 10 keeps "010"
// at ten.
long LeadingInt(const char* text) { return std::strtol(text, nullptr, 10); }

}  // namespace

CFilterValueListAdapter::CFilterValueListAdapter(const char* title, const char* fieldName, int32_t fieldIndex)
    : title(title ? title : ""),
      fieldName(fieldName ? fieldName : ""),
      emptyText(ui::LanguageText(943)),
      secondsUnit(ui::LanguageText(1204)),
      fieldIndex(fieldIndex)
{
    // These texts are fetched once and keep the language of construction time, while FormatValue
    // looks up its other language texts on each call.
    for (int i = 0; i < 6; ++i) {
        ratingTexts[i] = ui::LanguageText(1273 + i);
        labelTexts[i] = ui::LanguageText(1263 + i);
    }
}

bool CFilterValueListAdapter::HandleMessage(int32_t, BusWord, BusWord, BusWord) { return false; }
COLORREF CFilterValueListAdapter::GetRowTextColor(void*) { return textColor; }
COLORREF CFilterValueListAdapter::GetBackgroundColor() { return backgroundColor; }
COLORREF CFilterValueListAdapter::GetRowFillColor(void*) { return backgroundColor; }
int32_t CFilterValueListAdapter::MeasureColumns(CPtrList*, HDC) { return 0; }
int32_t CFilterValueListAdapter::GetColumnCount() { return 2; }
const char* CFilterValueListAdapter::GetTitle() { return title.c_str(); }
const char* CFilterValueListAdapter::GetFieldName() { return fieldName.c_str(); }
int32_t CFilterValueListAdapter::GetFieldIndex() { return fieldIndex; }

bool CFilterValueListAdapter::ClearRows()
{
    // The pointer must become null with the deletion: GetCellText tests it before reading a row,
    // and a second call then deletes nothing.
    delete rows;
    rows = nullptr;
    return true;
}

// The text must not be null. Text without a leading number counts as 0, which many fields show as
// the empty text.
std::string CFilterValueListAdapter::FormatValue(const char* text) const
{
    const float x = LeadingFloat(text);
    const long n = LeadingInt(text);
    switch (fieldIndex) {
    case 0:
    case 1:
        return *text ? text : emptyText;
    case 2:
    case 3:
        return std::string(text) + " Pixel";
    // A bit field: bit 0 chooses the base text, 0x20 and 0x40 each append one. 65 (0x41) gives
    // text 1 followed by text 1004.
    case 4: {
        if (n < 0) return emptyText;
        std::string shown = ui::LanguageText((n & 1) ? 1 : 0);
        if (n & 0x20) shown += ui::LanguageText(1003);
        if (n & 0x40) shown += ui::LanguageText(1004);
        return shown;
    }
    case 5:
        return x > 0 ? Printf("%4.1f mm", x) : emptyText;
    case 6:
        if (x > 0.5f) return Printf("%4.2f", x) + " " + secondsUnit;
        // Up to half a second the value is shown as a rounded reciprocal: 0.008 gives 125.5, cut
        // to "1/125".
        if (x > 0) return PrintInt("1/%ld", static_cast<long>(1 / x + 0.5f)) + " " + secondsUnit;
        return emptyText;
    case 7:
        return x > 0 ? Printf("f / %3.1f", x) : emptyText;
    case 8: {
        const long iso = static_cast<long>(x);
        return iso != 0 ? PrintInt("%2ld", iso) : emptyText;
    }
    case 9:
        // Zero means no value here, while a negative number has a text of its own.
        if (x == 0) return emptyText;
        return x > 0 ? Printf("%4.2f m", x) : ui::LanguageText(913);
    case 10:
        return x != 0 ? Printf("%4.2f", x) : emptyText;
    case 11:
        return Printf("%6.3f", x);
    case 12:
        switch (static_cast<long>(x)) {
        case 0: return emptyText;
        case 1: return ui::LanguageText(917);
        case 2: return ui::LanguageText(918);
        case 3: return ui::LanguageText(919);
        default: return ui::LanguageText(920);
        }
    case 13:
        if (n == 2) return ui::LanguageText(921);
        if (n == 3) return ui::LanguageText(922);
        if (n == 5) return ui::LanguageText(923);
        return emptyText;
    case 14:
        if (n == 2) return ui::LanguageText(924);
        if (n == 3) return ui::LanguageText(925);
        if (n == 4) return ui::LanguageText(926);
        return emptyText;
    case 15:
    case 16:
        return PrintInt("%ld", n);
    case 18: {
        // Only the length is checked; the parts are read at offsets 0, 3 and 6 whatever separates
        // them, so "03/07/2021" becomes "03.07.2021".
        if (std::strlen(text) != 10) return emptyText;
        const std::string t = text;
        char shown[32];
        std::snprintf(shown, sizeof shown, "%02d.%02d.%04d", std::atoi(t.substr(0, 2).c_str()),
                      std::atoi(t.substr(3, 2).c_str()), std::atoi(t.substr(6, 4).c_str()));
        return shown;
    }
    case 20:
        if (n == 1) return "RGB";
        if (n == 2) return "CMYK";
        if (n == 3) return "GRAY";
        return emptyText;
    case 41:
        // The clamp keeps the index inside the six texts: -1 shows the first, 9 the last.
        return ratingTexts[std::clamp<long>(n, 0, 5)];
    case 42:
        return labelTexts[std::clamp<long>(n, 0, 5)];
    default:
        return text;
    }
}

bool CFilterValueListAdapter::GetCellText(char* buffer, int32_t rowIndex, int32_t column)
{
    auto* row = rows ? static_cast<FilterValueRow*>(rows->GetAt(rowIndex)) : nullptr;
    if (!row || !buffer) return true;
    // The list view's cell buffer holds a row's display text at most.
    constexpr size_t kCell = FilterValueRow::kDisplaySize;
    std::string text;
    // The total row's text is a caption rather than a field value, so it bypasses FormatValue.
    if (rowIndex == 0 && row->kind == 1) {
        if (column == 0) text = row->displayText;
        else if (column == 1) text = std::to_string(row->count);
        else return true;
    } else if (column == 0) {
        text = row->displayText[0] ? FormatValue(row->displayText) : " ";
    } else if (column == 1) {
        // A count of -1 leaves the cell blank, whereas 0 is printed.
        text = row->count == -1 ? " " : std::to_string(row->count);
    } else {
        return true;
    }
    // The text goes in as an argument, so a percent sign in a value stays literal, and longer text
    // is cut to the cell size.
    std::snprintf(buffer, kCell, "%s", text.c_str());
    return true;
}
