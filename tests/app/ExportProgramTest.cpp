// The export of the built program on a virtual X server under a window manager, as a person
// uses it: the sample camera photos are added through the import dialog, the "exif-org"
// folder is chosen, all its pictures are marked, "Export n pictures" is chosen from the grid's
// context menu and the export dialog's start button pressed. Every exported file is compared
// with its source through exiftool: the camera values and the date equal the source's, only
// the software tag is the program's, and the dialog ends with a line saying what it did.
// Screenshots under build/test/artifacts/export.
#include "ProgramFixture.h"
#include "core/support/SmallDisk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <thread>

using namespace apptest;

namespace {

class ExportProgram : public ProgramOnDisplay
{
protected:
    bool WithWindowManager() const override { return true; }
    fs::path Shot(const std::string& name) { return ProgramOnDisplay::Shot("export", name); }

    // exiftool's values of the tags ("-" for a missing tag), numbers as numbers.
    static std::vector<std::string> Tags(const std::string& file, const std::vector<std::string>& tags)
    {
        std::string arguments;
        for (const std::string& tag : tags)
            arguments += " -" + tag;
        std::vector<std::string> values;
        std::string line;
        std::istringstream lines(Output("exiftool -f -s3 -n" + arguments + " '" + file + "'"));
        while (std::getline(lines, line))
            values.push_back(line);
        values.resize(tags.size(), "-");
        return values;
    }
    // Equal texts, or numbers equal to five digits (the catalogue keeps eight decimals).
    static bool Same(const std::string& a, const std::string& b)
    {
        char* endA = nullptr;
        char* endB = nullptr;
        const double x = std::strtod(a.c_str(), &endA);
        const double y = std::strtod(b.c_str(), &endB);
        return a == b || (*endA == '\0' && *endB == '\0' && endA != a.c_str() && endB != b.c_str() &&
                          std::fabs(x - y) <= 1e-5 * std::max(std::fabs(x), std::fabs(y)));
    }

