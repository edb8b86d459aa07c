// The rows and cells of the pattern configuration's category list: one CategoryListEntry per
// category (owned), in the order the database lists them by name; seven columns.
#pragma once

#include "ui/CListViewAdapter.h"

class CCategoryListAdapter : public CListViewAdapter
{
public:
    static constexpr int32_t kColumns = 7;
    static constexpr COLORREF kLockedColor = 0x1168DE;
    // Titles (texts) and alignments (0 left, 2 right) of the columns.
    static constexpr int32_t kTitles[kColumns] = {403, 404, 408, 413, 424, 425, 435};
    static constexpr int32_t kAlignments[kColumns] = {0, 2, 2, 2, 2, 0, 2};
    static constexpr int32_t kTrainingDateColumn = 5;

    CCategoryListAdapter() = default;
    ~CCategoryListAdapter() override;

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    COLORREF GetRowTextColor(void* row) override;
    COLORREF GetBackgroundColor() override;
    COLORREF GetRowFillColor(void* row) override;
    // Leaves the buffer unchanged for a null buffer, a missing row or an unknown column.
    bool GetCellText(char* buffer, int32_t rowIndex, int32_t column) override;
    bool ClearRows() override;
    int32_t MeasureColumns(CPtrList* widths, HDC hdc) override;
    int32_t GetColumnCount() override;
};
