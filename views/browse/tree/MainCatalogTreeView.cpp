/*
 * Shows the catalogue's folders as a scrollable tree drawn into an off-screen bitmap, which paint
 * messages copy to the window. BuildTree reads media and folders into a CFolderTree,
 * PaintOffscreen flattens its expanded part into rows and draws them from firstVisibleRow on, and
 * the mouse and message handlers change flags on the nodes, redraw the bitmap and call Repaint.
 * The rows, selectedNode and hoverNode point into the tree without owning nodes, so they must be
 * dropped whenever the tree is replaced.
 */
#include "views/browse/tree/MainCatalogTreeView.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "catalogue/CatalogTreeNode.h"
#include "core/ApplicationGlobals.h"
#include "core/BusCodes.h"
#include "core/CBoundedCounter.h"
#include "core/CNamedMutexLock.h"
#include "core/CPtrList.h"
#include "core/CRectangle.h"
#include "core/CStringObject.h"
#include "platform/Controls.h"
#include "ui/BitmapHelpers.h"
#include "ui/CDibBitmap.h"
#include "ui/CGdiFont.h"
#include "ui/CMemoryDCBitmap.h"
#include "ui/CSkinBitmap.h"
#include "ui/CTheme.h"
#include "ui/UScrollBar.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr COLORREF kLineTop = 0x565656;
constexpr COLORREF kLineBottom = 0x282828;
constexpr COLORREF kSelected = 0xAAAAAA;
constexpr COLORREF kHovered = 0x5A5A5A;
constexpr COLORREF kMediumRow = 0x282828;
constexpr COLORREF kGradientTop = 0x444444;
constexpr COLORREF kGradientBottom = 0x303030;
constexpr int32_t kRowLockMs = 100;
constexpr int32_t kReloadLockMs = 2000;
constexpr int32_t kBitmapLockMs = 1000;

using ScopedLock = CNamedMutexLock;

bool CtrlHeld() { return (GetAsyncKeyState(VK_LCONTROL) & 0x8000) || (GetAsyncKeyState(VK_RCONTROL) & 0x8000); }

// The row's text: the medium's whole root path, a folder's own name.
const char* RowText(const FolderTreeNode* node)
{
    if (node->mediumRoot) return node->name;
    const char* slash = std::strrchr(node->name, '/');
    const char* backslash = std::strrchr(node->name, '\\');
    // Paths may use either separator, so the later of the two counts. "/photos/2020" shows as
    // "2020"; a path ending in a separator has no name after it and is shown whole.
    const char* last = slash > backslash ? slash : backslash;
    return last && last[1] ? last + 1 : node->name;
}

}  // namespace

MainCatalogTreeView::MainCatalogTreeView(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width,
                                         int32_t height)
    : UChildView(parent, id, x, y, width, height, nullptr)
{
    Init();
}

MainCatalogTreeView::MainCatalogTreeView(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y,
                                         int32_t width, int32_t height)
    : UChildView(instance, parent, id, x, y, width, height, nullptr)
{
    Init();
}

MainCatalogTreeView::~MainCatalogTreeView() = default;

void MainCatalogTreeView::Init()
{
    font = std::make_unique<CGdiFont>(13, new CStringObject("Verdana", 0), false);
    mouseDown = false;
    rowHeight = kRowHeight;
    scrollBar = nullptr;
    // Set from the start, so the first PaintOffscreen that finds a catalogue builds the tree.
    rebuild = true;
    catalogue = nullptr;
    folderTree.reset();
    firstVisibleRow = 0;
    rows.clear();
    selectedNode = nullptr;
    hoverNode = nullptr;
    // No client area measures -1, so the first PaintOffscreen replaces the 32 by 32 placeholder
    // made below with a bitmap of the real size.
    lastWidth = -1;
    lastHeight = -1;
    offscreen = std::make_unique<CDibBitmap>(32, 32, false);
    offscreen->Create();
    rowCount = 0;
    if (g_theme) {
        folderIcon = g_theme->GetElementBitmap(10);
        collapsedTriangle = g_theme->GetElementBitmap(11);
        expandedTriangle = g_theme->GetElementBitmap(12);
        mediumCheckBox = g_theme->GetElementBitmap(13);
    }
    // Where both are held, rowMutex is taken first and bitmapMutex inside it. Code that holds
    // bitmapMutex must not ask for rowMutex, or two threads could wait for each other until their
    // time runs out.
    bitmapMutex = std::make_unique<CNamedMutex>("MutexMainCatalogTreeView", false);
    rowMutex = std::make_unique<CNamedMutex>("MutexMainCatalogTreeView2", false);
}

