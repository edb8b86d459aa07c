/*
 * Extends the list view with sorting by keyword or count and with marks drawn around the cells.
 * Sorting rewrites the adapter's own row list in place, so the adapter's row indices change with
 * it. While drawing, BeforeRowCells leaves the highlight state for DrawCell, which has no
 * parameter for it, and AfterRowCells clears it again. Clicks are divided by horizontal position
 * in OnRowClick.
 */
#include "ui/UKeywordListView.h"

#include "core/CArraySorter.h"
#include "core/CPtrList.h"
#include "core/CRectangle.h"
#include "core/CSortableArray.h"
#include "ui/CListRowSortKey.h"
#include "ui/CListViewAdapter.h"
#include "ui/CSkinBitmap.h"

#include <cstdlib>

namespace {

constexpr int32_t kMarkResource = 9070;
constexpr int32_t kCountMarkerResource = 9072;
constexpr COLORREF kFrameColor = 0x4C4C4C;
constexpr int32_t kTextLeft = 30;

}  // namespace

UKeywordListView::UKeywordListView(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                                   CListViewAdapter* adapter, int32_t styleFlags)
    : UListView(parent, id, x, y, width, height, adapter, styleFlags)
{
    LoadPictures();
}

UKeywordListView::UKeywordListView(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width,
                                   int32_t height, CListViewAdapter* adapter, int32_t styleFlags)
    : UListView(parent, id, x, y, width, height, adapter, styleFlags)
{
    LoadPictures();
}

UKeywordListView::UKeywordListView(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width,
                                   int32_t height, CListViewAdapter* adapter, int32_t styleFlags)
    : UListView(instance, parent, id, x, y, width, height, adapter, styleFlags)
{
    LoadPictures();
}

UKeywordListView::~UKeywordListView()
{
    delete markPictures;
    delete countMarker;
}

void UKeywordListView::LoadPictures()
{
    markPictures = new CSkinBitmap(GetInstance(), kMarkResource, 0, false);
    countMarker = new CSkinBitmap(GetInstance(), kCountMarkerResource, 0, false);
}

int32_t UKeywordListView::RowCount(CListViewAdapter* source, int32_t index)
{
    char text[32] = {};
    source->GetCellText(text, index, 1);
    // An empty or non-numeric text gives 0, which the drawing code treats as a row without images.
    return static_cast<int32_t>(std::strtol(text, nullptr, 10));
}

bool UKeywordListView::SortRows(CPtrList* rows)
{
    if (!rows) return false;
    if (adapter && adapter->GetRows() == rows) return SortRowsOf(adapter);
    // A list may belong to an adapter that is still pending, so both are compared by pointer.
    if (pendingAdapter && pendingAdapter->GetRows() == rows) return SortRowsOf(pendingAdapter);
    return false;
}

bool UKeywordListView::SortRowsOf(CListViewAdapter* source)
{
    CPtrList* rows = source->GetRows();
    const int32_t n = rows ? rows->Count() : 0;
    // Fewer than two rows need no sorting; the false result also spares SortByColumn a repaint.
    if (n < 2) return false;
    rows->SetIndexed(true);
    rows->BuildIndex();
    CSortableArray keys(true, n);
    char text[1024];
    for (int32_t i = 0; i < n; ++i) {
        void* row = rows->GetAt(i);
        if (!row) continue;
        // Clearing the buffer keeps the previous row's keyword out of this key if the adapter
        // writes nothing.
        text[0] = '\0';
        source->GetCellText(text, i, 0);
        text[sizeof text - 1] = '\0';
        // The key carries the row pointer along with both sort values, so the list can be
        // overwritten below without losing a row.
        keys.Append(new CListRowSortKey(row, sortColumn, text, RowCount(source, i)));
    }
    CArraySorter sorter(&keys, 0);
    sorter.Sort();
    const int32_t sorted = keys.Count();
    for (int32_t i = 0; i < sorted; ++i) {
        // Descending order reads the ascending keys from the end: with 5 keys, position 0 takes
        // key 4 and position 4 takes key 0.
        const int32_t from = sortReversed ? sorted - 1 - i : i;
        rows->SetAt(static_cast<CListRowSortKey*>(keys.GetAt(from))->GetItem(), i);
    }
    return true;
}

