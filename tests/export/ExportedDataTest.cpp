// What an exported picture carries of its source, checked against real tools: the camera
// values and dates read back with exiftool equal the source's, whether the record came from
// the catalogue or from the file itself; the pixels equal ImageMagick's upright, fitted
// rendering of the source; and a target that is the source itself is refused.
#include "export/support/ExportFixture.h"

#include "core/CStringObject.h"
#include "export/UDialogImageExport.h"
#include "imaging/CImageLoadJob.h"
#include "imaging/CImageLoader.h"
#include "imaging/CImageRecord.h"
#include "imaging/ImageInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace
{
const std::string kPhotos = std::string(TOVIX_TESTDATA_DIR) + "/photos/";

// Every tag exiftool reads from a file, as "Group:Name" -> value (numbers with -n).
using TagMap = std::map<std::string, std::string>;
TagMap AllTags(const std::string& path)
{
    TagMap tags;
    const std::string text = RunCommand("exiftool -a -s -G0 -n '" + path + "'");
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        // "[EXIF]          Make                            : NIKON"
        const size_t close = line.find(']');
        const size_t colon = line.find(" : ");
        if (line.empty() || line[0] != '[' || close == std::string::npos || colon == std::string::npos)
            continue;
        std::string name = line.substr(close + 1, colon - close - 1);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        tags.emplace(line.substr(1, close - 1) + ":" + name, line.substr(colon + 3));
    }
    return tags;
}

std::string Value(const TagMap& tags, const std::string& tag)
{
    const auto it = tags.find(tag);
    return it == tags.end() ? "" : it->second;
}

// Two values agree when equal as texts or, when both are numbers, to about five digits (the
// record keeps single floats, the catalogue eight decimals).
bool SameValue(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    char* endA = nullptr;
    char* endB = nullptr;
    const double x = std::strtod(a.c_str(), &endA);
    const double y = std::strtod(b.c_str(), &endB);
    if (a.empty() || b.empty() || *endA != '\0' || *endB != '\0')
        return false;
    return std::fabs(x - y) <= 1e-5 * std::max(std::fabs(x), std::fabs(y));
}

std::string Today()
{
    std::time_t now = std::time(nullptr);
    char text[16] = "";
    std::strftime(text, sizeof text, "%Y:%m:%d", std::localtime(&now));
    return text;
}
}  // namespace

class ExportedDataTest : public ExportTest
{
protected:
    ImageExportResult Export(const ImageExportSettings& settings, CPtrList* list)
    {
        UDialogImageExport dialog(this, nullptr, nullptr);
        std::atomic<int32_t> stop{0};
        ImageExportResult result = dialog.ExportAll(settings, list, nullptr, &stop);
        DeletePictureList(list);
        return result;
    }

    ImageExportSettings Settings(const std::string& folder, int32_t format)
    {
        ImageExportSettings settings;
        settings.folder = folder;
        settings.format = format;
        settings.threads = 2;
        settings.writeMetadata = true;
        return settings;
    }

    // Enters the file into the catalogue as the import does (its own record read from the
    // file) and returns its key.
    FileKey Catalogue(const std::string& path)
    {
        DbConnection conn{};
        CRowCollector collector(&conn);
        conn.collector = &collector;
        EXPECT_EQ(catalog->OpenConnection(&conn), 0);
        const std::string folderPath = fs::path(path).parent_path().string();
        const MediumKey medium = catalog->AddMedium(new CStringObject(scratch.c_str()), &conn);
        const FolderKey folder = catalog->AddFolder(medium, 1, new CStringObject(folderPath.c_str()), &conn);
        WIN32_FIND_DATAA data{};
        bool changed = false, existed = false;
        const FileKey file =
            catalog->AddFile(medium, folder, new CStringObject(path.c_str()), 1, &data, &conn, &changed, &existed);
        CImageLoader loader(registry.get());
        EXPECT_TRUE(loader.CreateDecoder(registry->TypeForFileName(path.c_str())));
        ImageInfo* info = loader.ReadImageInfo(new CStringObject(path.c_str()));
        EXPECT_NE(info, nullptr);
        if (info)
            catalog->StoreMetadata(file, &conn, info, true);
        DiscardImageInfo(info);
        catalog->CloseConnection(&conn);
        return file;
    }
};