void MainCatalogTreeView::SetCatalogue(CMainCatalog* value) { catalogue = value; }

void MainCatalogTreeView::SetScrollBar(UScrollBar* bar) { scrollBar = bar; }

// Fills a new tree aside and swaps it in only when it is complete and summed, so without a
// connection or a media list the old tree and its rows stay usable. The return value is null in
// either case.
void* MainCatalogTreeView::BuildTree()
{
    if (catalogue) {
        if (CScopedConnection conn(catalogue); conn) {
            if (CPtrList* media = catalogue->ListMedia(conn.get(), true)) {
                auto tree = std::make_unique<CFolderTree>();
                for (auto* medium = static_cast<CatalogTreeNode*>(media->Iterate(true)); medium;
                     medium = static_cast<CatalogTreeNode*>(media->Iterate(false))) {
                    tree->BeginRoot();
                    int32_t smallest = 0;
                    const int32_t largest = catalogue->GetFolderDepthRange(medium->mediumId, &smallest, conn.get());
                    // Ascending depth matters: AddNode hangs a folder only under one already in
                    // the tree. With a range of 2 to 4 the first folder listed at depth 2 becomes
                    // the root and gets the root mark, and depths 3 and 4 are attached below it.
                    for (int32_t depth = smallest; depth <= largest; ++depth) {
                        CPtrList* folders = catalogue->ListFoldersAtDepth(medium->mediumId, depth, conn.get());
                        if (!folders) continue;
                        int32_t k = 0;
                        for (auto* folder = static_cast<CatalogTreeNode*>(folders->Iterate(true)); folder;
                             folder = static_cast<CatalogTreeNode*>(folders->Iterate(false)), ++k) {
                            // Folder rows take over the medium's active state, as the check box is
                            // drawn from the root folder's node.
                            folder->active = medium->active;
                            folder->zeroField = (k == 0 && depth == smallest) ? 1 : 0;
                            tree->AddNode(folder, smallest, largest);
                        }
                        delete folders;
                    }
                }
                delete media;
                tree->SumAll();
                // The rows point into the old tree: forget them with it.
                rows.clear();
                rowCount = 0;
                selectedNode = nullptr;
                hoverNode = nullptr;
                folderTree = std::move(tree);
            }
        }
    }
    rebuild = false;
    return nullptr;
}

// Returns 0 when the row lock is not had within kReloadLockMs. With rebuildFlag false the existing
// tree is only drawn again. The result lands in the off-screen bitmap; a later paint brings it to
// the window.
int32_t MainCatalogTreeView::Reload(bool rebuildFlag)
{
    ScopedLock lock(rowMutex.get(), kReloadLockMs);
    if (!lock) return 0;
    selectedNode = nullptr;
    rebuild = rebuildFlag;
    PaintOffscreen();
    return 1;
}

// Adds up the roots only, as SumAll has already put each subtree's count into its root. -1 means
// not known (no tree yet, or the lock was not had), unlike 0 for a catalogue without images.
int64_t MainCatalogTreeView::ImageTotal()
{
    ScopedLock lock(rowMutex.get(), kReloadLockMs);
    if (!lock || !folderTree) return -1;
    int64_t total = 0;
    for (int32_t i = 0; i <= folderTree->GetLastRootIndex(); ++i)
        if (const FolderTreeNode* root = folderTree->GetRoot(i)) total += root->imageTotal;
    return total;
}

FolderTreeNode* MainCatalogTreeView::GetRow(int32_t index) const
{
    return index >= 0 && index < int32_t(rows.size()) ? rows[size_t(index)] : nullptr;
}

