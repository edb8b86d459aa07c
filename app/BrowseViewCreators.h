// The creators of the browsing views the view table names (catalogue tree, thumbnail grid,
// small strip, view selector bar, side panel, library filter, virtual folder list, date list, timeline, bottom
// information strip, big preview): each makes its view and runs
// the view's own set-up.
#pragma once

#include "app/CViewFactory.h"

namespace browse_views {

UControl* CreateCatalogueTree(CApplicationBase* application, HWND mainWindow, int32_t id, int32_t x, int32_t y,
                              int32_t width, int32_t height);
UControl* CreateThumbnailGrid(CApplicationBase* application, HWND mainWindow, int32_t id, int32_t x, int32_t y,
                              int32_t width, int32_t height);
UControl* CreateLibraryFilter(CApplicationBase* application, HWND mainWindow, int32_t id, int32_t x, int32_t y,
                              int32_t width, int32_t height);
UControl* CreateVirtualFolders(CApplicationBase* application, HWND mainWindow, int32_t id, int32_t x, int32_t y,
                               int32_t width, int32_t height);
UControl* CreateDateSort(CApplicationBase* application, HWND mainWindow, int32_t id, int32_t x, int32_t y,
                         int32_t width, int32_t height);
UControl* CreateTimeline(CApplicationBase* application, HWND mainWindow, int32_t id, int32_t x, int32_t y,
                         int32_t width, int32_t height);
UControl* CreateSmallStrip(CApplicationBase* application, HWND mainWindow, int32_t id, int32_t x, int32_t y,
                           int32_t width, int32_t height);
UControl* CreateViewTabBar(CApplicationBase* application, HWND mainWindow, int32_t id, int32_t x, int32_t y,
                           int32_t width, int32_t height);
UControl* CreateSidePanel(CApplicationBase* application, HWND mainWindow, int32_t id, int32_t x, int32_t y,
                          int32_t width, int32_t height);

UControl* CreateBottomInfo(CApplicationBase* application, HWND mainWindow, int32_t id, int32_t x, int32_t y,
                           int32_t width, int32_t height);

UControl* CreateBigPreview(CApplicationBase* application, HWND mainWindow, int32_t id, int32_t x, int32_t y,
                           int32_t width, int32_t height);

}  // namespace browse_views
