// Importing the sample photos: every file's stored metadata agrees with exiftool and every
// stored thumbnail decodes.
#include "support/ImportFixture.h"

#include "import/CImportJob.h"
#include "core/CStringObject.h"
#include "imaging/CGpsFormatter.h"
#include "imaging/CImageRecord.h"
#include "imaging/CJpegBlobDecoder.h"
#include "imaging/ImageInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <vector>

namespace
{
// The order is a contract: exiftool prints its columns in this order, and the test below picks
// them by number, from 0 for the make to 12 for the longitude reference. A tag put anywhere but at
// the end shifts those numbers.
const char* const kTags[] = {"EXIF:Make",        "EXIF:Model",          "EXIF:DateTimeOriginal", "EXIF:ExposureTime",
                             "EXIF:FNumber",     "EXIF:ISO",            "EXIF:FocalLength",      "EXIF:Flash",
                             "EXIF:Orientation", "GPS:GPSLatitude",     "GPS:GPSLatitudeRef",    "GPS:GPSLongitude",
                             "GPS:GPSLongitudeRef"};
constexpr size_t kTagCount = sizeof kTags / sizeof kTags[0];

std::string Trim(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// The allowed gap is the larger of the absolute one and the relative share of the bigger value.
// With 1e-6, 0.01 and 0.010000005 agree (gap 5e-9, allowed about 1e-8), while 0 agrees with
// nothing but 0.
bool Near(double a, double b, double relative, double absolute = 0)
{
    return std::fabs(a - b) <= std::max(absolute, relative * std::max(std::fabs(a), std::fabs(b)));
}

// exiftool -n, one tab-separated line per file ("-" for a missing tag), by path.
std::map<std::string, std::vector<std::string>> Exiftool(const std::string& folder)
{
    // RunCommand mixes error output into the result, so -q -q silences exiftool's messages and
    // warnings, which would otherwise land among the lines.
    std::string command = "exiftool -r -ext jpg -n -T -q -q -FilePath";
    for (const char* tag : kTags)
        command += std::string(" -") + tag;
    command += " '" + folder + "'";
    std::map<std::string, std::vector<std::string>> result;
    std::istringstream lines(RunCommand(command));
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, '\t'))
            fields.push_back(Trim(cell));
        // A full line has 14 cells, the path and 13 tags. Lines with another count are dropped, so
        // a stray message can't become a photo.
        if (fields.size() == kTagCount + 1)
            result[fields[0]] = std::vector<std::string>(fields.begin() + 1, fields.end());
    }
    return result;
}

class SamplePhotosImportTest : public ImportTest
{
};