TEST_F(ExportedDataTest, ExportCarriesTheSourcesOwnValues)
{
    if (RunCommand("which exiftool").empty())
        GTEST_FAIL() << "exiftool missing";
    // Camera photos with and without artist and copyright, with only APEX exposure values,
    // and two without any date.
    const std::vector<std::string> photos = {
        "exif-org/nikon-e950.jpg", "exif-org/fujifilm-dx10.jpg", "exif-org/ricoh-rdc5300.jpg",
        "gps/DSCN0010.jpg",        "xmp/no_exif.jpg",            "exif-org/olympus-d320l.jpg",
    };
    // Exposure time and f-number as exiftool derives them, from the tags themselves or from
    // the APEX values (some cameras write only those; the copy then carries both).
    const std::vector<std::string> tags = {"EXIF:Make", "EXIF:Model", "Composite:ShutterSpeed", "Composite:Aperture",
                                           "EXIF:ISO", "EXIF:FocalLength", "EXIF:DateTimeOriginal"};
    const std::string today = Today();
    int run = 0;
    for (const std::string& photo : photos) {
        const TagMap source = AllTags(kPhotos + photo);
        std::map<std::string, std::string> want;
        for (const std::string& tag : tags)
            want[tag] = Value(source, tag);
        // Only what the photo's Exif data hold (exiftool also reads the makers' own notes).
        if (Value(source, "EXIF:ExposureTime").empty() && Value(source, "EXIF:ShutterSpeedValue").empty())
            want["Composite:ShutterSpeed"] = "";
        if (Value(source, "EXIF:FNumber").empty() && Value(source, "EXIF:ApertureValue").empty())
            want["Composite:Aperture"] = "";
        // Artist and copyright: the Exif tag, or the IPTC text that stands for it.
        want["EXIF:Artist"] = Value(source, "EXIF:Artist").empty() ? Value(source, "IPTC:By-line")
                                                                  : Value(source, "EXIF:Artist");
        want["EXIF:Copyright"] = Value(source, "EXIF:Copyright").empty() ? Value(source, "IPTC:CopyrightNotice")
                                                                        : Value(source, "EXIF:Copyright");
        want["EXIF:Software"] = "Tovix 2.8";
        for (bool catalogued : {true, false}) {
            for (int32_t format : {1, 2, 3}) {
                const std::string copy = Folder("src" + std::to_string(run)) + "/" + fs::path(photo).filename().string();
                fs::copy_file(kPhotos + photo, copy);
                CPtrList* list = PictureList({copy});
                if (catalogued)
                    static_cast<CImageRecord*>(list->GetAt(0))->fileId = Catalogue(copy);
                const ImageExportResult result = Export(Settings(Folder("out" + std::to_string(run++)), format), list);
                const std::string where = photo + (catalogued ? " from the catalogue" : " from the file") +
                                          ", format " + std::to_string(format);
                ASSERT_EQ(result.written, 1) << where;
                const TagMap got = AllTags(result.writtenFiles[0]);
                for (const auto& [tag, value] : want)
                    EXPECT_TRUE(SameValue(Value(got, tag), value))
                        << where << ": " << tag << " is \"" << Value(got, tag) << "\", the source's \"" << value << "\"";
                // Nothing but the file system's own times carries today's date.
                for (const auto& [tag, value] : got)
                    if (tag.rfind("File:", 0) != 0) {
                        EXPECT_EQ(value.find(today), std::string::npos) << where << ": " << tag << " = " << value;
                    }
            }
        }
    }
}

TEST_F(ExportedDataTest, PhotoWithoutDateGetsNoDateOriginal)
{
    if (RunCommand("which exiftool").empty())
        GTEST_FAIL() << "exiftool missing";
    const std::string source = Folder("src") + "/plain.jpg";
    RunCommand("convert -size 64x48 xc:gray '" + source + "'");
    for (int32_t format : {1, 2, 3}) {
        const ImageExportResult result = Export(Settings(Folder("out" + std::to_string(format)), format),
                                                PictureList({source}));
        ASSERT_EQ(result.written, 1);
        const TagMap tags = AllTags(result.writtenFiles[0]);
        EXPECT_EQ(Value(tags, "EXIF:DateTimeOriginal"), "") << "format " << format;
        EXPECT_EQ(Value(tags, "EXIF:Software"), "Tovix 2.8") << "format " << format;
    }
}

