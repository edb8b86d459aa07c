// The JPEG metadata reader against exiftool on every sample photo: camera, date, exposure,
// f-number, ISO, focal length, flash, orientation and the GPS position must agree within the
// rounding of the forms the record stores them in.
#include "MetadataFixtures.h"

#include "imaging/CGpsFormatter.h"
#include "imaging/CJpegMetadataReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace fixtures;

namespace {

// The order matters: the test below addresses values by their place in this list, so 9 is the
// latitude and 13 the altitude. A tag put in the middle shifts those numbers.
const char* const kTags[] = {"EXIF:Make", "EXIF:Model", "EXIF:DateTimeOriginal", "EXIF:ExposureTime",
                             "EXIF:FNumber", "EXIF:ISO", "EXIF:FocalLength", "EXIF:Flash",
                             "EXIF:Orientation", "GPS:GPSLatitude", "GPS:GPSLatitudeRef",
                             "GPS:GPSLongitude", "GPS:GPSLongitudeRef", "GPS:GPSAltitude",
                             "GPS:GPSAltitudeRef"};
constexpr size_t kTagCount = sizeof kTags / sizeof kTags[0];

std::string Trim(std::string s)
{
    // The empty check comes first because back() on an empty string is undefined. Only the end is
    // cut; leading blanks stay.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n'))
        s.pop_back();
    return s;
}

// exiftool -n (numbers as stored), one tab-separated line per file; "-" marks a missing tag.
std::map<std::string, std::vector<std::string>> RunExiftool(const std::vector<std::string>& files)
{
    // FilePath comes first so that each output line carries its own key, and the tags follow in
    // the order of kTags. One call takes the whole file list, which spares a process start per
    // photo.
    std::string command = "exiftool -n -T -q -q -FilePath";
    for (const char* tag : kTags)
        command += std::string(" -") + tag;
    for (const std::string& f : files)
        command += " '" + f + "'";
    std::map<std::string, std::vector<std::string>> result;
    const std::string output = RunCommand(command);
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, '\t'))
            fields.push_back(Trim(cell));
        // A line counts only with the path and one cell for each tag. This drops stray output and
        // lets the caller index up to kTagCount - 1 without a size check.
        if (fields.size() == kTagCount + 1)
            result[fields[0]] = std::vector<std::string>(fields.begin() + 1, fields.end());
    }
    return result;
}

bool Near(double a, double b, double relative, double absolute = 0)
{
    // The larger of the two limits counts. With relative 1e-6 an exposure of 0.008 may be off by
    // 8e-9; with relative 0 only the absolute limit is left. Two zeros agree because equality is
    // included.
    return std::fabs(a - b) <= std::max(absolute, relative * std::max(std::fabs(a), std::fabs(b)));
}

