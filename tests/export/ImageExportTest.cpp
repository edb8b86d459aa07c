// The image export pipeline: sizes, turning, naming, failures, colour profiles and metadata per
// format (read back with exiftool and ImageMagick), the copyright band, stopping and writing
// beside existing files.
#include "export/support/ExportFixture.h"

#include "core/CBoundedCounter.h"
#include "core/CStringObject.h"
#include "core/support/SmallDisk.h"
#include "core/support/SpecialFiles.h"
#include "export/UDialogImageExport.h"
#include "imaging/CImageRecord.h"
#include "imaging/ImageInfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace
{
// Wider than high at 4:3, so a quarter turn shows up as swapped sides, 800x600 against 600x800.
std::string Landscape() { return MakePicture("landscape-4000x3000.jpg", "-size 4000x3000 gradient:red-blue"); }

// Every file of a folder, sorted.
std::vector<std::string> FolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives its entries in no set order, so without the sort a comparison with
    // a literal list could fail by chance.
    std::sort(names.begin(), names.end());
    return names;
}

// Returns the bare value of a tag: -s3 leaves out the tag name and -n keeps numbers as numbers, so
// an orientation reads "1" instead of a phrase. A tag that is absent gives an empty string, which
// the tests below use as proof that nothing was written. The path stands in single quotes for the
// shell and must not contain one itself.
std::string Exif(const std::string& arguments, const std::string& path)
{
    std::string text = RunCommand("exiftool -s3 -n " + arguments + " '" + path + "'");
    // The tool ends its output with a line break, which would spoil every exact comparison.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}
}  // namespace

class ImageExportTest : public ExportTest
{
protected:
    // Runs the export on a dialog that is never shown, by calling ExportAll directly, and returns
    // once that call does. The list is deleted here, so a caller builds a new one for each export
    // and must not touch it afterwards. A stop value other than 0 is in the flag before the export
    // begins, which stands for a user who stopped at once.
    ImageExportResult Export(const ImageExportSettings& settings, CPtrList* list, CBoundedCounter* counter = nullptr,
                             int32_t stop = 0)
    {
        UDialogImageExport dialog(this, nullptr, nullptr);
        std::atomic<int32_t> stopFlag{stop};
        ImageExportResult result = dialog.ExportAll(settings, list, counter, &stopFlag);
        DeletePictureList(list);
        return result;
    }

    // Base settings that the tests then vary. Two threads are asked for, so a test must not rely
    // on which picture is finished first. Tests that leave the format alone expect .jpg files.
    ImageExportSettings Settings(const std::string& folder)
    {
        ImageExportSettings settings;
        settings.folder = folder;
        settings.threads = 2;
        return settings;
    }
};

TEST(ImageExportFitTest, BoxKeepsAspectAndNeverEnlarges)
{
    // The box goes in through w and h and the fitted size comes back in the same variables. For
    // 4000x3000 in 800x800 the width decides: 800/4000 is 0.2, giving 800x600. For 1000x2000 in
    // 800x400 the height decides: 400/2000 is 0.2, giving 200x400. 640x480 already fits and stays,
    // and a width of 0 leaves the box as it was.
    struct Case { int w, h, boxW, boxH, wantW, wantH; };
    for (const Case& c : {Case{4000, 3000, 800, 800, 800, 600}, Case{1000, 2000, 800, 800, 400, 800},
                          Case{1000, 2000, 800, 400, 200, 400}, Case{640, 480, 800, 800, 640, 480},
                          Case{3000, 4000, 800, 800, 600, 800}, Case{0, 100, 800, 800, 800, 800}}) {
        int32_t w = c.boxW, h = c.boxH;
        UDialogImageExport::FitToBox(c.w, c.h, &w, &h);
        EXPECT_EQ(w, c.wantW) << c.w << "x" << c.h << " into " << c.boxW << "x" << c.boxH;
        EXPECT_EQ(h, c.wantH) << c.w << "x" << c.h << " into " << c.boxW << "x" << c.boxH;
    }
}

