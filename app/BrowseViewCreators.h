// The creators of the browsing views the view table names (catalogue tree, small strip, view
// selector bar, side panel): each makes its view and runs the view's own set-up.
#pragma once

#include "app/CViewFactory.h"

namespace browse_views {

UControl* CreateCatalogueTree(CApplicationBase* application, HWND mainWindow, int32_t id, int32_t x, int32_t y,
                              int32_t width, int32_t height);
UControl* CreateSmallStrip(CApplicationBase* application, HWND mainWindow, int32_t id, int32_t x, int32_t y,
                           int32_t width, int32_t height);
UControl* CreateViewTabBar(CApplicationBase* application, HWND mainWindow, int32_t id, int32_t x, int32_t y,
                           int32_t width, int32_t height);
UControl* CreateSidePanel(CApplicationBase* application, HWND mainWindow, int32_t id, int32_t x, int32_t y,
                          int32_t width, int32_t height);

}  // namespace browse_views
