#include "app/BrowseViewCreators.h"

#include "catalogue/import/CAppHost.h"
#include "views/browse/FolderContentView.h"
#include "views/browse/sidepanel/USidePanelView.h"
#include "views/browse/sidepanel/UViewTabBar.h"
#include "views/browse/tree/FolderContentSmallView.h"
#include "views/browse/tree/USwitchableMainCatalogView.h"
#include "views/organise/LibraryFilterView.h"

namespace browse_views {

UControl* CreateCatalogueTree(CApplicationBase* application, HWND, int32_t id, int32_t x, int32_t y, int32_t width,
                              int32_t height)
{
    auto* view = new USwitchableMainCatalogView(application, id, x, y, width, height);
    view->CreateTitleBar(true);
    view->UpdateTitle();
    return view;
}

UControl* CreateThumbnailGrid(CApplicationBase* application, HWND, int32_t id, int32_t x, int32_t y, int32_t width,
                              int32_t height)
{
    auto* grid = new FolderContentView(application, id, x, y, width, height, 0, true);
    grid->CreateTitleBar(true);
    return grid;
}

UControl* CreateLibraryFilter(CApplicationBase* application, HWND, int32_t id, int32_t x, int32_t y, int32_t width,
                              int32_t height)
{
    auto* filter = new LibraryFilterView(application, id, x, y, width, height, 0, true);
    filter->CreateTitleControls(true);
    return filter;
}

UControl* CreateSmallStrip(CApplicationBase* application, HWND, int32_t id, int32_t x, int32_t y, int32_t width,
                           int32_t height)
{
    return new FolderContentSmallView(application, id, x, y, width, height, 0, true);
}

UControl* CreateViewTabBar(CApplicationBase* application, HWND, int32_t id, int32_t x, int32_t y, int32_t width,
                           int32_t height)
{
    auto* bar = new UViewTabBar(application, id, x, y, width, height, 0, true);
    CAppHost* host = CAppHost::From(application);
    bar->SelectButton(host ? host->GetViewMode() : 0);
    return bar;
}

UControl* CreateSidePanel(CApplicationBase* application, HWND, int32_t id, int32_t x, int32_t y, int32_t width,
                          int32_t height)
{
    return new USidePanelView(application, id, x, y, width, height);
}

}  // namespace browse_views
