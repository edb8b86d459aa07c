/*
 * Supplies the table row that tells how to make each main-window view, and the creators for the
 * search, grabber, pattern, visual sort and web server views; the remaining rows point to creators
 * in browse_views. A caller takes a row from Specs or Find and calls its create function with the
 * position and size to use. A creator allocates the view with new, does the set-up its class needs
 * and hands back the bare pointer. Shared objects such as the catalogue are looked up through
 * CAppHost at that moment, so a view made before they exist is built with null in their place.
 */
#include "app/CViewFactory.h"

#include "app/BrowseViewCreators.h"
#include "app/CAppLayout.h"
#include "app/CAppServices.h"
#include "ui/host/CAppHost.h"
#include "patterns/MusterBilderView.h"
#include "patterns/USwitchableMusterkonfigurationView.h"
#include "grabber/USwitchableUrlGrabberView.h"
#include "grabber/UrlGrabberResultView.h"
#include "search/SwitchableSuchergebnisView.h"
#include "search/USwitchableBildersucheView.h"
#include "search/SwitchableVisualSortErgebnisView.h"
#include "search/USwitchableVisualSortView.h"
#include "webserver/USwitchableHttpServerView.h"

namespace {

// Shows no title bar of its own because its row says T::Bar; a creator whose row says T::Own has
// to do that itself. The window parameter stays unnamed in this and the other creators here, since
// none of these constructors takes a parent window, but the ViewCreator signature requires it.
UControl* CreateGrabberResults(CApplicationBase* application, HWND, int32_t id, int32_t x, int32_t y, int32_t width,
                               int32_t height)
{
    return new UrlGrabberResultView(application, id, x, y, width, height, 0, true);
}

// The id is unnamed because this constructor has no parameter for it: the id in the table row does
// not reach the view from here.
UControl* CreateWebServer(CApplicationBase* application, HWND, int32_t, int32_t x, int32_t y, int32_t width,
                          int32_t height)
{
    CAppHost* host = CAppHost::From(application);
    // Without a host the view is still made, with null for the catalogue, the preferences and the
    // file types. The argument order differs from the other views: these three come before the
    // rectangle.
    auto* view = new USwitchableHttpServerView(application, host ? host->GetCatalogue() : nullptr,
                                               host ? host->GetPrefsStore() : nullptr,
                                               host ? host->GetFileTypeRegistry() : nullptr, x, y, width, height);
    view->ShowTitleBar(true, nullptr);
    return view;
}

using T = ViewSpec::Title;

// Walks from the application to its host, to the services, to the database, and gives null as soon
// as a link is missing. The grabber, pattern, sample image and image search creators pass the
// result on unchecked, so their views can receive null.
CCategoryDatabase* CategoryDatabaseOf(CApplicationBase* application)
{
    CAppHost* host = CAppHost::From(application);
    CAppServices* services = host ? host->GetServices() : nullptr;
    return services ? services->GetCategoryDatabase() : nullptr;
}

UControl* CreateUrlGrabber(CApplicationBase* application, HWND, int32_t id, int32_t x, int32_t y, int32_t width,
                           int32_t height)
{
    return new USwitchableUrlGrabberView(application, id, x, y, width, height, 0, true,
                                         CategoryDatabaseOf(application));
}

UControl* CreatePatternConfiguration(CApplicationBase* application, HWND, int32_t id, int32_t x, int32_t y,
                                    int32_t width, int32_t height)
{
    CAppHost* host = CAppHost::From(application);
    auto* view = new USwitchableMusterkonfigurationView(application, id, x, y, width, height, 0, true,
                                                        CategoryDatabaseOf(application),
                                                        host ? host->GetFileTypeRegistry() : nullptr);
    // Asked for only after the constructor has finished, as the last step before the view is
    // handed over.
    view->RequestRefresh();
    return view;
}

UControl* CreateSampleImages(CApplicationBase* application, HWND, int32_t id, int32_t x, int32_t y, int32_t width,
                             int32_t height)
{
    auto* view = new MusterBilderView(application, id, x, y, width, height, 0, true, CategoryDatabaseOf(application));
    // The row says T::Own, so the title bar is made here. This class names the call
    // CreateTitleBar, where the two result views use SetupTitleBar and the web server view
    // ShowTitleBar.
    view->CreateTitleBar(true);
    return view;
}

UControl* CreateImageSearch(CApplicationBase* application, HWND, int32_t id, int32_t x, int32_t y, int32_t width,
                           int32_t height)
{
    return new USwitchableBildersucheView(application, id, x, y, width, height, 0, true,
                                          CategoryDatabaseOf(application));
}

UControl* CreateSearchResults(CApplicationBase* application, HWND, int32_t id, int32_t x, int32_t y, int32_t width,
                              int32_t height)
{
    auto* view = new SwitchableSuchergebnisView(application, id, x, y, width, height, 0, true);
    view->SetupTitleBar(true);
    return view;
}

// Gathers what the view needs in one VisualSortServices record instead of separate constructor
// arguments; a further dependency is a new field there and a line here.
UControl* CreateVisualSort(CApplicationBase* application, HWND, int32_t id, int32_t x, int32_t y, int32_t width,
                           int32_t height)
{
    CAppHost* host = CAppHost::From(application);
    VisualSortServices services;
    // Without a host these three fields keep the defaults of VisualSortServices.
    if (host) {
        services.catalog = host->GetCatalogue();
        services.prefs = host->GetPrefsStore();
        services.zoom = host->GetFloatSetting();
    }
    // Comes from the application itself, not from the host, so it is set outside the block above
    // and is present even when there is no host.
    services.busyViews = application ? application->GetNameCounterTable() : nullptr;
    return new USwitchableVisualSortView(application, id, x, y, width, height, 0, true, services);
}

UControl* CreateVisualSortResults(CApplicationBase* application, HWND, int32_t id, int32_t x, int32_t y,
                                  int32_t width, int32_t height)
{
    CAppHost* host = CAppHost::From(application);
    // Needs just the float setting from the host, the same object that CreateVisualSort passes as
    // zoom, so both views work on one setting.
    auto* view = new SwitchableVisualSortErgebnisView(application, id, x, y, width, height, 0, true,
                                                      host ? host->GetFloatSetting() : nullptr);
    view->SetupTitleBar(true);
    return view;
}

// A marker, not a size: it is -1, and the timeline and bottom info rows carry it as their width.
// Code that reads a row has to put the real screen width in its place before using the number.
constexpr int32_t kScreen = ViewSpec::kScreenWidth;

// The views in the order the application creates them.
const ViewSpec kViews[CViewFactory::kViewCount] = {
    {view_id::kCatalogueTree, "USwitchableMainCatalogView", 10, 10, 500, 20, false, 0, T::Own, nullptr, false,
     browse_views::CreateCatalogueTree},
    {view_id::kFolderContent, "FolderContentView", 10, 10, 500, 20, true, 613, T::Own, nullptr, false,
     browse_views::CreateThumbnailGrid},
    {view_id::kSmallStrip, "FolderContentSmallView", 10, 10, 500, 20, true, 0, T::None, nullptr, false,
     browse_views::CreateSmallStrip},
    {view_id::kTabBar, "UViewTabBar", 0, 0, 500, 32, false, 0, T::None, nullptr, false, browse_views::CreateViewTabBar},
    {view_id::kSidePanel, "USidePanelView", 0, 0, 500, 32, true, 593, T::Bar, nullptr, false,
     browse_views::CreateSidePanel},
    {view_id::kImageSearch, "USwitchableBildersucheView", 0, 0, 500, 32, true, 92, T::Bar, nullptr, false,
     CreateImageSearch},
    {view_id::kPatternConfiguration, "USwitchableMusterkonfigurationView", 0, 0, 500, 32, false, 93, T::Bar, nullptr,
     false, CreatePatternConfiguration},
    {view_id::kUrlGrabber, "USwitchableUrlGrabberView", 0, 0, 500, 32, false, 560, T::Bar, nullptr, false,
     CreateUrlGrabber},
    {view_id::kSearchResults, "SwitchableSuchergebnisView", 0, 0, 500, 32, true, 616, T::Own, nullptr, false,
     CreateSearchResults},
    {view_id::kSampleImages, "MusterBilderView", 0, 0, 500, 32, true, 615, T::Own, nullptr, false,
     CreateSampleImages},
    {view_id::kGrabberResults, "UrlGrabberResultView", 0, 0, 500, 32, true, 563, T::Bar, nullptr, false,
     CreateGrabberResults},
    {view_id::kBigPreview, "SwitchableBigPreviewImageView", 0, 0, 500, 400, true, 719, T::Own, nullptr, false,
     browse_views::CreateBigPreview},
    {view_id::kVisualSort, "USwitchableVisualSortView", 0, 32, 500, 32, false, 720, T::Bar, nullptr, false,
     CreateVisualSort},
    {view_id::kVisualSortResults, "SwitchableVisualSortErgebnisView", 0, 0, 500, 400, true, 720, T::Own, nullptr,
     false, CreateVisualSortResults},
    {view_id::kVirtualFolders, "UVirtualFolderView", 0, 0, 100, 300, true, 0, T::None, "virtfolderview.shrinked",
     false, browse_views::CreateVirtualFolders},
    {view_id::kTimeline, "CTimelineDateView", 10, 10, kScreen, 76, true, 1220, T::Own, "timelinedateview.shrinked",
     true, browse_views::CreateTimeline},
    {view_id::kBottomInfo, "CBottomInfoView", 0, 0, kScreen, 67, false, 1260, T::Own, "bottominfoview.shrinked", true,
     browse_views::CreateBottomInfo},
    {view_id::kDateSort, "USwitchableDatumSortView", 0, 0, 100, 300, true, 0, T::None, "datumsortview.shrinked", false,
     browse_views::CreateDateSort},
    {view_id::kWebServer, "USwitchableHttpServerView", 0, 0, 500, 400, false, 722, T::Own, nullptr, false,
     CreateWebServer},
    {view_id::kLibraryFilter, "LibraryFilterView", 10, 10, 500, 200, true, 1200, T::Own, nullptr, false,
     browse_views::CreateLibraryFilter},
};

}  // namespace

// Gives the first row. The array has no end mark, so a caller counts up to kViewCount. Keep that
// constant equal to the number of rows: one row too many does not compile, but one too few does,
// and leaves a last row of zeros with id 0 and a null creator.
const ViewSpec* CViewFactory::Specs() { return kViews; }

// Returns a pointer into the constant table, valid as long as the program runs and not to be
// freed, or null for an id that no row has. Callers must check for null before they use the row.
const ViewSpec* CViewFactory::Find(int32_t id)
{
    // Looks through the rows from the top, so kTabBar is found at the fourth comparison. Were two
    // rows given the same id, the later one could not be reached through Find.
    for (const ViewSpec& spec : kViews)
        if (spec.id == id)
            return &spec;
    return nullptr;
}
