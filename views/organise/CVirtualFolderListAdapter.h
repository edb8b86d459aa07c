// The rows of the virtual folder list: one VirtualFolderEntry per virtual folder (name and
// number of images); a folder that is not active is drawn in orange.
#pragma once

#include "ui/CListViewAdapter.h"

#include <cstdint>

class CVirtualFolderListAdapter : public CListViewAdapter
{
public:
    static constexpr COLORREF kInactiveColor = 0x1168DE;

    // Takes the row list (of VirtualFolderEntry) over; null gives an empty list.
    explicit CVirtualFolderListAdapter(CPtrList* rows);

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    COLORREF GetRowTextColor(void* row) override;
    COLORREF GetBackgroundColor() override;
    COLORREF GetRowFillColor(void* row) override;
    bool IsRowMarked(void* row) override;
    bool GetCellText(char* buffer, int32_t rowIndex, int32_t column) override;
    bool ClearRows() override;
    // Flips the active flag in memory only and returns the row.
    int32_t ToggleRowMark(void* row) override;
    int32_t MeasureColumns(CPtrList* widths, HDC hdc) override;
    int32_t GetColumnCount() override;
};
