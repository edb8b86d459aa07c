/*
 * Shows an adapter's rows as a table with a header, scroll bars, optional check boxes and columns
 * that can be dragged wider. Render draws the rows from firstRow on into an off-screen picture,
 * and DrawItem copies the part at the horizontal bar's position to the window. New rows are handed
 * to SetAdapter and wait as the pending adapter until Render swaps them in, so the adapter being
 * drawn stays alive during a pass. Worker threads and the user-interface thread meet at a mutex,
 * taken through ScopedListLock. Mouse handlers turn points into rows or header positions, change
 * the selection, hover or widths, and report to the listener.
 */
#include "ui/UListView.h"
#include "ui/CCutTextReport.h"

#include "core/CBoundedCounter.h"
#include "core/CObjectList.h"
#include "core/CPtrList.h"
#include "core/CRectangle.h"
#include "core/CStringObject.h"
#include "platform/Kernel.h"
#include "ui/BitmapHelpers.h"
#include "ui/CDibBitmap.h"
#include "ui/CGdiFont.h"
#include "ui/CListViewAdapter.h"
#include "ui/CMemoryDCBitmap.h"
#include "ui/CSkinBitmap.h"
#include "ui/UDialog.h"
#include "ui/UScrollBar.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int32_t kCheckBoxResource = 9010;
constexpr int32_t kFirstBarSkin = 9040;
// A COLORREF keeps red in its lowest byte and blue in its third. The greys here have three equal
// bytes, so that order only matters once a tinted value is used.
constexpr COLORREF kListBackground = 0x303030;
constexpr COLORREF kBevelLight = 0x505050;
constexpr COLORREF kBevelDark = 0x363636;
constexpr COLORREF kHeaderLine = 0x565656;
constexpr COLORREF kHeaderText = 0x8C8C8C;
constexpr COLORREF kColumnLine = 0x565656;
constexpr COLORREF kRowLine = 0x3C3C3C;
constexpr COLORREF kBorder = 0x505050;
constexpr COLORREF kEmptyText = 0xF0F0F0;
// How strongly a disabled list's veil of background covers it (of 255).
constexpr BYTE kDisabledVeil = 150;
// GetCellText is handed a buffer of this size without being told the size, so an adapter has to
// keep its text, terminator included, within it.
constexpr int32_t kCellTextSize = 1024;

// Holds the list view's mutex for one scope when it could be had in time.
class ScopedListLock
{
public:
    // A Win32 mutex belongs to a thread and counts its locks, so a method holding it may call
    // another that locks again, as DrawItem does with Render. Each successful wait needs its own
    // release. The result must be tested, because a timed wait can end without the lock.
    ScopedListLock(UListView* view, DWORD milliseconds) : view(view), held(view->Lock(milliseconds)) {}
    ~ScopedListLock() { Release(); }
    // A copy would release the same hold a second time.
    ScopedListLock(const ScopedListLock&) = delete;
    ScopedListLock& operator=(const ScopedListLock&) = delete;
    explicit operator bool() const { return held; }
    // Ends the hold before the scope does. Clearing held keeps the destructor from unlocking
    // again.
    void Release()
    {
        if (held) view->Unlock();
        held = false;
    }

private:
    UListView* view;
    bool held;
};

// Values other than 1 and 2 align to the left, so an unexpected alignment still draws.
UINT AlignmentFlag(int32_t alignment)
{
    if (alignment == 1) return DT_CENTER;
    if (alignment == 2) return DT_RIGHT;
    return DT_LEFT;
}

}  // namespace

UListView::UListView(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                     CListViewAdapter* adapter, int32_t styleFlags)
    : UControl(parent, id, x, y, width, height, 0, true)
{
    // The style flags must be stored before Setup, which reads them to decide whether to load the
    // check box picture.
    ClearFields(adapter, styleFlags);
    Setup();
}

UListView::UListView(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                     CListViewAdapter* adapter, int32_t styleFlags)
    : UControl(parent, id, x, y, width, height, 0, false)
{
    parentDialog = parent ? parent->GetParentDialog() : nullptr;
    ClearFields(adapter, styleFlags);
    // The window first: the scroll bars Setup makes are children of it.
    Create();
    Setup();
}

UListView::UListView(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width,
                     int32_t height, CListViewAdapter* adapter, int32_t styleFlags)
    : UControl(instance, parent, id, x, y, width, height, 0, false, 0)
{
    ClearFields(adapter, styleFlags);
    Create();
    Setup();
}

// The adapter belongs to the list from here on: Render deletes it when another takes its place,
// otherwise the destructor does.
void UListView::ClearFields(CListViewAdapter* newAdapter, int32_t flags)
{
    styleFlags = flags;
    adapter = newAdapter;
}

UListView::~UListView()
{
    delete font;
    delete adapter;
    // An adapter that was handed over but not yet taken in by Render is still owned here.
    delete pendingAdapter;
    delete columnTitles;
    delete firstRow;
    delete checkBoxPicture;
    // The scroll bars (adopted) go before the picture and the lock, as they always did.
    DeleteOwnedChildren();
    // DeleteOwnedChildren has freed the bars. The methods that use these pointers test them for
    // null first.
    verticalBar = horizontalBar = nullptr;
    delete picture;
    if (mutex) CloseHandle(mutex);
}

// The adopted bar is freed by DeleteOwnedChildren, so nothing else may delete it.
UScrollBar* UListView::MakeScrollBar(int32_t barId, int32_t bx, int32_t by, int32_t bw, int32_t bh,
                                     int32_t orientation)
{
    UScrollBar* bar = UScrollBar::CreateForOwner(this, barId, bx, by, bw, bh, orientation, kFirstBarSkin);
    AdoptChild(bar);
    return bar;
}