    // The program with the sample photos in its catalogue, their "exif-org" folder chosen, all
    // its pictures marked and the export dialog opened on them from the grid's context menu,
    // its fields as a person left them last time with `target` as the folder. The main
    // window's and the dialog's geometry go to `main` and `dialog`.
    void OpenExportOfTheSamples(const std::string& target, std::array<int, 4>& main, std::array<int, 4>& dialog)
    {
        ASSERT_NO_FATAL_FAILURE(StartToMainWindow(main));
        ASSERT_NO_FATAL_FAILURE(ImportSamplePhotos(main));
        StopProgram();

        // The dialog's fields as a person left them last time: the target folder, JPEG, metadata
        // ticked, no copyright line.
        {
            CPrefsStore prefs((DataFolder().string() + "/").c_str());
            prefs.SetString("exportpath", target.c_str(), "");
            prefs.SetInt("exportfileformat", 0, 0);
            prefs.SetInt("exportfileuseMetadata", 1, 0);
            prefs.SetInt("exportfileuseCopyright", 0, 0);
            prefs.SetInt("exportwidth", 800, 0);
            prefs.SetInt("exportheight", 800, 0);
            ASSERT_TRUE(prefs.WriteFile());
        }
        ASSERT_NO_FATAL_FAILURE(StartToMainWindow(main));
        const int top = main[1] + 19;   // below the menu bar
        // The tree: the medium (opened by its first click), then exif-org, gps, orientation, xmp.
        const int treeTop = top + 32 + 26;
        const bool opened = ExpandMedium(main[0] + 27, treeTop + 10);
        Shot("0-tree");
        ASSERT_TRUE(opened) << Sql("select foldername, aufgeklappt from folder;");
        Click(main[0] + 120, treeTop + 1 * 20 + 10);
        const auto grid = [&](const fs::path& s) { return GridShowsPicture(s, main); };
        ASSERT_TRUE(grid(ShotUntil("export", "0-folder", grid))) << "the grid shows no picture";
        // Mark every picture of the grid ("a"), then the context menu of the first one. A marked
        // cell's frame differs from an unmarked one's: the click marks the first cell, "a" the
        // second below it too. The menu is opened only once the grid shows the marks, so that
        // their repainting is not taken for the menu.
        const int cellX = main[0] + 200 + 82, cellY = top + 195;
        const int frameX = main[0] + 201, frameY = top + 32 + 76 + 26 + 20, cellHeight = 223;
        auto marks = [&](const fs::path& s) { return Pixel(s, frameX, frameY) != Pixel(s, frameX, frameY + cellHeight); };
        Click(cellX, cellY);
        ASSERT_TRUE(marks(ShotUntil("export", "1-first-marked", marks))) << "the click marked no picture";
        Xdo("key a");
        ASSERT_FALSE(marks(ShotUntil("export", "1-all-marked", [&](const fs::path& s) { return !marks(s); })))
            << "\"a\" did not mark the second picture";
        ASSERT_TRUE(OpenContextMenu(cellX, cellY, "export")) << "no context menu opened";
        Shot("1-context-menu");
        // "Export 15 pictures" is the menu's first entry.
        Xdo("key Down Return");
        ASSERT_TRUE(WaitUntil(
            [&] {
                dialog = ActiveWindow();
                return dialog[2] == 500 && dialog[3] == 470;
            },
            120))
            << "the export dialog did not open";
    }
};

// The second start comes back maximised, as the first one ended: the clicks must land where
// the views are drawn.
TEST_F(ExportProgram, MarkedPhotosAreExportedWithTheirOwnValues)
{
    ASSERT_TRUE(Executable("/usr/bin/exiftool")) << "exiftool is needed";
    const std::string photos = SamplePhotos();
    const std::string target = (scratch / "exported").string();

    std::array<int, 4> main{};
    std::array<int, 4> dialog{};
    ASSERT_NO_FATAL_FAILURE(OpenExportOfTheSamples(target, main, dialog));
    const fs::path before = Shot("2-dialog");
    Click(dialog[0] + 296 + 44, dialog[1] + 425 + 14);   // "Export"

    // 15 pictures, then the end line in the dialog, which stays open to show it.
    auto exported = [&] {
        int count = 0;
        if (fs::is_directory(target))
            for (const auto& entry : fs::directory_iterator(target))
                count += entry.path().extension() == ".jpg";
        return count;
    };
    ASSERT_TRUE(WaitUntil([&] { return exported() == 15; }, 120)) << exported();
    // The end line replaces "Progress" above the progress bar once the last picture is written.
    const std::string line = "-crop 470x18+" + std::to_string(dialog[0] + 18) + "+" + std::to_string(dialog[1] + 379) +
                             " +repage";
    const fs::path shot = ShotUntil("export", "3-finished", [&](const fs::path& s) {
        return MeanDifference(PixelsOf("convert '" + before.string() + "' " + line),
                              PixelsOf("convert '" + s.string() + "' " + line)) > 2.0;
    });
    EXPECT_EQ(ActiveWindow()[2], 500) << "the dialog stays open with its end line";
    EXPECT_GT(MeanDifference(PixelsOf("convert '" + before.string() + "' " + line),
                             PixelsOf("convert '" + shot.string() + "' " + line)),
              2.0)
        << "the end line is shown";
    Xdo("key Escape");
    ASSERT_TRUE(WaitUntil([&] { return ActiveWindow()[2] == main[2]; }, 10)) << "Escape closes the dialog";

    for (const auto& entry : fs::directory_iterator(photos + "/exif-org")) {
        if (entry.path().extension() != ".jpg")
            continue;
        const std::string copy = target + "/" + entry.path().filename().string();
        ASSERT_TRUE(fs::exists(copy)) << copy;
        // Exposure time and f-number: the photo's Exif tags, or its APEX values where only
        // those were written (exiftool gives them in seconds and as an f-number).
        const std::vector<std::string> names = {"EXIF:Make", "EXIF:Model", "EXIF:ExposureTime", "EXIF:FNumber",
                                                "EXIF:ISO", "EXIF:FocalLength", "EXIF:DateTimeOriginal",
                                                "EXIF:ShutterSpeedValue", "EXIF:ApertureValue"};
        std::vector<std::string> want = Tags(entry.path().string(), names);
        const std::vector<std::string> got = Tags(copy, names);
        if (want[2] == "-")
            want[2] = want[7];
        if (want[3] == "-")
            want[3] = want[8];
        for (size_t i = 0; i < 7; ++i)
            EXPECT_TRUE(Same(got[i], want[i])) << entry.path().filename() << " " << names[i] << ": " << got[i]
                                               << ", the source's " << want[i];
        EXPECT_EQ(Output("exiftool -s3 -EXIF:Software '" + copy + "'"), "Tovix 2.8\n") << copy;
        const std::string width = Output("identify -format '%w %h' '" + copy + "'");
        int w = 0, h = 0;
        std::sscanf(width.c_str(), "%d %d", &w, &h);
        EXPECT_TRUE(std::max(w, h) <= 800 && w > 0 && h > 0) << copy << " is " << width;
    }
    StopProgram();
}

// An export onto a disk that fills on the way: once the run ends, a note says so, the disk's
// cause above the list of the pictures left out, over the dialog, which stays open with its
// end line. Escape closes the note.
TEST_F(ExportProgram, AnExportOntoAFullDiskSaysWhyInANoteOverTheDialog)
{
    SmallDisk disk(scratch / "small", "1m");
    if (!disk.IsMounted())
        GTEST_SKIP() << "mounting a small tmpfs needs the superuser";
    disk.Fill(150 * 1024);
    std::array<int, 4> main{};
    std::array<int, 4> dialog{};
    ASSERT_NO_FATAL_FAILURE(OpenExportOfTheSamples(disk.Folder().string(), main, dialog));
    Click(dialog[0] + 296 + 44, dialog[1] + 425 + 14);   // "Export"
    std::array<int, 4> note{};
    ASSERT_TRUE(WaitUntil(
        [&] {
            note = ActiveWindow();
            return note[2] == 520 && note[3] == 420;
        },
        120))
        << "no note opened after the run";
    Shot("4-full-disk-note");
    int exported = 0;
    for (const auto& entry : fs::directory_iterator(disk.Folder()))
        exported += entry.path().extension() == ".jpg";
    EXPECT_LT(exported, 15) << "the disk did not fill";
    Xdo("key Escape");
    ASSERT_TRUE(WaitUntil([&] { return ActiveWindow()[2] == 500; }, 10)) << "Escape closes the note, the dialog stays";
    Shot("5-full-disk-dialog");
    Xdo("key Escape");
    ASSERT_TRUE(WaitUntil([&] { return ActiveWindow()[2] == main[2]; }, 10));
    StopProgram();
}

}  // namespace