TEST_F(ExportedDataTest, TargetThatIsTheSourceIsRefusedAndLeftAlone)
{
    // The export folder is the picture's own folder and replacing is on: the picture under
    // its own name, through a hard link and through a symbolic link elsewhere all name the
    // target; another picture is written as usual.
    const std::string folder = Folder("photos");
    const std::string own = folder + "/harbour.jpg";
    fs::copy_file(kPhotos + "exif-org/nikon-e950.jpg", own);
    const std::string hardLinked = Folder("hard") + "/harbour.jpg";
    fs::create_hard_link(own, hardLinked);
    const std::string symLinked = Folder("linked") + "/harbour.jpg";
    fs::create_symlink(own, symLinked);
    const std::string other = Folder("elsewhere") + "/boat.png";
    RunCommand("convert -size 64x48 xc:red '" + other + "'");
    const std::string before = RunCommand("md5sum < '" + own + "'");

    ImageExportSettings settings = Settings(folder, 1);
    settings.replaceExisting = true;
    for (const std::string& source : {own, hardLinked, symLinked}) {
        const ImageExportResult result = Export(settings, PictureList({source, other}));
        EXPECT_EQ(result.refusedFiles, std::vector<std::string>{source});
        EXPECT_EQ(result.writtenFiles, std::vector<std::string>{folder + "/boat.jpg"});
        EXPECT_TRUE(result.failedFiles.empty());
        EXPECT_EQ(RunCommand("md5sum < '" + own + "'"), before) << source;
        EXPECT_EQ(fs::hard_link_count(own), 2u);
        EXPECT_TRUE(fs::is_symlink(symLinked));
    }

    // Without replacing, the picture is written beside itself under a free name.
    settings.replaceExisting = false;
    const ImageExportResult beside = Export(settings, PictureList({own}));
    EXPECT_EQ(beside.writtenFiles, std::vector<std::string>{folder + "/harbour_2.jpg"});
    EXPECT_EQ(RunCommand("md5sum < '" + own + "'"), before);
}

TEST_F(ExportedDataTest, PixelsMatchTheUprightFittedSource)
{
    // The Exif orientations of one photo (with an embedded profile): the copy must be what
    // ImageMagick shows after turning it upright, converting it to sRGB and scaling it to the
    // copy's size, in every format, with and without metadata, fitted into a box and at its
    // own size. All eight orientations in two settings, the mirrored and turned 7 in the rest.
    struct Limit { int32_t format; double rmse; };
    // Normalised root-mean-square error allowed: lossy formats at the default quality, and
    // a different scaling filter than ImageMagick's; a wrongly turned, mirrored or
    // unconverted copy differs by far more (0.05 to 0.3).
    const std::vector<Limit> limits = {{1, 0.045}, {2, 0.025}, {3, 0.06}, {4, 0.025}};
    const std::string srgb = std::string(TOVIX_SOURCE_DIR) + "/resources/binary/4006.icc";
    int run = 0;
    for (const Limit& limit : limits) {
        for (bool metadata : {true, false}) {
            for (bool fit : {true, false}) {
                const bool all = fit && ((limit.format == 1 && metadata) || (limit.format == 4 && !metadata));
                for (int orientation = 1; orientation <= 8; ++orientation) {
                    if (!all && orientation != 7)
                        continue;
                    const std::string source = kPhotos + "orientation/landscape_" + std::to_string(orientation) + ".jpg";
                    ImageExportSettings settings = Settings(Folder("out" + std::to_string(run++)), limit.format);
                    settings.writeMetadata = metadata;
                    settings.boxWidth = fit ? 300 : 2000;
                    settings.boxHeight = fit ? 300 : 2000;
                    const int32_t rotation = CImageLoadJob::RotationForOrientation(orientation);
                    const ImageExportResult result = Export(settings, PictureList({source}, {rotation}));
                    const std::string where = "format " + std::to_string(limit.format) + (metadata ? ", metadata" : "") +
                                              (fit ? ", fitted" : "") + ", orientation " + std::to_string(orientation);
                    ASSERT_EQ(result.written, 1) << where;
                    const std::string& exported = result.writtenFiles[0];
                    // Upright the photo is 600 x 450.
                    EXPECT_EQ(PictureSize(exported), fit ? std::make_pair(300, 225) : std::make_pair(600, 450)) << where;
                    // compare exits 1 when the pictures differ at all: the figure is what counts.
                    const std::string figures =
                        RunCommand("convert '" + source + "' -auto-orient -profile '" + srgb + "' -resize " +
                                   (fit ? "300x225!" : "600x450!") + " png:- | compare -metric RMSE '" + exported +
                                   "' png:- null: 2>&1; true");
                    const size_t open = figures.find('(');
                    ASSERT_NE(open, std::string::npos) << where << ": " << figures;
                    const double rmse = std::strtod(figures.c_str() + open + 1, nullptr);
                    EXPECT_LT(rmse, limit.rmse) << where;
                }
            }
        }
    }
}
