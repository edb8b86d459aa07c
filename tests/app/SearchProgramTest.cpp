// The image search in the built program on a virtual X server, as a person uses it: the sample
// photos are added through the add-medium button and the import dialog, the image search button
// of the view bar opens the search form beside the result grid, a camera make typed into its row
// finds the pictures of that make, and a word no picture has leaves the grid empty with its
// no-pictures text; the form's choices are in the preferences after the program ended.
// Screenshots under build/test/artifacts/search.
#include "ProgramFixture.h"

#include <gtest/gtest.h>

#include <thread>

using namespace apptest;

namespace {

class SearchProgram : public ProgramOnDisplay
{
protected:
    fs::path Shot(const std::string& name) { return ProgramOnDisplay::Shot("search", name); }
};

TEST_F(SearchProgram, CriteriaSearchFromTheFormFillsTheResultGrid)
{
    ASSERT_TRUE(Executable("/usr/bin/xdotool")) << "xdotool is needed (scripts/install-deps.sh)";
    ASSERT_TRUE(Executable("/usr/bin/sqlite3")) << "sqlite3 is needed";

    const pid_t pid = StartProgram();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForMainWindow(300));
    EXPECT_TRUE(WaitForSplashToLeave());
    const auto main = ActiveWindow("search --onlyvisible --name '^Tovix$'");
    ASSERT_GE(main[2], 1000);
    const int top = main[1] + 19;   // the client area below the menu bar
    const int left = main[0];

    // The sample photos, through the add-medium button, the folder chooser and the import dialog.
    ASSERT_NO_FATAL_FAILURE(ImportSamplePhotos(main));
    Shot("0-imported");
    const std::string nikons = Sql("select count(*) from exifiptc where cameramake like '%NIKON%';");
    ASSERT_NE(nikons, "0");

    // The view bar's image search button (the second from the left) shows the search form in
    // the right column and the result grid in the middle one (200 and 300 pixels wide at start).
    const int gridX = left + 200, formX = left + 500, viewY = top + 32;
    // The middle column's views are as high as the client area without the tab bar and the
    // strip band at the bottom (100); the no-pictures text is centred in the grid.
    const int textY = viewY + (main[1] + main[3] - top - 32 - 100) / 2 - 30;
    // A click on the button lost on a busy machine is given again (a second one is harmless).
    fs::path shot;
    bool shown = false;
    for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
        Click(left + 310 + 70, top + 16);
        shown = WaitUntil(
            [&] {
                shot = Shot("1-image-search");
                return Pixel(shot, formX + 200, viewY + 26 + 30) == std::array<int, 3>{0x38, 0x38, 0x38} &&
                       Deviation(shot, formX + 4, viewY + 26 + 30, 340, 280) > 0.03 &&
                       Deviation(shot, gridX + 10, textY, 280, 60) > 0.01;
            },
            60);
    }
    // The form: its criteria box (0x383838 inside a 0x444444 frame) below the view's title.
    EXPECT_EQ(Pixel(shot, formX + 200, viewY + 26 + 30), (std::array<int, 3>{0x38, 0x38, 0x38}));
    EXPECT_GT(Deviation(shot, formX + 4, viewY + 26 + 30, 340, 280), 0.03) << "the form's controls are drawn";
    // The grid before any search: its own dark ground with the no-pictures text in the middle.
    EXPECT_GT(Deviation(shot, gridX + 10, textY, 280, 60), 0.01);

    // The camera make is the fourth row's field: click its value field, type, press Enter.
    const int rowY = viewY + 26 + 42 + 35 * 3 + 9;
    Click(formX + 176 + 60, rowY);
    Xdo("type --delay 40 'NIKON'");
    Xdo("key Return");
    // The grid fills: its first cell's ground (left of the thumbnail) replaces the empty ground.
    const int cellX = gridX + 10, cellY = viewY + 27 + 120;
    const std::array<int, 3> cellGround{0x44, 0x44, 0x44}, emptyGround{0x30, 0x30, 0x30};
    ASSERT_TRUE(WaitUntil([&] { return Pixel(Shot("2-searching"), cellX, cellY) == cellGround; }, 30))
        << "no result cell appeared";
    shot = ShotUntil("search", "3-results",
                     [&](const fs::path& s) { return Deviation(s, gridX + 1, viewY + 27, 160, 220) > 0.05; });
    EXPECT_GT(Deviation(shot, gridX + 1, viewY + 27, 160, 220), 0.05) << "the first cell shows a thumbnail";

    // A word no picture holds: the grid empties and says so.
    Click(formX + 176 + 60, rowY);
    Xdo("key --repeat 12 --delay 20 BackSpace");
    Xdo("type --delay 40 'nomakelikethis'");
    Xdo("key Return");
    ASSERT_TRUE(WaitUntil([&] { return Pixel(Shot("4-searching"), cellX, cellY) == emptyGround; }, 30))
        << "the grid kept its cells";
    shot = ShotUntil("search", "5-no-result", [&](const fs::path& s) { return Deviation(s, gridX + 10, textY, 280, 60) > 0.01; });
    EXPECT_GT(Deviation(shot, gridX + 10, textY, 280, 60), 0.01) << "the no-pictures text";

    ::kill(pid, SIGTERM);
    EXPECT_EQ(0, WaitForExit(pid, 300));
    // The form's choices were kept for the next start: the rows' fields and the dates.
    CPrefsStore written(DataFolder().c_str());
    EXPECT_EQ(3, written.GetInt("imagesearchcombosel.d", -1));
    EXPECT_EQ(7, written.GetInt("imagesearchcombosel.h", -1));
    EXPECT_GE(written.GetInt("datesearch1.year", 0), 2024);
    EXPECT_EQ(0, written.GetInt("datesearch.chkusefiledate", -1));
}

}  // namespace
