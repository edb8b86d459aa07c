// The program's table control: an owner-drawn list of rows in columns with a header, a
// selected row, a row under the mouse, optional check boxes in the first column, columns
// resized by dragging their dividers and two thin skinned scroll bars. It holds no rows: every
// row, cell text, row colour and mark comes from the adapter it owns.
//
// Worker threads of the owners change the adapter's rows while the user-interface thread
// draws; the mutex "MutexUListView<id>" serialises both. Every drawing pass and mouse handler
// waits at most 1000 ms for it and otherwise skips its work (the previous picture stays on
// screen), so the user-interface thread never blocks on a busy worker.
//
// Listener notifications: HandleMessage(list view id, code, value, row object) with
//   1 double click on a row (value = id), 2 right button (row or null), 3 check box toggled
//   (object = the adapter's answer), 4 click that selects a row, 5 click that selects nothing,
//   6 first visible row after each drawing pass while asked for.
#pragma once

#include "ui/UControl.h"

#include <cstdint>

class CBoundedCounter;
class CDibBitmap;
class CGdiFont;
class CListViewAdapter;
class CObjectList;
class CSkinBitmap;
class CStringObject;
class CPtrListComparator;
class UScrollBar;

class UListView : public UControl
{
public:
    static constexpr int32_t kStyleCheckBoxes = 1;
    static constexpr int32_t kStyleNoHeader = 2;
    static constexpr int32_t kMaxColumns = 256;
    static constexpr int32_t kNameSize = 259;
    static constexpr int32_t kBarThickness = 6;
    static constexpr int32_t kCheckStrip = 15;

    enum Notification {
        kDoubleClick = 1,
        kRightClick = 2,
        kMarkToggled = 3,
        kRowClicked = 4,
        kNothingSelected = 5,
        kTopRow = 6,
    };

