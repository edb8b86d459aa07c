// The dialogs the views open, as a person opens them on a desktop (openbox on a private Xvfb):
// from the virtual folder list's context menu, Rename, Create previews and Import into a
// virtual folder (after its file chooser); from the side panel's information form, the GPS
// position dialog; and Convert keywords, which the program opens itself at start while the
// keyword index was never built. Each passes the road's checks (frame and title, one copy, Escape, close box,
// its own button) and then does its work with what the person typed.
// Screenshots go to build/test/artifacts/dialogs/.
#include "DialogRoad.h"

namespace {

using namespace apptest;

class ViewDialogs : public DialogRoad
{
};

TEST_F(ViewDialogs, VirtualFolderMenuOpensRenamePreviewsAndImportWhichDoTheirWork)
{
    ASSERT_NO_FATAL_FAILURE(StartAndFindMain());
    const int top = main[1] + 19;   // below the menu bar
    // The left column's virtual folder list: its "+" makes a folder, whose row is then the first.
    const int plusX = main[0] + 169, plusY = top + 510;
    const int rowX = main[0] + 20, rowY = top + 552;
    // The click goes in once no dialog of the start (an unconverted catalogue's keyword conversion)
    // holds the main window; a click lost while the program still settles is given again.
    ASSERT_TRUE(WaitForMainWindowInput()) << "a dialog of the start stays over the main window";
    bool added = false;
    for (int attempt = 0; attempt < 3 && !added; ++attempt) {
        Click(plusX, plusY);
        added = WaitUntil([&] { return Sql("select count(*) from vfolder;") == "1"; }, 60);
    }
    ASSERT_TRUE(added) << "the virtual folder list's \"+\" made no folder";
    const std::string folder = Sql("select foldername from vfolder;");
    std::this_thread::sleep_for(std::chrono::seconds(2));   // the list shows the new row
    Shot("vfolder-0-added");

    // The row's menu: open, add files, create previews, rename, delete, cancel. While a dialog
    // of it is open the main window takes no input: a second try only clicks the row, as a
    // person may, and must not stack a second dialog.
    auto rowMenu = [&](const std::string& title, int item, const std::function<void()>& then = {},
                       const std::string& opens = {}) {
        return [=, this] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const bool open = !WindowsNamed(title).empty();
            const std::string expected = opens.empty() ? title : opens;
            // The menu opens below and right of the pointer, its items 22 pixels high: the item is
            // clicked once the menu is drawn there, as a person does (keys counted down the menu
            // can meet the pointer's hover on a busy machine). A right click or a choice lost on
            // a busy machine is given again.
            const auto menuArea = [&] {
                return PixelsOf("convert '" + Shot("vfolder-menu").string() + "' -crop 140x100+" +
                                std::to_string(rowX + 10) + "+" + std::to_string(rowY + 10) + " +repage");
            };
            const auto before = menuArea();
            bool chosen = false;
            for (int attempt = 0; attempt < 3 && !chosen; ++attempt) {
                bool shown = false;
                for (int click = 0; click < 3 && !shown; ++click) {
                    Xdo("mousemove " + std::to_string(rowX) + " " + std::to_string(rowY) + " click 3");
                    if (open)
                        return;
                    shown = WaitUntil([&] { return MeanDifference(before, menuArea()) > 8.0; }, 20);
                }
                ASSERT_TRUE(shown) << "the row's menu did not open";
                Xdo("mousemove " + std::to_string(rowX + 50) + " " + std::to_string(rowY + 11 + 22 * (item - 1)));
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                Xdo("click 1");
                chosen = WaitUntil([&] { return !WindowsNamed(expected).empty(); }, 20);
                if (!chosen) {
                    Shot("vfolder-menu-lost");
                    Xdo("key Escape");
                }
            }
            if (then)
                then();
        };
    };

