/*
 * Feeds the keyword list its cell texts, colours and check states from KeywordListRow records. Row
 * lookups go through the base class, so a missing row gives a default instead of failing. The
 * marked-image list is owned here and goes away together with the rows in ClearRows.
 */
#include "views/organise/keywords/CKeyWordsListAdapter.h"

#include "catalogue/KeywordListRow.h"
#include "core/CPtrList.h"

#include <cstdio>
#include <cstring>

CKeyWordsListAdapter::CKeyWordsListAdapter() = default;

CKeyWordsListAdapter::~CKeyWordsListAdapter() = default;

bool CKeyWordsListAdapter::GetCellText(char* buffer, int32_t rowIndex, int32_t column)
{
    auto* row = static_cast<KeywordListRow*>(GetRow(rowIndex));
    // Without a row the buffer stays as it was and the answer is still true.
    if (!buffer || !row) return true;
    // The buffer must have room for kKeywordSize bytes here, and for 16 in the count column.
    if (column == 0) std::snprintf(buffer, KeywordListRow::kKeywordSize, "%s", row->keyword);
    else if (column == 1) std::snprintf(buffer, 16, "%d", row->count);
    return true;
}

COLORREF CKeyWordsListAdapter::GetRowTextColor(void* row)
{
    const auto* keywordRow = static_cast<const KeywordListRow*>(row);
    return keywordRow && keywordRow->marked ? kMarkedTextColor : textColor;
}

COLORREF CKeyWordsListAdapter::GetBackgroundColor() { return backgroundColor; }

COLORREF CKeyWordsListAdapter::GetRowFillColor(void*) { return backgroundColor; }

bool CKeyWordsListAdapter::ClearRows()
{
    SetRows(nullptr);
    images.reset();
    return true;
}

int32_t CKeyWordsListAdapter::MeasureColumns(CPtrList*, HDC) { return 0; }

int32_t CKeyWordsListAdapter::GetColumnCount() { return 2; }

int32_t CKeyWordsListAdapter::GetUserValue(int32_t rowIndex)
{
    if (rowIndex < 0) return 0;
    const auto* row = static_cast<const KeywordListRow*>(GetRow(rowIndex));
    return row ? row->checkState : 0;
}

bool CKeyWordsListAdapter::HandleMessage(int32_t, BusWord, BusWord, BusWord) { return false; }

const char* CKeyWordsListAdapter::GetName() { return "keywords"; }

void CKeyWordsListAdapter::SetImageList(CMarkedKeys* list) { images.reset(list); }

// The adapter keeps ownership; the pointer lasts until SetImageList or ClearRows.
CMarkedKeys* CKeyWordsListAdapter::GetImageList() { return images.get(); }
