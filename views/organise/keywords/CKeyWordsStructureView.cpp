/*
 * Shows the keyword hierarchy as a scrollable list that is painted into an off-screen picture and
 * copied to the window from there. Load turns the flattened tree into rows and raises the refresh
 * flag; the next OnPaint sees the flag and calls Render, which paints the rows and sets the scroll
 * range, and DrawItem then copies the picture. Mouse and scroll handlers change row flags or the
 * first visible row, call Render and then Repaint, in that order, because Repaint by itself shows
 * the old picture. Some of them call Render while they hold the row mutex, which PaintRows takes
 * again, so that mutex has to admit its owner twice.
 */
#include "views/organise/keywords/CKeyWordsStructureView.h"

#include "core/ApplicationGlobals.h"
#include "core/BusCodes.h"
#include "core/CBoundedCounter.h"
#include "core/CIntPairArray.h"
#include "core/CNamedMutexLock.h"
#include "core/CPtrList.h"
#include "core/CRectangle.h"
#include "core/CStringObject.h"
#include "ui/BitmapHelpers.h"
#include "ui/CDibBitmap.h"
#include "ui/CGdiFont.h"
#include "ui/CMemoryDCBitmap.h"
#include "ui/CSkinBitmap.h"
#include "ui/CTheme.h"
#include "ui/UScrollBar.h"
#include "views/organise/keywords/CKeyWordsStructureTree.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// A COLORREF is laid out 0x00BBGGRR. These values are greys, so the order does not show here, but
// a tinted colour has to be written blue first.
constexpr COLORREF kLineTop = 0x565656;
constexpr COLORREF kLineBottom = 0x282828;
constexpr COLORREF kSelected = 0xAAAAAA;
constexpr COLORREF kHovered = 0x5A5A5A;
constexpr COLORREF kEmphasis = 0x282828;
constexpr COLORREF kGradientTop = 0x444444;
constexpr COLORREF kGradientBottom = 0x303030;
constexpr int32_t kIndent = 14;
constexpr int32_t kCheckRight = 17;     // a click at this x or left of it toggles the check
constexpr int32_t kExpanderWidth = 10;
// Lock waits in milliseconds. Painting and mouse handling give up after the short one, so a busy
// row mutex costs a frame or a click and does not freeze the window.
constexpr int32_t kRowLockMs = 100;
constexpr int32_t kResetLockMs = 2000;
constexpr int32_t kPictureLockMs = 1000;

// The high bit tells whether the key is down now; the mask drops the low bit, which reports
// earlier presses.
bool CtrlHeld() { return (GetAsyncKeyState(VK_LCONTROL) & 0x8000) || (GetAsyncKeyState(VK_RCONTROL) & 0x8000); }

// Only the first slot is tested, so children must be filled from slot 0 upwards.
bool HasChildren(const KeywordStructureRow* row) { return row->children[0] != nullptr; }

}  // namespace

CKeyWordsStructureView::CKeyWordsStructureView(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width,
                                               int32_t height, DWORD exStyle)
    : UControl(parent, id, x, y, width, height, exStyle, true)
{
    Init();
}

CKeyWordsStructureView::CKeyWordsStructureView(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width,
                                               int32_t height, DWORD exStyle)
    : UControl(parent, id, x, y, width, height, exStyle, true)
{
    Init();
}

CKeyWordsStructureView::CKeyWordsStructureView(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y,
                                               int32_t width, int32_t height, DWORD exStyle)
    : UControl(instance, parent, id, x, y, width, height, exStyle, true, 0)
{
    Init();
}

CKeyWordsStructureView::~CKeyWordsStructureView() = default;

