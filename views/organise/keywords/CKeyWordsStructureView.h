// The keyword structure: an owner-drawn, scrollable list of the keyword hierarchy that
// CKeyWordsStructureTree builds, one 20-pixel row per keyword, indented by its depth, with an
// icon, the keyword and the number of files carrying it. Rows can be hovered, selected,
// checked and opened or closed; clicks go to the listener:
//   (control id, 2, 0, KeywordStructureRow*)  left click on a row
//   (1, control id, 0, KeywordStructureRow*)  right click on a row
// The structure is loaded once per view (Load); the rows stay the view's.
//
// Load reads the whole keyword index and may run on a worker (the side panel's does so, since
// it grows with the catalogue): it installs the rows under the row mutex and sets the refresh
// flag, and the next paint shows them. Every other call comes from the user-interface thread.
// The row mutex guards the rows, selection and hover; the picture mutex the exchange and
// copying of the off-screen picture.
#pragma once

#include "core/CNamedMutex.h"
#include "ui/UControl.h"
#include "views/organise/keywords/KeywordTreeNode.h"

#include <atomic>
#include <memory>

class CDibBitmap;
class CGdiFont;
class CMainCatalog;
class CPtrList;
class CSkinBitmap;
class UScrollBar;

struct KeywordStructureRow
{
    static constexpr int kTextSize = 528;
    char text[kTextSize];
    int32_t depth;
    int32_t expanded;
    int32_t emphasis;
    int32_t selected;
    int32_t checked;
    int32_t colour;     // COLORREF, 0 unless set
    int32_t hovered;
    int32_t expanderX;  // kept by the painter for hit tests
    int64_t fileCount;
    KeywordStructureRow* children[KeywordTreeNode::kMaxChildren];   // none are set by Load
};

class CKeyWordsStructureView : public UControl
{
public:
    static constexpr int32_t kRowHeight = 20;
    static constexpr int32_t kLeftClick = 2;
    static constexpr int32_t kRightClick = 1;
    static constexpr int32_t kBarWidth = 6;

    CKeyWordsStructureView(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                           DWORD exStyle);
    CKeyWordsStructureView(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                           DWORD exStyle);
    CKeyWordsStructureView(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width,
                           int32_t height, DWORD exStyle);
    ~CKeyWordsStructureView() override;

    virtual void Init();
    // Builds the rows from the catalogue; only the first call with a catalogue does so.
    virtual bool Load();
    virtual void SetCatalogue(CMainCatalog* catalogue);
    virtual void SpareSlotA() {}
    virtual int32_t SpareSlotB() { return 0; }
    virtual void ClearRefreshFlag();
    virtual void SetScrollBar(UScrollBar* bar);
    // Clears the selection, sets the refresh flag and renders (row mutex, 2000 ms).
    virtual void Reset(bool flag);

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    bool DrawItem(HDC hdc) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnSize(WPARAM wParam, LPARAM lParam) override;
    bool OnEraseBackground(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseMove(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseLeave() override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnRButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonUp() override;
    bool OnMouseWheel(WPARAM wParam, LPARAM lParam) override;

    // Paints the rows into the off-screen picture.
    void Render();
    // The row index under client point (x, y), -1 for none (a row's top and bottom pixel hit none).
    int32_t HitTestRow(int32_t x, int32_t y);

    // For the side panel and the tests.
    int32_t GetRowCount() const;
    KeywordStructureRow* GetRow(int32_t index) const;
    KeywordStructureRow* GetSelectedRow() const { return selectedRow; }
    int32_t GetFirstVisibleRow() const { return firstVisibleRow; }
    int32_t GetMaxChildren() const { return maxChildren; }
    UScrollBar* GetScrollBar() const { return scrollBar; }
    // A copy of the off-screen picture's pixel (x, y from the top), 0xFFFFFFFF when none.
    COLORREF GetOffscreenPixel(int32_t x, int32_t y);

private:
    void PaintRows(HDC hdc);
    void SetHovered(KeywordStructureRow* row);
    void SetSelected(KeywordStructureRow* row);
    int32_t VisibleRows();
    void UpdateScrollRange();
    void Repaint();

    CMainCatalog* catalogue = nullptr;
    int32_t typeOfList = 0;
    UScrollBar* scrollBar = nullptr;
    int32_t firstVisibleRow = 0;
    int32_t rowHeight = kRowHeight;
    std::unique_ptr<CGdiFont> font;
    int32_t maxChildren = KeywordTreeNode::kMaxChildren;
    std::unique_ptr<CPtrList> nodes;   // flattened copies; the tree's sets are gone with the tree
    std::unique_ptr<CPtrList> rows;
    std::atomic<int32_t> rowCount{0};   // of rows, for readers outside the row mutex
    KeywordStructureRow* selectedRow = nullptr;
    KeywordStructureRow* hoveredRow = nullptr;
    std::atomic<bool> refresh{true};
    bool buttonDown = false;
    bool loaded = false;
    std::unique_ptr<CDibBitmap> picture;
    int32_t keptWidth = -1;
    int32_t keptHeight = -1;
    int32_t paintedRows = 0;
    std::unique_ptr<CNamedMutex> pictureMutex;
    std::unique_ptr<CNamedMutex> rowMutex;
    CSkinBitmap* rowIcon = nullptr;
    CSkinBitmap* expandedIcon = nullptr;
    CSkinBitmap* collapsedIcon = nullptr;
    CSkinBitmap* element13 = nullptr;
};
