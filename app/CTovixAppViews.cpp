/*
 * Builds the main window's child views from the table in CViewFactory, wires them to each other,
 * to the adapters and to the bus, then sizes, shows, hides and finally deletes them. Slot i of
 * views belongs to specs[i] and is null when that view could not be made; GetView turns an id into
 * its slot. CreateViews has to run before LinkViews, SwitchViewMode and OnSize, which work on
 * whatever GetView finds. MeasureLayout feeds both layout paths, OnSize and LayoutLeftColumn, and
 * the column widths they compute go back into the counters it reads.
 */
#include "app/CTovixApp.h"

#include "app/CAppPrefs.h"
#include "app/CViewFactory.h"
#include "core/ApplicationGlobals.h"
#include "core/BusCodes.h"
#include "core/CBoundedCounter.h"
#include "core/CBroadcastTable.h"
#include "core/CControler.h"
#include "core/CStringObject.h"
#include "platform/Windows.h"
#include "ui/CFloatRange.h"
#include "ui/UControlHelpers.h"
#include "ui/USwitchableView.h"
#include "views/browse/grid/FolderContentView.h"
#include "views/browse/sidepanel/USidePanelView.h"
#include "views/browse/grid/FolderContentSmallView.h"
#include "views/browse/tree/USwitchableMainCatalogView.h"
#include "views/organise/library/CLibraryDataAdapter.h"
#include "views/organise/dates/CTimelineDateView.h"
#include "views/organise/library/LibraryFilterView.h"
#include "views/organise/dates/USwitchableDatumSortView.h"
#include "views/organise/keywords/CKeyWordsViewDataAdapter.h"
#include "views/organise/keywords/USwitchableEditKeyWordsView.h"
#include "views/organise/keywords/USwitchableKeyWordsView.h"

// Creation follows the order of the table, so a view can count on objects made for earlier entries
// but not for later ones. Moving an entry changes what exists when it is created.
void CTovixApp::CreateViews()
{
    const ViewSpec* specs = CViewFactory::Specs();
    for (int32_t i = 0; i < CViewFactory::kViewCount; ++i) {
        // The shared factor comes into being right after the big preview.
        if (i > 0 && specs[i - 1].id == view_id::kBigPreview) {
            // Made before MakeView(i) runs, so the entry right after the big preview and those
            // behind it are created with the factor in place, while the big preview itself is not.
            sharedFactor = std::make_unique<CFloatRange>(0.25f);
            sharedFactor->SetMinimum(0.0f);
            sharedFactor->SetMaximum(100.0f);
        }
        MakeView(i);
    }
}

// Makes one view with what every view is given: the bus, its title and shrunk state, the wheel.
UControl* CTovixApp::MakeView(int32_t index)
{
    const ViewSpec& spec = CViewFactory::Specs()[index];
    // kScreenWidth is a marker in the table, not a width: it is replaced by the width of the
    // primary screen in pixels.
    const int32_t width = spec.width == ViewSpec::kScreenWidth ? GetSystemMetrics(SM_CXSCREEN) : spec.width;
    UControl* view = spec.create(this, mainWindow, spec.id, spec.x, spec.y, width, spec.height);
    // Stored before the null test, so a failed creation leaves a null slot. The rest of the set-up
    // is then skipped and callers of GetView see the view as missing.
    views[index] = view;
    if (!view)
        return nullptr;
    // The controller must exist by now: without it the view is still made but does not join the
    // bus, and nothing later in the start sequence here adds it.
    if (spec.busListener && g_controler)
        g_controler->AddListener(view);
    if (auto* switchable = dynamic_cast<USwitchableView*>(view)) {
        if (spec.title)
            switchable->SetTitle(ui::LanguageText(spec.title), true);
        if (spec.titleBar == ViewSpec::Title::Bar)
            switchable->ShowTitleBar(true, nullptr);
        // The preference defaults to 0, so a view without a saved state starts expanded. Views
        // that are not switchable never get here and have no title or shrunk state to set.
        if (spec.shrunkPref && prefs->GetInt(spec.shrunkPref, 0) != 0)
            switchable->Shrink();
    }
    if (spec.id == view_id::kLibraryFilter) {
        if (libraryFilterVisible)
            view->Show();
        else
            view->Hide();
    }
    view->Subclass(view);
    RegisterWheelTarget(view);
    if (spec.shownAtOnce) {
        view->Show();
        view->Invalidate(true);
    } else {
        view->Invalidate(false);
        view->Update();
    }
    return view;
}