TEST_F(ImageExportTest, SizesFollowBoxAndRotation)
{
    const std::string small = MakePicture("small-640x480.jpg", "-size 640x480 gradient:white-black");
    const std::string tall = MakePicture("tall-1000x2000.png", "-size 1000x2000 gradient:green-yellow");
    // Codes 1 and 3 swap the sides, so the 4:3 picture ends as 600x800. Code 2 keeps them, and 7,
    // which is no turn code, is expected to give the same size as 0.
    struct Case { std::string source; int32_t rotation; int32_t boxW, boxH; int wantW, wantH; };
    const std::vector<Case> cases = {
        {Landscape(), 0, 800, 800, 800, 600}, {Landscape(), 1, 800, 800, 600, 800},
        {Landscape(), 2, 800, 800, 800, 600}, {Landscape(), 3, 800, 800, 600, 800},
        {Landscape(), 7, 800, 800, 800, 600}, {small, 0, 800, 800, 640, 480},
        {tall, 0, 800, 400, 200, 400},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        ImageExportSettings settings = Settings(Folder("out" + std::to_string(i)));
        settings.boxWidth = c.boxW;
        settings.boxHeight = c.boxH;
        const ImageExportResult result = Export(settings, PictureList({c.source}, {c.rotation}));
        // Stops the test here, because writtenFiles[0] below may only be read when a file was
        // written.
        ASSERT_EQ(result.written, 1) << "case " << i;
        EXPECT_EQ(PictureSize(result.writtenFiles[0]), std::make_pair(c.wantW, c.wantH)) << "case " << i;
    }
}

TEST_F(ImageExportTest, TurnedPictureShowsItsCornersTurned)
{
    // Quadrants red, lime / blue, white; code 1 turns a quarter clockwise (Exif orientation 6),
    // 3 a quarter counter-clockwise, 2 a half turn. Corners as top-left, top-right,
    // bottom-left, bottom-right.
    const std::string source = MakePicture(
        "quadrants-400x200-rgb.png",
        "\\( -size 200x100 xc:red -size 200x100 xc:lime +append \\) \\( -size 200x100 xc:blue -size 200x100 xc:white "
        "+append \\) -append +repage -type TrueColor PNG24:");
    // For code 1 the bottom-left blue moves to the top left and the top-left red to the top right,
    // while white and lime follow along the bottom: "blue red white lime".
    struct Case { int32_t rotation; std::string corners; };
    const std::vector<Case> cases = {
        {0, "red lime blue white"}, {1, "blue red white lime"}, {2, "white blue lime red"}, {3, "lime white red blue"}};
    for (const Case& c : cases) {
        ImageExportSettings settings = Settings(Folder("out" + std::to_string(c.rotation)));
        // Format 4 writes a BMP, whose pixels come back exactly. Lossy compression could shift a
        // value by one, and the sed patterns below match only the pure colours.
        settings.format = 4;
        const ImageExportResult result = Export(settings, PictureList({source}, {c.rotation}));
        ASSERT_EQ(result.written, 1);
        // Samples each corner five pixels in from both edges. The positions are computed from w
        // and h, so the same command serves the upright result and the one with swapped sides.
        const std::string corners = RunCommand(
            "convert '" + result.writtenFiles[0] +
            "' -format '%[pixel:p{5,5}] %[pixel:p{w-6,5}] %[pixel:p{5,h-6}] %[pixel:p{w-6,h-6}]' info: | "
            "sed -e 's/srgb(255,0,0)/red/g; s/srgb(0,255,0)/lime/g; s/srgb(0,0,255)/blue/g; "
            "s/srgb(255,255,255)/white/g'");
        EXPECT_EQ(corners, c.corners) << "rotation " << c.rotation;
    }
}