    // Rename: its name field (49, 139, 314 x 18) holds the old name; Rename at (49, h - 47) and
    // Cancel at (276, h - 47), 88 x 28.
    ASSERT_NO_FATAL_FAILURE(CheckDialog("Rename", "rename", rowMenu("Rename", 4), {276 + 44, -47 + 14}));
    rowMenu("Rename", 4)();
    std::string id = WaitForWindow("Rename");
    ASSERT_FALSE(id.empty());
    auto g = SettledGeometry(id);
    Click(g[0] + 49 + 150, g[1] + 139 + 9);
    Xdo("key ctrl+a");
    Xdo("type --delay 40 'Holidays'");
    Shot("rename-typed");
    Click(g[0] + 49 + 44, g[1] + g[3] - 47 + 14);
    EXPECT_TRUE(WaitForNoWindow("Rename"));
    EXPECT_TRUE(WaitUntil([&] { return Sql("select foldername from vfolder;") == "Holidays"; }, 30))
        << "the typed name was not taken: " << Sql("select foldername from vfolder;") << " (was " << folder << ")";

    // Create previews for the folder: Cancel at (275, h - 40), 87 x 28.
    ASSERT_NO_FATAL_FAILURE(
        CheckDialog("Create previews", "create-previews", rowMenu("Create previews", 3), {275 + 43, -40 + 14}));

    // Add files: a file chooser first, then the import dialog with its Start (47, h - 47, 139
    // wide) and Cancel (276, h - 47) buttons.
    const std::string photo = SamplePhotos() + "/exif-org/sanyo-vpcsx550.jpg";
    const std::string importTitle = "Import into a virtual folder";
    const std::string chooserTitle = "Add files to the virtual folder";
    auto chooseFile = [&] {
        ASSERT_TRUE(ChoosePath(chooserTitle, photo)) << "the file chooser took no file";
    };
    ASSERT_NO_FATAL_FAILURE(CheckDialog(importTitle, "import-into-vfolder",
                                        rowMenu(importTitle, 2, chooseFile, chooserTitle), {276 + 43, -47 + 14}));
    EXPECT_EQ(Sql("select count(*) from vfolderdata;"), "0") << "closing without Start imported something";
    rowMenu(importTitle, 2, chooseFile, chooserTitle)();
    id = WaitForWindow(importTitle);
    ASSERT_FALSE(id.empty());
    g = SettledGeometry(id);
    Click(g[0] + 47 + 70, g[1] + g[3] - 47 + 14);
    EXPECT_TRUE(WaitForNoWindow(importTitle));
    EXPECT_TRUE(WaitUntil([&] { return Sql("select num from vfolder;") == "1"; }, 60));
    EXPECT_EQ(Sql("select count(*) from vfolderdata;"), "1");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    Shot("vfolder-1-imported");

    const std::string log = Log();
    EXPECT_EQ(log.find("lang.xml has no text"), std::string::npos) << log;
}