// Gives the fields their starting values and makes the owned objects. The scroll bars take the ids
// id + 1 and id + 2, so other controls that report to the same listener should leave those two
// free.
void UListView::Setup()
{
    rowHeight = 17;
    columnCount = 1;
    hoverRow = -1;
    selectedRow = -1;
    headerHeight = 20;
    cellMargin = 2;
    hoverDivider = -1;
    resizing = false;
    maxColumnWidth = 200;
    pendingAdapter = nullptr;
    sortColumn = 0;
    sortReversed = true;
    reportTopRow = false;
    minWidth = minHeight = 100;
    maxWidth = maxHeight = 1000;

    std::snprintf(name, sizeof name, "%s", "defaultlistviewname");
    char mutexName[64];
    // The name comes from the id, so lists with equal ids open the same kernel mutex and wait for
    // each other. The longest result is 14 letters, 11 characters of number and the terminator, 26
    // of the 64 bytes.
    std::snprintf(mutexName, sizeof mutexName, "MutexUListView%d", id);
    mutex = CreateMutexA(nullptr, FALSE, mutexName);

    // No real size equals -1, so the first Render that gets the lock replaces this small
    // placeholder with a picture of the proper size.
    pictureWidth = pictureHeight = -1;
    picture = new CDibBitmap(32, 32, false);
    if (picture->Create()) pictureHandle = picture->GetHandle();

    const int32_t w = width;
    const int32_t h = height;
    // The vertical bar takes the full height and the horizontal one stops short of it, so the two
    // do not overlap in the corner. OnSize keeps the same layout.
    verticalBar = MakeScrollBar(id + 1, w - kBarThickness, 0, kBarThickness, h, UScrollBar::kVertical);
    horizontalBar =
        MakeScrollBar(id + 2, 0, h - kBarThickness, w - kBarThickness, kBarThickness, UScrollBar::kHorizontal);

    // Stays without a picture in other lists; DrawCell tests the pointer before drawing.
    if (styleFlags & kStyleCheckBoxes) checkBoxPicture = new CSkinBitmap(GetInstance(), kCheckBoxResource, 0, false);

    firstRow = new CBoundedCounter(0);
    columnTitles = new CObjectList();
    // Columns start in their natural order. The drawing code uses columnOrder entries as indexes
    // without checking them, so each entry has to be a valid column from the start.
    for (int32_t i = 0; i < 16; ++i) {
        columnWidths[i] = i;
        columnAlignment[i] = 0;
        columnOrder[i] = i;
    }
    headerColor = 0x444444;
    font = new CGdiFont(13, "Verdana", false);
}

// --- simple accessors --------------------------------------------------------------------

CListViewAdapter* UListView::GetAdapter() { return adapter; }
void UListView::SetHeaderColor(COLORREF color) { headerColor = color; }

// Stores the width as given: the limits applied when dragging or widening are not applied here,
// and nothing is repainted.
void UListView::SetColumnWidth(int32_t column, int32_t value)
{
    if (ValidColumn(column)) columnWidths[column] = value;
}

int32_t UListView::GetColumnWidth(int32_t column) { return ValidColumn(column) ? columnWidths[column] : 0; }

// Only ever widens. With a margin of 2, a text 80 pixels wide in column 1 needs 80 + 6 + 1 = 87,
// so a column of 60 grows to 87. A text of 300 needs 307 but is held to a maxColumnWidth of 200,
// while a column already at 250 stays at 250.
int32_t UListView::WidenColumnToHold(int32_t column, const char* text)
{
    if (!ValidColumn(column) || !text || !font) return GetColumnWidth(column);
    // A memory context is enough to measure with, so this works without the list's window being
    // painted.
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return columnWidths[column];
    std::string writable(text);   // DrawTextA takes a writable text
    HGDIOBJ previous = SelectObject(dc, font->GetHandle());
    RECT measured{0, 0, 0, 0};
    DrawTextA(dc, writable.data(), -1, &measured, DT_CALCRECT | DT_SINGLELINE);
    SelectObject(dc, previous);
    DeleteDC(dc);
    // A cell's text keeps a margin on its left and two on its right (DrawCell, DrawHeaderCell),
    // and the first column's text begins after the check box where the rows have one.
    const int32_t checkBox = (styleFlags & kStyleCheckBoxes) && column == 0 ? kCheckStrip : 0;
    // The cell rectangle is the column's width less three margins, so at 87 it is 81 wide and
    // leaves the 80-pixel text one pixel to spare.
    const int32_t needed = measured.right - measured.left + 3 * cellMargin + 1 + checkBox;
    // The limit is at least 10, the same floor that dragging in OnMouseMove uses.
    columnWidths[column] = std::max(columnWidths[column], std::min(needed, std::max(maxColumnWidth, 10)));
    return columnWidths[column];
}
// Widens the column for its title and then for the cell text of each row. The rows may come from
// an adapter that has not been handed over yet; null means the current one. The adapter is only
// read and stays with the caller.
int32_t UListView::WidenColumnToHoldAll(int32_t column, CListViewAdapter* rows)
{
    if (!ValidColumn(column)) return 0;
    ScopedListLock lock(this, INFINITE);   // an owner's worker widens while the list is drawn
    if (auto* title = static_cast<CStringObject*>(columnTitles ? columnTitles->GetBySequence(column) : nullptr))
        WidenColumnToHold(column, title->CStr());
    CListViewAdapter* from = rows ? rows : adapter;
    const int32_t count = from ? from->GetRowCount() : 0;
    for (int32_t index = 0; index < count; ++index) {
        // Cleared for each row, so an adapter that writes nothing yields an empty text and not the
        // previous row's.
        char text[kCellTextSize] = {};
        from->GetCellText(text, index, column);
        text[kCellTextSize - 1] = '\0';
        WidenColumnToHold(column, text);
    }
    return columnWidths[column];
}
// Shrinks the column to what the other columns and the vertical bar leave, but not below least,
// and never widens it. With 120 pixels of room and a least of 60, a width of 200 becomes 120; with
// 30 of room it becomes 60; a width of 50 stays 50.
int32_t UListView::NarrowColumnToRoom(int32_t column, int32_t least)
{
    if (!ValidColumn(column)) return 0;
    int32_t others = 0;
    for (int32_t c = 0; c < columnCount; ++c)
        if (c != column) others += columnWidths[c];
    const int32_t room = GetWidth() - kBarThickness - others;
    columnWidths[column] = std::min(columnWidths[column], std::max(room, least));
    return columnWidths[column];
}
int32_t UListView::GetColumnCount() { return columnCount; }
// The loops over columns index fixed arrays up to columnCount without a check of their own, so the
// count must not pass kMaxColumns.
void UListView::SetColumnCount(int32_t count) { columnCount = std::clamp(count, 0, kMaxColumns); }

void UListView::SetColumnAlignment(int32_t column, int32_t alignment)
{
    if (ValidColumn(column)) columnAlignment[column] = alignment;
}