TEST_F(ImageExportTest, NumberedSeriesLeavesGapForFailedPictureAndNamesIt)
{
    ImageExportSettings settings = Settings(Folder("out"));
    // In this mode the name is the template plus a number counted from startNumber by position in
    // the list. The second picture fails and its number 2 stays unused, so the third is still
    // Trip3.
    settings.nameMode = 1;
    settings.nameTemplate = "Trip";
    settings.startNumber = 1;
    const std::string broken = Undecodable("broken.jpg");
    CBoundedCounter counter(0);
    const ImageExportResult result = Export(settings, PictureList({Landscape(), broken, Landscape()}), &counter);
    EXPECT_EQ(FolderNames(settings.folder), (std::vector<std::string>{"Trip1.jpg", "Trip3.jpg"}));
    EXPECT_EQ(result.written, 2);
    EXPECT_EQ(result.failedFiles, std::vector<std::string>{broken});
    EXPECT_FALSE(result.diskFull) << "a picture that cannot be read is no full disk";
    EXPECT_FALSE(result.stopped);
    // The upper bound of the progress is the length of the list, with the failed picture included.
    EXPECT_EQ(counter.GetUpper(), 3);
}

// A FIFO and a socket named like pictures are sources that cannot be read: named, the others
// exported, and the export ends instead of waiting for a writer of the FIFO.
TEST_F(ImageExportTest, AFifoOrASocketAsSourceIsNamedAsFailedAndTheExportEnds)
{
    const std::string sources = Folder("special");
    const std::string fifo = sources + "/a.jpg";
    ASSERT_TRUE(special_files::MakeFifo(fifo));
    // The socket has to stay bound while the export runs, so the object is named and lives until
    // the end of the test.
    const special_files::BoundSocket listener(sources + "/b.png");
    ASSERT_TRUE(listener.IsBound());
    const ImageExportSettings settings = Settings(Folder("out"));
    const std::string landscape = Landscape();
    // Declared outside the lambda, which fills it by reference, so that the checks below can read
    // it.
    ImageExportResult result;
    EXPECT_TRUE(special_files::RunFreeingFifo(
        [&] { result = Export(settings, PictureList({fifo, landscape, sources + "/b.png"})); }, fifo))
        << "the export waited for a writer of the FIFO";
    EXPECT_EQ(result.written, 1);
    // The failed files are expected in list order, although the readable picture stands between
    // them and two threads are at work.
    EXPECT_EQ(result.failedFiles, (std::vector<std::string>{fifo, sources + "/b.png"}));
    EXPECT_EQ(FolderNames(settings.folder), std::vector<std::string>{fs::path(landscape).filename().string()});
}

