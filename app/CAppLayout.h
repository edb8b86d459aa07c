// The arithmetic of the main window's tiling: a tab bar across the top, a thumbnail strip
// across the bottom and three columns between them (left: catalogue tree, virtual folders,
// date sort; middle: library filter, timeline, folder content, bottom information, or one
// full-height view; right: one full-height view), and which views each of the seven view
// modes shows. Kept apart from the windows so that the numbers can be checked on their own;
// CTovixApp measures the views, asks for the placements and moves the views that exist.
#pragma once

#include <array>
#include <cstdint>

namespace view_id {
constexpr int32_t kCatalogueTree = 30000;
constexpr int32_t kFolderContent = 30010;
constexpr int32_t kSmallStrip = 30020;
constexpr int32_t kTabBar = 30030;
constexpr int32_t kImageSearch = 30050;
constexpr int32_t kPatternConfiguration = 30060;
constexpr int32_t kUrlGrabber = 30070;
constexpr int32_t kSearchResults = 30080;
constexpr int32_t kSampleImages = 30100;
constexpr int32_t kGrabberResults = 30110;
constexpr int32_t kBigPreview = 30120;
constexpr int32_t kVirtualFolders = 30130;
constexpr int32_t kDateSort = 30140;
constexpr int32_t kVisualSort = 30150;
constexpr int32_t kVisualSortResults = 30160;
constexpr int32_t kWebServer = 30170;
constexpr int32_t kLibraryFilter = 30180;
constexpr int32_t kSidePanel = 30190;
constexpr int32_t kTimeline = 30200;
constexpr int32_t kBottomInfo = 30210;
}  // namespace view_id

struct ViewPlacement {
    int32_t id = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

struct AppLayoutInput {
    int32_t width = 0;                 // client width W
    int32_t height = 0;                // client height H
    int32_t leftWidth = 200;           // stored left column width
    int32_t middleWidth = 300;         // stored middle column width
    int32_t viewMode = 0;
    int32_t tabBarHeight = 0;          // T (0 without a tab bar)
    int32_t virtualFolderHeight = 0;   // current height of the virtual folders (0 without)
    int32_t dateSortHeight = 0;        // current height of the date sort (0 without)
    bool libraryFilterShown = false;
    bool timelineCollapsed = false;    // hidden or shrunk to its title
    bool bottomInfoCollapsed = false;
    int32_t timelineHeight = 76;       // expanded heights
    int32_t bottomInfoHeight = 67;
};

class CAppLayout
{
public:
    static constexpr int32_t kViewCount = 20;
    static constexpr int32_t kShrunkHeight = 26;
    static constexpr int32_t kStripBand = 100;
    static constexpr int32_t kLibraryFilterHeight = 200;
    static constexpr int32_t kMinLeftWidth = 200;
    static constexpr int32_t kMinMiddleWidth = 160;
    static constexpr int32_t kMinRightWidth = 200;
    static constexpr int32_t kMinTreeHeight = 75;

    // The columns only (the left column's relayout needs no more).
    void ComputeColumns(const AppLayoutInput& input);
    // Columns and the placement of every view.
    void Compute(const AppLayoutInput& input);

    // The placement of a view id, or null when the layout does not place it.
    const ViewPlacement* Find(int32_t id) const;
    const std::array<ViewPlacement, kViewCount>& Placements() const { return placements; }

    // 1 shown, 0 hidden, -1 the mode does not touch the view (also for a mode outside 0..6).
    // The library filter in mode 0 is shown on every switch into the mode and, on the switch at
    // start-up (restoring), only when it was shown when the program last closed.
    static int32_t Visibility(int32_t viewId, int32_t mode, bool restoring, bool libraryFilterVisible);

    int32_t left = 0;        // L, clamped
    int32_t middle = 0;      // M, clamped
    int32_t room = 0;        // R = W - L - 200
    int32_t right = 0;       // RW = W - L - M
    int32_t band = 0;        // B: bottom strip band
    int32_t tab = 0;         // T
    int32_t tree = 0;        // TH
    int32_t folders = 0;     // F
    int32_t dates = 0;       // D

private:
    void Set(int32_t index, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);

    std::array<ViewPlacement, kViewCount> placements{};
};
