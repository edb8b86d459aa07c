// The row provider of the keyword list: rows are KeywordListRow records (keyword and image
// count in the two columns), marked rows are drawn green, and the list draws each row's mark
// picture from its check state. It also keeps the keys of the marked images that the last
// "keywords of the marked images" answer brought, the images a click assigns a keyword to.
#pragma once

#include "core/CMarkedKeys.h"
#include "ui/CListViewAdapter.h"

#include <memory>

class CKeyWordsListAdapter : public CListViewAdapter
{
public:
    static constexpr COLORREF kMarkedTextColor = 0x25AC4F;

    CKeyWordsListAdapter();
    ~CKeyWordsListAdapter() override;

    bool GetCellText(char* buffer, int32_t rowIndex, int32_t column) override;
    COLORREF GetRowTextColor(void* row) override;
    COLORREF GetBackgroundColor() override;
    COLORREF GetRowFillColor(void* row) override;
    bool ClearRows() override;
    int32_t MeasureColumns(CPtrList* widths, HDC hdc) override;
    int32_t GetColumnCount() override;
    // The row's check state (0 none, 1 one marked image carries the keyword, 2 more); 0 for
    // a negative index or without rows.
    int32_t GetUserValue(int32_t rowIndex) override;
    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;

    virtual const char* GetName();
    // Deletes the previous list and keeps this one (null: no images marked).
    virtual void SetImageList(CMarkedKeys* images);
    virtual CMarkedKeys* GetImageList();

private:
    std::unique_ptr<CMarkedKeys> images;
};