TEST(MetadataExiftoolTest, SamplePhotosAgreeWithExiftool)
{
    const std::filesystem::path root = std::filesystem::path(TOVIX_TESTDATA_DIR) / "photos";
    ASSERT_TRUE(std::filesystem::is_directory(root)) << "sample photos not found at " << root;
    ASSERT_EQ(std::system("exiftool -ver > /dev/null 2>&1"), 0) << "exiftool is not installed";

    std::vector<std::string> files;
    // The path is made canonical because it is looked up later among the FilePath values exiftool
    // prints. The extension test is case-sensitive, so a file ending in .JPG is left out.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path().extension() == ".jpg")
            files.push_back(std::filesystem::canonical(entry.path()).string());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    const auto expected = RunExiftool(files);

    // Disagreements are collected instead of asserted one by one, so a single run can list those
    // of many photos.
    std::ostringstream differences;
    int compared = 0;
    CGpsFormatter gps;
    for (const std::string& file : files) {
        auto it = expected.find(file);
        if (it == expected.end()) {
            differences << file << ": no exiftool output\n";
            continue;
        }
        const std::vector<std::string>& x = it->second;
        auto has = [&](size_t i) { return x[i] != "-"; };
        // A missing tag counts as 0. The checks that do not ask has() first rely on this: they
        // then expect the record to hold 0 as well.
        auto number = [&](size_t i) { return has(i) ? std::stod(x[i]) : 0.0; };

        InfoPtr info = NewInfo();
        std::FILE* f = std::fopen(file.c_str(), "rb");
        ASSERT_NE(f, nullptr) << file;
        {
            // The inner scope ends the reader before the record. The thumbnail pointer is cleared
            // inside it because it points into the reader's buffers, which go away with the
            // reader.
            CJpegMetadataReader reader(info.get(), 1, nullptr);
            reader.ReadFile(f);
            info->ThumbnailData = nullptr;
        }
        std::fclose(f);
        ++compared;

        auto report = [&](const char* what, const std::string& theirs, const std::string& ours) {
            differences << file << ": " << what << " exiftool=" << theirs << " ours=" << ours << "\n";
        };
        auto text = [&](size_t i, const char* ours) {
            // A missing tag stands for an empty text, so a text that only the reader found is
            // reported too. Blanks at the end do not count on either side.
            std::string theirs = has(i) ? x[i] : "";
            if (Trim(theirs) != Trim(ours))
                report(kTags[i], theirs, ours);
        };
        text(0, info->cameramake);
        text(1, info->cameramodel);
        text(2, info->datum);
        // Exposure time and f-number are compared only when exiftool has the tag itself, since the
        // reader can also derive them from the APEX shutter speed and aperture.
        if (has(3) && !Near(number(3), info->ExposureTime, 1e-6))
            report(kTags[3], x[3], std::to_string(info->ExposureTime));
        if (has(4) && !Near(number(4), info->ApertureFNumber, 1e-6))
            report(kTags[4], x[4], std::to_string(info->ApertureFNumber));
        // The record counts ISO values below 50 in steps of 200.
        const double iso = number(5) < 50 && has(5) ? number(5) * 200 : number(5);
        if (iso != info->ISOequivalent)
            report(kTags[5], x[5], std::to_string(info->ISOequivalent));
        if (!Near(number(6), info->FocalLength, 1e-6))
            report(kTags[6], x[6], std::to_string(info->FocalLength));
        // The record keeps the lower seven bits of the flash value: a stored 0x99 becomes 0x19.
        if ((int(number(7)) & 0x7F) != info->flashused)
            report(kTags[7], x[7], std::to_string(info->flashused));
        // Only 1 to 8 are defined orientations; the record holds 0 for other values and for a
        // missing tag.
        const int orientation = number(8) >= 1 && number(8) <= 8 ? int(number(8)) : 0;
        if (orientation != info->orientation)
            report(kTags[8], x[8], std::to_string(info->orientation));

        // GPS: the texts read back through the degrees-minutes-seconds parser.
        auto coordinate = [&](size_t value, size_t reference, const char* ours, bool latitude) {
            // Without a position in exiftool's output, a text of at most one character counts as
            // empty here too.
            if (!has(value)) {
                if (Trim(ours).size() > 1)
                    report(kTags[value], "-", ours);
                return;
            }
            // exiftool gives the amount and the hemisphere in separate tags, so south and west are
            // made negative to match the signed degrees from ParseDms.
            double theirs = number(value);
            if (x[reference] == "S" || x[reference] == "W")
                theirs = -theirs;
            const double mine = gps.ParseDms(ours, latitude ? 1 : 0, nullptr, nullptr, nullptr, nullptr);
            // One millionth of a degree is 0.0036 seconds of arc.
            if (!Near(theirs, mine, 0, 1e-6))
                report(kTags[value], std::to_string(theirs), ours);
        };
        coordinate(9, 10, info->GpsLat, true);
        coordinate(11, 12, info->GpsLong, false);
        if (has(13)) {
            // A reference other than 0 means below sea level; a missing reference counts as 0, so
            // the altitude stays positive.
            double theirs = number(13) * (number(14) != 0 ? -1 : 1);
            std::string ours = info->GpsAlt;
            // The first character is the place of the sign: "-123.45m" gives 123.45 from the rest,
            // as stod stops at the m, and the minus is then applied. A text too short to hold a
            // number becomes 1e9, which no real altitude comes near, so it is reported.
            double mine = ours.size() > 1 ? std::stod(ours.substr(1)) * (ours[0] == '-' ? -1 : 1) : 1e9;
            if (!Near(theirs, mine, 0, 0.005))
                report(kTags[13], std::to_string(theirs), ours);
        } else if (std::string(info->GpsAlt).size() > 1) {
            report(kTags[13], "-", info->GpsAlt);
        }
    }
    std::printf("compared %d photos with exiftool\n", compared);
    EXPECT_EQ(differences.str(), "") << differences.str();
}

