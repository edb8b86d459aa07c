/*
 * Supplies a list control with the texts, colours and column widths for a table of categories. The
 * shared state is rows, a list of CategoryListEntry: GetCellText formats one field of an entry on
 * request, and ClearRows, which the destructor also calls, drops the list. Cell texts are cut to
 * 256 bytes, so the buffer passed in must be at least that large.
 */
#include "patterns/CCategoryListAdapter.h"

#include "core/ApplicationGlobals.h"
#include "core/CBoundedCounter.h"
#include "core/CLanguageStore.h"
#include "core/CPtrList.h"
#include "platform/Gdi.h"
#include "patterns/CCategorySample.h"
#include "ui/UControlHelpers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// Cells are at most a list cell's width; the list hands over a buffer of this size.
constexpr size_t kCellBytes = 256;
} // namespace

CCategoryListAdapter::~CCategoryListAdapter() { ClearRows(); }

bool CCategoryListAdapter::HandleMessage(int32_t, BusWord, BusWord, BusWord) { return false; }

COLORREF CCategoryListAdapter::GetRowTextColor(void* row)
{
    const auto* entry = static_cast<const CategoryListEntry*>(row);
    return entry && entry->locked == 1 ? kLockedColor : textColor;
}

COLORREF CCategoryListAdapter::GetBackgroundColor() { return backgroundColor; }
COLORREF CCategoryListAdapter::GetRowFillColor(void*) { return backgroundColor; }
int32_t CCategoryListAdapter::GetColumnCount() { return kColumns; }

// Returns true even for a missing buffer, row or column, and then leaves the buffer untouched.
bool CCategoryListAdapter::GetCellText(char* buffer, int32_t rowIndex, int32_t column)
{
    if (!buffer || !rows || rowIndex < 0 || rowIndex >= rows->Count())
        return true;
    const auto* entry = static_cast<const CategoryListEntry*>(rows->GetAt(rowIndex));
    if (!entry)
        return true;
    switch (column) {
    case 0:
        std::snprintf(buffer, kCellBytes, "%s", entry->name);
        break;
    case 1: {
        // Samples include the counter examples: 12 samples with 3 counter examples show "9 + 3".
        // The difference is held at 0 or above. A trained category with features but no patterns
        // left shows a language text instead.
        const int32_t patterns = std::max(entry->sampleCount - entry->counterExampleCount, 0);
        if (patterns == 0 && entry->trained && entry->featureCount >= 1)
            std::snprintf(buffer, kCellBytes, "%s", ui::LanguageText(95));
        else
            std::snprintf(buffer, kCellBytes, "%d + %d", patterns, entry->counterExampleCount);
        break;
    }
    case 2:
        std::snprintf(buffer, kCellBytes, "%s", ui::LanguageText(entry->trained ? 1 : 0));
        break;
    case 3:
        std::snprintf(buffer, kCellBytes, "%d", entry->featureCount);
        break;
    case 4: {
        // Splits seconds into days, hours, minutes and seconds: 93784 becomes "01:02:03:04". Zero
        // shows a dash.
        const int32_t t = entry->trainingTime;
        if (t == 0)
            std::snprintf(buffer, kCellBytes, "-");
        else
            std::snprintf(buffer, kCellBytes, "%02d:%02d:%02d:%02d", t / 86400, t % 86400 / 3600, t % 3600 / 60,
                          t % 60);
        break;
    }
    case kTrainingDateColumn:
        std::snprintf(buffer, kCellBytes, "%s", entry->trainingDate);
        break;
    case 6:
        std::snprintf(buffer, kCellBytes, "%d", entry->stageCount);
        break;
    default:
        break;
    }
    return true;
}

// Resetting the pointer makes a second call harmless and lets GetCellText see that there are no
// rows.
bool CCategoryListAdapter::ClearRows()
{
    delete rows;
    rows = nullptr;
    return true;
}

int32_t CCategoryListAdapter::MeasureColumns(CPtrList* widths, HDC hdc)
{
    return MeasureRowTexts(widths, hdc,
                           [](void* row) -> const char* { return static_cast<CategoryListEntry*>(row)->name; });
}
