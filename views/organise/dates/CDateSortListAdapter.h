// The rows of the date list: one DateSortDay per shooting day with its number of pictures
// (blank while not counted) and the user's comment.
#pragma once

#include "ui/CListViewAdapter.h"

#include <cstdint>

class CDateSortListAdapter : public CListViewAdapter
{
public:
    static constexpr COLORREF kCatalogueDayColor = 0x1168DE;

    // Takes the row list (of DateSortDay) over; null gives an empty list.
    explicit CDateSortListAdapter(CPtrList* rows);
    ~CDateSortListAdapter() override;

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    COLORREF GetRowTextColor(void* row) override;
    COLORREF GetBackgroundColor() override;
    COLORREF GetRowFillColor(void* row) override;
    bool GetCellText(char* buffer, int32_t rowIndex, int32_t column) override;
    bool ClearRows() override;
    int32_t GetColumnCount() override;
};