// Shared by the constructors. It needs the window of the base class, and since it runs during
// construction an override in a derived class is not reached from there.
void CKeyWordsStructureView::Init()
{
    rowHeight = kRowHeight;
    font = std::make_unique<CGdiFont>(13, new CStringObject("Verdana", 0), false);
    refresh = true;
    firstVisibleRow = 0;
    selectedRow = nullptr;
    hoveredRow = nullptr;
    pictureMutex = std::make_unique<CNamedMutex>("MutexCKeyWordsStructureView", false);
    rowMutex = std::make_unique<CNamedMutex>("MutexCKeyWordsStructureView2", false);
    if (g_theme) {
        rowIcon = g_theme->GetElementBitmap(10);
        expandedIcon = g_theme->GetElementBitmap(11);
        collapsedIcon = g_theme->GetElementBitmap(12);
        element13 = g_theme->GetElementBitmap(13);
    }
    // No client area is -1 wide, so the first Render finds a size mismatch and makes a picture
    // that fits. The 32 by 32 one only keeps the pointer valid until then.
    keptWidth = -1;
    keptHeight = -1;
    picture = std::make_unique<CDibBitmap>(32, 32, false);
    picture->Create();

    HINSTANCE instance = GetInstance();
    scrollBar = new UScrollBar(instance, GetHwnd(), GetId() + 2, GetWidth() - kBarWidth, 0, kBarWidth, GetHeight(),
                               UScrollBar::kVertical, 0);
    CSkinBitmap* skins[UScrollBar::kSkinCount];
    for (int32_t i = 0; i < UScrollBar::kSkinCount; ++i) skins[i] = new CSkinBitmap(instance, 9040 + i);
    scrollBar->SetSkinBitmaps(skins);
    scrollBar->SetWheelStep(3);
    scrollBar->Subclass(scrollBar);
    scrollBar->Show();
    AdoptChild(scrollBar);   // the view's own bar, deleted with it (SetScrollBar may name another)
    // A provisional range; UpdateScrollRange replaces it at the end of the first Render.
    scrollBar->GetPosition()->SetUpper(300);
    scrollBar->SetListener(this);
}

void CKeyWordsStructureView::SetCatalogue(CMainCatalog* value) { catalogue = value; }

void CKeyWordsStructureView::ClearRefreshFlag() { refresh = false; }

// Null is allowed, as the uses after Init test the pointer. The new bar is not told about this
// view here, so its listener has to be set by the caller.
void CKeyWordsStructureView::SetScrollBar(UScrollBar* bar) { scrollBar = bar; }

int32_t CKeyWordsStructureView::GetRowCount() const { return rowCount.load(); }

// An index outside the list, such as the -1 of HitTestRow, gives null, so handlers can pass a hit
// test straight in. The row still belongs to the list.
KeywordStructureRow* CKeyWordsStructureView::GetRow(int32_t index) const
{
    return rows && index >= 0 && index < rows->Count() ? static_cast<KeywordStructureRow*>(rows->GetAt(index))
                                                       : nullptr;
}

// The division drops a partly visible row, as PaintRows does: 210 pixels at 20 per row give 10.
int32_t CKeyWordsStructureView::VisibleRows()
{
    RECT client{};
    GetClientRect(GetHwnd(), &client);
    return (client.bottom - client.top) / rowHeight;
}

// The upper end is the first row of the last full page: 50 rows with 10 visible give 40. When all
// rows fit it is 0.
void CKeyWordsStructureView::UpdateScrollRange()
{
    if (!scrollBar) return;
    scrollBar->GetPosition()->SetUpper(std::max(rowCount.load() - VisibleRows(), 0));
}

// The slow part works on local lists without a lock, so the window can go on painting; the row
// mutex is held only for the exchange. A call without a catalogue leaves the loaded flag unset, so
// a later call can still build the rows.
bool CKeyWordsStructureView::Load()
{
    if (loaded || !catalogue) return false;
    loaded = true;
    CKeyWordsStructureTree tree(catalogue);
    tree.Build(typeOfList);
    auto flattened = std::make_unique<CPtrList>(true);
    tree.Flatten(flattened.get());
    maxChildren = tree.GetMaxChildren();
    auto newRows = std::make_unique<CPtrList>(true);
    flattened->SetIndexed(true);
    flattened->BuildIndex();
    for (int32_t i = 0; i < flattened->Count(); ++i) {
        auto* node = static_cast<KeywordTreeNode*>(flattened->GetAt(i));
        // The braces zero the row, so flags, colour and child pointers start out empty.
        auto* row = new KeywordStructureRow{};
        // A keyword longer than 527 bytes is cut and still terminated.
        std::snprintf(row->text, sizeof row->text, "%s", node->keyword);
        row->depth = node->level;
        // Has to be read before the set pointers are cleared below.
        row->fileCount = node->fileSet ? node->fileSet->Count() : 0;
        newRows->Add(row);
        // The copies' sets and children belong to the tree, which goes now.
        node->keywordSet = nullptr;
        node->pathSet = nullptr;
        node->fileSet = nullptr;
        std::fill(std::begin(node->children), std::end(node->children), nullptr);
    }
    newRows->SetIndexed(true);
    newRows->BuildIndex();
    {
        CNamedMutexLock lock(rowMutex.get(), kResetLockMs);
        // Both point into the list that is about to be replaced, so they are cleared before it
        // goes.
        selectedRow = nullptr;
        hoveredRow = nullptr;
        nodes = std::move(flattened);
        rows = std::move(newRows);
        rowCount = rows->Count();
    }
    // Raised after the exchange: a paint in between would otherwise use up the flag on the old
    // rows.
    refresh = true;   // the next paint renders the rows and sets the scroll range
    return true;
}

