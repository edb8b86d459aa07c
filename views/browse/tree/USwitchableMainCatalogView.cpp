/*
 * Hosts the folder tree and its scroll bar under a caption with the image total, and turns clicks
 * into filter messages, menu actions and catalogue writes. The tree, the scroll bar, the caption
 * button and the bus report to HandleMessage, which picks the step by code. A click on a folder
 * goes to ChooseFolder; a right click may then open the menu, whose chosen id goes to RunMenuItem.
 * Deleting a medium needs two bus requests to be answered before DeleteMedium runs. RefreshTree
 * rebuilds the tree before the title, since the title sums counts gathered during the build.
 */
#include "views/browse/tree/USwitchableMainCatalogView.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "core/BusCodes.h"
#include "ui/host/CAppHost.h"
#include "core/ApplicationGlobals.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CLanguageStore.h"
#include "core/CRectangle.h"
#include "core/CStringObject.h"
#include "ui/CApplicationBase.h"
#include "ui/CColorChooser.h"
#include "ui/CDeferredMessage.h"
#include "core/CInt64Range.h"
#include "ui/CPopupMenu.h"
#include "ui/UControlHelpers.h"
#include "ui/CSkinBitmap.h"
#include "ui/UImageButton.h"
#include "ui/UScrollBar.h"
#include "views/browse/tree/MainCatalogTreeView.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// Bus codes of the folder choice and the medium deletion.


std::string Format(const char* format, const char* argument)
{
    // The format must take exactly one string. Results longer than 1199 characters are cut, since
    // snprintf keeps the last byte for the terminator.
    char buffer[1200];
    std::snprintf(buffer, sizeof buffer, format, argument);
    return buffer;
}

// Returns false without a controller, so callers need no test of their own.
bool Send(int32_t code, BusWord value = 0, BusWord second = 0, BusWord object = 0)
{
    return g_controler && g_controler->Send(code, value, second, object);
}

}  // namespace

// Builds the scroll bar before the tree, because the tree is handed the bar, and hands over both
// the catalogue and the bar before the first Reload.
USwitchableMainCatalogView::USwitchableMainCatalogView(CApplicationBase* application, int32_t id, int32_t x,
                                                       int32_t y, int32_t width, int32_t height)
    : USwitchableView(application, id, x, y, width, height, 0, true)
{
    if (g_controler) g_controler->AddListener(this);

    scrollBar = new UScrollBar(this, id + 2, width - kScrollBarWidth, 0, kScrollBarWidth, height, UScrollBar::kVertical);
    CSkinBitmap* skins[UScrollBar::kSkinCount];
    HINSTANCE owner = application ? application->GetInstance() : GetInstance();
    // The skins are consecutive bitmap resources: index 0 loads 9040, index 1 loads 9041, and so
    // on up to kSkinCount.
    for (int32_t i = 0; i < UScrollBar::kSkinCount; ++i) skins[i] = new CSkinBitmap(owner, 9040 + i);
    scrollBar->SetSkinBitmaps(skins);
    scrollBar->Subclass(scrollBar);
    scrollBar->Show();
    AdoptChild(scrollBar);
    scrollBar->SetCtrlDragMode(true);
    scrollBar->SetListener(this);

    // Only an application that is also a CImportHost supplies the catalogue. The database steps
    // below therefore test the pointer before they open a connection.
    if (auto* host = dynamic_cast<CImportHost*>(application)) catalogue = host->GetCatalogue();

    tree = new MainCatalogTreeView(this, id + 1, 0, 0, width - kScrollBarWidth, height);
    tree->SetCatalogue(catalogue);
    tree->Subclass(tree);
    tree->Show();
    tree->SetListener(this);
    scrollBar->SetListener(this);
    tree->SetScrollBar(scrollBar);
    AdoptChild(tree);
    if (g_controler) g_controler->AddListener(tree);

    // The tree is read here rather than at its first paint, so that the title is the sum of
    // the counts it keeps: one connection and one reading of the folders for both.
    tree->Reload(true);
    UpdateTitle();
}

USwitchableMainCatalogView::~USwitchableMainCatalogView()
{
    // The controller holds a plain pointer to this view, so it must be taken off the list before
    // the object goes.
    if (g_controler) g_controler->RemoveListener(this);
    DeleteTitleBarButton(addMediumButton);
}