int32_t UListView::GetColumnAlignment(int32_t column) { return ValidColumn(column) ? columnAlignment[column] : 0; }

// Takes the title over: a copy goes into the list and the original is deleted, so the caller must
// not use it afterwards. The column number is ignored; titles belong to columns in the order they
// are added. Null adds nothing.
void UListView::AddColumnTitle(int32_t, CStringObject* title)
{
    if (title) {
        columnTitles->Add(new CStringObject(title->CStr()), 0, 0);
        delete title;
    }
}

// Changes one position only. To swap the first two of 0, 1, 2 takes two calls, (0, 1) and (1, 0);
// after the first the order is 1, 1, 2 and column 1 would be drawn twice. Invalid numbers are
// ignored.
void UListView::SetColumnOrder(int32_t position, int32_t column)
{
    if (ValidColumn(position) && ValidColumn(column)) columnOrder[position] = column;
}

int32_t UListView::GetColumnOrder(int32_t position) { return ValidColumn(position) ? columnOrder[position] : 0; }
CBoundedCounter* UListView::GetFirstRowCounter() { return firstRow; }
int32_t UListView::GetFirstVisibleRow() const { return firstRow ? firstRow->Get() : 0; }

// Only the pointer changes: the earlier bar is not deleted here and stays an adopted child. Null
// is allowed and leaves the list without a vertical bar.
bool UListView::SetVerticalScrollBar(UScrollBar* bar)
{
    verticalBar = bar;
    return true;
}

bool UListView::SetHorizontalScrollBar(UScrollBar* bar)
{
    horizontalBar = bar;
    return true;
}

// At least 1, because the height is a divisor in the hit test and the step by which Render moves
// down the picture.
void UListView::SetRowHeight(int32_t value) { rowHeight = std::max(value, 1); }
UScrollBar* UListView::GetVerticalScrollBar() { return verticalBar; }
UScrollBar* UListView::GetHorizontalScrollBar() { return horizontalBar; }
void UListView::SetMaxColumnWidth(int32_t value) { maxColumnWidth = value; }
void UListView::SetMinWidth(int32_t value) { minWidth = value; }
void UListView::SetMinHeight(int32_t value) { minHeight = value; }
void UListView::SetMaxWidth(int32_t value) { maxWidth = value; }
void UListView::SetMaxHeight(int32_t value) { maxHeight = value; }
void UListView::SetReportTopRow(bool on) { reportTopRow = on; }
// Gives 0 for a reversed order and 1 otherwise, so a new list, which Setup marks as reversed,
// answers 0.
int32_t UListView::GetSortDirection() { return sortReversed ? 0 : 1; }
int32_t UListView::GetSortColumn() { return sortColumn; }
void UListView::SetSortColumn(int32_t column) { sortColumn = column; }
void UListView::SetSortReversed(bool reversed) { sortReversed = reversed; }
bool UListView::SortByColumn(int32_t, bool) { return false; }
const char* UListView::GetName() { return name; }
void UListView::UpdateScrollBars() { UpdateScrollBarsFor(nullptr); }

void UListView::SetName(const char* text)
{
    if (text) std::snprintf(name, sizeof name, "%s", text);
}

// Sets the counter alone; the scroll bar is not moved and nothing is repainted.
bool UListView::SetFirstVisibleRow(int32_t row)
{
    firstRow->Set(row);
    return true;
}

// Counts whole rows only: a height of 190 with a header of 20 and rows of 17 gives 170 / 17 = 10.
// The horizontal bar's height is not taken off.
int32_t UListView::GetVisibleRowCount() { return (GetHeight() - headerHeight) / std::max(rowHeight, 1); }

int32_t UListView::GetTotalColumnWidth()
{
    int32_t total = 0;
    for (int32_t p = 0; p < columnCount; ++p) total += columnWidths[columnOrder[p]];
    return total;
}

// --- locking and the operations under the lock ---------------------------------------------

bool UListView::Lock(DWORD milliseconds) { return mutex && WaitForSingleObject(mutex, milliseconds) == WAIT_OBJECT_0; }

// Must run on the thread that took the lock, since Windows lets only the owning thread release a
// mutex.
void UListView::Unlock()
{
    if (mutex) ReleaseMutex(mutex);
}

bool UListView::ClearRows()
{
    ScopedListLock lock(this, 1000);
    if (!lock) return true;   // busy: nothing happens
    if (adapter) adapter->ClearRows();
    // The lock goes before the repaint is requested, so a paint on another thread does not find it
    // still held.
    lock.Release();
    Invalidate(false);
    return true;
}

void UListView::ClearSelection()
{
    ScopedListLock lock(this, 100);
    // When the lock cannot be had within the wait, the selection stays as it was and the caller is
    // not told.
    if (!lock) return;
    selectedRow = -1;
    lock.Release();
    Invalidate(true);
}

// Returns -1 when the list is busy, has no adapter or has no check boxes, which keeps those cases
// apart from a count of 0.
int32_t UListView::GetMarkedCount()
{
    ScopedListLock lock(this, 100);
    if (!lock) return -1;
    if (adapter && (styleFlags & kStyleCheckBoxes)) return adapter->GetMarkedCount();
    return -1;
}

// Reorders the row pointers inside the adapter's own list; no row is created or deleted. The
// selection and the first visible row are positions and do not follow their rows, and nothing is
// repainted, so a caller that needs either has to do it afterwards. Returns false when busy or
// when there is nothing to sort with.
bool UListView::Sort(CPtrListComparator* comparator)
{
    ScopedListLock lock(this, 200);
    if (!lock || !adapter) return false;
    CPtrList* rows = adapter->GetRows();
    if (!rows || !comparator) return false;
    // Rebuilds the list in the comparator's order with the list's own insertion.
    const int32_t n = rows->Count();
    rows->SetIndexed(true);
    rows->BuildIndex();
    CPtrList sorted(false);   // borrows the rows; the adapter's list keeps owning them
    for (int32_t i = 0; i < n; ++i) sorted.AddSorted(rows->GetAt(i), comparator);
    // The helper is walked in its chain order; the rows are written back in place.
    int32_t position = 0;
    // The position is checked against n so that the write-back stays within the rows counted at
    // the start.
    for (void* row = sorted.Iterate(true); row && position < n; row = sorted.Iterate(false)) rows->SetAt(row, position++);
    return true;
}

