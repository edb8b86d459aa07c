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

    // The view bar's image search button (the second from the left) shows the search form in
    // the right column (500 pixels from the left at start); a click lost on a busy machine is
    // given again. The form's inner panel's origin on the screen.
    std::array<int, 2> OpenSearchForm(const std::array<int, 4>& main)
    {
        const int top = main[1] + 19, left = main[0];
        const int formX = left + 500, formY = top + 32 + 26;
        bool shown = false;
        for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
            Click(left + 310 + 70, top + 16);
            shown = WaitUntil(
                [&] {
                    const fs::path shot = Shot("date-0-form");
                    return Pixel(shot, formX + 200, formY + 30) == std::array<int, 3>{0x38, 0x38, 0x38} &&
                           Deviation(shot, formX + 4, formY + 30, 340, 280) > 0.03;
                },
                60);
        }
        EXPECT_TRUE(shown) << "the image search form did not show";
        return {formX, formY};
    }
};

TEST_F(SearchProgram, CriteriaSearchFromTheFormFillsTheResultGrid)
{
    std::array<int, 4> main{};
    ASSERT_NO_FATAL_FAILURE(StartToMainWindow(main));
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

    StopProgram();
    // The form's choices were kept for the next start: the rows' fields and the dates.
    CPrefsStore written(DataFolder().c_str());
    EXPECT_EQ(3, written.GetInt("imagesearchcombosel.d", -1));
    EXPECT_EQ(7, written.GetInt("imagesearchcombosel.h", -1));
    EXPECT_GE(written.GetInt("datesearch1.year", 0), 2024);
    EXPECT_EQ(0, written.GetInt("datesearch.chkusefiledate", -1));
}

TEST_F(SearchProgram, DateFieldTakesTypedDigitsArrowsAndKeysAndItsCalendarHidesWhatItCovers)
{
    std::array<int, 4> main{};
    ASSERT_NO_FATAL_FAILURE(StartToMainWindow(main));
    ASSERT_TRUE(WaitForMainWindowInput());
    const auto [formX, formY] = OpenSearchForm(main);
    // "Taken on or after": the start date field, 170 x 26 at (175, 398) of the form; its year
    // at (110..150), the year's up arrow at (155..165, 2..11).
    const int fieldX = formX + 175, fieldY = formY + 398;
    const fs::path before = Shot("date-1-before");

    // A click on the year opens the calendar with the caret in the year: four digits replace it.
    // The calendar grows down over the end date; while it is open the end date and the search
    // button (82 x 28 at (265, 571) of the form) are hidden.
    Click(fieldX + 130, fieldY + 10);
    const std::array<int, 3> calendarFrame{0x77, 0xBB, 0xFF};
    const auto searchButtonChanged = [&](const fs::path& s) {
        return Difference(before, s, formX + 265, formY + 571, 82, 28);
    };
    fs::path shot = ShotUntil("search", "date-2-open", [&](const fs::path& s) {
        return Pixel(s, fieldX, fieldY + 50) == calendarFrame && searchButtonChanged(s) > 5;
    });
    EXPECT_EQ(Pixel(shot, fieldX, fieldY + 50), calendarFrame) << "no calendar below the field";
    EXPECT_GT(searchButtonChanged(shot), 5) << "the search button stayed while the calendar is open";
    Xdo("type --delay 80 2019");
    // Up twice steps the year; ten quick clicks on its up arrow step it ten times.
    Xdo("key --delay 80 Up Up");
    Xdo("mousemove " + std::to_string(fieldX + 160) + " " + std::to_string(fieldY + 6));
    Xdo("click --repeat 10 --delay 90 1");
    // Left puts the caret on the month; Down steps it back by one.
    Xdo("key --delay 80 Left Down");
    Xdo("key Return");
    shot = ShotUntil("search", "date-3-closed", [&](const fs::path& s) {
        return Pixel(s, fieldX, fieldY + 50) != calendarFrame && searchButtonChanged(s) < 1;
    });
    EXPECT_NE(Pixel(shot, fieldX, fieldY + 50), calendarFrame) << "Return left the calendar open";
    EXPECT_LT(searchButtonChanged(shot), 1) << "the search button did not come back";
    EXPECT_LT(Difference(before, shot, formX + 175, formY + 425, 170, 26), 1) << "the end date did not come back";

    const int month = std::stoi(Output("date +%m"));
    StopProgram();
    CPrefsStore written(DataFolder().c_str());
    EXPECT_EQ(2031, written.GetInt("datesearch1.year", 0));
    EXPECT_EQ(month == 1 ? 12 : month - 1, written.GetInt("datesearch1.month", 0));
}

}  // namespace