// Convert keywords: the program opens it by itself at start while the keyword index was never
// built. Here the catalogue with the sample photos (two of them carry keywords) is marked
// unconverted and the program started again; the dialog rebuilds the index and closes itself.
// A rebuild that fails (the catalogue refuses to empty the keyword table) keeps the dialog open
// with what failed; it then closes by Escape, its close box and its Close button, each time
// after a new start. A person cannot open a second copy: the check finds one window.
TEST_F(ViewDialogs, KeywordConversionAtStartIndexesAndClosesItselfOrShowsWhatFailed)
{
    ASSERT_NO_FATAL_FAILURE(StartAndFindMain());
    ASSERT_NO_FATAL_FAILURE(ImportSamplePhotos(main));
    ASSERT_EQ(Sql("select count(*) from exifiptc where keywords<>'';"), "2");
    const std::string title = "Updating the catalogue";
    const std::string status = "select value from misc where name='statusexifkeywords';";
    auto restartUnconverted = [&](const std::string& more) {
        const pid_t running = programs.back();
        ::kill(running, SIGTERM);
        ASSERT_GE(WaitForExit(running, 60), 0);   // ended (the sanitizer may report leaks in the exit code)
        Sql("drop trigger if exists refuse; delete from exifkeywords; delete from exifkeywords_files; "
            "update misc set value=0 where name='statusexifkeywords';" + more);
        ASSERT_EQ(Sql(status), "0");
        ASSERT_GT(StartLoggedProgram(), 0);
    };
    ASSERT_NO_FATAL_FAILURE(restartUnconverted(""));
    ASSERT_TRUE(WaitUntil([&] { return Sql(status) == "1"; }, 120));
    EXPECT_TRUE(WaitForNoWindow(title)) << "the dialog did not close itself after the rebuild";
    EXPECT_EQ(Sql("select group_concat(keyword, '|') from (select keyword from exifkeywords order by 1);"),
              ".jpg|Blue Square|Photoshop|XMP|tag|test file");
    EXPECT_EQ(Sql("select count(distinct files_id) from exifkeywords_files;"), "2");

    // The failing rebuild: its text field (48, 103, 314 x 47) goes from the one-line wait to the
    // failure, which takes the lines below as well.
    auto restartFailing = [&] {
        if (!WindowsNamed(title).empty())
            return;   // open already: nothing to start
        ASSERT_NO_FATAL_FAILURE(restartUnconverted(
            " insert into exifkeywords (typeoflist, keyword) values (0, 'kept');"
            " create trigger refuse before delete on exifkeywords begin select raise(abort, 'refused'); end;"));
        const std::string id = WaitForWindow(title);
        ASSERT_FALSE(id.empty());
        ASSERT_TRUE(WaitUntil(
            [&] {
                const auto g = Geometry(id);
                return Deviation(Shot("convert-keywords-waiting"), g[0] + 48, g[1] + 125, 314, 24) > 0.02;
            },
            120))
            << "no failure shown";
    };
    // Its Close button at (275, height - 40), 87 x 28.
    ASSERT_NO_FATAL_FAILURE(CheckDialog(title, "convert-keywords-failed", restartFailing, {275 + 43, -40 + 14},
                                        [&](auto) { EXPECT_EQ(Sql(status), "0"); }));
    EXPECT_EQ(Sql("select group_concat(keyword) from exifkeywords;"), "kept") << "the old index stays";
    EXPECT_EQ(Sql(status), "0");
    const std::string log = Log();
    EXPECT_EQ(log.find("lang.xml has no text"), std::string::npos) << log;
}