// Returns -1 when busy or without an adapter; 0 means an adapter with no rows.
int32_t UListView::GetRowCount()
{
    ScopedListLock lock(this, 200);
    if (!lock || !adapter) return -1;
    return adapter->GetRowCount();
}

// The answer -1 can mean either that no row is selected or that the lock was not had in time.
int32_t UListView::GetSelectedRow()
{
    ScopedListLock lock(this, 500);
    return lock ? selectedRow : -1;
}

// The titles are taken over whatever the outcome: when the lock fails they are deleted here, so
// the caller must not free or reuse them even after false. Null puts an empty list in place.
bool UListView::SetColumnTitles(CObjectList* titles)
{
    ScopedListLock lock(this, 500);
    if (!lock) {
        delete titles;
        return false;
    }
    delete columnTitles;
    columnTitles = titles ? titles : new CObjectList();
    lock.Release();
    Invalidate(true);
    return true;
}

// Selects a row and scrolls to it. With 50 rows of which 10 fit, index 45 selects row 45 and sets
// the bar to min(45, 40) = 40. Index 50 selects nothing, and a negative index selects row 0, so
// ClearSelection is the way to deselect. An empty list ends with -1. Without an adapter the index
// is kept unchecked.
bool UListView::SelectRow(int32_t index)
{
    ScopedListLock lock(this, 200);
    if (!lock) return false;
    selectedRow = index;
    if (adapter) {
        const int32_t n = adapter->GetRowCount();
        const int32_t v = GetVisibleRowCount();
        selectedRow = std::clamp(selectedRow, 0, std::max(n, 0));
        if (selectedRow == n) selectedRow = -1;   // one beyond the last row selects nothing
        firstRow->Set(std::clamp(index, 0, std::max(n, 0)));
        if (verticalBar) {
            verticalBar->GetPosition()->Set(std::max(std::min(index, n - v), 0));
            verticalBar->Update();
            verticalBar->Invalidate(true);
        }
    }
    lock.Release();
    Invalidate(true);
    return true;
}

// Redraws the picture at once, then asks for a paint to bring it to the window. The result is true
// even when Render could not draw.
bool UListView::Refresh()
{
    Render();
    Invalidate(true);
    return true;
}

bool UListView::RefreshIfData()
{
    if (adapter && adapter->HasData()) {
        // Asking for a paint is enough, since DrawItem renders before it copies.
        Invalidate(true);
        return true;
    }
    return false;
}

// --- adapter and scroll bars ---------------------------------------------------------------

void UListView::SetAdapter(CListViewAdapter* newAdapter, bool reset)
{
    {
        // The owners' workers hand their rows over here while the user-interface thread draws
        // and takes the pending adapter over: both sides under the list's lock. The hand-over
        // must not be skipped, so it waits as long as a drawing pass takes.
        ScopedListLock lock(this, INFINITE);
        // Two hand-overs before a drawing pass leave only the later one; the earlier was never
        // drawn and is deleted here. The adapter in use is not touched until Render swaps it, so
        // the new one must be a different object from it.
        delete pendingAdapter;
        // Null drops a waiting adapter but does not empty the list, because Render swaps only when
        // something is pending.
        pendingAdapter = newAdapter;
        if (reset) {
            firstRow->Set(0);
        } else {
            const int32_t n = newAdapter ? newAdapter->GetRowCount() : 0;
            const int32_t highest = std::max(n - GetVisibleRowCount(), 0);
            // Keeps the place in the list unless it would lie too far down. With 30 rows of which
            // 10 fit the highest first row is 20, so 25 becomes 20 and 12 stays.
            if (firstRow->Get() > highest) firstRow->Set(highest);
        }
    }
    UpdateScrollBarsFor(nullptr);
    Render();
}

bool UListView::UpdateScrollBarsFor(CListViewAdapter* target)
{
    // The numbers are read under the list's lock, from the adapter that is drawn next. The
    // bars are set after it is released: setting them repaints through the user-interface
    // thread, whose drawing pass waits for this lock.
    const int32_t w = GetWidth();
    bool haveColumns = false;
    int32_t total = 0;
    // Stays at -1 when there is no adapter or it has no row list, and the vertical bar is then
    // left alone. Zero rows is a different case and does set the bar.
    int32_t rows = -1;
    int32_t first = 0;
    {
        ScopedListLock lock(this, 1000);
        if (!lock) return false;
        if (!target) target = pendingAdapter ? pendingAdapter : adapter;
        if (target) {
            haveColumns = true;
            for (int32_t c = 0; c < columnCount; ++c) total += columnWidths[c];
            if (target->GetRows()) rows = target->GetRows()->Count();
        }
        first = firstRow->Get();
    }
    if (horizontalBar) {
        if (haveColumns) {
            // Columns without any width would otherwise make the thumb calculation divide by zero.
            if (total == 0) total = 1;
            // The upper limit is the number of pixels that do not fit beside the vertical bar,
            // because DrawItem uses the bar's position as a pixel offset. The page is a
            // percentage: columns of 500 in a list 300 wide give 288 * 100 / 500 = 57.
            horizontalBar->GetPosition()->SetUpper(std::max(total - (w - kBarThickness), 1));
            const int32_t thumb = static_cast<int32_t>((w - 12) * 100.0 / total);
            horizontalBar->SetPage(std::clamp(thumb, 1, 100));
        }
        horizontalBar->Invalidate(true);
        horizontalBar->Update();
    }
    if (verticalBar && rows >= 0) {
        const int32_t visible = GetVisibleRowCount();
        // The last position shows the final full page: 50 rows with 10 visible give an upper limit
        // of 40.
        verticalBar->GetPosition()->SetUpper(std::max(rows - visible, 0));
        // The bar reports its position when its thumb changes; it must report our first row.
        verticalBar->GetPosition()->Set(first);
        // With no rows the share is undefined and the smallest thumb is shown.
        const int32_t thumb = rows > 0 ? static_cast<int32_t>(visible * 100.0 / rows) : 20;
        // The share of visible rows in percent, never under 20 so that the thumb can still be
        // gripped: 10 of 25 gives 40, and 10 of 200 gives 5 and becomes 20.
        verticalBar->SetPage(std::clamp(thumb, 20, 100));
        verticalBar->Invalidate(true);
        verticalBar->Update();
    }
    return true;
}

