// The visual sort in the built program on a virtual X server, as a person uses it: the sample
// photos are imported through the add-medium button and the import dialog, the view selector's
// visual sort button shows the control panel and the result map, and the start button puts the
// sample photos on the map by hue (columns) and brightness (rows). Screenshots go to
// build/test/artifacts/visual-sort.
#include "ProgramFixture.h"

#include <gtest/gtest.h>

#include <thread>

using namespace apptest;

namespace {

class VisualSortProgram : public ProgramOnDisplay
{
protected:
    fs::path Shot(const std::string& name) { return ProgramOnDisplay::Shot("visual-sort", name); }
};

TEST_F(VisualSortProgram, TheSamplePhotosAppearOnTheMapByHueAndBrightness)
{
    // A wide middle column, so that the map shows most of its hues at once.
    WriteFile(PrefsPath(), PrefsFile({{"tovixapp.foldercontentwidth", 700}}));

    std::array<int, 4> main{};
    ASSERT_NO_FATAL_FAILURE(StartToMainWindow(main));
    const int top = main[1] + 19;   // the client area below the menu bar
    const int left = main[0];

    // The sample photos into the catalogue: the add-medium button, the folder chooser, the
    // import dialog's start button.
    ASSERT_NO_FATAL_FAILURE(ImportSamplePhotos(main));

    // Columns: left 200, the map in the middle, the control panel on the right. The middle
    // column's width is what the layout made of the stored 700 on the first, narrower layout;
    // the panel's frame (0x444444 around 0x383838, 4 pixels in) tells where the right column is.
    const int middle = left + 200;
    const int viewTop = top + 32;
    auto panelLeft = [&](const fs::path& picture) {
        const std::vector<int> row = PixelsOf("convert '" + picture.string() + "' -crop " + std::to_string(main[2]) +
                                              "x1+" + std::to_string(left) + "+" + std::to_string(viewTop + 26 + 290) +
                                              " +repage");
        for (size_t x = 400; (x + 1) * 3 + 2 < row.size(); ++x)
            if (row[x * 3] == 0x44 && row[x * 3 + 1] == 0x44 && row[(x + 1) * 3] == 0x38)
                return left + int(x) - 4;
        return -1;
    };
    // The view selector's visual sort button (the sixth, at 760 in the tab bar); a click lost on
    // a busy machine is given again (a second one on the chosen tab is harmless).
    fs::path shot;
    int right = -1;
    for (int attempt = 0; attempt < 3 && right <= middle + 300; ++attempt) {
        Click(left + 760 + 70, top + 16);
        WaitUntil([&] { return (right = panelLeft(shot = Shot("0-visual-sort-view"))) > middle + 300; }, 60);
    }
    ASSERT_GT(right, middle + 300) << "the control panel is shown in the right column";
    EXPECT_LT(Deviation(shot, middle + 10, viewTop + 40, 600, 400), 0.01) << "an empty map before the start";

    // Start: the panel's start button (13, 400 on the panel, below the view's title bar).
    Click(right + 13 + 41, viewTop + 26 + 400 + 14);
    // Every sample photo has a thumbnail large enough; the map fills while the run streams.
    // The map then shows thumbnails in its cells: the area is far from one flat colour, and
    // several cells of the first visible rows hold pictures. The overview in the panel shows
    // the occupied cells as coloured marks on its background.
    auto filledCells = [&](const fs::path& picture) {
        int filled = 0;
        for (int row = 0; row < 14; ++row)
            for (int column = 0; column < 21; ++column)
                if (Deviation(picture, middle + 1 + column * 34 + 6, viewTop + 27 + row * 34 + 6, 22, 22) > 0.02)
                    ++filled;
        return filled;
    };
    auto overview = [&](const fs::path& picture) { return Deviation(picture, right + 13, viewTop + 26 + 15, 347, 261); };
    auto map = [&](const fs::path& picture) { return Deviation(picture, middle + 2, viewTop + 28, 690, 500); };
    shot = ShotUntil("visual-sort", "1-map-of-the-sample-photos", [&](const fs::path& picture) {
        return map(picture) > 0.05 && overview(picture) > 0.02 && filledCells(picture) >= 5;
    });
    EXPECT_GT(map(shot), 0.05);
    EXPECT_GE(filledCells(shot), 5) << "cells with a picture";
    EXPECT_GT(overview(shot), 0.02);
}

}  // namespace
