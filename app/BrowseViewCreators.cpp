#include "app/BrowseViewCreators.h"

#include "ui/host/CAppHost.h"
#include "views/browse/sidepanel/USidePanelView.h"
#include "views/browse/UViewTabBar.h"
#include "views/browse/tree/USwitchableMainCatalogView.h"

namespace browse_views {

UControl* CreateCatalogueTree(CApplicationBase* application, HWND, int32_t id, int32_t x, int32_t y, int32_t width,
                              int32_t height)
{
    // The view counted the catalogue's images for its title when it was made; the title bar
    // shows that title (a second count would scan the files' index again before the first paint).
    auto* view = new USwitchableMainCatalogView(application, id, x, y, width, height);
    view->CreateTitleBar(true);
    return view;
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
