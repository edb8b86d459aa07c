// The days of the sample photos in the real program on a virtual X server: after the import
// through the GUI the date list in the left column and the timeline above the grid show the
// same days; switching the view mode with the tab bar and back keeps the timeline above the
// grid; a click on a day in the date list counts it, selects it in the timeline and shows its
// pictures; hovering a timeline column shows the day's box; a click on a timeline column
// selects that day in the date list. Screenshots under build/test/artifacts/timeline.
#include "ProgramFixture.h"

#include <gtest/gtest.h>

#include <thread>

using namespace apptest;

namespace {

class TimelineProgram : public ProgramOnDisplay
{
protected:
    fs::path Shot(const std::string& name) { return ProgramOnDisplay::Shot("timeline", name); }
};

TEST_F(TimelineProgram, ShowsTheDaysOfTheSamplePhotosBesideTheDateList)
{
    std::array<int, 4> main{};
    ASSERT_NO_FATAL_FAILURE(StartToMainWindow(main));
    const int top = main[1] + 19;   // the client area below the menu bar
    const int left = main[0];
    fs::path shot = Shot("0-started");

    ASSERT_NO_FATAL_FAILURE(ImportSamplePhotos(main));
    // The middle column starts at the left column's width (200); the timeline's columns start
    // one pixel in. Its vertical place depends on the library filter above it: the first day's
    // year band is found by its colour (the first of a list is always the second band colour,
    // 0x49A3DD).
    const int timelineX = left + 200 + 1;
    auto column = [&](int k) { return timelineX + 20 * k; };
    auto findTimeline = [&](const fs::path& picture) {
        const std::vector<int> strip = PixelsOf("convert '" + picture.string() + "' -crop 1x500+" +
                                                std::to_string(column(0) + 18) + "+" + std::to_string(top) + " +repage");
        for (size_t y = 0; y + 2 < strip.size() / 3 + 2 && 3 * y + 2 < strip.size(); ++y)
            if (strip[3 * y] == 0xDD && strip[3 * y + 1] == 0xA3 && strip[3 * y + 2] == 0x49) return top + int(y);
        return -1;
    };
    const int days = std::stoi(Sql("select count(*) from datumsort_view;"));
    ASSERT_GE(days, 10) << "the sample photos were taken on many days";
    const int shownColumns = std::min(days, 15);   // 300 pixels wide
    // Every column shows a bar (the top line of its frame), one per day.
    auto barsShown = [&](const fs::path& picture, int bandTop) {
        int bars = 0;
        for (int k = 0; k < 16; ++k)
            bars += Pixel(picture, column(k) + 9, bandTop + 22) == std::array<int, 3>{0x5E, 0x5E, 0x5E};
        return bars;
    };
    // The import makes the date list refill, which hands the days to the timeline, right
    // below the tab bar (32) and the timeline's caption (26).
    int timelineY = -1;
    ASSERT_TRUE(WaitUntil([&] { return (timelineY = findTimeline(shot = Shot("1-imported"))) > 0; }, 30));
    EXPECT_EQ(timelineY, top + 32 + 27);
    EXPECT_EQ(barsShown(shot, timelineY), shownColumns);

    // The view mode as a user switches it: the big preview (second tab) covers the middle
    // column; back in the library (first tab) the library filter opens above the timeline (a
    // switch into the library mode shows it), which stays above the grid with all its days.
    // A tab click lost on a busy machine is given again (a second click on a chosen tab is
    // harmless).
    bool covered = false;
    for (int attempt = 0; attempt < 3 && !covered; ++attempt) {
        Click(left + 160 + 70, top + 16);
        covered = WaitUntil([&] { return findTimeline(shot = Shot("2-preview-mode")) == -1; }, 60);
    }
    EXPECT_EQ(findTimeline(shot), -1);
    bool back = false;
    for (int attempt = 0; attempt < 3 && !back; ++attempt) {
        Click(left + 10 + 70, top + 16);
        back = WaitUntil([&] { return (timelineY = findTimeline(shot = Shot("3-library-mode"))) > 0; }, 60);
    }
    ASSERT_TRUE(back);
    EXPECT_EQ(timelineY, top + 32 + 200 + 27);
    EXPECT_EQ(barsShown(shot, timelineY), shownColumns);

    // The date list's first row (the oldest day): its day number is drawn in the catalogue
    // colour (0x1168DE) in the list's first column, found from the bottom of the left column.
    int firstRow = -1;
    {
        const std::vector<int> listColumn = PixelsOf("convert '" + shot.string() + "' -crop 60x700+" +
                                                     std::to_string(left + 30) + "+" + std::to_string(top + 200) +
                                                     " +repage");
        for (int y = 0; y < 700 && firstRow < 0; ++y)
            for (int x = 0; x < 60; ++x) {
                const size_t at = size_t(3 * (y * 60 + x));
                if (at + 2 < listColumn.size() && listColumn[at] == 0xDE && listColumn[at + 1] == 0x68 &&
                    listColumn[at + 2] == 0x11) {
                    firstRow = top + 200 + y + 4;
                    break;
                }
            }
    }
    ASSERT_GT(firstRow, 0) << "no day in the date list";
    const std::string oldest = Sql("select exifdatum from datumsort_view order by exifdatum limit 1;");
    const std::string pictures =
        Sql("select count(*) from exifiptc where substr(datum,1,10)='" + oldest + "';");
    Click(left + 100, firstRow);
    // The click has the day counted (stored in the day-count cache); the timeline selects it
    // (its bar in the highlight colour) and the grid shows its pictures.
    ASSERT_TRUE(WaitUntil(
        [&] { return Sql("select numimages from datumsort_numimages where datum='" + oldest + "';") == pictures; }, 20))
        << Sql("select datum, numimages from datumsort_numimages;") << " / " << pictures << " row at " << firstRow;
    const int gridTop = timelineY - 27 + 76 + 26;   // below the timeline and the grid's caption
    const std::array<int, 3> plainBar{0x44, 0x44, 0x44};
    shot = ShotUntil("timeline", "4-day-chosen", [&](const fs::path& s) {
        const auto bar = Pixel(s, column(0) + 9, timelineY + 24);
        return bar != plainBar && bar != std::array<int, 3>{0x30, 0x30, 0x30} &&
               Pixel(s, column(1) + 9, timelineY + 24) == plainBar &&
               Deviation(s, left + 200 + 20, gridTop + 20, 120, 120) > 0.05;
    });
    const auto selectedBar = Pixel(shot, column(0) + 9, timelineY + 24);
    EXPECT_NE(selectedBar, (std::array<int, 3>{0x44, 0x44, 0x44}));
    EXPECT_NE(selectedBar, (std::array<int, 3>{0x30, 0x30, 0x30}));
    EXPECT_EQ(Pixel(shot, column(1) + 9, timelineY + 24), (std::array<int, 3>{0x44, 0x44, 0x44}));
    EXPECT_GT(Deviation(shot, left + 200 + 20, gridTop + 20, 120, 120), 0.05) << "the grid shows no picture";

    // Hovering a column shows the day's box with its date: the narrow middle column keeps the
    // 260-pixel box inside the strip, with dark text on it.
    const std::array<int, 3> boxGround{0xB4, 0xB4, 0xB4};
    // As a hand would, the pointer moves on by a pixel, within the column, until the box shows.
    int nudge = 0;
    auto hoverColumn = [&] {
        Xdo("mousemove " + std::to_string(column(3) + 9 + nudge++ % 2) + " " + std::to_string(timelineY + 30));
    };
    hoverColumn();
    shot = ShotUntil("timeline", "5-hover", [&](const fs::path& s) {
        const bool shown = Pixel(s, timelineX + 250, timelineY + 8) == boxGround &&
                           Deviation(s, timelineX + 2, timelineY + 4, 100, 12) > 0.05;
        if (!shown) hoverColumn();
        return shown;
    });
    EXPECT_EQ(Pixel(shot, timelineX + 250, timelineY + 8), boxGround);
    EXPECT_GT(Deviation(shot, timelineX + 2, timelineY + 4, 100, 12), 0.05) << "the box shows no text";

    // A click on a timeline column selects that day there and in the date list.
    Click(column(5) + 9, timelineY + 30);
    Xdo("mousemove " + std::to_string(left + 640) + " " + std::to_string(top + 500));
    shot = ShotUntil("timeline", "6-timeline-click", [&](const fs::path& s) {
        return Pixel(s, column(5) + 9, timelineY + 24) != plainBar && Pixel(s, column(0) + 9, timelineY + 24) == plainBar &&
               Pixel(s, timelineX + 250, timelineY + 8) != boxGround;
    });
    EXPECT_NE(Pixel(shot, column(5) + 9, timelineY + 24), plainBar);
    EXPECT_EQ(Pixel(shot, column(0) + 9, timelineY + 24), plainBar);
    // The cursor went elsewhere: the box went with it.
    EXPECT_NE(Pixel(shot, timelineX + 250, timelineY + 8), boxGround);

    StopProgram();
}

}  // namespace
