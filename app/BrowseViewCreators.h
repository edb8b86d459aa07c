// The creators of the browsing views the view table names (catalogue tree, thumbnail grid,
// small strip, view selector bar, side panel, library filter, virtual folder list, date list, timeline, bottom
// information strip, big preview): each makes its view and runs
// the view's own set-up.
#pragma once

#include "app/CViewFactory.h"
#include "views/browse/grid/FolderContentView.h"
#include "views/browse/preview/CBottomInfoView.h"
#include "views/browse/preview/SwitchableBigPreviewImageView.h"
#include "views/browse/grid/FolderContentSmallView.h"
#include "views/organise/dates/CTimelineDateView.h"
#include "views/organise/library/LibraryFilterView.h"
#include "views/organise/dates/USwitchableDatumSortView.h"
#include "views/organise/UVirtualFolderView.h"

namespace browse_views {

// A view's own set-up step, run with `true` after the view is made (null: none).
template <typename View>
using SetUpStep = void (View::*)(bool);

template <typename View, SetUpStep<View> SetUp>
UControl* SetUpView(View* view)
{
    if constexpr (SetUp != nullptr) (view->*SetUp)(true);
    return view;
}

// The creator of a view made by (application, id, rectangle, no extended style, created now).
template <typename View, SetUpStep<View> SetUp = nullptr>
UControl* CreateView(CApplicationBase* application, HWND, int32_t id, int32_t x, int32_t y, int32_t width,
                     int32_t height)
{
    return SetUpView<View, SetUp>(new View(application, id, x, y, width, height, 0, true));
}

// The same for a view whose constructor also takes the main window as its parent.
template <typename View, SetUpStep<View> SetUp = nullptr>
UControl* CreateChildView(CApplicationBase* application, HWND mainWindow, int32_t id, int32_t x, int32_t y,
                          int32_t width, int32_t height)
{
    return SetUpView<View, SetUp>(new View(application, mainWindow, id, x, y, width, height, 0, true));
}

inline constexpr ViewCreator CreateThumbnailGrid = CreateView<FolderContentView, &FolderContentView::CreateTitleBar>;
inline constexpr ViewCreator CreateLibraryFilter =
    CreateView<LibraryFilterView, &LibraryFilterView::CreateTitleControls>;
inline constexpr ViewCreator CreateVirtualFolders =
    CreateView<UVirtualFolderView, &UVirtualFolderView::CreateTitleControls>;
// The first refill starts once the application has linked it to the timeline.
inline constexpr ViewCreator CreateDateSort =
    CreateView<USwitchableDatumSortView, &USwitchableDatumSortView::CreateTitleControls>;
// The application sets the title and collapses the strip by its preference afterwards.
inline constexpr ViewCreator CreateTimeline = CreateView<CTimelineDateView, &CTimelineDateView::ShowTitleBar>;
inline constexpr ViewCreator CreateSmallStrip = CreateView<FolderContentSmallView>;
// The application sets the title and collapses the strip by its preference afterwards.
inline constexpr ViewCreator CreateBottomInfo =
    CreateChildView<CBottomInfoView, &CBottomInfoView::ShowTitleBarWithSwitch>;
inline constexpr ViewCreator CreateBigPreview =
    CreateChildView<SwitchableBigPreviewImageView, &SwitchableBigPreviewImageView::ShowTitleBarWithButtons>;

UControl* CreateCatalogueTree(CApplicationBase* application, HWND mainWindow, int32_t id, int32_t x, int32_t y,
                              int32_t width, int32_t height);
UControl* CreateViewTabBar(CApplicationBase* application, HWND mainWindow, int32_t id, int32_t x, int32_t y,
                           int32_t width, int32_t height);
UControl* CreateSidePanel(CApplicationBase* application, HWND mainWindow, int32_t id, int32_t x, int32_t y,
                          int32_t width, int32_t height);

}  // namespace browse_views
