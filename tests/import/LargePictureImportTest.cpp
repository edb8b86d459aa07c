// The import's reading of pictures that are small files and huge pictures: flat PNGs and TIFFs
// near the pixel limit, and a folder of large pictures read by eight readers at once. Memory is
// measured in a child process, through the job the import reads each file with.
#include "core/CStringObject.h"
#include "imaging/CFileTypeRegistry.h"
#include "imaging/ImageInfo.h"
#include "imaging/support/FlatPictures.h"
#include "imaging/support/PeakInChild.h"
#include "import/CImportJob.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace dectest;

namespace {

constexpr double kHangLimitSeconds = 300;

// ImportFile of one file, as a reader of the import calls it: the side of the thumbnail it
// made (0 for none).
long ImportThumbnail(CImportJob& job, const std::string& path)
{
    std::unique_ptr<ImageInfo, void (*)(ImageInfo*)> record(NewImageInfo(), DiscardImageInfo);
    int32_t algo = 0, thumbWidth = 0, thumbHeight = 0, w = 0, h = 0, rotation = 0;
    const bool made = job.ImportFile(new CStringObject(path.c_str()), record.get(), &algo, &thumbWidth, &thumbHeight,
                                     &w, &h, &rotation);
    delete[] static_cast<uint8_t*>(record->ThumbnailData);
    record->ThumbnailData = nullptr;
    return made ? thumbWidth : 0;
}

// Eight readers importing the file at once, as the import's readers read a folder of such files:
// how many made their 128-pixel thumbnail.
long ThumbnailsOfEightAtOnce(CImportJob& job, const std::string& path)
{
    std::atomic<long> thumbnails{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 8; ++i)
        readers.emplace_back([&] {
            if (ImportThumbnail(job, path) == 128)
                ++thumbnails;
        });
    for (std::thread& reader : readers)
        reader.join();
    return thumbnails.load();
}

class LargePictureImportTest : public ::testing::Test
{
protected:
    CStringObject version{""};
    CFileTypeRegistry registry{"", &version, 0};
    CImportJob job{nullptr, &registry, nullptr, nullptr};
};

// 196 megapixels of one colour in a few megabytes: the import makes the thumbnail from rows
// shrunk as they are read, within 300 MB (decoded whole: 784 MB).
TEST_F(LargePictureImportTest, FlatPicturesNearTheLimitAreImportedCheaply)
{
    const std::vector<std::string> paths = {FlatPng(SharedPicturePath("flat-14000.png"), 14000, 14000, 255),
                                            FlatTiff(SharedPicturePath("flat-14000.tif"), 14000, 14000, 255)};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        ASSERT_FALSE(path.empty());
        ASSERT_LT(std::filesystem::file_size(path), 10u << 20);
        const ChildCost cost = CostInChild([&] { return ImportThumbnail(job, path); }, kHangLimitSeconds);
        ASSERT_TRUE(cost.finished);
        EXPECT_EQ(cost.result, 128);
        EXPECT_LT(cost.peakKb, 300 * 1024);
    }
}

// Zeros appended after a picture's data (50 MB, some 180 KB once compressed for a download or
// a mail) are no picture: a flat 14,000 x 14,000 GIF and interlaced PNG, which are decoded
// whole, cost what they cost without them (their thumbnail is refused), within 300 MB; and a
// TIFF of separate planes, one deflated strip a plane, is shrunk as it is read.
TEST_F(LargePictureImportTest, PaddedAndPlanarPicturesCostWhatTheirPictureDataDo)
{
    const std::string gif = FlatGif(SharedPicturePath("flat-14000.gif"), 14000, 14000, 128);
    const std::string png = FlatPng(SharedPicturePath("flat-interlaced-14000.png"), 14000, 14000, 128, true);
    ASSERT_FALSE(gif.empty());
    ASSERT_FALSE(png.empty());
    struct Case
    {
        std::string path;
        long thumbnail;
    };
    const std::vector<Case> cases = {
        {gif, 0},
        {PaddedCopy(gif, SharedPicturePath("flat-14000-padded.gif"), 50u << 20), 0},
        {png, 0},
        {PaddedCopy(png, SharedPicturePath("flat-interlaced-14000-padded.png"), 50u << 20), 0},
        {FlatPlanarTiff(SharedPicturePath("flat-planes-7936.tif"), 7936, 7936, {200, 100, 50}), 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_FALSE(c.path.empty());
        const ChildCost cost = CostInChild([&] { return ImportThumbnail(job, c.path); }, kHangLimitSeconds);
        ASSERT_TRUE(cost.finished);
        EXPECT_EQ(cost.result, c.thumbnail);
        EXPECT_LT(cost.peakKb, 300 * 1024);
    }
}

// Eight TIFFs of separate planes in one folder, read by eight readers at once, each within its
// reservation: together far under the gigabyte.
TEST_F(LargePictureImportTest, EightPlanarTiffsReadAtOnceStayUnderAGigabyte)
{
    const std::string path = FlatPlanarTiff(SharedPicturePath("flat-planes-7936.tif"), 7936, 7936, {200, 100, 50});
    ASSERT_FALSE(path.empty());
    const ChildCost cost = CostInChild([&] { return ThumbnailsOfEightAtOnce(job, path); }, kHangLimitSeconds);
    ASSERT_TRUE(cost.finished);
    EXPECT_EQ(cost.result, 8);
    EXPECT_LT(cost.peakKb, 512 * 1024);
}

// Interlaced PNGs are decoded whole (196 MB each at 49 megapixels): eight of them in one folder,
// read by eight readers at once, take their turns within the decode budget instead of adding up
// to 1.6 GB, and every one gets its thumbnail.
TEST_F(LargePictureImportTest, EightLargePicturesReadAtOnceTakeTurns)
{
    const std::string path = FlatPng(SharedPicturePath("flat-interlaced-7000.png"), 7000, 7000, 128, true);
    ASSERT_FALSE(path.empty());
    const ChildCost cost = CostInChild([&] { return ThumbnailsOfEightAtOnce(job, path); }, kHangLimitSeconds);
    ASSERT_TRUE(cost.finished);
    EXPECT_EQ(cost.result, 8);
    EXPECT_LT(cost.peakKb, 1024 * 1024);
}

} // namespace
