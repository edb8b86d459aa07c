// Rows of the sent-mail history list: SentMailEntry records (owned, with their image chains),
// four columns (e-mail, date, subject, number of images).
#pragma once

#include "ui/CListViewAdapter.h"

class CSentMailListAdapter : public CListViewAdapter
{
public:
    CSentMailListAdapter() = default;
    ~CSentMailListAdapter() override;

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    COLORREF GetRowTextColor(void* row) override;
    COLORREF GetRowFillColor(void* row) override;
    COLORREF GetRowLightEdgeColor(void* row) override;
    COLORREF GetRowDarkEdgeColor(void* row) override;
    bool IsRowMarked(void* row) override;
    bool GetCellText(char* buffer, int32_t rowIndex, int32_t column) override;
    // Frees every mail's image chain with its loaded pictures, then the rows.
    bool ClearRows() override;
    bool SetRows(CPtrList* rows) override;
    int32_t ToggleRowMark(void* row) override;
    int32_t GetColumnCount() override;
    int32_t GetMarkedCount() override;
};
