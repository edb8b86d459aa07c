// Base of the row and column providers behind the list view: it owns the row objects and
// gives neutral answers; each list of the program derives its own adapter that formats
// its rows' fields per column.
#pragma once

#include "core/CRootObject.h"
#include "platform/WinTypes.h"

#include <cstdint>

class CPtrList;

class CListViewAdapter : public CRootObject
{
public:
    CListViewAdapter();
    CListViewAdapter(const CListViewAdapter&) = delete;
    CListViewAdapter& operator=(const CListViewAdapter&) = delete;
    ~CListViewAdapter() override;

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;

    virtual bool AddRow(void* row);
    virtual int32_t GetRowCount();
    virtual void* GetRow(int32_t index);
    // Deletes the row when the list holds it; false when it was not found.
    virtual bool RemoveRow(void* row);
    virtual COLORREF GetRowTextColor(void* row);
    virtual COLORREF GetBackgroundColor();
    virtual COLORREF GetRowFillColor(void* row);
    virtual COLORREF GetRowLightEdgeColor(void* row);
    virtual COLORREF GetRowDarkEdgeColor(void* row);
    virtual void SetTextColor(COLORREF color);
    virtual void SetBackgroundColor(COLORREF color);
    virtual bool IsRowMarked(void* row);
    virtual void OnRowEvent(void* row, int32_t value);
    // Writes the zero-terminated text of a cell into the list view's buffer.
    virtual bool GetCellText(char* buffer, int32_t rowIndex, int32_t column);
    virtual bool ClearRows();
    virtual int32_t ToggleRowMark(void* row);
    virtual CPtrList* GetRows();
    // Deletes the current row list (and its rows) and takes over the new one.
    virtual bool SetRows(CPtrList* rows);
    // Appends one width object per measured text to widths and returns the total width.
    virtual int32_t MeasureColumns(CPtrList* widths, HDC hdc);
    virtual int32_t GetColumnCount();
    virtual int32_t GetMarkedCount();
    virtual bool HasData();
    // Takes over a block allocated with malloc; a null pointer is refused.
    virtual bool SetBuffer(void* newBuffer);
    virtual void SetUserValue(int32_t value);
    virtual int32_t GetUserValue(int32_t ignored);

protected:
    // MeasureColumns of the adapters that measure one text per row: for each row with a text,
    // in row order, one CBoundedCounter with the text's pixel width in hdc (in a memory device
    // context of its own when hdc is null) is added to widths; returns the sum, 0 without rows.
    int32_t MeasureRowTexts(CPtrList* widths, HDC hdc, const char* (*textOf)(void* row));

    CPtrList* rows = nullptr;            // owned; owns its row objects
    COLORREF backgroundColor = 0x292929;
    COLORREF textColor = 0xDCDCDC;
    void* buffer = nullptr;              // owned (malloc)
    int32_t userValue = 0;
};