TEST_F(SamplePhotosImportTest, StoredMetadataAgreesWithExiftoolAndThumbnailsDecode)
{
    ASSERT_TRUE(HaveTool("exiftool")) << "exiftool is not installed";
    // The path is the key that joins both sides and is compared as text, so links and dot parts
    // are resolved before the importer and exiftool see the folder.
    const std::string photos = std::filesystem::canonical(std::string(TOVIX_TESTDATA_DIR) + "/photos").string();
    ASSERT_EQ(0, Import(photos));
    const auto expected = Exiftool(photos);
    ASSERT_FALSE(expected.empty());

    // The rows are gathered first; the loads for each file then use the same connection after the
    // walk is over.
    OpenConnection conn(*catalog);
    std::vector<std::pair<int64_t, std::string>> files;
    catalog->ForEachRow("select id,filename from files order by filename", {}, conn.get(),
                        [&](const SqlRowView& row) { files.emplace_back(row.Int64(0), row.Text(1)); });
    // The loop below starts from the catalogue, so a photo that exiftool lists and the import left
    // out shows up just in this count.
    EXPECT_EQ(expected.size(), files.size());

    // Disagreements are collected instead of failing on the spot, so one run names all differing
    // photos and tags.
    std::ostringstream differences;
    CGpsFormatter gps;
    for (const auto& [id, path] : files) {
        auto found = expected.find(path);
        if (found == expected.end()) {
            differences << path << ": not listed by exiftool\n";
            continue;
        }
        const std::vector<std::string>& x = found->second;
        auto has = [&](size_t i) { return x[i] != "-"; };
        // A missing tag counts as 0. ISO, focal length and flash are compared without asking
        // has(), so for them the record must hold 0 when the tag is absent.
        auto number = [&](size_t i) { return has(i) ? std::stod(x[i]) : 0.0; };
        auto report = [&](size_t i, const std::string& ours) {
            differences << path << ": " << kTags[i] << " exiftool=" << x[i] << " catalogue=" << ours << "\n";
        };

        std::unique_ptr<ImageInfo, void (*)(ImageInfo*)> info(NewImageInfo(), DiscardImageInfo);
        ASSERT_TRUE(catalog->LoadMetadata(id, conn.get(), info.get())) << path;
        for (size_t i : {0u, 1u, 2u}) {
            const char* ours = i == 0 ? info->cameramake : i == 1 ? info->cameramodel : info->datum;
            if (Trim(has(i) ? x[i] : "") != Trim(ours))
                report(i, ours);
        }
        // Exposure time and aperture are compared just where exiftool has the tag; a value in the
        // record without a tag is no difference.
        if (has(3) && !Near(number(3), info->ExposureTime, 1e-6))
            report(3, std::to_string(info->ExposureTime));
        if (has(4) && !Near(number(4), info->ApertureFNumber, 1e-6))
            report(4, std::to_string(info->ApertureFNumber));
        // The record counts ISO values below 50 in steps of 200.
        const double iso = has(5) && number(5) < 50 ? number(5) * 200 : number(5);
        // The comparison is exact: a tag of 2 expects 400, a tag of 50 stays 50.
        if (iso != info->ISOequivalent)
            report(5, std::to_string(info->ISOequivalent));
        if (!Near(number(6), info->FocalLength, 1e-6))
            report(6, std::to_string(info->FocalLength));
        // The record holds the low seven bits, so a tag of 153 (0x99) is expected as 25 (0x19).
        if ((int(number(7)) & 0x7F) != info->flashused)
            report(7, std::to_string(info->flashused));
        // Values outside 1 to 8, and a missing tag, are expected as 0 in the record.
        const int orientation = number(8) >= 1 && number(8) <= 8 ? int(number(8)) : 0;
        if (orientation != info->orientation)
            report(8, std::to_string(info->orientation));
        auto coordinate = [&](size_t value, size_t reference, const char* ours, bool latitude) {
            if (!has(value)) {
                if (Trim(ours).size() > 1)
                    report(value, ours);
                return;
            }
            double theirs = number(value);
            if (x[reference] == "S" || x[reference] == "W")
                theirs = -theirs;
            // ParseDms has to return a signed number: 10.5 with reference S is expected as -10.5.
            // The relative tolerance is 0, so the allowed gap is 1e-6 degrees at any distance from
            // zero.
            if (!Near(theirs, gps.ParseDms(ours, latitude ? 1 : 0, nullptr, nullptr, nullptr, nullptr), 0, 1e-6))
                report(value, ours);
        };
        coordinate(9, 10, info->GpsLat, true);
        coordinate(11, 12, info->GpsLong, false);

        // The thumbnail decodes at its stored size, within 128 x 128.
        int32_t size = 0, width = 0, height = 0, algo = 0;
        std::unique_ptr<uint8_t[]> blob(catalog->LoadThumbnail(id, conn.get(), &size, &width, &height, &algo));
        CJpegBlobDecoder decoder;
        CImageRecord record;
        if (blob && algo == 0)
            decoder.DecodeBlob(&record, blob.get(), size, 0, 0, 0);
        std::unique_ptr<uint8_t[]> pixels(record.pixels);
        int32_t w = 0, h = 0;
        decoder.GetSize(&w, &h);
        // The lower limit matters: a stored size of 0 x 0 would equal the size of a decoder that
        // read nothing.
        if (!pixels || w != width || h != height || std::max(w, h) > 128 || std::min(w, h) < 1)
            differences << path << ": thumbnail " << width << "x" << height << " algo " << algo << " does not decode\n";
    }
    EXPECT_EQ("", differences.str());
    EXPECT_EQ("ok", Scalar("PRAGMA integrity_check"));
}
}
