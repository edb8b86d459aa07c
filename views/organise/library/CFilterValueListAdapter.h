// The rows behind one column of the library filter: a total row and one row per distinct
// value of the column's field with its number of images, each value shown in readable form
// for its field (units, names of flash and exposure settings, dates, rating and label texts).
#pragma once

#include "ui/CListViewAdapter.h"

#include <cstdint>
#include <string>

class CFilterValueListAdapter : public CListViewAdapter
{
public:
    static constexpr int32_t kNoField = -1;

    // Null texts stay empty; the field name of no field is "-".
    CFilterValueListAdapter(const char* title, const char* fieldName, int32_t fieldIndex);

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    COLORREF GetRowTextColor(void* row) override;
    COLORREF GetBackgroundColor() override;
    COLORREF GetRowFillColor(void* row) override;
    bool GetCellText(char* buffer, int32_t rowIndex, int32_t column) override;
    bool ClearRows() override;
    int32_t MeasureColumns(CPtrList* widths, HDC hdc) override;
    int32_t GetColumnCount() override;

    virtual const char* GetTitle();
    virtual const char* GetFieldName();
    virtual int32_t GetFieldIndex();

    // The value text as the column shows it for the field.
    std::string FormatValue(const char* text) const;

private:
    std::string title;
    std::string fieldName;
    std::string emptyText;
    std::string secondsUnit;
    int32_t fieldIndex;
    std::string ratingTexts[6];
    std::string labelTexts[6];
};