TEST(MetadataExiftoolTest, ExifArtistAndCopyrightStandInForMissingIptcTexts)
{
    ASSERT_EQ(std::system("exiftool -ver > /dev/null 2>&1"), 0) << "exiftool is not installed";
    // The process id keeps test runs going on at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tovix-credits-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    struct Case { std::string exiftoolArguments, byline, notice; };
    // The arguments go to the shell as they stand, hence the single quotes around values with
    // blanks or brackets.
    const std::vector<Case> cases = {
        {"-EXIF:Artist='Ann Eck' -EXIF:Copyright='(c) Ann Eck'", "Ann Eck", "(c) Ann Eck"},
        // The IPTC texts come after the Exif segment in the file and still win.
        {"-EXIF:Artist='Ann Eck' -EXIF:Copyright='(c) Ann Eck' -IPTC:By-line='Bo Lind' "
         "-IPTC:CopyrightNotice='(c) Bo Lind'",
         "Bo Lind", "(c) Bo Lind"},
        {"-IPTC:By-line='Bo Lind'", "Bo Lind", ""},
        {"-EXIF:Make=Camera", "", ""},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string file = (folder / ("c" + std::to_string(i) + ".jpg")).string();
        // Each case starts from a fresh picture, so no tag of an earlier case carries over. The &&
        // keeps exiftool from running when convert has failed, and -overwrite_original avoids a
        // backup copy beside the file.
        RunCommand("convert -size 16x16 xc:gray '" + file + "' && exiftool -q -overwrite_original " +
                   cases[i].exiftoolArguments + " '" + file + "'");
        InfoPtr info = NewInfo();
        std::FILE* f = std::fopen(file.c_str(), "rb");
        ASSERT_NE(f, nullptr) << file;
        {
            // XMP reading is off, so the two texts can come only from Exif and IPTC.
            CJpegMetadataReader reader(info.get(), 0, nullptr);
            EXPECT_TRUE(reader.ReadFile(f)) << file;
            info->ThumbnailData = nullptr;
        }
        std::fclose(f);
        EXPECT_STREQ(info->author_creator, cases[i].byline.c_str()) << cases[i].exiftoolArguments;
        EXPECT_STREQ(info->copyright_notice, cases[i].notice.c_str()) << cases[i].exiftoolArguments;
    }
    std::filesystem::remove_all(folder);
}

}  // namespace

namespace {


TEST(MetadataExiftoolTest, MetadumpPrintsOneJsonObjectPerFile)
{
    const std::string tool = std::string(TOVIX_BINARY_DIR) + "/tools/metadump";
    ASSERT_TRUE(std::filesystem::exists(tool)) << "build the metadump tool first: " << tool;
    ASSERT_EQ(std::system("python3 -c 'import json' > /dev/null 2>&1"), 0) << "python3 is not installed";
    const std::string photo = std::string(TOVIX_TESTDATA_DIR) + "/photos/gps/DSCN0010.jpg";
    ASSERT_TRUE(std::filesystem::exists(photo)) << "sample photo not found: " << photo;

    // A fixture with a Windows-1252 IPTC caption next to the camera file.
    Bytes stream = Dataset(2, 120, "M\xfcller");
    const std::string fixture = TempPath("metadump-fixture.jpg");
    // Resource 1028 is where Photoshop keeps IPTC data. The caption's byte FC is a u umlaut in
    // Windows-1252 and must come out as C3 BC, its UTF-8 form.
    WriteFile(fixture, Jpeg({Segment(0xED, PhotoshopPayload({Resource(1028, stream)}))}));

    // python3 checks that every line is JSON and prints the fields looked at.
    const std::string script =
        "import json,sys\n"
        "for line in sys.stdin:\n"
        "  d=json.loads(line)\n"
        "  print(d['cameramake'],d['GpsLat'],d['GpsLong'],round(d['ExposureTime'],6),d['caption_abstract'],"
        "d['orig_breite'],len(d))\n";
    // The script stands in double quotes for the shell, so its Python strings use single quotes
    // only. A line that is not JSON makes json.loads raise, which cuts the output short and fails
    // the comparison.
    const std::string output = RunCommand("'" + tool + "' '" + photo + "' '" + fixture + "' | python3 -c \"" + script + "\"");
    // Empty fields leave just the separating blanks: the fixture has no make or position, so three
    // blanks come before its exposure 0. Its width of 64 comes from the frame header that Jpeg()
    // writes, and 66 is the number of fields in either object.
    EXPECT_EQ(output, "NIKON N 43d 28m  2.814000s E 11d 53m  6.456000s 0.013333  640 66\n"
                      "   0 M\xc3\xbcller 64 66\n")
        << output;
    std::remove(fixture.c_str());
}

}  // namespace