// The width allows maxColumnWidth for each adapter column whatever its present width, so three
// columns at 200 give 600 and dragging within that limit needs no new picture. The height for 10
// rows of 17 under a header of 20 is 10 * 18 + 21 = 201. Without rows the answer is a width of 10
// and the list's own height.
int32_t UListView::GetContentSize(CListViewAdapter* target, int32_t* outHeight, int32_t)
{
    if (outHeight) *outHeight = GetHeight();
    if (!target || !target->GetRows()) return 10;
    if (outHeight) *outHeight = target->GetRows()->Count() * (rowHeight + 1) + headerHeight + 1;
    return target->GetColumnCount() * maxColumnWidth;
}

// Takes the scroll bars' reports. True means the message was recognised, even when the lock was
// not had and nothing changed.
bool UListView::HandleMessage(int32_t code, BusWord orientation, BusWord value, BusWord)
{
    if (code == UScrollBar::kPositionChanged) {
        // A worker that sets the bars reports here too, while the drawing may replace the adapter.
        bool hasAdapter = false;
        {
            ScopedListLock lock(this, 1000);
            hasAdapter = lock && adapter;
        }
        if (hasAdapter) {
            // Only the vertical bar's value is stored. The horizontal offset is read from its bar
            // when it is needed, so a repaint is enough for it.
            if (orientation == UScrollBar::kVertical) firstRow->Set(static_cast<int32_t>(value));
            Invalidate(false);
            Update();
        }
        return true;
    }
    if (code == UScrollBar::kCtrlDragMoved) {
        if (orientation == UScrollBar::kHorizontal) {
            // The macros keep the sign, which matters on a screen to the left of or above the main
            // one, where coordinates are negative.
            POINT point{GET_X_LPARAM(value), GET_Y_LPARAM(value)};
            ScreenToClient(GetHwnd(), &point);
            // The pointer's height in the list becomes the new height. With limits of 100 and
            // 1000, dragging up to 40 gives 100.
            SetSize(GetWidth(), std::clamp<int32_t>(point.y, minHeight, maxHeight));
            // The parent is given the size it already has, so that its own sizing code runs after
            // the list has changed height.
            if (parentControl) parentControl->SetSize(parentControl->GetWidth(), parentControl->GetHeight());
        }
        return true;
    }
    return false;
}

bool UListView::OnSize(WPARAM, LPARAM)
{
    const int32_t w = GetWidth();
    const int32_t h = GetHeight();
    if (verticalBar) {
        verticalBar->MoveTo(w - kBarThickness, 0);
        verticalBar->SetSize(kBarThickness, h);
        verticalBar->Invalidate(true);
    }
    if (horizontalBar) {
        horizontalBar->MoveTo(0, h - kBarThickness);
        horizontalBar->SetSize(w - kBarThickness, kBarThickness);
        horizontalBar->Invalidate(true);
    }
    UpdateScrollBarsFor(nullptr);
    // A list on the screen shows its new size at once; a hidden one (most views' lists at start)
    // draws its picture when it is next painted (DrawItem renders first).
    if (IsWindowVisible(GetHwnd()))
        Render();
    return true;
}

// --- drawing -------------------------------------------------------------------------------

COLORREF UListView::RowColor(int32_t index, void* row)
{
    // The selection is tested first, so a selected row keeps its colour while the pointer is over
    // it. The adapter must be present; Render asks for colours only when it is.
    if (index == selectedRow) return adapter->GetRowLightEdgeColor(row);
    if (index == hoverRow) return adapter->GetRowDarkEdgeColor(row);
    return adapter->GetRowFillColor(row);
}

// Draws the cells in display order. The band is one pixel shorter than the row, which leaves the
// last line free for the separator Render draws next.
void UListView::DrawRow(HDC hdc, int32_t index, int32_t y, COLORREF fill)
{
    HBRUSH brush = CreateSolidBrush(fill);
    RECT band{0, y, pictureWidth, y + rowHeight - 1};
    ::FillRect(hdc, &band, brush);
    DeleteObject(brush);
    int32_t x = 0;
    for (int32_t p = 0; p < columnCount; ++p) {
        const int32_t column = columnOrder[p];
        const int32_t w = columnWidths[column];
        // With a margin of 2, a column 100 wide at x = 50 gets a cell from 52 to 146: one margin
        // on the left and two on the right.
        RECT cell{x + cellMargin, y, x + w - 2 * cellMargin, y + rowHeight - 1};
        DrawCell(hdc, &cell, index, column);
        x += w;
    }
}