void USwitchableMainCatalogView::CreateTitleBar(bool show)
{
    ShowTitleBar(show, nullptr);
    if (!show) return;
    if (captionBar) {
        captionBar->Enable(true);
        captionBar->SetListener(this);
    }
    // Later calls keep the existing button, so showing the caption again does not add a second
    // one.
    if (addMediumButton) return;
    // Laid on the caption bar itself, so that the title keeps clear of it (ending in an
    // ellipsis where the column is too narrow) instead of running under it.
    addMediumButton = AddTitleBarButton(GetId() + 2, 9050, GetWidth() - 40, kCentred, 0);
}

// Reload comes first: UpdateTitle reads the counts that the rebuilt tree keeps, and in the other
// order the title would show the old total.
void USwitchableMainCatalogView::RefreshTree()
{
    if (tree) {
        tree->Reload(true);
        tree->Invalidate(false);
        tree->Update();
    }
    UpdateTitle();
}

int32_t USwitchableMainCatalogView::UpdateTitle()
{
    // A negative total means the tree could not tell. The catalogue is then asked over a
    // connection of its own, and if that is not had either, the title shows 0.
    int64_t count = tree ? tree->ImageTotal() : -1;
    if (count < 0 && catalogue) {
        if (CScopedConnection conn(catalogue); conn) count = catalogue->SumFolderImageCounts(conn.get());
    }
    count = std::max<int64_t>(count, 0);
    char buffer[600];
    // With a count of 1250 the title reads as text 614, then "(1250 ", text 321 and ")". The title
    // prints the full 64-bit count, while the return value is narrowed to 32 bits.
    std::snprintf(buffer, sizeof buffer, "%s (%lld %s)", ui::LanguageText(614), static_cast<long long>(count),
                  ui::LanguageText(321));
    SetTitle(buffer, true);
    return int32_t(count);
}

// Clears the other selections first and sends the folder filter last, so that the folder is what
// remains chosen. The message owns a copy of the folder id and does not lean on the tree's node.
void USwitchableMainCatalogView::ChooseFolder(const FolderTreeNode* node)
{
    Send(bus::kClearVirtualFolderSelection);
    Send(bus::kReloadKeywordList);
    Send(bus::kKeywordListType, 0);
    Send(bus::kCurrentImage);
    Send(bus::kClearDateSelection);
    bus::Send<bus::kFilterFolderChosen>(0, 0, std::make_unique<CInt64Range>(node->folderId));
}

void USwitchableMainCatalogView::SetFolderColour(FolderTreeNode* node, COLORREF colour)
{
    if (!node) return;
    // A COLORREF of 0 is pure black, but 0 is also what menu item 1412 stores to remove a colour.
    // A chosen black is therefore kept as kNoColour.
    if (colour == 0) colour = kNoColour;
    node->color = int32_t(colour);
    if (!catalogue) return;
    if (CScopedConnection conn(catalogue, true); conn) {
        catalogue->SetFolderColor(node->folderId, int32_t(colour), conn.get());
    }
}

// Ids without a case, such as the separators and 1409, fall through to the default and do nothing.
void USwitchableMainCatalogView::RunMenuItem(int32_t item, FolderTreeNode* node)
{
    if (!node) return;
    switch (item) {
    case 1400: {
        auto* question = new CStringObject(Format(ui::LanguageText(609), node->name).c_str(), 0);
        // Without a host nobody takes the question, so it is deleted here and the answer counts as
        // no.
        CAppHost* host = CAppHost::From(application);
        if (host ? host->AskQuestion(question) : (delete question, false))
            bus::Send<bus::kGridLetGo>(
                0, 0, CDeferredMessage::Carrying<bus::kGridLetGoReply>(0, 0, std::make_unique<CInt64Range>(node->mediumId)));
        break;
    }
    case 1401: bus::Post<bus::kImportFolder>(0, 0, std::make_unique<CStringObject>(node->name, 0)); break;
    case 1403:
    case 1404: {
        if (catalogue) {
            if (CScopedConnection conn(catalogue, true); conn) {
                catalogue->SetMediumExclusive(node->mediumId, item == 1403, conn.get());
            }
        }
        // The node belongs to the tree being rebuilt here, so it must not be used after this call.
        // The connection's scope has already ended.
        RefreshTree();
        break;
    }
    case 1405: bus::Post<bus::kOpenFile>(0, 0, std::make_unique<CStringObject>(node->name, 0)); break;
    // A posted message is handled after this call returns, so it gets its own copy of the node
    // instead of a pointer into the tree.
    case 1413: bus::Post<bus::kCreatePreviews>(0, 0, bus::Owned<bus::kCreatePreviews>(node->CopyWithoutChildren())); break;
    case 1411: {
        COLORREF colour = COLORREF(node->color);
        CColorChooser chooser;
        if (chooser.Choose(GetHwnd(), &colour)) SetFolderColour(node, colour);
        break;
    }
    case 1412: {
        // Writes 0 directly rather than through SetFolderColour, which would turn 0 into
        // kNoColour.
        node->color = 0;
        if (catalogue) {
            if (CScopedConnection conn(catalogue, true); conn) {
                catalogue->SetFolderColor(node->folderId, 0, conn.get());
            }
        }
        break;
    }
    case 1407:
        if (g_controler) g_controler->Post(bus::kManageMedia, 0, 0, 0);
        break;
    case 1414: bus::Post<bus::kRearrangeFolder>(0, 0, bus::Owned<bus::kRearrangeFolder>(node->CopyWithoutChildren())); break;
    default: break;
    }
}

