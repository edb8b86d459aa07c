// The rows of the server view's web-user list: one WebUserEntry per account, three columns
// (account name, password, bytes served). The catalogue keeps only password hashes, so the
// password column shows a mask, never a secret. Active accounts are drawn in green and marked.
#pragma once

#include "ui/CListViewAdapter.h"

#include <string>

class CWebUserListAdapter : public CListViewAdapter
{
public:
    static constexpr COLORREF kActiveColor = 0x25AC4F;
    static constexpr const char* kPasswordMask = "********";

    // Takes over the rows (a list of WebUserEntry, or null).
    explicit CWebUserListAdapter(CPtrList* users);

    bool GetCellText(char* buffer, int32_t rowIndex, int32_t column) override;
    int32_t GetColumnCount() override { return 3; }
    COLORREF GetRowTextColor(void* row) override;
    COLORREF GetBackgroundColor() override { return backgroundColor; }
    COLORREF GetRowFillColor(void* row) override;
    bool IsRowMarked(void* row) override;
    // Flips the row's activated flag; 1 when a row was flipped (either way), 0 for none.
    int32_t ToggleRowMark(void* row) override;
    bool HandleMessage(int32_t, BusWord, BusWord, BusWord) override { return false; }
    // One width per row: its account name's.
    int32_t MeasureColumns(CPtrList* widths, HDC hdc) override;
    // Rows and a buffer are set.
    bool HasData() override { return rows && buffer; }
    // Deletes the rows.
    bool ClearRows() override;

    // Kilobytes in the largest unit below 1024 (KB to EB, "%4.2f %s"), with a decimal comma:
    // 1536 gives "1,50 MB".
    static std::string FormatSize(double kilobytes);

    static constexpr int32_t kCellCapacity = 256;   // bytes of the list view's cell buffer
};
