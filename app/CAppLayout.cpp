/*
 * Turns the client size and the stored column and panel heights into one rectangle per view, and
 * looks up in a table which views a mode shows. Compute runs ComputeColumns first, because the
 * placements are built from the clamped columns and heights it leaves in the public fields. Those
 * fields and the placements stay until the next call, and Find reads the placements. Visibility is
 * independent of all this: it uses only its arguments and the table.
 */
#include "app/CAppLayout.h"

#include <cstddef>

namespace {

// The views each mode shows (S) or hides (H), modes 0 to 6 from left to right. The library
// filter's mode 0 depends on how the switch is made (see Visibility).
struct ModeRow {
    int32_t id;
    const char* modes;
};
// A view without a row here is left alone by every mode: the catalogue tree, virtual folders, date
// sort, timeline and tab bar. Each string needs seven marks, since Visibility indexes it by the
// mode.
constexpr ModeRow kModeTable[] = {
    {view_id::kSidePanel, "SHHHSHH"},          {view_id::kFolderContent, "SHHHHHS"},
    {view_id::kSmallStrip, "SSHHSSS"},         {view_id::kLibraryFilter, "?HHHHHS"},
    {view_id::kBottomInfo, "SHHHHHS"},         {view_id::kImageSearch, "HSHHHHH"},
    {view_id::kPatternConfiguration, "HHSHHHH"}, {view_id::kUrlGrabber, "HHHSHHH"},
    {view_id::kSearchResults, "HSHHHHH"},      {view_id::kSampleImages, "HHSHHHH"},
    {view_id::kGrabberResults, "HHHSHHH"},     {view_id::kBigPreview, "HHHHSHH"},
    {view_id::kVisualSort, "HHHHHSH"},         {view_id::kVisualSortResults, "HHHHHSH"},
    {view_id::kWebServer, "HHHHHHS"},
};

}  // namespace

void CAppLayout::ComputeColumns(const AppLayoutInput& in)
{
    const int32_t W = in.width;
    const int32_t H = in.height;
    // Modes 2 and 3 hide the small strip in the table above, so its band goes to the columns. The
    // two places have to agree.
    band = (in.viewMode == 2 || in.viewMode == 3) ? 0 : kStripBand;

    left = in.leftWidth;
    // The upper limit is tested first and wins over the minimum: with W = 1000 a stored 600
    // becomes 450, and with W = 400 a stored 200 becomes 150.
    if (left >= W / 2 - 50)
        left = W / 2 - 50;
    else if (left < kMinLeftWidth)
        left = kMinLeftWidth;
    // The most the middle column may take while the right one keeps its minimum: W = 1000 and left
    // = 200 give 600, so a stored 700 is cut to 600 and right becomes 200.
    room = W - left - kMinRightWidth;
    middle = in.middleWidth;
    if (middle >= room)
        middle = room;
    else if (middle < kMinMiddleWidth)
        middle = kMinMiddleWidth;

    tab = in.tabBarHeight;
    folders = in.virtualFolderHeight;
    dates = in.dateSortHeight;
    right = W - left - middle;
    tree = H - band - tab - folders - dates;
    if (tree < kMinTreeHeight) {
        // Too little room: a third for the tree, the rest halved (the date sort takes the odd pixel).
        const int32_t all = H - band - tab;
        // With all = 202 the tree gets 67, the folders 67 and the dates 68, which add up to 202
        // again. These replace the heights passed in.
        tree = all / 3;
        folders = (all - tree) / 2;
        dates = all - tree - folders;
    }
}

void CAppLayout::Set(int32_t index, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height)
{
    placements[std::size_t(index)] = ViewPlacement{id, x, y, width, height};
}

void CAppLayout::Compute(const AppLayoutInput& in)
{
    ComputeColumns(in);
    const int32_t W = in.width;
    const int32_t H = in.height;
    const int32_t T = tab;
    const int32_t L = left;
    const int32_t M = middle;
    const int32_t full = H - band - T;   // height of a full-column view

    // The calls below fill exactly kViewCount slots and Set checks no index, so placing another
    // view means raising kViewCount too.
    int32_t i = 0;
    Set(i++, view_id::kCatalogueTree, 0, T, L, tree);
    Set(i++, view_id::kVirtualFolders, 0, T + tree, L, folders);
    Set(i++, view_id::kDateSort, 0, T + tree + folders, L, dates);

    const int32_t filter = in.libraryFilterShown ? kLibraryFilterHeight : 0;
    Set(i++, view_id::kLibraryFilter, L, T, M, filter);
    const int32_t timeline = in.timelineCollapsed ? kShrunkHeight : in.timelineHeight;
    Set(i++, view_id::kTimeline, L, T + filter, M, timeline);
    const int32_t bottom = in.bottomInfoCollapsed ? kShrunkHeight : in.bottomInfoHeight;
    // The folder content takes what the others leave: H = 800, band 100, T = 32, filter 200,
    // timeline 76 and bottom 67 give 325.
    const int32_t content = H - band - T - filter - timeline - bottom;
    Set(i++, view_id::kFolderContent, L, T + filter + timeline, M, content);
    Set(i++, view_id::kBottomInfo, L, T + filter + timeline + content, M, bottom);
    Set(i++, view_id::kBigPreview, L, T, M, full);

    // The strip's height keeps the band's relation to a 32-pixel tab bar.
    Set(i++, view_id::kSmallStrip, 0, H - band, W, band - T + 32);
    Set(i++, view_id::kTabBar, 0, 0, W, T);

    // These six share the right column's rectangle; the mode table shows exactly one of them in
    // each mode, so they don't cover each other.
    for (int32_t id : {view_id::kSidePanel, view_id::kVisualSort, view_id::kWebServer, view_id::kImageSearch,
                       view_id::kPatternConfiguration, view_id::kUrlGrabber})
        Set(i++, id, L + M, T, right, full);
    for (int32_t id : {view_id::kVisualSortResults, view_id::kSearchResults, view_id::kSampleImages,
                       view_id::kGrabberResults})
        Set(i++, id, L, T, M, full);
}

const ViewPlacement* CAppLayout::Find(int32_t id) const
{
    // Before the first Compute every slot has id 0, so a lookup of a view id finds nothing.
    for (const ViewPlacement& placement : placements)
        if (placement.id == id)
            return &placement;
    return nullptr;
}

int32_t CAppLayout::Visibility(int32_t viewId, int32_t mode, bool restoring, bool libraryFilterVisible)
{
    if (mode < 0 || mode > 6)
        return -1;
    for (const ModeRow& row : kModeTable) {
        if (row.id != viewId)
            continue;
        const char mark = row.modes[mode];
        if (mark == '?')
            return (!restoring || libraryFilterVisible) ? 1 : 0;
        return mark == 'S' ? 1 : 0;
    }
    return -1;
}
