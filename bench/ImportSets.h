// The two sets of 1,000 camera-sized JPEGs that the import benchmarks read (and that a view's
// benchmark imports in the background to load the machine): 25 distinct 4000 x 3000 photos
// with full Exif, each under 40 names (hard links), once with an embedded 160 x 120 Exif
// thumbnail and once without. Made once (ImageMagick and exiftool, a few minutes) into
// build/bench-data/import/.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace import_sets
{
namespace fs = std::filesystem;

constexpr int kDistinct = 25;
constexpr int kNames = 40;
constexpr int kFiles = kDistinct * kNames;

inline fs::path DataFolder()
{
    return fs::path(TOVIX_SOURCE_DIR) / "build" / "bench-data" / "import";
}

inline fs::path SetFolder(bool withThumbnails)
{
    return DataFolder() / (withThumbnails ? "with-thumbnails" : "without-thumbnails");
}

inline void Run(const std::string& command)
{
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

// Makes both sets unless they are there already.
inline void MakeSets()
{
    const fs::path done = DataFolder() / "complete";
    if (fs::exists(done))
        return;
    std::vector<fs::path> samples;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(TOVIX_TESTDATA_DIR) / "photos"))
        if (entry.is_regular_file() && entry.path().extension() == ".jpg")
            samples.push_back(entry.path());
    std::sort(samples.begin(), samples.end());
    if (samples.empty())
        throw std::runtime_error("no sample photos");
    fs::remove_all(DataFolder());
    fs::create_directories(SetFolder(true));
    fs::create_directories(SetFolder(false));
    const fs::path distinct = DataFolder() / "distinct";
    fs::create_directories(distinct);
    for (int i = 0; i < kDistinct; ++i) {
        const std::string with = (distinct / ("photo" + std::to_string(i) + "-thumb.jpg")).string();
        const std::string without = (distinct / ("photo" + std::to_string(i) + ".jpg")).string();
        // 12 megapixels at quality 90 with a little noise (the detail of a real photo), the
        // sample's Exif kept; then, as a camera writes it, a 160 x 120 thumbnail of the picture
        // itself in place of the sample's own, and the picture upright.
        const std::string thumb = (distinct / ("thumb" + std::to_string(i) + ".jpg")).string();
        Run("/usr/bin/convert '" + samples[size_t(i) % samples.size()].string() +
            "' -auto-orient -resize '4000x3000!' -attenuate 0.3 +noise Gaussian -quality 90 -sampling-factor 2x2 '" +
            with + "'");
        Run("/usr/bin/convert '" + with + "' -thumbnail '160x120!' -strip -quality 80 '" + thumb + "'");
        Run("exiftool -q -q -overwrite_original -Orientation#=1 '-ThumbnailImage<=" + thumb +
            "' -DateTimeOriginal='2021:06:" + std::to_string(10 + i % 18) + " 12:00:00' -Make=BenchCam -Model='Model " +
            std::to_string(i) + "' -ExposureTime=0.004 -FNumber=5.6 -ISO=200 -FocalLength=35 '" + with + "'");
        Run("exiftool -q -q -ThumbnailImage= -o '" + without + "' '" + with + "'");
        for (int n = 0; n < kNames; ++n) {
            const std::string name = "img" + std::to_string(i * kNames + n) + ".jpg";
            fs::create_hard_link(with, SetFolder(true) / name);
            fs::create_hard_link(without, SetFolder(false) / name);
        }
    }
    std::FILE* mark = std::fopen(done.c_str(), "w");
    if (mark)
        std::fclose(mark);
}
}  // namespace import_sets
