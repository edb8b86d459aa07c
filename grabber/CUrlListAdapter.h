// Rows of the URL grabber's address list: one UrlRecord per stored address (owned), six
// columns (address, images, bytes, day of the last scan, how the address came in, the
// checksum of the page it came from); inactive addresses in blue. The mark column toggles
// the active flag.
#pragma once

#include "ui/CListViewAdapter.h"

#include <cstdint>
#include <string>

struct UrlRecord;

class CUrlListAdapter : public CListViewAdapter
{
public:
    static constexpr COLORREF kInactiveColor = 0x1168DE;

    CUrlListAdapter() = default;
    ~CUrlListAdapter() override = default;

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    COLORREF GetRowTextColor(void* row) override;
    COLORREF GetBackgroundColor() override;
    COLORREF GetRowFillColor(void* row) override;
    bool IsRowMarked(void* row) override;
    // The list view's buffer holds 1024 bytes; longer texts are cut.
    bool GetCellText(char* buffer, int32_t rowIndex, int32_t column) override;
    bool ClearRows() override;
    // Inverts the row's active flag (0 becomes 1, anything else 0); 1 when the row exists,
    // so that the list view reports the toggle (the record is its selected row).
    int32_t ToggleRowMark(void* row) override;
    int32_t MeasureColumns(CPtrList* widths, HDC hdc) override;
    int32_t GetColumnCount() override;

    // The byte count as the list shows it: "%d" below 1024, else "%4.2f" with KB to EB.
    static std::string SizeText(int64_t bytes);

private:
    std::string sizeText;   // the last size text made
};