    UListView(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
              CListViewAdapter* adapter, int32_t styleFlags);
    UListView(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
              CListViewAdapter* adapter, int32_t styleFlags);
    UListView(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
              CListViewAdapter* adapter, int32_t styleFlags);
    ~UListView() override;

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    bool DrawItem(HDC hdc) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnSize(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseMove(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseLeave() override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnRButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonUp() override;
    bool OnLButtonDblClk(WPARAM wParam, LPARAM lParam) override;

    // The adapter becomes current at the next drawing pass; the list view owns it from here.
    virtual void SetAdapter(CListViewAdapter* adapter, bool reset);
    virtual CListViewAdapter* GetAdapter();
    virtual void DrawBackground(HDC hdc);
    virtual void SetHeaderColor(COLORREF color);
    virtual void SetColumnWidth(int32_t column, int32_t width);
    virtual int32_t GetColumnWidth(int32_t column);
    // Widens the column (never narrows it, at most to the widest a column may be) so that the
    // text, drawn in the list's font, is whole in its cells; the column's width afterwards.
    int32_t WidenColumnToHold(int32_t column, const char* text);
    // The same for the column's title and the texts of all of its cells as `rows` has them (the
    // list's adapter when null; an adapter about to be handed over is drawn at once).
    int32_t WidenColumnToHoldAll(int32_t column, CListViewAdapter* rows = nullptr);
    // Narrows the column (never widens it, never below `least`) so that all columns fit beside
    // the vertical bar and none is pushed out of sight; the column's width afterwards.
    int32_t NarrowColumnToRoom(int32_t column, int32_t least);
    virtual int32_t GetColumnCount();
    virtual void SetColumnCount(int32_t count);
    virtual void SetColumnAlignment(int32_t column, int32_t alignment);
    virtual int32_t GetColumnAlignment(int32_t column);
    // Appends a copy of the title (titles are added in column order); the text is deleted.
    virtual void AddColumnTitle(int32_t column, CStringObject* title);
    virtual void SetColumnOrder(int32_t position, int32_t column);
    virtual int32_t GetColumnOrder(int32_t position);
    virtual CBoundedCounter* GetFirstRowCounter();
    virtual bool SetVerticalScrollBar(UScrollBar* bar);
    virtual bool SetHorizontalScrollBar(UScrollBar* bar);
    virtual bool ClearRows();
    virtual void SetRowHeight(int32_t height);
    virtual UScrollBar* GetVerticalScrollBar();
    virtual UScrollBar* GetHorizontalScrollBar();
    virtual void SetMaxColumnWidth(int32_t width);
    virtual void SetMinWidth(int32_t value);
    virtual void SetMinHeight(int32_t value);
    virtual void SetMaxWidth(int32_t value);
    virtual void SetMaxHeight(int32_t value);
    virtual bool SelectRow(int32_t index);
    virtual void ClearSelection();
    virtual int32_t GetMarkedCount();
    virtual bool Refresh();
    virtual bool Sort(CPtrListComparator* comparator);
    virtual int32_t GetRowCount();
    virtual void SetReportTopRow(bool on);
    virtual bool RefreshIfData();
    virtual void SetName(const char* text);
    virtual const char* GetName();
    virtual void UpdateScrollBars();
    // point: x in the low, y in the high 16 bits.
    virtual int32_t RowAtPoint(LPARAM point);
    virtual int32_t GetSelectedRow();
    // Takes over the list; deletes it when the lock cannot be had.
    virtual bool SetColumnTitles(CObjectList* titles);
    virtual bool SortByColumn(int32_t column, bool reversed);
    virtual int32_t GetSortDirection();
    virtual int32_t GetSortColumn();
    virtual void SetSortColumn(int32_t column);
    virtual void SetSortReversed(bool reversed);
    virtual void Setup();
    virtual void DrawCell(HDC hdc, RECT* rect, int32_t row, int32_t column);
    virtual int32_t DrawHeader(HDC hdc);
    virtual void DrawHeaderCell(HDC hdc, RECT* rect, int32_t column);
    virtual int32_t DividerAtPoint(LPARAM point);
    virtual int32_t GetVisibleRowCount();
    virtual void DrawColumnLines(HDC hdc, int32_t count);
    virtual bool UpdateScrollBarsFor(CListViewAdapter* adapter);
    virtual int32_t HeaderColumnAtPoint(LPARAM point);
    virtual int32_t GetTotalColumnWidth();
    virtual bool Render();
    virtual int32_t GetContentSize(CListViewAdapter* adapter, int32_t* outHeight, int32_t ignored);
    virtual bool Lock(DWORD milliseconds);
    virtual void Unlock();
    virtual void DrawEmptyText(HDC hdc);
    // A disabled list takes no clicks: it is drawn under a veil of its background to say so.
    void DrawDisabledVeil(HDC hdc, int32_t width, int32_t height);
    virtual bool SetFirstVisibleRow(int32_t row);

    // Read-only views for owners and tests.
    int32_t GetHoverRow() const { return hoverRow; }
    int32_t GetHoverDivider() const { return hoverDivider; }
    bool IsResizing() const { return resizing; }
    int32_t GetFirstVisibleRow() const;
    int32_t GetHeaderHeight() const { return headerHeight; }
    int32_t GetRowHeight() const { return rowHeight; }
    int32_t GetStyleFlags() const { return styleFlags; }
    CDibBitmap* GetPicture() const { return picture; }

protected:
    // The content x of a window point: the window x plus the horizontal scroll position.
    int32_t ContentX(int32_t windowX);
    // The client point of the cursor, as the mouse handlers read it.
    POINT CursorPoint();
    static LPARAM PackPoint(int32_t x, int32_t y);
    // Shared by the drawing pass of derived lists: fills and draws row i at y.
    void DrawRow(HDC hdc, int32_t index, int32_t y, COLORREF fill);
    // The cell's text in the row's colour and the column's alignment.
    void DrawCellText(HDC hdc, RECT* textRect, int32_t index, int32_t column);
    void FocusVerticalBar();
    // Hooks of the drawing pass and the left click that derived lists refine.
    virtual void BeforeRowCells(int32_t index, void* row, bool highlighted);
    virtual void AfterRowCells(HDC hdc, int32_t index, void* row, int32_t rowTop, bool highlighted);
    virtual void AfterRowLine(HDC hdc, int32_t index, void* row, int32_t rowTop, bool highlighted);
    // A left click left selectedRow as it is now (the lock is held).
    virtual void OnRowClick(int32_t contentX);
    // The listener answered false to a right click on a row.
    virtual void OnRowRefused();
    void Notify(int32_t code, BusWord value, void* object);
    bool ValidColumn(int32_t column) const { return column >= 0 && column < kMaxColumns; }
    COLORREF RowColor(int32_t index, void* row);
    UScrollBar* MakeScrollBar(int32_t barId, int32_t bx, int32_t by, int32_t bw, int32_t bh, int32_t orientation);
    // Sets the adapter-independent fields; runs before Setup in every constructor.
    void ClearFields(CListViewAdapter* adapter, int32_t styleFlags);

    CListViewAdapter* adapter = nullptr;
    CListViewAdapter* pendingAdapter = nullptr;
    CGdiFont* font = nullptr;
    int32_t rowHeight = 17;
    int32_t columnCount = 1;
    int32_t hoverRow = -1;
    int32_t selectedRow = -1;
    int32_t cellMargin = 2;
    int32_t styleFlags = 0;
    int32_t hoverDivider = -1;
    bool resizing = false;
    int32_t resizeStartX = 0;
    int32_t resizeStartWidth = 0;
    int32_t columnWidths[kMaxColumns] = {};
    int32_t columnOrder[kMaxColumns] = {};
    int32_t columnAlignment[kMaxColumns] = {};
    int32_t headerHeight = 20;
    CObjectList* columnTitles = nullptr;
    CBoundedCounter* firstRow = nullptr;
    CSkinBitmap* checkBoxPicture = nullptr;
    UScrollBar* verticalBar = nullptr;
    UScrollBar* horizontalBar = nullptr;
    COLORREF headerColor = 0x444444;
    CDibBitmap* picture = nullptr;
    HBITMAP pictureHandle = nullptr;
    int32_t pictureWidth = -1;
    int32_t pictureHeight = -1;
    int32_t maxColumnWidth = 200;
    int32_t minWidth = 100;
    int32_t minHeight = 100;
    int32_t maxWidth = 1000;
    int32_t maxHeight = 1000;
    HANDLE mutex = nullptr;
    bool reportTopRow = false;
    char name[kNameSize] = {};
    int32_t sortColumn = 0;
    bool sortReversed = true;
};