// Runs once all views exist, because the links go both ways and across the table order. A
// dynamic_cast of a null view gives null, so a missing view or one of another type just drops the
// links that depend on it.
void CTovixApp::LinkViews()
{
    auto* grid = dynamic_cast<FolderContentView*>(GetView(view_id::kFolderContent));
    auto* strip = dynamic_cast<FolderContentSmallView*>(GetView(view_id::kSmallStrip));
    auto* filter = dynamic_cast<LibraryFilterView*>(GetView(view_id::kLibraryFilter));
    if (grid && strip) {
        grid->SetSmallStrip(strip);
        strip->SetGridView(grid);
    }
    if (grid)
        grid->SetBottomInfoView(GetView(view_id::kBottomInfo));
    if (strip)
        strip->SetBottomInfoView(GetView(view_id::kBottomInfo));
    // The keyword panes of the side panel: the list is the keyword adapter's client and shows a
    // keyword's images in the small strip; the grid hands its marked images to the adapter and
    // to the keyword entry.
    if (USidePanelView* panel = GetSidePanel()) {
        USwitchableKeyWordsView* keywordList = panel->GetKeywordsView();
        USwitchableEditKeyWordsView* keywordEntry = panel->GetEditKeywordsView();
        if (keywordAdapter) keywordAdapter->SetClient(keywordList);
        if (keywordList) keywordList->SetThumbnailStrip(strip);
        if (grid) {
            grid->SetKeywordDataAdapter(keywordAdapter.get());
            grid->SetKeywordEntryView(keywordEntry);
        }
        if (broadcastTable && keywordEntry) broadcastTable->Add(keywordEntry, bus::kKeywordEntryNoOp, 0, 0);
    }
    // The date list hands its days and counts to the timeline; its first refill waits for the link.
    if (auto* dates = dynamic_cast<USwitchableDatumSortView*>(GetView(view_id::kDateSort))) {
        dates->SetTimeline(dynamic_cast<CTimelineDateView*>(GetView(view_id::kTimeline)));
        // Has to follow SetTimeline: a refill started earlier would have no timeline to hand its
        // days and counts to.
        dates->StartRefill();
    }
    if (libraryAdapter) {
        libraryAdapter->SetFilterView(filter);
        libraryAdapter->SetGridView(grid);
        libraryAdapter->SetStripView(strip);
        libraryAdapter->SetInfoView(GetView(view_id::kBottomInfo));
    }
    // A broadcast refresh refreshes the filter columns, and the grid reloads its thumbnails and marks.
    if (broadcastTable) {
        if (libraryAdapter) broadcastTable->Add(libraryAdapter.get(), bus::kRefreshFilterColumns, 0, 0);
        if (grid) broadcastTable->Add(grid, bus::kGridsReloadPreviews, 0, 0);
    }
}

void CTovixApp::DeleteViews()
{
    // Off the bus first, all of them: a view's worker that is still finishing may send to the
    // others, and none may be reached once one of them is being destroyed.
    if (g_controler)
        for (UControl* view : views)
            if (view)
                g_controler->RemoveListener(view);
    // Deletes from the last slot to the first, the reverse of creation. Each slot is cleared right
    // after its delete, so a GetView call made while the next view is being destroyed does not
    // return one that is already gone.
    for (int32_t i = CAppLayout::kViewCount - 1; i >= 0; --i) {
        delete views[i];
        views[i] = nullptr;
    }
}

// Null means either that the id is not in the table or that the view was not made, so callers test
// the result before they use it.
UControl* CTovixApp::GetView(int32_t id) const
{
    const ViewSpec* specs = CViewFactory::Specs();
    for (int32_t i = 0; i < CViewFactory::kViewCount; ++i)
        if (specs[i].id == id)
            return views[i];
    return nullptr;
}