void USwitchableMainCatalogView::ShowContextMenu(FolderTreeNode* node)
{
    // Items that act on a whole medium (1400, 1401, 1403, 1404, 1407, 1414) are offered only on a
    // medium's root row; a subfolder gets the opening, preview and colour items.
    const bool root = node->mediumRoot != 0;
    auto menu = std::make_unique<CPopupMenu>(application ? application->GetMainWindow() : GetHwnd(), false);
    menu->Create();
    auto add = [&](int32_t id, const std::string& text) {
        CStringObject item(text.c_str(), 0);
        menu->AddItem(id, &item, false, false, false);
    };
    if (root) {
        add(1400, Format(ui::LanguageText(164), node->name));
        char rescan[1200];
        // Two values go into this text, the folder name and text 115, so the one-argument Format
        // does not serve.
        std::snprintf(rescan, sizeof rescan, "'%s' %s...", node->name, ui::LanguageText(115));
        add(1401, rescan);
        add(1402, "-");
        add(1403, ui::LanguageText(1047));
        add(1404, ui::LanguageText(1048));
    }
    add(1405, Format(ui::LanguageText(1049), node->name));
    add(1413, ui::LanguageText(1070));
    add(1410, "-");
    add(1411, ui::LanguageText(1050));
    add(1412, ui::LanguageText(1051));
    if (root) {
        add(1406, "-");
        add(1407, ui::LanguageText(1052));
        add(1414, ui::LanguageText(1129));
    }
    add(1408, "-");
    // The text is passed as the argument, not as the format, so a percent sign in it is printed as
    // it stands.
    add(1409, Format("%s", ui::LanguageText(26)));
    POINT cursor{};
    GetCursorPos(&cursor);
    const int32_t chosen = menu->Track(cursor.x, cursor.y);
    // The menu is destroyed before the action runs, as the action may open a question or the
    // colour chooser.
    menu.reset();
    RunMenuItem(chosen, node);
}

// Last step of the deletion, reached from kStripLetGoReply. The tree and title are renewed first,
// then the messages tell the other views to drop or reload what they held.
void USwitchableMainCatalogView::DeleteMedium(int64_t mediumId)
{
    if (catalogue) {
        if (CScopedConnection conn(catalogue, true); conn) {
            catalogue->DeleteMedium(mediumId, conn.get());
        }
    }
    RefreshTree();
    Send(bus::kDayCountsChanged);
    Send(bus::kMarkedImagesChanged);
    Send(bus::kReloadLastKeywordList);
    Send(bus::kClearTreeSelection);
    Send(bus::kClearVirtualFolderSelection);
    Send(bus::kKeywordListType, -1);
    Send(bus::kCurrentImage);
    Send(bus::kRefreshFilterColumns);
}

