// The list view of the keyword view: rows are keyword records, drawn with a three-state mark
// picture before the keyword, a count marker and a frame on a highlighted row whose keyword
// has images, a right-hand strip that answers clicks with code 7, a listener that may refuse a
// selection, and rows sorted by keyword text (column 0) or by image count.
//
// The row's fields are read through the adapter: GetUserValue(row index) is the mark state
// (0 none, 1 to 3 the mark pictures), the text of column 0 the keyword and the text of column 1
// the image count.
#pragma once

#include "ui/UListView.h"

class CPtrList;

class UKeywordListView : public UListView
{
public:
    static constexpr int32_t kStripClicked = 7;
    static constexpr int32_t kStripWidth = 60;

    UKeywordListView(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                     CListViewAdapter* adapter, int32_t styleFlags);
    UKeywordListView(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                     CListViewAdapter* adapter, int32_t styleFlags);
    UKeywordListView(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width,
                     int32_t height, CListViewAdapter* adapter, int32_t styleFlags);
    ~UKeywordListView() override;

    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnRButtonDown(WPARAM wParam, LPARAM lParam) override;
    void SetAdapter(CListViewAdapter* adapter, bool reset) override;
    bool SortByColumn(int32_t column, bool reversed) override;
    void DrawCell(HDC hdc, RECT* rect, int32_t row, int32_t column) override;
    bool Render() override;

    // Sorts the rows of the adapter's row list by the sort column and direction; false for
    // fewer than two rows or a list that belongs to neither the current nor the pending adapter.
    bool SortRows(CPtrList* rows);

protected:
    void BeforeRowCells(int32_t index, void* row, bool highlighted) override;
    void AfterRowCells(HDC hdc, int32_t index, void* row, int32_t rowTop, bool highlighted) override;
    void AfterRowLine(HDC hdc, int32_t index, void* row, int32_t rowTop, bool highlighted) override;
    void OnRowClick(int32_t contentX) override;
    void OnRowRefused() override;

private:
    void LoadPictures();
    int32_t RowCount(CListViewAdapter* source, int32_t index);
    bool SortRowsOf(CListViewAdapter* source);

    CSkinBitmap* markPictures = nullptr;
    CSkinBitmap* countMarker = nullptr;
    bool drawingHighlighted = false;   // the row being drawn is selected or under the mouse
};
