// Rows of the e-mail dialog's address list: AddressBookEntry records (owned), three columns
// (first name, last name, e-mail), the picture colour for addresses with a picture and the
// green fill of marked recipients.
#pragma once

#include "ui/CListViewAdapter.h"

class CAddressBookListAdapter : public CListViewAdapter
{
public:
    static constexpr COLORREF kPictureTextColor = 0xFFBB77;
    static constexpr COLORREF kMarkedFill = 0x338F00;
    static constexpr COLORREF kMarkedEdge = 0x3DAC00;

    CAddressBookListAdapter() = default;
    ~CAddressBookListAdapter() override = default;

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    COLORREF GetRowTextColor(void* row) override;
    COLORREF GetRowFillColor(void* row) override;
    COLORREF GetRowLightEdgeColor(void* row) override;
    COLORREF GetRowDarkEdgeColor(void* row) override;
    bool IsRowMarked(void* row) override;
    bool GetCellText(char* buffer, int32_t rowIndex, int32_t column) override;
    // Deletes the rows.
    bool ClearRows() override;
    int32_t ToggleRowMark(void* row) override;
    // One width per row: its first name's.
    int32_t MeasureColumns(CPtrList* widths, HDC hdc) override;
    int32_t GetColumnCount() override;
    int32_t GetMarkedCount() override;
};