// Visits a parent before its children, which gives the order on screen. A collapsed folder hides
// its whole subtree: an expanded root with a collapsed folder holding three others and one empty
// folder gives 3 rows.
void MainCatalogTreeView::AddVisibleRows(FolderTreeNode* node)
{
    if (!node) return;
    rows.push_back(node);
    ++rowCount;
    if (node->expanded)
        for (auto& child : node->children) AddVisibleRows(child.get());
}

void MainCatalogTreeView::PaintOffscreen()
{
    RECT client{};
    GetClientRect(GetHwnd(), &client);
    const int32_t clientWidth = client.right - client.left;
    const int32_t clientHeight = client.bottom - client.top;
    std::unique_ptr<CDibBitmap> fresh;
    if (clientWidth != lastWidth || clientHeight != lastHeight) {
        lastWidth = clientWidth;
        lastHeight = clientHeight;
        fresh = std::make_unique<CDibBitmap>(clientWidth > 0 ? clientWidth : 1, clientHeight > 0 ? clientHeight : 1,
                                             false);
        fresh->Create();
    }
    CDibBitmap* target = fresh ? fresh.get() : offscreen.get();

    if (catalogue && rebuild) {
        BuildTree();
        hoverNode = nullptr;
    }

    if (HDC dc = CreateCompatibleDC(nullptr)) {
        HGDIOBJ previousBitmap = SelectObject(dc, target->GetHandle());
        HGDIOBJ previousFont = SelectObject(dc, font->GetHandle());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, 0xF0F0F0);
        GradientRect(dc, kGradientTop, kGradientBottom, 1, CRectangle(0, 0, clientWidth, clientHeight));
        if (folderTree) {
            // The row list is made anew for each picture, so expanding or collapsing needs no more
            // than a changed flag and another call; a row index found earlier may be out of date
            // afterwards.
            rows.clear();
            rowCount = 0;
            for (int32_t i = 0; i <= folderTree->GetLastRootIndex(); ++i) AddVisibleRows(folderTree->GetRoot(i));
            PaintRows(dc, firstVisibleRow);
        }
        SelectObject(dc, previousFont);
        SelectObject(dc, previousBitmap);
        DeleteDC(dc);
    }

    if (fresh) {
        ScopedLock lock(bitmapMutex.get(), kBitmapLockMs);
        if (lock) offscreen = std::move(fresh);   // else the new picture is dropped and the old stays
    }

    if (scrollBar) {
        const int32_t visible = clientHeight / kRowHeight;
        // The highest first row that still fills the view: 40 rows with 15 visible give 25, so
        // rows 25 to 39 show. 10 rows would give -5, which is raised to 1.
        int32_t upper = rowCount - visible;
        if (upper < 2) upper = 1;
        scrollBar->GetPosition()->SetUpper(upper);
    }
}