// Brings the off-screen picture up to date. On false it could not be redrawn, and the earlier one
// is left as it was.
bool UListView::Render()
{
    ScopedListLock lock(this, 1000);
    if (!lock) return false;
    RECT client{};
    GetClientRect(GetHwnd(), &client);
    const int32_t w = client.right - client.left;
    const int32_t h = client.bottom - client.top;

    // The one place where a pending adapter becomes the current one. Under the lock no drawing
    // pass can still be using the old adapter, and row pointers obtained from it are invalid after
    // this.
    if (pendingAdapter) {
        delete adapter;
        adapter = pendingAdapter;
        pendingAdapter = nullptr;
    }

    int32_t ignoredHeight = 0;
    // At least as wide as the window, so that copying a window's width from it does not run short
    // when the columns are narrow.
    const int32_t contentWidth = std::max(GetContentSize(adapter, &ignoredHeight, 0), w);
    if (contentWidth != pictureWidth || h != pictureHeight) {
        auto* replacement = new CDibBitmap(contentWidth, h, false);
        // The old picture is deleted only once the new one exists, so a failed allocation leaves
        // something to draw on.
        if (contentWidth > 0 && h > 0 && replacement->Create()) {
            delete picture;
            picture = replacement;
            pictureHandle = picture->GetHandle();
            pictureWidth = contentWidth;
            pictureHeight = h;
        } else {
            delete replacement;
        }
    }
    if (!pictureHandle || pictureWidth < 1) return false;

    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, pictureHandle);
    DrawBackground(dc);
    const int32_t c = columnCount;
    // The style leaves out only the drawing of the header; the rows still begin below
    // headerHeight, and the hit tests count from there too.
    if (c > 0 && !(styleFlags & kStyleNoHeader)) DrawHeader(dc);

    if (adapter) {
        const int32_t n = adapter->GetRowCount();
        if (n < 1) {
            DrawEmptyText(dc);
        } else {
            int32_t first = std::clamp(firstRow->Get(), 0, n);
            // The header's lower line lies at headerHeight itself, so the first row starts one
            // pixel further down.
            int32_t y = headerHeight + 1;
            for (int32_t i = first; i < n; ++i) {
                void* row = adapter->GetRow(i);
                if (!row) continue;   // a missing row takes no space
                const bool highlighted = i == selectedRow || i == hoverRow;
                // The order matters to code placed in these steps: before the cells, after them,
                // and after the separator line. The last two receive the top of the row, which is
                // why rowHeight is taken off again once y has moved on.
                BeforeRowCells(i, row, highlighted);
                DrawRow(dc, i, y, RowColor(i, row));
                AfterRowCells(dc, i, row, y, highlighted);
                y += rowHeight;
                Line(dc, CIntPair(pictureWidth, y - 1), CIntPair(0, y - 1), kRowLine, 1);
                AfterRowLine(dc, i, row, y - rowHeight, highlighted);
                // Goes on until a row reaches past the lower edge, so a partly visible row is
                // drawn as well. At a height of 200 with a header of 20 and rows of 17, y starts
                // at 21 and passes 200 after the eleventh row.
                if (y > h) break;
            }
        }
    } else {
        DrawEmptyText(dc);
    }
    DrawColumnLines(dc, c);

    const int32_t controlHeight = GetHeight();
    Line(dc, CIntPair(pictureWidth, controlHeight - 1), CIntPair(0, controlHeight - 1), kBorder, 1);
    Line(dc, CIntPair(0, h - 1), CIntPair(0, 0), kBorder, 1);
    // A vertical bar covers the right edge, so the line is needed only without one.
    if (!verticalBar) Line(dc, CIntPair(w - 1, h - 1), CIntPair(w - 1, 0), kBorder, 1);
    // The bitmap has to leave this context before the context is deleted, or it could not be
    // selected into another one for copying.
    SelectObject(dc, previous);
    DeleteDC(dc);
    // Gives up only the hold taken in this call. When DrawItem is the caller, its own hold lasts
    // through the report to the listener below.
    lock.Release();

    if (reportTopRow && listener && adapter && firstRow) {
        const int32_t n = adapter->GetRowCount();
        if (n > 0) {
            void* row = adapter->GetRow(std::clamp(firstRow->Get(), 0, n));
            if (row) listener->HandleMessage(id, kTopRow, 0, reinterpret_cast<BusWord>(row));
        }
    }
    return true;
}

// Render calls these three around each row it draws; here they add nothing.
void UListView::BeforeRowCells(int32_t, void*, bool) {}
void UListView::AfterRowCells(HDC, int32_t, void*, int32_t, bool) {}
void UListView::AfterRowLine(HDC, int32_t, void*, int32_t, bool) {}

void UListView::DrawBackground(HDC hdc)
{
    // The picture is reused from one pass to the next, so what was drawn before has to be covered
    // first.
    FillRect(hdc, kListBackground, CRectangle(0, 0, pictureWidth, pictureHeight));
}

int32_t UListView::DrawHeader(HDC hdc)
{
    // Fills the whole picture's width, so the header also continues to the right of the last
    // column.
    FillRect(hdc, headerColor, CRectangle(0, 0, pictureWidth, headerHeight));
    int32_t x = 0;
    for (int32_t p = 0; p < columnCount; ++p) {
        const int32_t column = columnOrder[p];
        const int32_t w = columnWidths[column];
        RECT cell{x + cellMargin, 0, x + w - 2 * cellMargin, headerHeight - 1};
        DrawHeaderCell(hdc, &cell, column);
        Bevel(hdc, kBevelLight, kBevelDark, CRectangle(x + 1, 0, x + w, headerHeight - 1));
        x += w;
    }
    Line(hdc, CIntPair(pictureWidth, headerHeight), CIntPair(0, headerHeight), kHeaderLine, 1);
    return headerHeight;
}

void UListView::DrawHeaderCell(HDC hdc, RECT* rect, int32_t column)
{
    auto* title = static_cast<CStringObject*>(columnTitles ? columnTitles->GetBySequence(column) : nullptr);
    if (!title || !rect) return;
    HGDIOBJ oldFont = SelectObject(hdc, font->GetHandle());
    const int oldMode = SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, kHeaderText);
    // DrawTextA takes a writable buffer, so the title is copied; anything beyond 1023 characters
    // is cut off.
    char text[kCellTextSize];
    std::snprintf(text, sizeof text, "%s", title->CStr());
    // A title wider than its column keeps its beginning and ends in an ellipsis, whatever the
    // column's alignment: a right-aligned one would lose its first letters.
    RECT measured{0, 0, 0, 0};
    DrawTextA(hdc, text, -1, &measured, DT_CALCRECT | DT_SINGLELINE);
    // In a column 100 wide with a margin of 2 the room is 94 pixels, so a title of 95 or more
    // loses its alignment and gets the ellipsis.
    const bool fits = measured.right - measured.left <= rect->right - rect->left;
    CCutTextReport::Check(hdc, text, *rect, DT_SINGLELINE);
    DrawTextA(hdc, text, -1, rect,
              DT_VCENTER | DT_SINGLELINE | (fits ? AlignmentFlag(columnAlignment[column]) : DT_LEFT | DT_END_ELLIPSIS));
    SetBkMode(hdc, oldMode);
    SelectObject(hdc, oldFont);
}

void UListView::DrawCell(HDC hdc, RECT* rect, int32_t index, int32_t column)
{
    // A copy, so that making room for the check box does not move the caller's rectangle.
    RECT textRect = *rect;
    if ((styleFlags & kStyleCheckBoxes) && column == 0) {
        if (checkBoxPicture) {
            const bool marked = adapter->IsRowMarked(adapter->GetRow(index));
            // The source picture holds two 11 by 11 images one below the other: unmarked at the
            // top, marked 11 pixels down.
            checkBoxPicture->AlphaDraw(hdc, rect->left, rect->top + 2, 11, 11, 0, marked ? 11 : 0, 11, 11);
        }
        // The text moves over even when there is no picture, so it stays clear of the strip where
        // OnRowClick takes a click as a toggle.
        textRect.left += kCheckStrip;
    }
    DrawCellText(hdc, &textRect, index, column);
}