USwitchableMainCatalogView* CTovixApp::GetCatalogueView() const
{
    return dynamic_cast<USwitchableMainCatalogView*>(GetView(view_id::kCatalogueTree));
}

USidePanelView* CTovixApp::GetSidePanel() const
{
    return dynamic_cast<USidePanelView*>(GetView(view_id::kSidePanel));
}

// A view that is not switchable cannot be shrunk and counts as expanded whenever it is shown. A
// missing view gives false, which MeasureLayout turns into a collapsed timeline or bottom info.
bool CTovixApp::IsViewShownAndExpanded(int32_t id)
{
    UControl* view = GetView(id);
    if (!view || !view->IsShown())
        return false;
    auto* switchable = dynamic_cast<USwitchableView*>(view);
    return !(switchable && switchable->IsShrunk());
}

// Collects the current state of the views for CAppLayout without changing anything. Missing views
// count as height 0, not shown or collapsed, so the layout can be computed even when some were not
// made. The column widths come from the counters, so a changed width takes effect at the next
// layout.
AppLayoutInput CTovixApp::MeasureLayout(int32_t w, int32_t h)
{
    AppLayoutInput in;
    in.width = w;
    in.height = h;
    in.leftWidth = leftColumnWidth->Get();
    in.middleWidth = middleColumnWidth->Get();
    in.viewMode = viewMode;
    UControl* tabs = GetView(view_id::kTabBar);
    in.tabBarHeight = tabs ? tabs->GetHeight() : 0;
    UControl* folders = GetView(view_id::kVirtualFolders);
    in.virtualFolderHeight = folders ? folders->GetHeight() : 0;
    UControl* dates = GetView(view_id::kDateSort);
    in.dateSortHeight = dates ? dates->GetHeight() : 0;
    UControl* filter = GetView(view_id::kLibraryFilter);
    in.libraryFilterShown = filter && filter->IsShown();
    in.timelineCollapsed = !IsViewShownAndExpanded(view_id::kTimeline);
    in.bottomInfoCollapsed = !IsViewShownAndExpanded(view_id::kBottomInfo);
    in.timelineHeight = timelineHeight;
    in.bottomInfoHeight = bottomInfoHeight;
    return in;
}

LRESULT CTovixApp::OnSize(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    RECT client{};
    // The size is read from the window and not from lParam, which is why Initialize can ask for a
    // layout by passing zeros. While mainWindow is not yet set, the window that got the message is
    // measured.
    GetClientRect(mainWindow ? mainWindow : hwnd, &client);
    const int32_t w = client.right - client.left;
    const int32_t h = client.bottom - client.top;
    CApplicationBase::OnSize(hwnd, msg, wParam, lParam);
    // A minimised window has an empty client area. Returning here keeps the column widths from
    // being overwritten by a layout computed for no room at all.
    if (w == 0 || h == 0)
        return 1;
    layout.Compute(MeasureLayout(w, h));
    leftColumnWidth->Set(layout.left);
    middleColumnWidth->Set(layout.middle);
    middleColumnWidth->SetUpper(layout.room);   // how wide a drag may make the middle column
    middleColumnRoom->Set(layout.room);

    HDWP deferred = BeginDeferWindowPos(20);
    // Sizes the view at once but only queues its move, so the moves take effect together in
    // EndDeferWindowPos. The handle is taken over from every call because Windows may return a
    // different one. Views that are missing or have no place in the layout are left alone.
    auto place = [&](int32_t id) {
        UControl* view = GetView(id);
        const ViewPlacement* at = layout.Find(id);
        if (!view || !at)
            return;
        view->SetSize(at->width, at->height);
        deferred = view->DeferMove(deferred, at->x, at->y);
    };
    UControl* tree = GetView(view_id::kCatalogueTree);
    UControl* folders = GetView(view_id::kVirtualFolders);
    UControl* dates = GetView(view_id::kDateSort);
    const bool leftStack = tree && folders && dates;
    // The three stacked views are hidden while their sizes change and shown again afterwards, so
    // their intermediate states are not drawn. This happens only if all three exist.
    if (leftStack) {
        tree->Hide();
        folders->Hide();
        dates->Hide();
    }
    for (UControl* view : {folders, dates})
        if (auto* switchable = dynamic_cast<USwitchableView*>(view))
            switchable->SetInitialSize(layout.left, -1);
    for (int32_t id : {view_id::kCatalogueTree, view_id::kVirtualFolders, view_id::kDateSort})
        place(id);
    if (leftStack) {
        tree->Show();
        folders->Show();
        dates->Show();
    }
    for (int32_t id : {view_id::kLibraryFilter, view_id::kTimeline, view_id::kFolderContent, view_id::kBottomInfo,
                       view_id::kBigPreview, view_id::kSmallStrip, view_id::kTabBar, view_id::kSidePanel,
                       view_id::kVisualSort, view_id::kWebServer, view_id::kVisualSortResults,
                       view_id::kSearchResults, view_id::kImageSearch, view_id::kPatternConfiguration,
                       view_id::kSampleImages, view_id::kUrlGrabber, view_id::kGrabberResults})
        place(id);
    if (deferred)
        EndDeferWindowPos(deferred);
    return 1;
}