// Does nothing when the row mutex stays busy. Only the picture is redone; the window shows it at
// its next paint.
void CKeyWordsStructureView::Reset(bool flag)
{
    CNamedMutexLock lock(rowMutex.get(), kResetLockMs);
    if (!lock) return;
    SetSelected(nullptr);
    refresh = flag;
    Render();
}

// With an unchanged size the rows are painted into the present picture. After a size change a new
// one is painted first and then exchanged, so DrawItem does not get a half-painted one of the new
// size. If PaintRows misses its lock, just the gradient is left.
void CKeyWordsStructureView::Render()
{
    RECT client{};
    GetClientRect(GetHwnd(), &client);
    const int32_t width = client.right - client.left;
    const int32_t height = client.bottom - client.top;
    std::unique_ptr<CDibBitmap> fresh;
    if (width != keptWidth || height != keptHeight) {
        keptWidth = width;
        keptHeight = height;
        // A collapsed window has a client area of 0, for which no bitmap can be made, hence the
        // minimum of 1.
        fresh = std::make_unique<CDibBitmap>(std::max(width, 1), std::max(height, 1), false);
        fresh->Create();
    }
    CDibBitmap* target = fresh ? fresh.get() : picture.get();
    if (catalogue && refresh) {
        refresh = false;
        hoveredRow = nullptr;
    }
    if (HDC dc = CreateCompatibleDC(nullptr)) {
        HGDIOBJ previousBitmap = SelectObject(dc, target->GetHandle());
        HGDIOBJ previousFont = SelectObject(dc, font->GetHandle());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, 0xF0F0F0);
        GradientRect(dc, kGradientTop, kGradientBottom, 1, CRectangle(0, 0, width, height));
        if (rowCount.load() > 0) PaintRows(dc);
        // The former font and bitmap go back in before the DC is deleted: GDI lets a bitmap be
        // selected into only one DC at a time and objects must not be freed while selected.
        SelectObject(dc, previousFont);
        SelectObject(dc, previousBitmap);
        DeleteDC(dc);
    }
    if (fresh) {
        CNamedMutexLock lock(pictureMutex.get(), kPictureLockMs);
        if (lock) picture = std::move(fresh);
    }
    // Comes last because the range depends on the row count as well as the height, and either may
    // have changed since the last call.
    UpdateScrollRange();
}

