// The top of the main window's left column: the catalogue tree, a thin scroll bar along its
// right edge and an add-medium button in the caption. It turns what happens in the tree into
// bus messages: a folder click makes the folder the grid's source (kClearVirtualFolderSelection,
// kReloadKeywordList, kKeywordListType, kCurrentImage, kClearDateSelection, then
// kFilterFolderChosen with the folder id); a right click also opens the folder's context menu
// (rescan, open, colour, activate, delete, rearrange, create previews); a Ctrl-drag of the
// scroll bar sets the left column's width.
//
// Deleting a medium waits until no view holds its images: send bus::kGridLetGo (the grid lets
// go and posts kGridLetGoReply back), send kStripLetGo (the strip lets go and posts
// kStripLetGoReply back), then delete.
#pragma once

#include "ui/USwitchableView.h"

class CMainCatalog;
class MainCatalogTreeView;
class UImageButton;
class UScrollBar;
struct FolderTreeNode;

class USwitchableMainCatalogView : public USwitchableView
{
public:
    static constexpr int32_t kScrollBarWidth = 6;
    static constexpr int32_t kNoColour = 0x010101;   // black as a colour: 0 means none

    USwitchableMainCatalogView(CApplicationBase* application, int32_t id, int32_t x, int32_t y, int32_t width,
                               int32_t height);
    ~USwitchableMainCatalogView() override;

    virtual void CreateTitleBar(bool show);
    // Rebuilds the tree from the catalogue and recounts the title (any thread).
    virtual void RefreshTree();
    // The catalogue's image count, after putting it into the title.
    virtual int32_t UpdateTitle();

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    void SetSize(int32_t width, int32_t height) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnEraseBackground(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseMove(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseWheel(WPARAM wParam, LPARAM lParam) override;

    // The folder becomes the source of the grid.
    void ChooseFolder(const FolderTreeNode* node);
    // Carries out one context menu item on the node (the menu's choice).
    void RunMenuItem(int32_t item, FolderTreeNode* node);
    // Stores the folder's colour (black becomes kNoColour) in the node and the catalogue.
    void SetFolderColour(FolderTreeNode* node, COLORREF colour);
    // Column width from a screen point of a Ctrl-drag (x low, y high 16 bits).

    MainCatalogTreeView* GetTree() const { return tree; }
    UScrollBar* GetScrollBar() const { return scrollBar; }
    UImageButton* GetAddMediumButton() const { return addMediumButton; }

private:
    void ShowContextMenu(FolderTreeNode* node);
    void DeleteMedium(int64_t mediumId);

    MainCatalogTreeView* tree = nullptr;
    UScrollBar* scrollBar = nullptr;
    CMainCatalog* catalogue = nullptr;
    UImageButton* addMediumButton = nullptr;
};