bool USwitchableMainCatalogView::HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3)
{
    // The caption button reports with its own id as the code. It is compared before the switch, so
    // this view's id must not be 0 or -1: id 0 would give 2, the same as kLeftClick, and folder
    // clicks would open the import instead.
    if (code == GetId() + 2) {
        if (!(application && application->IsBusy(true))) Send(bus::kBrowseAndImport);
        return true;
    }
    switch (code) {
    case MainCatalogTreeView::kLeftClick:
    case MainCatalogTreeView::kRightClick: {
        auto* node = reinterpret_cast<FolderTreeNode*>(word3);
        if (!node) return true;
        ChooseFolder(node);
        // While the application is busy a right click still chooses the folder; only the menu is
        // held back.
        if (code == MainCatalogTreeView::kRightClick && !(application && application->IsBusy(true)))
            ShowContextMenu(node);
        return true;
    }
    case UScrollBar::kPositionChanged:
        if (tree) tree->HandleMessage(UScrollBar::kPositionChanged, word1, word2, 0);
        return true;
    case UScrollBar::kCtrlDragMoved: {
        CAppHost* host = CAppHost::From(application);
        CAppHost::DragColumnWidth(host ? host->GetFolderColumnWidth() : nullptr, GetHwnd(), int32_t(word2));
        return true;
    }
    case bus::kGridLetGoReply: {
        // Second leg of a medium's deletion. Take gives this scope ownership of the id, which
        // moves on inside the next request's reply; an empty payload ends the chain here.
        if (auto medium = bus::Take<bus::kGridLetGoReply>(word3))
            bus::Send<bus::kStripLetGo>(0, 0,
                                        CDeferredMessage::Carrying<bus::kStripLetGoReply>(0, 0, std::move(medium)));
        return true;
    }
    case bus::kStripLetGoReply: {
        auto medium = bus::Take<bus::kStripLetGoReply>(word3);
        if (!medium) return true;
        const int64_t mediumId = medium->GetValue();
        DeleteMedium(mediumId);
        return true;
    }
    default: return false;
    }
}

void USwitchableMainCatalogView::SetSize(int32_t newWidth, int32_t newHeight)
{
    USwitchableView::SetSize(newWidth, newHeight);
    const int32_t c = captionHeight;
    int32_t treeHeight = newHeight - c;
    // The tree keeps at least 50 pixels even when the view is lower. With a caption of 24 and a
    // new height of 60, 36 are left, so the tree gets 50 and the scroll bar 24 + 50 = 74, both
    // running past the lower edge.
    if (treeHeight < 50) treeHeight = 50;
    if (tree) {
        tree->MoveTo(0, c);
        tree->SetSize(newWidth - kScrollBarWidth, treeHeight);
        tree->Invalidate(false);
        tree->Update();
    }
    if (addMediumButton) {
        // The 40 must match the offset in CreateTitleBar, or the button jumps at the first resize.
        // At a width of 300 it stands at x = 260, centred in the caption's height.
        addMediumButton->MoveTo(newWidth - 40, captionHeight / 2 - addMediumButton->GetHeight() / 2);
        addMediumButton->Invalidate(false);
        addMediumButton->Update();
    }
    if (scrollBar) {
        scrollBar->SetSize(kScrollBarWidth, c + treeHeight);
        // The bar starts at 0, beside the caption, while the tree starts below it; hence the
        // caption height in the bar's length.
        scrollBar->MoveTo(newWidth - kScrollBarWidth, 0);
        scrollBar->Invalidate(false);
        scrollBar->Update();
    }
}

bool USwitchableMainCatalogView::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (!paint || !paint->hdc) return true;
    GradientRect(paint->hdc, 0x444444, 0x303030, 1, CRectangle(0, 0, GetWidth(), GetHeight()));
    return true;
}

// Reports the background as erased, because OnPaint fills the whole area and a separate erase
// would flicker.
bool USwitchableMainCatalogView::OnEraseBackground(WPARAM, LPARAM) { return true; }

bool USwitchableMainCatalogView::OnMouseMove(WPARAM wParam, LPARAM lParam)
{
    UControl::OnMouseMove(wParam, lParam);
    return false;
}

bool USwitchableMainCatalogView::OnMouseWheel(WPARAM wParam, LPARAM lParam)
{
    // Wheel messages carry screen coordinates, which are negative on a monitor left of or above
    // the primary one. The signed cast keeps that: 0xFFF6 becomes -10, not 65526.
    const int32_t px = int16_t(LOWORD(lParam));
    const int32_t py = int16_t(HIWORD(lParam));
    if (scrollBar && HitTest(px, py)) scrollBar->OnMouseWheel(wParam, lParam);
    return false;
}