bool UKeywordListView::SortByColumn(int32_t column, bool reversed)
{
    // If the lock is not obtained, the old sort column and direction stay in force.
    if (!Lock(1000)) return false;
    bool sorted = false;
    if (adapter && adapter->GetRows()) {
        // Column and direction are kept even when there are too few rows to sort, and later
        // SortRows and SetAdapter calls use them.
        sortColumn = column;
        sortReversed = reversed;
        sorted = SortRowsOf(adapter);
    }
    Unlock();
    if (sorted) Invalidate(true);
    return sorted;
}

void UKeywordListView::SetAdapter(CListViewAdapter* newAdapter, bool reset)
{
    // The rows are sorted before the base takes the adapter, so they are already in order when
    // first shown.
    if (newAdapter && newAdapter->GetRows()) SortRowsOf(newAdapter);
    UListView::SetAdapter(newAdapter, reset);
}

bool UKeywordListView::Render() { return UListView::Render(); }

void UKeywordListView::BeforeRowCells(int32_t, void*, bool highlighted) { drawingHighlighted = highlighted; }

void UKeywordListView::AfterRowCells(HDC hdc, int32_t index, void*, int32_t rowTop, bool highlighted)
{
    drawingHighlighted = false;
    if (highlighted && countMarker && RowCount(adapter, index) > 0)
        countMarker->AlphaDraw(hdc, GetWidth() - 21, rowTop + 4, 11, 11, 0, 0, 11, 11);
}

void UKeywordListView::AfterRowLine(HDC hdc, int32_t index, void*, int32_t rowTop, bool highlighted)
{
    if (highlighted && RowCount(adapter, index) > 0)
        FrameRect(hdc, kFrameColor, CRectangle(1, rowTop - 1, GetWidth() - 6, rowTop + rowHeight));
}

void UKeywordListView::DrawCell(HDC hdc, RECT* rect, int32_t index, int32_t column)
{
    // Only the copy is indented; the mark picture below still needs the cell's original left edge.
    RECT textRect = *rect;
    if (column == 0) textRect.left = kTextLeft;
    DrawCellText(hdc, &textRect, index, column);
    int32_t state = adapter->GetUserValue(index);
    // A highlighted row without a mark shows the third picture while it is highlighted; the
    // row's own state is left as it is.
    if (state == 0 && drawingHighlighted) state = 3;
    if (column == 0 && state != 0 && markPictures) {
        // The pictures are stacked 15 pixels apart, so state 2 reads from y = 15 and state 3 from
        // y = 30. An unexpected value falls back to the first picture.
        const int32_t sourceY = state == 1 ? 0 : state == 2 ? 15 : state == 3 ? 30 : 0;
        markPictures->AlphaDraw(hdc, rect->left + 5, rect->top + 2, 16, 15, 0, sourceY, 16, 15);
    }
}

bool UKeywordListView::OnLButtonDown(WPARAM wParam, LPARAM lParam) { return UListView::OnLButtonDown(wParam, lParam); }
bool UKeywordListView::OnRButtonDown(WPARAM wParam, LPARAM lParam) { return UListView::OnRButtonDown(wParam, lParam); }

void UKeywordListView::OnRowClick(int32_t contentX)
{
    if (selectedRow == -1 || !adapter) {
        UListView::OnRowClick(contentX);
        return;
    }
    void* row = adapter->GetRow(selectedRow);
    // At width 300 the strip begins beyond x = 240. A click there is only notified; the listener
    // is not asked about the selection.
    if (contentX > GetWidth() - kStripWidth) {
        if (row) Notify(kStripClicked, 0, row);
    } else if ((styleFlags & kStyleCheckBoxes) && contentX >= 1 && contentX <= kCheckStrip) {
        // Clicks in the check box strip keep the base behaviour and cannot be refused here.
        UListView::OnRowClick(contentX);
    } else if (row && listener && !listener->HandleMessage(id, kRowClicked, 0, reinterpret_cast<BusWord>(row))) {
        selectedRow = -1;   // the listener refused the selection
    }
}

void UKeywordListView::OnRowRefused() { selectedRow = -1; }