// Paints from the first visible row until the next one would not fit whole. At depth 2 the open or
// close icon is at x 28, the keyword icon at 42 and the text at 64.
void CKeyWordsStructureView::PaintRows(HDC hdc)
{
    CNamedMutexLock lock(rowMutex.get(), kRowLockMs);
    if (!lock || !rows) return;
    const int32_t right = keptWidth - kBarWidth;
    int32_t top = 0;
    paintedRows = 0;
    for (int32_t i = firstVisibleRow; i < rows->Count(); ++i) {
        // At a height of 210 the tenth row ends at 200 and the eleventh would need 220, so
        // painting stops there.
        if (top + rowHeight > keptHeight) break;
        auto* row = static_cast<KeywordStructureRow*>(rows->GetAt(i));
        const int32_t bottom = top + rowHeight;
        int32_t x = row->depth * kIndent;
        Line(hdc, CIntPair(0, top), CIntPair(right, top), kLineTop, 1);
        Line(hdc, CIntPair(0, bottom - 1), CIntPair(right, bottom - 1), kLineBottom, 1);
        // One fill at most: selection hides hover, and hover hides emphasis.
        if (row->selected)
            FillRect(hdc, kSelected, CRectangle(0, top + 1, right, bottom - 1));
        else if (row->hovered)
            FillRect(hdc, kHovered, CRectangle(0, top + 1, right, bottom - 1));
        else if (row->emphasis)
            FillRect(hdc, kEmphasis, CRectangle(0, top + 1, right, bottom - 1));
        // Kept for rows without children too, since OnLButtonDown compares the click with it on
        // any row.
        row->expanderX = x;
        if (HasChildren(row)) {
            if (!row->expanded && collapsedIcon)
                collapsedIcon->AlphaDraw(hdc, x, top + 4, 10, 11, 0, 0, 10, 11);
            else if (row->expanded && expandedIcon)
                expandedIcon->AlphaDraw(hdc, x, top + 5, 11, 10, 0, 0, 11, 10);
        }
        // The position moves on whether or not an icon was drawn, so rows of one depth keep their
        // text aligned.
        x += kIndent;
        if (rowIcon) rowIcon->AlphaDraw(hdc, x, top + 4, 17, 13, 0, 0, 17, 13);
        x += 22;
        COLORREF colour;
        // Roots turn black on the lighter fill of a selected or hovered row; deeper rows take a
        // colour that contrasts with their own.
        if (row->depth == 0)
            colour = (row->selected || row->hovered) ? 0x000000 : (g_theme ? g_theme->GetHighlightColor() : 0xF0F0F0);
        else
            colour = g_theme ? g_theme->GetContrastTextColor(COLORREF(row->colour)) : 0xF0F0F0;
        const COLORREF previous = SetTextColor(hdc, colour);
        // The text stops 30 pixels before the right edge and the count ends 4 before it, which
        // leaves 26 pixels for the digits.
        RECT textRect{x, top, right - 30, bottom};
        // DT_NOPREFIX keeps an ampersand in a keyword from being read as an underline mark.
        DrawTextA(hdc, row->text, -1, &textRect, DT_SINGLELINE | DT_VCENTER | DT_WORD_ELLIPSIS | DT_NOPREFIX);
        char count[32];
        std::snprintf(count, sizeof count, "%lld", static_cast<long long>(row->fileCount));
        RECT countRect{x, top, right - 4, bottom};
        DrawTextA(hdc, count, -1, &countRect, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
        SetTextColor(hdc, previous);
        ++paintedRows;
        top = bottom;
    }
}

bool CKeyWordsStructureView::DrawItem(HDC hdc)
{
    // Before the first Render there is no kept size, so the size of the control stands in.
    const int32_t w = keptWidth > 0 ? keptWidth : GetWidth();
    const int32_t h = keptHeight > 0 ? keptHeight : GetHeight();
    CMemoryDCBitmap memory(hdc, w, h, 0);
    HDC dc = memory.GetDC();
    if (!dc) return false;
    {
        CNamedMutexLock lock(pictureMutex.get(), kPictureLockMs);
        if (lock && picture) BitBltBitmap(dc, picture->GetHandle(), 0, 0, SRCCOPY);
    }
    Bevel(dc, 0x5E5E5E, 0x282828, CRectangle(0, 0, w, h - 1));
    return true;
}

bool CKeyWordsStructureView::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (!IsShown() || !paint || !paint->hdc) return true;
    if (keptWidth < 0 || (refresh && catalogue)) Render();   // first paint, or rows loaded since
    DrawItem(paint->hdc);
    return true;
}

bool CKeyWordsStructureView::OnSize(WPARAM wParam, LPARAM lParam)
{
    UControl::OnSize(wParam, lParam);
    if (scrollBar) {
        scrollBar->SetSize(kBarWidth, GetHeight());
        scrollBar->MoveTo(GetWidth() - kBarWidth, 0);
        scrollBar->Invalidate(false);
        scrollBar->Update();
    }
    Render();
    return true;
}

// Reporting the erase as done stops Windows from filling the background before each paint, which
// would flicker under the picture.
bool CKeyWordsStructureView::OnEraseBackground(WPARAM, LPARAM) { return true; }

// The wheel climbs to the side panel holding the view, which scrolls its column.
bool CKeyWordsStructureView::OnMouseWheel(WPARAM, LPARAM) { return false; }

void CKeyWordsStructureView::Repaint()
{
    Invalidate(false);
    Update();
}

// Both comparisons are strict, so a y on the border between two rows hits neither: with the first
// visible row at 5, y 19 gives 5, y 20 gives -1 and y 21 gives 6. The x is ignored.
int32_t CKeyWordsStructureView::HitTestRow(int32_t, int32_t y)
{
    const int32_t count = GetRowCount();
    for (int32_t index = firstVisibleRow, k = 0; index < count; ++index, ++k)
        if (y > rowHeight * k && y < rowHeight * (k + 1)) return index;
    return -1;
}

// Call with the row mutex held. The old flag is cleared before the new one is set, so at most one
// row is selected and selecting the same row again leaves it selected.
void CKeyWordsStructureView::SetSelected(KeywordStructureRow* row)
{
    if (selectedRow) selectedRow->selected = 0;
    selectedRow = row;
    if (row) row->selected = 1;
}

void CKeyWordsStructureView::SetHovered(KeywordStructureRow* row)
{
    if (hoveredRow) hoveredRow->hovered = 0;
    hoveredRow = row;
    if (row) row->hovered = 1;
}