// The side panel's information form: with a picture chosen, its GPS button opens the position
// dialog, whose fields take the typed degrees and whose Apply writes them into the form.
TEST_F(ViewDialogs, SidePanelGpsButtonOpensThePositionDialogWhichFillsTheForm)
{
    ASSERT_NO_FATAL_FAILURE(StartAndFindMain());
    ASSERT_NO_FATAL_FAILURE(ImportSamplePhotos(main));
    const int top = main[1] + 19;   // below the menu bar
    const int left = main[0];
    const int treeTop = top + 32 + 26;
    ASSERT_TRUE(ExpandMedium(left + 27, treeTop + 10));
    Click(left + 120, treeTop + 20 * 2 + 10);   // its "gps" folder (rows: medium, exif-org, gps)
    const auto grid = [&](const fs::path& s) { return GridShowsPicture(s, main); };
    const fs::path folder = ShotUntil("dialogs", "gps-0-folder", grid);
    ASSERT_TRUE(grid(folder)) << "the grid shows no picture";
    Click(left + 200 + 82, top + 195);   // the first picture: the side panel shows its information
    // The side panel's title names the picture.
    const int titleX = left + main[2] / 2, titleWidth = main[2] / 2 - 20;
    ASSERT_TRUE(WaitUntil([&] { return Difference(folder, Shot("gps-0-picture"), titleX, top + 32, titleWidth, 26) > 1.0; }, 60))
        << "the click chose no picture";

    // The wheel over the side panel scrolls its column to the end, where the information form's
    // "Date and position" box holds the GPS button (119 x 22) beside the longitude field; the
    // latitude field is the row above.
    Xdo("mousemove " + std::to_string(left + main[2] - 200) + " " + std::to_string(top + 300));
    Xdo("click --repeat 80 --delay 60 5");
    const int buttonX = left + 835, buttonY = top + 621;
    const std::array<int, 4> latitudeField{left + 646, top + 591, 118, 14};
    // On a busy machine the panel takes the wheel's clicks well after they are sent: the form is
    // taken once it has stopped scrolling (two looks at the fields and the button agree).
    const std::string formCrop = " -crop " + std::to_string(buttonX + 60 - latitudeField[0]) + "x60+" +
                                 std::to_string(latitudeField[0]) + "+" + std::to_string(latitudeField[1] - 20) +
                                 " +repage";
    std::vector<int> lastLook;
    const fs::path formBefore = ShotUntil("dialogs", "gps-1-scrolled", [&](const fs::path& s) {
        std::vector<int> look = PixelsOf("convert '" + s.string() + "'" + formCrop);
        const bool still = MeanDifference(look, lastLook) < 1.0;
        lastLook = std::move(look);
        return still && Deviation(s, buttonX - 50, buttonY - 6, 100, 12) > 0.02 &&
               Deviation(s, latitudeField[0], latitudeField[1], latitudeField[2], latitudeField[3]) > 0.02;
    });
    ASSERT_GT(Deviation(formBefore, buttonX - 50, buttonY - 6, 100, 12), 0.02) << "the GPS button is not in view";
    ASSERT_GT(Deviation(formBefore, latitudeField[0], latitudeField[1], latitudeField[2], latitudeField[3]), 0.02)
        << "the picture's latitude is not shown";

    // How much a box of the screen differs between two screenshots.
    auto difference = [&](const fs::path& a, const fs::path& b, const std::array<int, 4>& box) {
        const std::string crop = " -crop " + std::to_string(box[2]) + "x" + std::to_string(box[3]) + "+" +
                                 std::to_string(box[0]) + "+" + std::to_string(box[1]) + " +repage";
        return MeanDifference(PixelsOf("convert '" + a.string() + "'" + crop),
                              PixelsOf("convert '" + b.string() + "'" + crop));
    };

    const std::string title = "GPS position";
    auto open = [&] { Click(buttonX, buttonY); };
    // Its buttons, 90 x 28 at (20, h - 40) and (w - 110, h - 40): Apply and Cancel.
    const int cancelX = 250 - 110 + 45, applyX = 20 + 45, buttonsY = -40 + 14;
    ASSERT_NO_FATAL_FAILURE(CheckDialog(title, "gps-position", open, {cancelX, buttonsY}));
    // Closed without Apply, the form keeps the picture's position.
    EXPECT_LT(difference(formBefore, Shot("gps-2-cancelled"), latitudeField), 1.0) << "closing it changed the form";

    // Its two fields (133 x 16 at (95, 50) and (95, 75)) come with the picture's position in
    // degrees; emptied, they show what is typed.
    open();
    const std::string id = WaitForWindow(title);
    ASSERT_FALSE(id.empty());
    const auto g = SettledGeometry(id);
    for (const auto& [y, degrees] : {std::pair{50, std::string("12.5")}, std::pair{75, std::string("7.25")}}) {
        SCOPED_TRACE(degrees);
        const std::array<int, 4> field{g[0] + 97, g[1] + y + 2, 129, 12};
        const fs::path filled = Shot("gps-3-filled");
        Click(g[0] + 95 + 60, g[1] + y + 8);
        Xdo("key ctrl+a BackSpace");
        const fs::path emptied =
            ShotUntil("dialogs", "gps-3-emptied", [&](const fs::path& s) { return difference(filled, s, field) > 2.0; });
        Xdo("type --delay 40 '" + degrees + "'");
        fs::path typed;
        EXPECT_TRUE(WaitUntil([&] { return difference(emptied, typed = Shot("gps-4-typed"), field) > 2.0; }, 20))
            << "the typed text is not shown";
        EXPECT_GT(Deviation(typed, field[0], field[1], field[2], field[3]),
                  Deviation(emptied, field[0], field[1], field[2], field[3]))
            << "the field holds no more than its empty look";
    }
    // Apply closes it and writes the typed position into the form's fields.
    Click(g[0] + applyX, g[1] + g[3] + buttonsY);
    EXPECT_TRUE(WaitForNoWindow(title));
    EXPECT_TRUE(WaitUntil([&] { return difference(formBefore, Shot("gps-5-applied"), latitudeField) > 2.0; }, 20))
        << "the form's latitude did not change";

    const std::string log = Log();
    EXPECT_EQ(log.find("lang.xml has no text"), std::string::npos) << log;
}

}  // namespace
