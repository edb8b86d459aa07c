// The keyword panes of the built program on a virtual X server: the sample photos are added
// through the add-medium button and the import dialog (their own IPTC/XMP keywords come with
// them), a few more keywords are linked to them in the catalogue, and at the next start the side
// panel shows the keyword list with the keywords and their counts, keywords typed into the entry
// for a marked picture are linked to it and, with the list collapsed,
// the keyword structure: "orientation" with "landscape" and "portrait" under it. Screenshots
// under build/test/artifacts/keywords.
#include "ProgramFixture.h"

#include <gtest/gtest.h>

#include <thread>

using namespace apptest;

namespace {

class KeywordsProgram : public ProgramOnDisplay
{
protected:
    fs::path Shot(const std::string& name) { return ProgramOnDisplay::Shot("keywords", name); }

    // Collapses or expands side-panel views for the next start.
    void SetShrunk(std::initializer_list<std::pair<const char*, int>> views)
    {
        CPrefsStore prefs((DataFolder().string() + "/").c_str());
        for (const auto& [key, value] : views) prefs.SetInt(key, value, 0);
        ASSERT_TRUE(prefs.WriteFile());
    }
    // Links the keyword (made when missing) to every file whose path matches the pattern.
    void Link(const std::string& keyword, const std::string& pathPattern)
    {
        Sql("insert into exifkeywords (typeoflist, keyword) select 0, '" + keyword +
            "' where not exists (select 1 from exifkeywords where keyword='" + keyword + "');");
        Sql("insert into exifkeywords_files (exifkeywords_id, files_id) select k.id, f.id from exifkeywords k, "
            "files f where k.keyword='" + keyword + "' and f.filename like '" + pathPattern + "';");
    }

};

TEST_F(KeywordsProgram, TheSidePanelShowsTheKeywordsAndTheirStructure)
{
    const std::string photos = fs::canonical(fs::path(TOVIX_TESTDATA_DIR) / "photos").string();

    // 1. The sample photos through the add-medium button and the import dialog.
    std::array<int, 4> main{};
    ASSERT_NO_FATAL_FAILURE(StartToMainWindow(main));
    const int top = main[1] + 19;
    ASSERT_NO_FATAL_FAILURE(ImportSamplePhotos(main));
    StopProgram();
    // The photos' own keywords are linked to them.
    EXPECT_EQ(Sql("select count(*) from exifkeywords_files ef, exifkeywords e, files f where e.id=ef.exifkeywords_id "
                  "and f.id=ef.files_id and e.keyword='Blue Square' and f.filename like '%/BlueSquare.jpg';"),
              "1");

    // 2. More keywords, by folder and by name.
    Link("orientation", "%/orientation/%");
    Link("landscape", "%/orientation/landscape%");
    Link("portrait", "%/orientation/portrait%");
    Link("GPS", "%/gps/%");
    Link("camera", "%/exif-org/%");
    ASSERT_EQ(Sql("select count(*) from exifkeywords_files ef, exifkeywords e where e.id=ef.exifkeywords_id and "
                  "e.keyword='orientation';"),
              "16");

    // 3. The keyword list: the preview and the adjustments collapsed to make room.
    SetShrunk({{"imagepreviewview.shrinked", 1}, {"imagecontrolview.shrinked", 1}, {"exifkeywordsview.shrinked", 0}});
    ASSERT_NO_FATAL_FAILURE(StartToMainWindow(main));
    // The side panel starts right of the left (200) and middle (300) columns; below the tab bar,
    // its caption, the collapsed preview and adjustments and the keyword entry come the list's
    // title and rows.
    const int panelLeft = main[0] + 500;
    // Choosing a folder in the tree (rows: medium, exif-org, gps, orientation, xmp) opens the
    // keyword entry for catalogue files.
    const int treeTop = top + 32 + 26;
    ASSERT_TRUE(ExpandMedium(main[0] + 27, treeTop + 10));
    Click(main[0] + 120, treeTop + 4 * 20 + 10);
    const auto grid = [&](const fs::path& s) { return GridShowsPicture(s, main); };
    const fs::path folder = ShotUntil("keywords", "0-folder", grid);
    ASSERT_TRUE(grid(folder)) << "the grid shows no picture";
    // Mark the first picture (no_exif.jpg), type two keywords into the entry's field and press
    // Return: both are linked to it and come first among the recent keywords. The marked
    // picture is named in the right column's title.
    Click(main[0] + 200 + 82, top + 195);
    const int titleX = main[0] + main[2] / 2, titleWidth = main[2] / 2 - 20;
    ASSERT_TRUE(WaitUntil([&] { return Difference(folder, Shot("0-marked"), titleX, top + 32, titleWidth, 26) > 1.0; }, 60))
        << "the click marked no picture";
    const int fieldY = top + 32 + 26 + 26 + 6 + 26 + 36 + 9;   // below the collapsed preview and adjustments
    Click(panelLeft + 60, fieldY);
    Xdo("type --delay 40 'sunny, blue'");
    Xdo("key Return");
    EXPECT_TRUE(WaitUntil(
        [&] {
            return Sql("select group_concat(f.filename) from exifkeywords e, exifkeywords_files ef, files f where "
                       "e.id=ef.exifkeywords_id and f.id=ef.files_id and e.keyword in ('sunny','blue');") ==
                   photos + "/xmp/no_exif.jpg," + photos + "/xmp/no_exif.jpg";
        },
        10))
        << Sql("select group_concat(keyword) from lastkeywords;");
    fs::path shot = ShotUntil("keywords", "1-keyword-list",
                              [&](const fs::path& s) { return Deviation(s, panelLeft + 10, top + 340, 300, 200) > 0.02; });
    EXPECT_GT(Deviation(shot, panelLeft + 10, top + 340, 300, 200), 0.02) << "the keyword list shows rows";
    StopProgram();

    // 4. The keyword structure below the collapsed list.
    SetShrunk({{"imagepreviewview.shrinked", 1}, {"imagecontrolview.shrinked", 1}, {"exifkeywordsview.shrinked", 1}});
    ASSERT_NO_FATAL_FAILURE(StartToMainWindow(main));
    shot = ShotUntil("keywords", "2-keyword-structure", [&](const fs::path& s) {
        return Deviation(s, panelLeft + 10, top + 320, 700, 200) > 0.02 &&
               Deviation(s, panelLeft + 10, top + 320 + 240, 700, 150) > 0.02;
    });
    EXPECT_GT(Deviation(shot, panelLeft + 10, top + 320, 700, 200), 0.02) << "the structure shows rows";
    // Below the structure (240 pixels high) the image information form follows.
    EXPECT_GT(Deviation(shot, panelLeft + 10, top + 320 + 240, 700, 150), 0.02) << "the information form follows";
    StopProgram();
}

}  // namespace