// Needs an adapter, as it reads both the colour and the text from it. Unlike a title, a text that
// is too long keeps the column's alignment and is shortened at its end.
void UListView::DrawCellText(HDC hdc, RECT* textRect, int32_t index, int32_t column)
{
    char text[kCellTextSize] = {};
    HGDIOBJ oldFont = SelectObject(hdc, font->GetHandle());
    SetTextColor(hdc, adapter->GetRowTextColor(adapter->GetRow(index)));
    const int oldMode = SetBkMode(hdc, TRANSPARENT);
    const UINT alignment = AlignmentFlag(ValidColumn(column) ? columnAlignment[column] : 0);
    adapter->GetCellText(text, index, column);
    text[kCellTextSize - 1] = '\0';
    CCutTextReport::Check(hdc, text, *textRect, DT_SINGLELINE);
    DrawTextA(hdc, text, -1, textRect, alignment | DT_VCENTER | DT_SINGLELINE | DT_WORD_ELLIPSIS);
    SetBkMode(hdc, oldMode);
    SelectObject(hdc, oldFont);
}

void UListView::DrawColumnLines(HDC hdc, int32_t count)
{
    HPEN pen = CreatePen(PS_SOLID, 1, kColumnLine);
    HGDIOBJ previous = SelectObject(hdc, pen);
    int32_t x = 0;
    for (int32_t p = 0; p < count && p < kMaxColumns; ++p) {
        x += columnWidths[columnOrder[p]];
        // Lines at or beyond the picture's edge are skipped, while the width keeps adding up for
        // the next column.
        if (x < pictureWidth) {
            MoveToEx(hdc, x, 0, nullptr);
            LineTo(hdc, x, pictureHeight);
        }
    }
    SelectObject(hdc, previous);
    DeleteObject(pen);
}

void UListView::DrawEmptyText(HDC hdc)
{
    HGDIOBJ oldFont = SelectObject(hdc, font->GetHandle());
    const int oldMode = SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, kEmptyText);
    // Centred in the control's own size and not in the picture's, which may be much wider than the
    // window.
    RECT area{1, 1, GetWidth() - 1, GetHeight() - 1};
    char text[] = "(...)";
    DrawTextA(hdc, text, -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_WORD_ELLIPSIS);
    SetBkMode(hdc, oldMode);
    SelectObject(hdc, oldFont);
}

bool UListView::DrawItem(HDC target)
{
    // Shown under the lock it is drawn under: an owner's worker that hands rows over draws the
    // picture anew or replaces it, and a bitmap is drawn through one context at a time (a paint
    // that met the worker's drawing showed a blank list).
    ScopedListLock lock(this, 1000);
    if (!lock) {
        Invalidate(false);   // painted again once the list is free
        return false;
    }
    Render();
    const int32_t w = GetWidth();
    const int32_t h = GetHeight();
    {
        CMemoryDCBitmap buffer(target, w, h, 0);
        HDC dc = buffer.GetDC();
        if (pictureHandle && dc) {
            // Only the horizontal offset is needed: Render already starts at the first visible
            // row, so the copy begins at the top of the picture.
            const int32_t offset = horizontalBar ? horizontalBar->GetPosition()->Get() : 0;
            StretchBitmapToDC(dc, pictureHandle, 0, 0, w, h, offset, 0, w, h);
            if (!IsEnabled())
                DrawDisabledVeil(dc, w, h);
        }
    }
    return true;
}

// Stretches a single pixel of the background colour over the list at a fixed opacity. At 150 of
// 255 a text level of 240 over a background of 48 becomes about 240 * 105 / 255 + 48 * 150 / 255 =
// 127.
void UListView::DrawDisabledVeil(HDC hdc, int32_t width, int32_t height)
{
    HDC veil = CreateCompatibleDC(hdc);
    HBITMAP pixel = CreateCompatibleBitmap(hdc, 1, 1);
    HGDIOBJ previous = SelectObject(veil, pixel);
    SetPixel(veil, 0, 0, kListBackground);
    AlphaBlend(hdc, 0, 0, width, height, veil, 0, 0, 1, 1, BLENDFUNCTION{AC_SRC_OVER, 0, kDisabledVeil, 0});
    SelectObject(veil, previous);
    DeleteObject(pixel);
    DeleteDC(veil);
}

bool UListView::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (IsShown() && paint) DrawItem(paint->hdc);
    return true;
}

// --- hit tests -----------------------------------------------------------------------------

LPARAM UListView::PackPoint(int32_t px, int32_t py) { return MAKELPARAM(px, py); }

// Turns a window x into a picture x, the system in which column edges are counted. Scrolled by
// 120, a click at 30 is at 150.
int32_t UListView::ContentX(int32_t windowX)
{
    return windowX + (horizontalBar ? horizontalBar->GetPosition()->Get() : 0);
}

POINT UListView::CursorPoint()
{
    POINT point{};
    GetCursorPos(&point);
    ScreenToClient(GetHwnd(), &point);
    return point;
}

// With a header of 20, rows of 17 and first row 5, a point at y = 60 gives 40 / 17 = 2, so row 7.
// The header and the space below the last row give -1. Only y counts, so window coordinates will
// do.
int32_t UListView::RowAtPoint(LPARAM point)
{
    const int32_t py = GET_Y_LPARAM(point);
    if (py <= headerHeight) return -1;
    int32_t row = (py - headerHeight) / std::max(rowHeight, 1) + firstRow->Get();
    if (adapter && row >= adapter->GetRowCount()) row = -1;
    return row;
}

// Expects a picture x and returns the position in display order of the column whose right edge is
// within two pixels. Widths of 100 and 80 put the edges at 100 and 180, so x = 179 gives position
// 1. A hit also records the starting x and width, from which OnMouseMove computes a drag.
int32_t UListView::DividerAtPoint(LPARAM point)
{
    const int32_t px = GET_X_LPARAM(point);
    if (GET_Y_LPARAM(point) > headerHeight) return -1;
    int32_t edge = 0;
    for (int32_t p = 0; p < columnCount; ++p) {
        edge += columnWidths[columnOrder[p]];
        if (edge - 2 <= px && px <= edge + 2) {
            resizeStartX = px;
            resizeStartWidth = columnWidths[columnOrder[p]];
            return p;
        }
    }
    return -1;
}