// Lays out the left column alone and moves its views immediately, without the deferred batch of
// OnSize. Passing -1 for a height leaves that view where it is, while the tree and the shared
// column widths are updated in any case. The result is 0 on every path.
int32_t CTovixApp::LayoutLeftColumn(int32_t virtualFolderHeight, int32_t dateSort)
{
    RECT client{};
    if (!mainWindow)
        return 0;
    GetClientRect(mainWindow, &client);
    CAppLayout columns;
    columns.ComputeColumns(MeasureLayout(client.right - client.left, client.bottom - client.top));
    leftColumnWidth->Set(columns.left);
    middleColumnWidth->Set(columns.middle);
    middleColumnWidth->SetUpper(columns.room);
    middleColumnRoom->Set(columns.room);
    if (UControl* tree = GetView(view_id::kCatalogueTree))
        tree->SetSize(columns.left, columns.tree);
    // The virtual folders sit right below the tree, as in the full layout.
    if (UControl* folders = GetView(view_id::kVirtualFolders); folders && virtualFolderHeight != -1) {
        folders->MoveTo(0, columns.tab + columns.tree);
        folders->SetSize(columns.left, virtualFolderHeight);
    }
    if (UControl* dates = GetView(view_id::kDateSort); dates && dateSort != -1) {
        // Stacked from the top: with a tab bar of 30, a tree of 400 and folders of 100, the
        // folders start at 430 and the dates at 530.
        dates->MoveTo(0, columns.tab + columns.tree + columns.folders);
        dates->SetSize(columns.left, columns.dates);
    }
    return 0;
}

// Changes only what is visible and does not compute a layout; Initialize calls OnSize afterwards
// for that. The mode is stored first, so the next MeasureLayout and the value saved in OnDestroy
// both use it.
void CTovixApp::SwitchViewMode(int32_t mode, bool restoring)
{
    viewMode = mode;
    const ViewSpec* specs = CViewFactory::Specs();
    for (int32_t i = 0; i < CViewFactory::kViewCount; ++i) {
        const int32_t shown = CAppLayout::Visibility(specs[i].id, mode, restoring, libraryFilterVisible != 0);
        // A negative answer means the mode has no say about this view, which then keeps its
        // present state; 0 hides it and a positive value shows it.
        if (shown < 0 || !views[i])
            continue;
        if (shown)
            views[i]->Show();
        else
            views[i]->Hide();
    }
}

// Does nothing when the view is missing. The result is null either way and tells the caller
// nothing; OnDestroy ignores it.
CRootObject* CTovixApp::StopHttpServerView()
{
    // The view saves its settings on event 2; its destructor stops the server's threads.
    if (UControl* view = GetView(view_id::kWebServer))
        view->HandleMessage(2, 0, 0, 0);
    return nullptr;
}

void CTovixApp::RefreshCatalogueView()
{
    if (USwitchableMainCatalogView* tree = GetCatalogueView()) tree->RefreshTree();
}