bool CKeyWordsStructureView::HandleMessage(int32_t code, BusWord, BusWord word2, BusWord)
{
    if (code == UScrollBar::kPositionChanged) {
        const int32_t position = int32_t(word2);
        // A repeated position is answered without rendering again.
        if (position != firstVisibleRow) {
            firstVisibleRow = position;
            Render();
            Repaint();
        }
        return true;
    }
    if (code == bus::kClearTreeSelection) {
        {
            CNamedMutexLock lock(rowMutex.get(), kRowLockMs);
            if (lock) SetSelected(nullptr);
        }
        Render();
        Repaint();
        return true;
    }
    return false;
}

bool CKeyWordsStructureView::OnMouseMove(WPARAM wParam, LPARAM lParam)
{
    UControl::OnMouseMove(wParam, lParam);
    if (scrollBar) scrollBar->Focus();
    if (buttonDown) Repaint();
    {
        CNamedMutexLock lock(rowMutex.get(), kRowLockMs);
        if (!lock) return true;
        // The casts keep the sign: with the mouse captured, a point above the view has a y such as
        // 0xFFFB, which must read as -5 and not 65531. A point on no row clears the hover.
        SetHovered(GetRow(HitTestRow(int16_t(LOWORD(lParam)), int16_t(HIWORD(lParam)))));
    }
    Render();
    Repaint();
    return true;
}

bool CKeyWordsStructureView::OnMouseLeave()
{
    UControl::OnMouseLeave();
    {
        CNamedMutexLock lock(rowMutex.get(), kRowLockMs);
        if (lock) SetHovered(nullptr);
    }
    Render();
    Repaint();
    return true;
}

bool CKeyWordsStructureView::OnLButtonDown(WPARAM, LPARAM lParam)
{
    // A click with Ctrl held is consumed without touching the row or telling the listener.
    if (CtrlHeld()) return true;
    if (scrollBar) scrollBar->Focus();
    buttonDown = true;
    const int32_t x = int16_t(LOWORD(lParam));
    const int32_t y = int16_t(HIWORD(lParam));
    KeywordStructureRow* clicked = nullptr;
    {
        CNamedMutexLock lock(rowMutex.get(), kRowLockMs);
        if (!lock || !catalogue) return true;
        clicked = GetRow(HitTestRow(x, y));
        if (!clicked) return true;
        // The two zones are tested separately. On a root the expander starts at 0, so a click at x
        // 5 changes both states; at depth 2 it starts at 28, and a click at 30 changes only the
        // open state.
        if (x >= clicked->expanderX && x <= clicked->expanderX + kExpanderWidth)
            clicked->expanded = clicked->expanded ? 0 : 1;
        if (x <= kCheckRight) clicked->checked = clicked->checked ? 0 : 1;
        SetSelected(clicked);
        Render();
    }
    // The row mutex is free again from here on, so the listener does not run under it.
    Repaint();
    if (listener) listener->HandleMessage(GetId(), kLeftClick, 0, reinterpret_cast<BusWord>(clicked));
    return true;
}

bool CKeyWordsStructureView::OnRButtonDown(WPARAM, LPARAM lParam)
{
    // Without a listener a right click does not select the row either, unlike a left click.
    if (!listener) return false;
    KeywordStructureRow* clicked = nullptr;
    {
        CNamedMutexLock lock(rowMutex.get(), kRowLockMs);
        if (!lock) return false;
        clicked = GetRow(HitTestRow(int16_t(LOWORD(lParam)), int16_t(HIWORD(lParam))));
        if (!clicked) return false;
        SetSelected(clicked);
        Render();
    }
    Repaint();
    listener->HandleMessage(kRightClick, GetId(), 0, reinterpret_cast<BusWord>(clicked));
    return true;
}

bool CKeyWordsStructureView::OnLButtonUp()
{
    buttonDown = false;
    return true;
}

COLORREF CKeyWordsStructureView::GetOffscreenPixel(int32_t x, int32_t y)
{
    CNamedMutexLock lock(pictureMutex.get(), kPictureLockMs);
    // No real COLORREF has its high byte set, so this value cannot be mistaken for a pixel.
    if (!lock || !picture) return 0xFFFFFFFF;
    int32_t w = 0, h = 0;
    // The picture is asked for its own size because the kept width and height change before a new
    // picture is exchanged.
    picture->GetSize(&w, &h);
    if (x < 0 || y < 0 || x >= w || y >= h) return 0xFFFFFFFF;
    return picture->GetPixel(x, y);
}