TEST_F(ImageExportTest, AnExportOntoAFullDiskSaysTheDiskIsFull)
{
    SmallDisk disk(Folder("small"), "1m");
    // Mounting needs rights that a normal test run may lack; the test is then skipped instead of
    // failing.
    if (!disk.IsMounted())
        GTEST_SKIP() << "mounting a small tmpfs needs the superuser";
    disk.Fill(64 * 1024);
    ImageExportSettings settings = Settings(disk.Folder().string());
    // The larger box gives pictures of 2000x1500, so that the three exports together outgrow the
    // little room on this disk.
    settings.boxWidth = settings.boxHeight = 2000;
    const ImageExportResult result = Export(settings, PictureList({Landscape(), Landscape(), Landscape()}));
    // How many pictures still fit is left open, but each of the three must be counted exactly
    // once, as written or as failed.
    EXPECT_EQ(result.failedFiles.size() + size_t(result.written), 3u);
    ASSERT_FALSE(result.failedFiles.empty());
    EXPECT_TRUE(result.diskFull);
    const std::vector<std::string> lines = UDialogImageExport::LeftOutLines(result, disk.Folder().string());
    // One leading line about the full disk, followed by one line for each failed picture.
    ASSERT_EQ(lines.size(), result.failedFiles.size() + 1);
    EXPECT_NE(lines[0].find("the disk holding " + disk.Folder().string() + " is full:"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("landscape-4000x3000.jpg"), std::string::npos) << lines[1];
}

TEST_F(ImageExportTest, SameBaseNamesAndExistingFilesGetFreeNames)
{
    const std::string out = Folder("out");
    // Both sources have the same base name and differ only in their folder, so both ask for
    // IMG_1.jpg, which the four-byte file below already occupies. They get the suffixes _2 and _3.
    // Which source gets which is not checked, as two threads may take them in either order.
    const std::string a = Folder("a") + "/IMG_1.JPG";
    const std::string b = Folder("b") + "/IMG_1.JPG";
    fs::copy_file(Landscape(), a);
    fs::copy_file(Landscape(), b);
    std::ofstream(out + "/IMG_1.jpg") << "kept";
    ImageExportSettings settings = Settings(out);
    const ImageExportResult result = Export(settings, PictureList({a, b}));
    EXPECT_EQ(FolderNames(out), (std::vector<std::string>{"IMG_1.jpg", "IMG_1_2.jpg", "IMG_1_3.jpg"}));
    EXPECT_EQ(fs::file_size(out + "/IMG_1.jpg"), 4u);   // never replaced unasked

    // With replacing allowed, the export takes the occupied name itself instead of looking for a
    // free one. A size above 4 bytes shows that the placeholder text was really overwritten.
    settings.replaceExisting = true;
    const ImageExportResult again = Export(settings, PictureList({a}));
    ASSERT_EQ(again.written, 1);
    EXPECT_EQ(again.writtenFiles[0], out + "/IMG_1.jpg");
    EXPECT_GT(fs::file_size(out + "/IMG_1.jpg"), 4u);
    EXPECT_EQ(FolderNames(out).size(), 3u);   // no temporary file left behind
}

TEST_F(ImageExportTest, DottedSourceNameAndUnselectedFormat)
{
    const std::string dotted = Folder("src") + "/IMG.0001.JPG";
    fs::copy_file(Landscape(), dotted);
    ImageExportSettings settings = Settings(Folder("out"));
    // Only the last extension is exchanged: IMG.0001.JPG becomes IMG.0001.psd, and the dot inside
    // the name survives.
    settings.format = 2;
    EXPECT_EQ(Export(settings, PictureList({dotted})).writtenFiles,
              std::vector<std::string>{settings.folder + "/IMG.0001.psd"});
    // Format 0 selects nothing; the export still writes a file, with "nix.bmp" put straight after
    // the base name.
    settings.format = 0;
    EXPECT_EQ(Export(settings, PictureList({dotted})).writtenFiles,
              std::vector<std::string>{settings.folder + "/IMG.0001nix.bmp"});
}

TEST_F(ImageExportTest, ProfilesAndMetadataPerFormat)
{
    // A missing tool would look like a missing tag, because both give empty text, and the cases
    // that expect an empty value would then pass without having checked anything.
    if (RunCommand("which exiftool").empty())
        FAIL() << "exiftool is needed (scripts/install-deps.sh installs it)";
    // The profile is independent of the metadata box: the cases with metadata off still expect the
    // profile name in the file. The colour space tag does depend on it. It is 1 for sRGB, 0 for
    // the two other profiles and absent when metadata is off.
    struct Case { int32_t format; int32_t profile; bool metadata; std::string profileName; std::string colorSpace; };
    const std::vector<Case> cases = {
        {1, 1, true, "Adobe RGB (1998)", "0"}, {1, 0, true, "sRGB IEC61966-2.1", "1"},
        {1, 2, true, "ProPhoto RGB", "0"},     {1, 1, false, "Adobe RGB (1998)", ""},
        {2, 1, true, "Adobe RGB (1998)", ""},  {2, 1, false, "Adobe RGB (1998)", ""},
        {3, 1, true, "", ""},                   {4, 1, true, "", ""},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        ImageExportSettings settings = Settings(Folder("out" + std::to_string(i)));
        settings.format = c.format;
        settings.profile = c.profile;
        settings.writeMetadata = c.metadata;
        const ImageExportResult result = Export(settings, PictureList({Landscape()}));
        ASSERT_EQ(result.written, 1) << "case " << i;
        const std::string& file = result.writtenFiles[0];
        EXPECT_EQ(Exif("-ProfileDescription", file), c.profileName) << "case " << i;
        // The colour space is compared for format 1 only; the empty entries of the other formats
        // in the table are not read.
        if (c.format == 1) {
            EXPECT_EQ(Exif("-ColorSpace", file), c.colorSpace) << "case " << i;
        }
        // Exif and IPTC only with the box ticked; BMP never carries any.
        const bool wantExif = c.metadata && c.format != 4;
        EXPECT_EQ(!Exif("-Software", file).empty(), wantExif) << "case " << i;
    }
}

TEST_F(ImageExportTest, CatalogueMetadataReachesTheFileOnlyWhenAsked)
{
    if (RunCommand("which exiftool").empty())
        FAIL() << "exiftool is needed (scripts/install-deps.sh installs it)";
    const std::string source = Folder("src") + "/harbour.jpg";
    fs::copy_file(Landscape(), source);
    FileKey file = 0;
    {
        DbConnection conn{};
        // The collector and the connection refer to each other, so both live in this block, and
        // the connection is closed before either goes out of scope.
        CRowCollector collector(&conn);
        conn.collector = &collector;
        ASSERT_EQ(catalog->OpenConnection(&conn), 0);
        const MediumKey medium = catalog->AddMedium(new CStringObject(scratch.c_str()), &conn);
        const FolderKey folder = catalog->AddFolder(medium, 1, new CStringObject((scratch / "src").c_str()), &conn);
        WIN32_FIND_DATAA data{};
        bool changed = false, existed = false;
        file = catalog->AddFile(medium, folder, new CStringObject(source.c_str()), 1, &data, &conn, &changed, &existed);
        ImageInfo* info = NewImageInfo();
        // These values exist only in the catalogue, not in the generated picture. Finding them in
        // the export therefore proves that they came through the file key.
        std::snprintf(info->cameramake, sizeof info->cameramake, "Tovix Camera");
        std::snprintf(info->headline, sizeof info->headline, "Harbour at dawn");
        info->IsExif = 1;
        catalog->StoreMetadata(file, &conn, info, true);
        DiscardImageInfo(info);
        catalog->CloseConnection(&conn);
    }
    ASSERT_GT(file, 0);
    for (bool metadata : {true, false}) {
        ImageExportSettings settings = Settings(Folder(metadata ? "with" : "without"));
        settings.writeMetadata = metadata;
        CPtrList* list = PictureList({source});
        // The key ties the list entry to its catalogue row. It has to be set before Export, which
        // deletes the list together with its records.
        static_cast<CImageRecord*>(list->GetAt(0))->fileId = file;
        const ImageExportResult result = Export(settings, list);
        ASSERT_EQ(result.written, 1);
        EXPECT_EQ(Exif("-Make", result.writtenFiles[0]), metadata ? "Tovix Camera" : "");
        EXPECT_EQ(Exif("-IPTC:Headline", result.writtenFiles[0]), metadata ? "Harbour at dawn" : "");
        // With metadata the orientation is written as 1, the value for an upright picture,
        // matching pixels that were not turned.
        EXPECT_EQ(Exif("-Orientation", result.writtenFiles[0]), metadata ? "1" : "");
    }
}

TEST_F(ImageExportTest, AdobeTargetConvertsColours)
{
    // Pure sRGB green lies inside Adobe RGB, where its numbers are about (144, 255, 60): a
    // converted picture shows a clearly raised red channel, a copied one does not.
    const std::string green = MakePicture("green-300x200.jpg", "-size 300x200 xc:'rgb(0,255,0)' -quality 100");
    ImageExportSettings settings = Settings(Folder("out"));
    settings.format = 4;   // lossless pixels; the BMP carries no profile, so compare numbers only
    settings.profile = 1;
    const ImageExportResult adobe = Export(settings, PictureList({green}));
    settings.profile = 0;
    settings.folder = Folder("srgb");
    const ImageExportResult srgb = Export(settings, PictureList({green}));
    ASSERT_EQ(adobe.written, 1);
    ASSERT_EQ(srgb.written, 1);
    // The channels come as fractions from 0 to 1 and are cut to whole numbers after scaling to
    // 255, so 254.9 reads as 254. The limits below leave room for that and for the JPEG loss in
    // the source.
    auto pixel = [](const std::string& file) {
        return RunCommand("convert '" + file + "' -format '%[fx:int(255*p{10,10}.r)] %[fx:int(255*p{10,10}.g)]' info:");
    };
    // The zeros stand if the command prints nothing readable, and then the checks on g1 and r2
    // fail instead of passing by accident.
    int r1 = 0, g1 = 0, r2 = 0, g2 = 0;
    std::sscanf(pixel(srgb.writtenFiles[0]).c_str(), "%d %d", &r1, &g1);
    std::sscanf(pixel(adobe.writtenFiles[0]).c_str(), "%d %d", &r2, &g2);
    // The sRGB export is the control: green has to arrive unchanged there, so that a raised red
    // channel in the other file can only come from the conversion.
    EXPECT_LE(r1, 2);
    EXPECT_GE(g1, 253);
    EXPECT_GT(r2, 40);   // sRGB green in Adobe RGB numbers is about (144, 255, 60)
}

TEST_F(ImageExportTest, CopyrightBandSitsInBottomStrip)
{
    const std::string white = MakePicture("white-400x300.png", "-size 400x300 xc:white");
    ImageExportSettings settings = Settings(Folder("out"));
    settings.format = 4;
    settings.band = true;
    // Far wider than the 400 pixels of the picture, so the band has to cut it off before the right
    // edge.
    settings.bandText = "(c) 100% Someone who writes a line far too long to fit on this narrow picture at all";
    const ImageExportResult result = Export(settings, PictureList({white}));
    ASSERT_EQ(result.written, 1);

    const std::string file = result.writtenFiles[0];
    auto region = [&](const std::string& geometry, const std::string& format) {
        return RunCommand("convert '" + file + "' -crop " + geometry + " +repage -format '" + format + "' info:");
    };
    // Above the strip the picture is untouched; the strip's right end (x > width - 3) too.
    EXPECT_EQ(region("400x275+0+0", "%[fx:minima.r]"), "1");
    EXPECT_EQ(region("2x25+398+275", "%[fx:minima.r]"), "1");
    // Light grey text on black cells inside the bottom 25 rows.
    const std::string histogram =
        RunCommand("convert '" + file + "' -crop 398x25+0+275 +repage -format %c histogram:info:-");
    // Each histogram line begins with its pixel count. The search finds the colour, steps back to
    // the start of that line and lets strtol read the number there. A colour that does not occur
    // counts as 0.
    auto count = [&](const char* colour) {
        const size_t at = histogram.find(colour);
        if (at == std::string::npos)
            return 0L;
        const size_t line = histogram.rfind('\n', at);
        return std::strtol(histogram.c_str() + (line == std::string::npos ? 0 : line + 1), nullptr, 10);
    };
    EXPECT_GT(count("#000000"), 500) << histogram;
    // Pixels at the smoothed edges of the letters have other greys, so only a small number of
    // exact hits is asked for.
    EXPECT_GT(count("#F0F0F0"), 20) << histogram;   // the fully covered text pixels

    // An empty text draws no band even with the box ticked.
    settings.bandText.clear();
    settings.folder = Folder("plain");
    const ImageExportResult plain = Export(settings, PictureList({white}));
    ASSERT_EQ(plain.written, 1);
    EXPECT_EQ(RunCommand("convert '" + plain.writtenFiles[0] + "' -format '%[fx:minima.r]' info:"), "1");
}

TEST_F(ImageExportTest, EmptyListAndStopWriteNothing)
{
    const std::string out = Folder("out");
    CBoundedCounter counter(0);
    // Export hands this list to DeletePictureList like any other, so the test does not delete it.
    auto* empty = new CPtrList(false);
    const ImageExportResult none = Export(Settings(out), empty, &counter);
    EXPECT_EQ(none.written, 0);
    EXPECT_TRUE(none.failedFiles.empty());

    // The flag is set before the first picture. Pictures not reached because of a stop count
    // neither as written nor as failed; only the stopped mark tells of them.
    const ImageExportResult stopped = Export(Settings(out), PictureList({Landscape(), Landscape()}), nullptr, 1);
    EXPECT_EQ(stopped.written, 0);
    EXPECT_TRUE(stopped.failedFiles.empty());
    EXPECT_TRUE(stopped.stopped);
    // Both exports used this folder, so one look covers the empty list and the stop.
    EXPECT_TRUE(FolderNames(out).empty());
}