void MainCatalogTreeView::PaintRows(HDC hdc, int32_t firstRow)
{
    // Reload and the click handlers come here already holding rowMutex, so the same thread must be
    // able to take it again. Without the lock, or with firstRow past the end, only the background
    // gradient is left.
    ScopedLock lock(rowMutex.get(), kRowLockMs);
    if (!lock || firstRow < 0 || firstRow >= int32_t(rows.size())) return;
    const int32_t width = lastWidth;
    int32_t top = 0;
    for (size_t i = size_t(firstRow); i < rows.size(); ++i) {
        FolderTreeNode* node = rows[i];
        const int32_t bottom = top + kRowHeight;
        Line(hdc, CIntPair(0, top), CIntPair(width, top), kLineTop, 1);
        Line(hdc, CIntPair(0, bottom - 1), CIntPair(width, bottom - 1), kLineBottom, 1);
        if (node->selected)
            FillRect(hdc, kSelected, CRectangle(0, top + 1, width, bottom - 1));
        else if (node->hover)
            FillRect(hdc, kHovered, CRectangle(0, top + 1, width, bottom - 1));
        else if (node->mediumRoot)
            FillRect(hdc, kMediumRow, CRectangle(0, top + 1, width, bottom - 1));

        COLORREF rowColour = 0x282828;   // reads as dark: light text
        // A folder's own colour covers the fill chosen above, so selection and hover are shown by
        // lightening it instead.
        if (node->color != 0) {
            rowColour = COLORREF(node->color);
            if ((node->hover || node->selected) && g_theme) rowColour = g_theme->Lighten(rowColour, 20);
            FillRect(hdc, rowColour, CRectangle(0, top + 1, width, bottom));
        }
        if (node->mediumRoot && mediumCheckBox)
            mediumCheckBox->AlphaDraw(hdc, 2, top + 4, 11, 11, 0, node->mediumActive ? 11 : 0, 11, 11);

        // Stored on the node since OnLButtonDown tests clicks against it. With a minimum depth of
        // 2 a folder at depth 4 gets 2 * 17 + 23 = 57.
        node->triangleX = (node->depth - node->minimumDepth) * 17 + 23;
        const int32_t tx = node->triangleX;
        if (!node->children.empty()) {
            if (node->expanded && expandedTriangle)
                expandedTriangle->AlphaDraw(hdc, tx, top + 5, 11, 10, 0, 0, 11, 10);
            else if (!node->expanded && collapsedTriangle)
                collapsedTriangle->AlphaDraw(hdc, tx, top + 4, 10, 11, 0, 0, 10, 11);
        }
        if (folderIcon) folderIcon->AlphaDraw(hdc, tx + 14, top + 4, 17, 13, 0, 0, 17, 13);

        const COLORREF textColour = g_theme ? g_theme->GetContrastTextColor(rowColour) : 0xE6E6E6;
        const COLORREF previous = SetTextColor(hdc, textColour);
        char total[32];
        std::snprintf(total, sizeof total, "%lld", static_cast<long long>(node->imageTotal));
        RECT totalRect{tx + 36, top, width - 4, bottom};
        RECT measured{0, 0, 0, 0};
        DrawTextA(hdc, total, -1, &measured, DT_SINGLELINE | DT_CALCRECT);
        // The name ends (in an ellipsis) a gap before the count, however wide the count is.
        RECT nameRect{tx + 36, top, totalRect.right - (measured.right - measured.left) - kCountGap, bottom};
        // A medium's path loses its middle, not its end: media that differ at the end stay apart.
        DrawTextA(hdc, const_cast<char*>(RowText(node)), -1, &nameRect,
                  DT_SINGLELINE | DT_VCENTER | (node->mediumRoot ? DT_PATH_ELLIPSIS : DT_WORD_ELLIPSIS));
        DrawTextA(hdc, total, -1, &totalRect, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
        SetTextColor(hdc, previous);

        top += kRowHeight;
        // A row that would be cut off at the bottom is not drawn, in line with the whole rows
        // counted for the scroll bar.
        if (top + kRowHeight > lastHeight) break;
    }
}

// Copies the finished picture and adds the border. Until PaintOffscreen has run, lastWidth and
// lastHeight are -1 and the control's own size is used.
bool MainCatalogTreeView::DrawItem(HDC hdc)
{
    const int32_t w = lastWidth > 0 ? lastWidth : GetWidth();
    const int32_t h = lastHeight > 0 ? lastHeight : GetHeight();
    CMemoryDCBitmap memory(hdc, w, h, 0);
    HDC dc = memory.GetDC();
    if (!dc) return false;
    {
        ScopedLock lock(bitmapMutex.get(), kBitmapLockMs);
        if (lock && offscreen) BitBltBitmap(dc, offscreen->GetHandle(), 0, 0, SRCCOPY);
    }
    Bevel(dc, 0x5E5E5E, 0x282828, CRectangle(0, 0, w, h - 1));
    return true;
}

bool MainCatalogTreeView::OnPaint(HWND hwnd, PAINTSTRUCT* paint)
{
    (void)hwnd;
    if (!IsShown() || !paint || !paint->hdc) return true;
    // The first paint after the catalogue was set builds the tree (a size message may have
    // come before it).
    if (rebuild && catalogue) {
        // If the lock is not had, rebuild stays set and the next paint tries again.
        ScopedLock lock(rowMutex.get(), kReloadLockMs);
        if (lock) PaintOffscreen();
    }
    DrawItem(paint->hdc);
    return true;
}

bool MainCatalogTreeView::OnSize(WPARAM wParam, LPARAM lParam)
{
    UChildView::OnSize(wParam, lParam);
    PaintOffscreen();
    return true;
}

// Claims the background as erased: the paint covers the whole area, and erasing first would
// flicker.
bool MainCatalogTreeView::OnEraseBackground(WPARAM, LPARAM) { return true; }

// Paints at once from the bitmap as it is, so PaintOffscreen has to run before it for a change to
// show.
void MainCatalogTreeView::Repaint()
{
    Invalidate(false);
    Update();
}

// Only y counts. Bands are numbered from the top of the view, not of the list: with
// firstVisibleRow 5 a point in the third band gives row 7. Both limits are exclusive, so a point
// on a row's top line gives -1, as does one below the last row.
int32_t MainCatalogTreeView::HitTestRow(int32_t, int32_t y)
{
    if (rows.empty()) return -1;
    for (int32_t index = firstVisibleRow, k = 0; index < int32_t(rows.size()); ++index, ++k)
        if (y > kRowHeight * k && y < kRowHeight * (k + 1)) return index;
    return -1;
}

// Keeps at most one node marked by clearing the flag of the previous one through its pointer; that
// node must therefore still exist. Null just clears.
void MainCatalogTreeView::SetSelectedRow(FolderTreeNode* node)
{
    if (selectedNode) selectedNode->selected = 0;
    selectedNode = node;
    if (node) node->selected = 1;
}

void MainCatalogTreeView::SetHoverRow(FolderTreeNode* node)
{
    if (hoverNode) hoverNode->hover = 0;
    hoverNode = node;
    if (node) node->hover = 1;
}

bool MainCatalogTreeView::HandleMessage(int32_t code, BusWord, BusWord word2, BusWord)
{
    if (code == UScrollBar::kPositionChanged) {
        const int32_t position = int32_t(word2);
        if (position != firstVisibleRow) {
            firstVisibleRow = position;
            PaintOffscreen();
            Repaint();
        }
        return true;
    }
    if (code == bus::kClearTreeSelection) {
        {
            ScopedLock lock(rowMutex.get(), kRowLockMs);
            if (!lock) return true;
            SetSelectedRow(nullptr);
        }
        PaintOffscreen();
        Repaint();
        return true;
    }
    return false;
}

bool MainCatalogTreeView::OnLButtonDown(WPARAM, LPARAM lParam)
{
    if (CtrlHeld()) return true;
    if (scrollBar) scrollBar->Focus();
    mouseDown = true;
    const int32_t x = int16_t(LOWORD(lParam));
    const int32_t y = int16_t(HIWORD(lParam));
    FolderTreeNode* clicked = nullptr;
    {
        ScopedLock lock(rowMutex.get(), kRowLockMs);
        if (!lock) return true;
        const int32_t index = HitTestRow(x, y);
        if (index < 0 || !catalogue) return true;
        FolderTreeNode* node = rows[size_t(index)];
        const bool onTriangle = x >= node->triangleX && x < node->triangleX + 11;
        const bool onMediumBox = x < kMediumBoxRight;
        // Only a click that toggles writes: a folder chosen by its name opens no connection on
        // this thread (its schema read, and a wait for the lock of any writer) before the
        // choice goes out.
        if (onTriangle || onMediumBox) {
            if (CScopedConnection conn(catalogue, true); conn) {
                // The flag on the node follows only when the catalogue call returns non-zero, so
                // the picture keeps to what is stored.
                if (onTriangle && catalogue->ToggleFolderExpanded(node->folderId, conn.get()) != 0)
                    node->expanded = node->expanded ? 0 : 1;
                if (onMediumBox && catalogue->ToggleMediumActive(node->mediumId, conn.get()) != 0)
                    node->mediumActive = node->mediumActive ? 0 : 1;
            }
        }
        SetSelectedRow(node);
        // Refills rows, so index may name another row from here on; the code below goes by node
        // instead.
        PaintOffscreen();
        Repaint();
        // Clicks from kMediumBoxRight to kTopTriangleRight select the row and may expand it, but
        // are not passed on to the listener.
        if (listener && (x < kMediumBoxRight || x > kTopTriangleRight)) clicked = node;
        // The listener hears the click while the row lock is still held, as the node must not
        // be rebuilt under it.
        if (clicked) listener->HandleMessage(kLeftClick, GetId(), 0, reinterpret_cast<BusWord>(clicked));
    }
    return true;
}

bool MainCatalogTreeView::OnLButtonUp()
{
    mouseDown = false;
    return true;
}

bool MainCatalogTreeView::OnRButtonDown(WPARAM, LPARAM lParam)
{
    if (!listener) return false;
    const int32_t x = int16_t(LOWORD(lParam));
    const int32_t y = int16_t(HIWORD(lParam));
    FolderTreeNode* node = nullptr;
    {
        ScopedLock lock(rowMutex.get(), kRowLockMs);
        if (!lock) return false;
        const int32_t index = HitTestRow(x, y);
        if (index < 0) return false;
        node = rows[size_t(index)];
        SetSelectedRow(node);
        PaintOffscreen();
    }
    Repaint();
    listener->HandleMessage(kRightClick, GetId(), 0, reinterpret_cast<BusWord>(node));
    return true;
}

bool MainCatalogTreeView::OnMouseMove(WPARAM wParam, LPARAM lParam)
{
    UControl::OnMouseMove(wParam, lParam);
    // Windows sends wheel messages to the window with the focus, so the scroll bar is given it
    // while the mouse is over the tree; this view's own OnMouseWheel does nothing.
    if (scrollBar) scrollBar->Focus();
    if (mouseDown) Repaint();
    ScopedLock lock(rowMutex.get(), kRowLockMs);
    if (!lock) return true;
    const int32_t index = HitTestRow(int16_t(LOWORD(lParam)), int16_t(HIWORD(lParam)));
    if (index >= 0 && rows[size_t(index)] != hoverNode) {
        SetHoverRow(rows[size_t(index)]);
        ShowPathTip(rows[size_t(index)], index - firstVisibleRow);
        PaintOffscreen();
        Repaint();
    }
    return true;
}

void MainCatalogTreeView::ShowPathTip(const FolderTreeNode* node, int32_t visibleRow)
{
    // A medium's row may show its path cut in the middle: the whole path is its tooltip.
    if (!pathTip) {
        pathTip = CreateToolTip(GetHwnd(), GetInstance(), "", 600, 1);
        if (!pathTip) return;
        SendMessageA(pathTip, TTM_SETTIPBKCOLOR, 0x414141, 0);   // as every control's tooltip
        SendMessageA(pathTip, TTM_SETTIPTEXTCOLOR, 0xD7D7D7, 0);
    }
    TOOLINFOA info{};
    info.cbSize = sizeof(info);
    info.hwnd = GetHwnd();
    info.uId = 0;
    // The tool is identified by hwnd and uId, which is 0 for every row, so this removes the
    // previous row's tip before a new one is added. A plain folder row leaves none.
    SendMessageA(pathTip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&info));
    if (!node || !node->mediumRoot) return;
    // TTF_SUBCLASS lets the tooltip watch this window's mouse messages by itself; TTF_TRANSPARENT
    // passes on those that hit the tip, so hover tracking goes on beneath it.
    info.uFlags = TTF_SUBCLASS | TTF_TRANSPARENT;
    info.rect = RECT{0, kRowHeight * visibleRow, GetWidth(), kRowHeight * (visibleRow + 1)};
    info.lpszText = const_cast<LPSTR>(node->name);
    SendMessageA(pathTip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info));
}

bool MainCatalogTreeView::OnMouseLeave()
{
    UControl::OnMouseLeave();
    SetHoverRow(nullptr);
    PaintOffscreen();
    Repaint();
    return true;
}

bool MainCatalogTreeView::OnMouseWheel(WPARAM, LPARAM) { return true; }

// 0xFFFFFFFF is no colour a pixel can have, since a COLORREF keeps its top byte zero; it stands
// for a point outside the bitmap or a lock not had in time.
COLORREF MainCatalogTreeView::GetOffscreenPixel(int32_t x, int32_t y)
{
    ScopedLock lock(bitmapMutex.get(), kBitmapLockMs);
    if (!lock || !offscreen) return 0xFFFFFFFF;
    int32_t w = 0, h = 0;
    offscreen->GetSize(&w, &h);
    if (x < 0 || y < 0 || x >= w || y >= h) return 0xFFFFFFFF;
    return offscreen->GetPixel(x, y);
}
