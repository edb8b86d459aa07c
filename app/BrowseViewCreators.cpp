#include "app/BrowseViewCreators.h"

#include "ui/host/CAppHost.h"
#include "views/browse/grid/FolderContentView.h"
#include "views/browse/preview/CBottomInfoView.h"
#include "views/browse/preview/SwitchableBigPreviewImageView.h"
#include "views/browse/sidepanel/USidePanelView.h"
#include "views/browse/UViewTabBar.h"
#include "views/browse/grid/FolderContentSmallView.h"
#include "views/browse/tree/USwitchableMainCatalogView.h"
#include "views/organise/dates/CTimelineDateView.h"
#include "views/organise/library/LibraryFilterView.h"
#include "views/organise/dates/USwitchableDatumSortView.h"
#include "views/organise/UVirtualFolderView.h"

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

UControl* CreateVirtualFolders(CApplicationBase* application, HWND, int32_t id, int32_t x, int32_t y, int32_t width,
                               int32_t height)
{
    auto* view = new UVirtualFolderView(application, id, x, y, width, height, 0, true);
    view->CreateTitleControls(true);
    return view;
}

UControl* CreateDateSort(CApplicationBase* application, HWND, int32_t id, int32_t x, int32_t y, int32_t width,
                         int32_t height)
{
    // The first refill starts once the application has linked it to the timeline.
    auto* view = new USwitchableDatumSortView(application, id, x, y, width, height, 0, true);
    view->CreateTitleControls(true);
    return view;
}

UControl* CreateTimeline(CApplicationBase* application, HWND, int32_t id, int32_t x, int32_t y, int32_t width,
                         int32_t height)
{
    // The application sets the title and collapses the strip by its preference afterwards.
    auto* view = new CTimelineDateView(application, id, x, y, width, height, 0, true);
    view->ShowTitleBar(true);
    return view;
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

UControl* CreateBottomInfo(CApplicationBase* application, HWND mainWindow, int32_t id, int32_t x, int32_t y,
                           int32_t width, int32_t height)
{
    // The application sets the title and collapses the strip by its preference afterwards.
    auto* strip = new CBottomInfoView(application, mainWindow, id, x, y, width, height, 0, true);
    strip->ShowTitleBarWithSwitch(true);
    return strip;
}

UControl* CreateBigPreview(CApplicationBase* application, HWND mainWindow, int32_t id, int32_t x, int32_t y,
                           int32_t width, int32_t height)
{
    auto* view = new SwitchableBigPreviewImageView(application, mainWindow, id, x, y, width, height, 0, true);
    view->ShowTitleBarWithButtons(true);
    return view;
}

}  // namespace browse_views
