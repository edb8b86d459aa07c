// The built program itself, started as a person starts it, on a virtual X server (Xvfb): its
// main window is on the screen (a screenshot, kept as build/test/artifacts/tovix-main-window.png,
// is neither black nor blank), a termination request ends it with 0 after writing prefs.xml,
// and a second start brings the first window back and ends with 0 without a window of its own.
// The main road, as a person walks it with mouse and keyboard (xdotool): add the sample photos
// through the add-medium button, the folder chooser and the import dialog, open the folder in
// the tree, see its thumbnails upright and double-click one to see its preview; each step is
// checked in the catalogue and on screen, with a screenshot under build/test/artifacts/main-road.
// An import of a folder where a FIFO and a socket sit among the pictures ends and says so.
#include "ProgramFixture.h"
#include "core/support/SpecialFiles.h"

#include <gtest/gtest.h>

#include <thread>

using namespace apptest;

namespace {

using Program = ProgramOnDisplay;

TEST_F(Program, ShowsItsMainWindowAndEndsWithZeroWritingItsPreferences)
{
    // The splash leaves after five seconds; the main window is painted long before.
    std::array<int, 4> main{};
    ASSERT_NO_FATAL_FAILURE(StartToMainWindow(main));
    const fs::path artifacts = fs::path(TOVIX_BINARY_DIR) / "artifacts";
    fs::create_directories(artifacts);
    const fs::path shot = artifacts / "tovix-main-window.png";
    fs::remove(shot);
    ASSERT_EQ(0, std::system(("import -display " + display + " -window root " + shot.string()).c_str()));
    ASSERT_TRUE(fs::exists(shot));

    // ImageMagick reads the picture back: not one flat colour, not black, and the client area
    // shows the program's dark background below a light menu bar.
    const std::string stats = Output("convert " + shot.string() + " -format \"%[fx:mean] %[fx:standard_deviation]\" info:");
    double mean = 0, deviation = 0;
    ASSERT_EQ(2, std::sscanf(stats.c_str(), "%lf %lf", &mean, &deviation)) << stats;
    EXPECT_GT(mean, 0.08) << stats;
    EXPECT_GT(deviation, 0.02) << stats;
    auto pixel = [&](int x, int y) {
        int r = -1, g = -1, b = -1;
        const std::string text = Output("convert " + shot.string() + " -format \"%[fx:int(255*p{" + std::to_string(x) +
                                        "," + std::to_string(y) + "}.r)] %[fx:int(255*p{" + std::to_string(x) + "," +
                                        std::to_string(y) + "}.g)] %[fx:int(255*p{" + std::to_string(x) + "," +
                                        std::to_string(y) + "}.b)]\" info:");
        std::sscanf(text.c_str(), "%d %d %d", &r, &g, &b);
        return std::array<int, 3>{r, g, b};
    };
    const auto client = pixel(640, 600);
    EXPECT_GT(client[0], 0x20);
    EXPECT_LT(client[0], 0x80);
    const auto menuBar = pixel(200, 8);
    EXPECT_GT(menuBar[0], 0xB0);

    StopProgram();
    ASSERT_TRUE(fs::exists(PrefsPath()));
    CPrefsStore written(DataFolder().c_str());
    EXPECT_EQ(1, written.GetInt("app.maximized", -1));
    EXPECT_EQ(0, written.GetInt("app.currview", -1));
    EXPECT_STREQ(DataFolder().c_str(), written.GetString("dbpath", ""));
    EXPECT_TRUE(fs::exists(DataFolder() / "tovixmaincatalog.db"));
}

TEST_F(Program, SecondStartBringsTheFirstBackAndEndsWithZero)
{
    const pid_t first = StartProgram();
    ASSERT_GT(first, 0);
    ASSERT_TRUE(WaitForMainWindow(300));
    ASSERT_TRUE(WaitForSplashToLeave());   // the first start has ended
    // This test process reaches the running program's window through the instance socket.
    HWND running = FindWindowA(CTovixApp::kWindowClass, nullptr);
    ASSERT_TRUE(running);
    ShowWindow(running, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(running));

    const pid_t second = StartProgram();
    ASSERT_GT(second, 0);
    EXPECT_EQ(0, WaitForExit(second, 60));
    EXPECT_FALSE(IsIconic(running));
    EXPECT_EQ(1, MainWindowCount());

    ::kill(first, SIGTERM);
    EXPECT_EQ(0, WaitForExit(first, 60));
}

// --- the main road ---

class MainRoad : public ProgramOnDisplay
{
protected:
    fs::path Shot(const std::string& name) { return ProgramOnDisplay::Shot("main-road", name); }
};

TEST_F(MainRoad, ImportChooseAFolderSeeUprightThumbnailsAndAPreview)
{
    const std::string photos = SamplePhotos();

    std::array<int, 4> main{};
    ASSERT_NO_FATAL_FAILURE(StartToMainWindow(main));
    // The main window fills the screen; its client area starts below the menu bar. The layout's
    // fixed parts place everything: the tab bar (32), the left column (200) with the tree's
    // caption (26) and rows of 20 pixels, the grid's caption, the strip band (100) at the bottom.
    const int top = main[1] + 19;                        // the client area below the menu bar
    const int left = main[0];
    const int clientHeight = main[1] + main[3] - top;
    const int treeTop = top + 32 + 26;
    auto rowY = [&](int row) { return treeTop + 20 * row + 10; };
    Shot("0-started");

    // 1. The add-medium button, the folder chooser, the import dialog.
    ASSERT_NO_FATAL_FAILURE(ImportSamplePhotos(main, [&] { Shot("1-import-dialog"); }));
    // The tree is drawn anew once the import has ended: the shot is taken when the medium's
    // row and the empty row below it are both there.
    fs::path shot = ShotUntil("main-road", "2-imported", [&](const fs::path& s) {
        return Deviation(s, left, treeTop + 1, 190, 18) > 0.02 && std::abs(Pixel(s, left + 100, rowY(1))[0] - 0x44) <= 0x18;
    });
    // On screen: the medium's row (dark medium-row colour, with text) heads the tree.
    EXPECT_GT(Deviation(shot, left, treeTop + 1, 190, 18), 0.02);
    const auto emptyRow = Pixel(shot, left + 100, rowY(1));
    EXPECT_NEAR(emptyRow[0], 0x44, 0x18) << "no second row before expanding";

    // 2. Expand the medium and choose its "orientation" folder (rows: medium, exif-org, gps,
    // orientation, xmp).
    ASSERT_TRUE(ExpandMedium(left + 27, rowY(0)));
    Click(left + 120, rowY(3));
    const std::string orientationFolder = photos + "/orientation";
    EXPECT_EQ(Sql("select count(*) from files f, folder d where f.folder_id=d.id and d.foldername='" + orientationFolder + "';"), "16");

    // 3. The thumbnails are upright: every cell of the strip shows the sample picture as an
    // upright landscape or portrait made from the orientation-1 files.
    // The strip's top edge: its bevel's light line, found from the bottom up.
    auto findStripTop = [&](const fs::path& s) {
        for (int y = main[1] + main[3] - 1; y > top + 300; --y)
            if (Pixel(s, left + 640, y) == std::array<int, 3>{0x5E, 0x5E, 0x5E}) return y;
        return -1;
    };
    (void)clientHeight;
    const fs::path scratchFolder = scratch / "road";
    fs::create_directories(scratchFolder);
    auto reference = [&](const std::string& name, int w, int h) {
        return PixelsOf("convert '" + photos + "/orientation/" + name + ".jpg' -auto-orient -resize " + std::to_string(w) + "x" +
                        std::to_string(h) + "! -gravity center -crop 50x50+0+0 +repage");
    };
    // The strip draws a 128-pixel thumbnail at 0.65: 83 x 62 or 62 x 83.
    const std::vector<int> landscape = reference("landscape_1", 83, 62);
    const std::vector<int> portrait = reference("portrait_1", 62, 83);
    // How far each strip cell is from the nearer upright sample, the edges' gradients left out.
    auto stripCells = [&](const fs::path& s, int stripTop) {
        std::vector<double> cells;
        for (int k = 1; k < 12; ++k) {
            const int cx = left + 1 + 92 * k + 46, cy = stripTop + 2 + 46;
            if (cx + 46 > left + main[2] - 90) break;
            const std::vector<int> cell = PixelsOf("convert '" + s.string() + "' -crop 50x50+" + std::to_string(cx - 25) +
                                                   "+" + std::to_string(cy - 25) + " +repage");
            cells.push_back(std::min(MeanDifference(cell, landscape), MeanDifference(cell, portrait)));
        }
        return cells;
    };
    // The chosen row is drawn selected and the strip fills once the folder's thumbnails are read.
    int stripTop = -1;
    shot = ShotUntil("main-road", "3-folder-chosen", [&](const fs::path& s) {
        if (Pixel(s, left + 160, rowY(3) - 7)[0] != 0xAA || (stripTop = findStripTop(s)) < 0)
            return false;
        const std::vector<double> cells = stripCells(s, stripTop);
        return cells.size() >= 8 && std::all_of(cells.begin(), cells.end(), [](double d) { return d < 22.0; });
    });
    EXPECT_EQ(Pixel(shot, left + 160, rowY(3) - 7)[0], 0xAA) << "the chosen row is drawn selected";
    stripTop = findStripTop(shot);
    ASSERT_GT(stripTop, 0);
    const std::vector<double> cells = stripCells(shot, stripTop);
    for (size_t k = 0; k < cells.size(); ++k)
        EXPECT_LT(cells[k], 22.0) << "strip cell " << k + 1 << " is not the upright sample";
    EXPECT_GE(cells.size(), 8u);

    // 4. Double-click the grid's first thumbnail: the side panel shows its preview, which is
    // now stored in the catalogue.
    ASSERT_EQ(Sql("select count(*) from previewimage;"), "0");
    Click(left + 200 + 82, top + 195, 2);   // the picture of the grid's first cell
    ASSERT_TRUE(WaitUntil([&] { return Sql("select count(*) from previewimage;") == "1"; }, 30));
    // The preview column shows a picture, not its empty background.
    shot = ShotUntil("main-road", "4-preview",
                     [&](const fs::path& s) { return Deviation(s, left + main[2] / 2 + 200, top + 32 + 60, 300, 300) > 0.05; });
    EXPECT_GT(Deviation(shot, left + main[2] / 2 + 200, top + 32 + 60, 300, 300), 0.05);
    EXPECT_EQ(Sql("select count(*) from previewimage p, files f where p.files_id=f.id and f.filename like '%portrait_1.jpg';"), "1");

    StopProgram();
}

// A FIFO and a socket named like pictures beside a picture: the import ends, the three files
// are catalogued, the import's end says what could not be read, and the program still ends
// as usual. Should the import wait for a writer of the FIFO, the test frees it past a limit.
TEST_F(MainRoad, AFolderWithAFifoAndASocketIsImportedAndTheImportEnds)
{
    const fs::path folder = scratch / "special";
    fs::create_directories(folder);
    fs::copy_file(SamplePhotos() + "/gps/DSCN0010.jpg", folder / "a.jpg");
    ASSERT_TRUE(special_files::MakeFifo((folder / "b.jpg").string()));
    const special_files::BoundSocket listener(folder / "c.png");
    ASSERT_TRUE(listener.IsBound());
    WriteFile(PrefsPath(), PrefsFile({}, {{"dlgprefs.lang", "en"}}));   // the note's title is "Note"

    std::array<int, 4> main{};
    ASSERT_NO_FATAL_FAILURE(StartToMainWindow(main));
    std::array<int, 4> dialog{};
    ASSERT_NO_FATAL_FAILURE(OpenImportDialog(main, dialog, folder.string()));
    Shot("special-files-import-dialog");
    special_files::FifoFreer freer((folder / "b.jpg").string());
    // The start button (47, height - 47 in the dialog) until the import runs or has ended.
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (ActiveWindow() == dialog)
                Click(dialog[0] + 47 + 70, dialog[1] + dialog[3] - 47 + 14);
            std::this_thread::sleep_for(std::chrono::seconds(1));
            return Sql("select count(*) from files;") != "0";
        },
        120));
    // Its end: the note that names what could not be read, over the dialog.
    std::array<int, 4> note{-1, -1, 0, 0};
    const bool noted = WaitUntil(
        [&] {
            note = ActiveWindow("search --onlyvisible --name '^Note$'");
            return note[2] > 0;
        },
        300);
    Shot("special-files-import-end");
    EXPECT_TRUE(noted) << "the import did not end";
    EXPECT_FALSE(freer.Freed()) << "the import waited for a writer of the FIFO";
    EXPECT_EQ(Sql("select count(*) from files;"), "3");
    EXPECT_EQ(Sql("select orig_breite from files where filename like '%/a.jpg';"), "640");
    if (noted)
        Click(note[0] + note[2] / 2, note[1] + note[3] - 47 + 14);   // OK
    StopProgram();
}

}  // namespace
