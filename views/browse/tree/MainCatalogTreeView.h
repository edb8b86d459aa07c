// The owner-drawn tree of media and folders in the left column: one 20-pixel row per visible
// folder with the medium's check box, the expand triangle, the folder icon, the name and the
// image total of its subtree. It draws, scrolls, expands and collapses folders, toggles a
// medium's active state and keeps the selection; what a click means for the rest of the
// program is its listener's (the catalogue view frame) business:
//   2 (tree id, 0, FolderTreeNode*)  left click on a row (not on a top row's triangle)
//   1 (tree id, 0, FolderTreeNode*)  right click on a row
// The node stays the tree's; the listener reads it during the call.
//
// Input and painting run on the user-interface thread; Reload also runs on the import
// dialog's worker. The row mutex guards the row list, selection and hover node; the bitmap
// mutex the exchange and copying of the off-screen picture.
#pragma once

#include "core/CNamedMutex.h"
#include "ui/UChildView.h"
#include "views/browse/tree/CFolderTree.h"

#include <memory>
#include <vector>

class CDibBitmap;
class CGdiFont;
class CMainCatalog;
class CSkinBitmap;
class UScrollBar;

class MainCatalogTreeView : public UChildView
{
public:
    static constexpr int32_t kRowHeight = 20;
    static constexpr int32_t kLeftClick = 2;
    static constexpr int32_t kRightClick = 1;
    static constexpr int32_t kMediumBoxRight = 18;     // x below: the medium's check box
    static constexpr int32_t kTopTriangleRight = 34;   // x above: a click the listener hears
    static constexpr int32_t kCountGap = 8;            // between a row's name and its count

    MainCatalogTreeView(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);
    MainCatalogTreeView(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width,
                        int32_t height);
    ~MainCatalogTreeView() override;

    virtual void Init();
    virtual void SetCatalogue(CMainCatalog* catalogue);
    virtual void SpareSlotA() {}
    virtual bool SpareSlotB() { return true; }
    virtual void* SpareSlotC() { return nullptr; }
    // Rebuilds the folder tree from the catalogue.
    virtual void* BuildTree();
    virtual void SetScrollBar(UScrollBar* bar);
    // 0 when the row lock was not obtained in 2000 ms.
    virtual int32_t Reload(bool rebuild);
    // The pictures of every folder the tree holds: their kept counts, summed when the tree was
    // built. -1 before it was built or when the rows were not had.
    int64_t ImageTotal();

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    bool DrawItem(HDC hdc) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnSize(WPARAM wParam, LPARAM lParam) override;
    bool OnEraseBackground(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseMove(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseLeave() override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonUp() override;
    bool OnRButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseWheel(WPARAM wParam, LPARAM lParam) override;

    // Paints the rows into the off-screen picture (rebuilding first when asked to).
    void PaintOffscreen();
    // The row index under client point (x, y), -1 for none (a y on a row boundary hits none).
    int32_t HitTestRow(int32_t x, int32_t y);

    // For the frame and the tests.
    CFolderTree* GetFolderTree() const { return folderTree.get(); }
    FolderTreeNode* GetSelectedNode() const { return selectedNode; }
    FolderTreeNode* GetRow(int32_t index) const;
    int32_t GetRowCount() const { return rowCount; }
    int32_t GetFirstVisibleRow() const { return firstVisibleRow; }
    // A copy of the off-screen picture's pixel (x, y from the top), 0xFFFFFFFF when none.
    COLORREF GetOffscreenPixel(int32_t x, int32_t y);

private:
    void AddVisibleRows(FolderTreeNode* node);
    void PaintRows(HDC hdc, int32_t firstRow);
    void SetSelectedRow(FolderTreeNode* node);
    void SetHoverRow(FolderTreeNode* node);
    void Repaint();

    std::unique_ptr<CGdiFont> font;
    bool mouseDown = false;
    int32_t rowHeight = kRowHeight;
    UScrollBar* scrollBar = nullptr;
    bool rebuild = true;
    CMainCatalog* catalogue = nullptr;
    std::unique_ptr<CFolderTree> folderTree;
    int32_t firstVisibleRow = 0;
    std::vector<FolderTreeNode*> rows;
    FolderTreeNode* selectedNode = nullptr;
    FolderTreeNode* hoverNode = nullptr;
    HWND pathTip = nullptr;   // the whole path of the medium under the pointer
    void ShowPathTip(const FolderTreeNode* node, int32_t visibleRow);
    int32_t lastWidth = -1;
    int32_t lastHeight = -1;
    std::unique_ptr<CDibBitmap> offscreen;
    int32_t rowCount = 0;
    CSkinBitmap* folderIcon = nullptr;
    CSkinBitmap* collapsedTriangle = nullptr;
    CSkinBitmap* expandedTriangle = nullptr;
    CSkinBitmap* mediumCheckBox = nullptr;
    std::unique_ptr<CNamedMutex> bitmapMutex;
    std::unique_ptr<CNamedMutex> rowMutex;
};