// Expects a picture x and returns a display position. A shared edge belongs to the column on its
// left, because that one is tested first. With a single column the whole header counts as that
// column.
int32_t UListView::HeaderColumnAtPoint(LPARAM point)
{
    if (GET_Y_LPARAM(point) > headerHeight || !adapter) return -1;
    if (columnCount == 1) return 0;
    if (columnCount < 1) return -1;
    const int32_t px = GET_X_LPARAM(point);
    int32_t left = 0;
    for (int32_t p = 0; p < columnCount; ++p) {
        const int32_t w = columnWidths[columnOrder[p]];
        if (left <= px && px <= left + w) return p;
        left += w;
    }
    return -1;
}

// --- mouse ---------------------------------------------------------------------------------

void UListView::FocusVerticalBar()
{
    if (verticalBar) verticalBar->Focus();
}

// The object travels as a pointer-sized number in the last word. Without a listener the report is
// dropped, and its answer is not passed on.
void UListView::Notify(int32_t code, BusWord value, void* object)
{
    if (listener) listener->HandleMessage(id, code, value, reinterpret_cast<BusWord>(object));
}

bool UListView::OnMouseMove(WPARAM wParam, LPARAM lParam)
{
    UControl::OnMouseMove(wParam, lParam);
    FocusVerticalBar();
    const POINT point = CursorPoint();
    const int32_t contentX = ContentX(point.x);
    if (resizing) {
        SetCursor(LoadCursorA(nullptr, IDC_SIZEWE));
        // Worked out from the width at the start and not from the last move, so errors do not add
        // up: a column of 100 gripped at 180 and dragged to 210 becomes 130.
        int32_t newWidth = resizeStartWidth + (contentX - resizeStartX);
        if ((styleFlags & kStyleCheckBoxes) && hoverDivider == 0)
            newWidth = std::max(newWidth, kCheckStrip);   // the check-box column has no upper limit
        else
            newWidth = std::clamp(newWidth, 10, std::max(maxColumnWidth, 10));
        SetColumnWidth(hoverDivider, newWidth);
        Invalidate(false);
        // The total width has changed, so the horizontal bar's range and thumb must follow.
        UpdateScrollBarsFor(nullptr);
        return true;
    }
    hoverDivider = DividerAtPoint(PackPoint(contentX, point.y));
    SetCursor(LoadCursorA(nullptr, hoverDivider != -1 ? IDC_SIZEWE : IDC_ARROW));
    const int32_t row = RowAtPoint(PackPoint(point.x, point.y));
    // Repaints only when the pointer reaches another row, not on each small move.
    if (row != hoverRow) {
        hoverRow = row;
        Invalidate(false);
    }
    return true;
}

bool UListView::OnMouseLeave()
{
    hoverRow = -1;
    hoverDivider = -1;
    UControl::OnMouseLeave();
    Invalidate(false);
    return true;
}

// Either starts a column drag or treats the press as a click. The listener is called with the lock
// held, which its handler may take again on this thread.
bool UListView::OnLButtonDown(WPARAM, LPARAM lParam)
{
    ScopedListLock lock(this, 1000);
    if (!lock) return true;
    FocusVerticalBar();
    const int32_t px = GET_X_LPARAM(lParam);
    const int32_t py = GET_Y_LPARAM(lParam);
    const int32_t contentX = ContentX(px);
    const int32_t row = RowAtPoint(lParam);
    const int32_t headerColumn = HeaderColumnAtPoint(PackPoint(contentX, py));
    resizing = false;
    // Relies on the divider that the last mouse move found; that move also stored the starting x
    // and width for the drag.
    if (hoverDivider != -1) {
        // With the capture, moves keep arriving when the pointer leaves the window, until
        // OnLButtonUp releases it.
        SetCapture(GetHwnd());
        resizing = true;
        SetCursor(LoadCursorA(nullptr, IDC_SIZEWE));
    } else {
        // One row at a time: Shift and Ctrl change nothing about a click.
        if (headerColumn == -1) selectedRow = row;
        OnRowClick(contentX);
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    }
    lock.Release();
    Invalidate(true);
    return true;
}

// Reports according to the selection set just before. In the check box strip the click toggles the
// mark and is not reported as a row click.
void UListView::OnRowClick(int32_t contentX)
{
    if (selectedRow != -1 && adapter) {
        void* row = adapter->GetRow(selectedRow);
        if ((styleFlags & kStyleCheckBoxes) && contentX >= 1 && contentX <= kCheckStrip) {
            const int32_t result = adapter->ToggleRowMark(row);
            // The object word carries the adapter's number here, not a pointer to a row. A result
            // of 0 is not reported.
            if (result != 0) Notify(kMarkToggled, 0, reinterpret_cast<void*>(static_cast<intptr_t>(result)));
        } else if (row) {
            Notify(kRowClicked, 0, row);
        }
    } else if (selectedRow == -1) {
        Notify(kNothingSelected, 0, nullptr);
    }
}

bool UListView::OnLButtonUp()
{
    ReleaseCapture();
    resizing = false;
    Invalidate(false);
    return false;
}

// A double click on the header or on empty space clears the selection and reports nothing.
bool UListView::OnLButtonDblClk(WPARAM, LPARAM lParam)
{
    ScopedListLock lock(this, 1000);
    if (!lock) return true;
    selectedRow = RowAtPoint(lParam);
    Invalidate(false);
    if (listener && adapter && selectedRow != -1) {
        if (void* row = adapter->GetRow(selectedRow)) Notify(kDoubleClick, id, row);
    }
    return false;
}

// Selects the row under the pointer before asking the listener, which is also told, with a null
// row, when there is none. OnRowRefused runs only when the listener answers false for an actual
// row.
bool UListView::OnRButtonDown(WPARAM, LPARAM lParam)
{
    FocusVerticalBar();
    ScopedListLock lock(this, 1000);
    if (!lock) return true;
    selectedRow = RowAtPoint(lParam);
    Invalidate(false);
    if (listener && adapter) {
        void* row = selectedRow != -1 ? adapter->GetRow(selectedRow) : nullptr;
        if (!listener->HandleMessage(id, kRightClick, 0, reinterpret_cast<BusWord>(row)) && row)
            OnRowRefused();
    }
    return true;
}

void UListView::OnRowRefused() {}
