// What decoding costs when a small file declares a picture near the pixel limit: flat PNGs and
// TIFFs of 196 megapixels (a few megabytes each) through the load-and-fit job as the grabber's
// filing uses it, JPEG 2000 thumbnails, and a person's own pictures, which are still read whole
// where whole pixels are asked for. Memory is measured in a child process
// (support/PeakInChild.h). The import's and the web server's sides are in their own tests.
#include "core/CStringObject.h"
#include "imaging/CDecodeBudget.h"
#include "imaging/CFileTypeRegistry.h"
#include "imaging/CImageLoadJob.h"
#include "imaging/CImageLoader.h"
#include "imaging/CRowReducer.h"
#include "support/DecoderTestSupport.h"
#include "support/FlatPictures.h"
#include "support/PeakInChild.h"
#include "ui/CDibBitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace dectest;

namespace {

constexpr double kHangLimitSeconds = 300;
constexpr long kPerPictureKb = 300 * 1024;

std::string FlatPng14000() { return FlatPng(SharedPicturePath("flat-14000.png"), 14000, 14000, 255); }
std::string FlatTiff14000() { return FlatTiff(SharedPicturePath("flat-14000.tif"), 14000, 14000, 255); }

// The grabber's filing: a 128 x 128 thumbnail of a picture decoded at 16 megapixels at most.
// Its size as width x 100000 + height, -1 without one.
long GrabberThumbnail(const std::string& path)
{
    CFileTypeRegistry registry("", nullptr, 0);
    CImageLoadJob job(&registry, 128, 128, new CStringObject(path.c_str()), 90);
    job.SetDecodePixelLimit(16'000'000);
    int32_t mode = 0, width = 0, height = 0, size = 0;
    std::unique_ptr<uint8_t[]> data(job.Run(&mode, &width, &height, &size, nullptr, false, nullptr, 0, nullptr));
    return data != nullptr && size > 0 ? long(width) * 100000 + height : -1;
}

// A flat 196-megapixel picture is a few megabytes of file and 784 MB decoded whole; shrunk as
// it is read it still takes seconds of inflating. The grabber reads pictures from the web at 16
// megapixels at most and refuses it before reading its pixels.
TEST(DecodeBudgetTest, FlatPicturesNearTheLimitAreRefusedCheaplyByTheGrabber)
{
    for (const std::string& path : {FlatPng14000(), FlatTiff14000()}) {
        SCOPED_TRACE(path);
        ASSERT_FALSE(path.empty());
        ASSERT_LT(std::filesystem::file_size(path), 10u << 20);
        const ChildCost cost = CostInChild([&] { return GrabberThumbnail(path); }, kHangLimitSeconds);
        ASSERT_TRUE(cost.finished);
        EXPECT_EQ(cost.result, -1);
        EXPECT_LT(cost.peakKb, 50 * 1024);
    }
}

// A person's own 24-megapixel pictures: a loader without a box (the export at full size, the
// full-size view) gets every pixel; with a box the picture comes shrunk, still covering it; what
// a loader reserved is given back when it goes.
TEST(DecodeBudgetTest, APersonsPicturesAreStillReadWholeWhereWholePixelsAreAskedFor)
{
    const std::string dir = ScratchDir("decode-budget-person");
    const std::vector<std::string> paths = {FlatPng(dir + "/photo.png", 6000, 4000, 77),
                                            FlatTiff(dir + "/photo.tif", 6000, 4000, 77)};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const Picture whole = DecodeWithLoader(path);
        ASSERT_TRUE(whole.ok);
        EXPECT_EQ(whole.width, 6000);
        EXPECT_EQ(whole.height, 4000);
        EXPECT_EQ(whole.rgb[size_t(3999) * 6000 * 3 + 5999 * 3], 77);
        const Picture shrunk = DecodeWithLoader(path, 0, 1024, 1024);
        ASSERT_TRUE(shrunk.ok);
        EXPECT_GE(shrunk.width, 1024);
        EXPECT_GE(shrunk.height, 1024);
        EXPECT_LT(shrunk.width, 6000);
        EXPECT_EQ(shrunk.rgb.back(), 77);
        EXPECT_EQ(CDecodeBudget::HeldBytes(), 0);
    }
}

// A JPEG 2000 picture is decoded by OpenJPEG whole, 4 bytes a sample: for a thumbnail only the
// resolution levels that still cover the box are decoded, and the whole picture where it is
// asked for. What each decode reserved is what it holds.
TEST(DecodeBudgetTest, AJpeg2000ThumbnailDecodesOnlyTheLevelsThatCoverTheBox)
{
    ASSERT_TRUE(HaveTool("opj_compress"));
    const std::string dir = ScratchDir("decode-budget-jp2");
    std::string pgm = "P5\n6000 4000\n255\n";
    std::vector<uint8_t> bytes(pgm.begin(), pgm.end());
    bytes.resize(bytes.size() + size_t(6000) * 4000, 77);
    WriteFile(dir + "/flat.pgm", bytes);
    const std::string path = dir + "/flat.jp2";
    ASSERT_TRUE(RunTool("opj_compress -i " + dir + "/flat.pgm -o " + path + " -n 6 > /dev/null"));
    struct Case
    {
        int32_t box, width, height;
        int64_t mostBytes;
    };
    for (const Case& c : {Case{128, 375, 250, int64_t(16) << 20}, Case{0, 6000, 4000, int64_t(400) << 20}}) {
        SCOPED_TRACE(c.box);
        CFileTypeRegistry registry("", nullptr, 0);
        CImageLoader loader(&registry);
        ASSERT_TRUE(loader.CreateDecoder(registry.TypeForFileName(path.c_str())));
        if (c.box > 0)
            loader.SetDecodeBox(c.box, c.box);
        int32_t w = 0, h = 0;
        ASSERT_TRUE(loader.Open(path.c_str(), &w, &h));
        EXPECT_EQ(w, 6000);
        ASSERT_TRUE(loader.GetDecodeSize(&w, &h));
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_GE(loader.GetBytesReserved(), int64_t(w) * h * 4);
        EXPECT_LE(loader.GetBytesReserved(), c.mostBytes);
        CDibBitmap sink(w, h, false);
        ASSERT_TRUE(sink.Create() && loader.Decode(&sink, false, nullptr));
        EXPECT_EQ(sink.GetRow(h - 1)[size_t(w - 1) * 4], 77);
    }
    EXPECT_EQ(CDecodeBudget::HeldBytes(), 0);
}

// Each pixel of a shrunk picture is the mean of its square, as ImageMagick's box scaling makes it.
TEST(DecodeBudgetTest, AShrunkPictureIsTheMeanOfEachSquare)
{
    ASSERT_TRUE(HaveTool("convert"));
    const std::string dir = ScratchDir("decode-budget-mean");
    for (const char* name : {"plasma.png", "plasma.tif"}) {
        SCOPED_TRACE(name);
        const std::string path = dir + "/" + name;
        ASSERT_TRUE(RunTool("convert -size 300x200 -seed 7 plasma:fractal -depth 8 -type TrueColor " + path));
        ASSERT_EQ(CRowReducer::FactorForBox(300, 200, 60, 40), 5);
        const Picture shrunk = DecodeWithLoader(path, 0, 60, 40);
        ASSERT_TRUE(shrunk.ok);
        ASSERT_TRUE(RunTool("convert " + path + " -scale 60x40! " + dir + "/scaled.ppm"));
        const Picture reference = ParseNetpbm(ReadFile(dir + "/scaled.ppm"));
        EXPECT_LE(MaxDifference(shrunk, reference), 1);
    }
}

TEST(DecodeBudgetTest, TheFactorIsTheLargestThatStillCoversTheBox)
{
    struct Case
    {
        int32_t width, height, box, factor;
    };
    for (const Case& c : {Case{14000, 14000, 128, 110}, Case{14000, 14000, 1024, 13}, Case{6000, 4000, 1024, 3},
                          Case{1000, 1000, 1024, 1}, Case{1024, 1024, 1024, 1}, Case{2048, 2048, 1024, 2},
                          Case{2047, 2047, 1024, 2}, Case{2046, 2046, 1024, 1}, Case{100, 100, 0, 1}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " in " + std::to_string(c.box));
        const int32_t factor = CRowReducer::FactorForBox(c.width, c.height, c.box, c.box);
        EXPECT_EQ(factor, c.factor);
        if (c.box > 0) {
            EXPECT_GE(CRowReducer::Reduced(c.width, factor), std::min(c.box, c.width));
            EXPECT_GE(CRowReducer::Reduced(c.height, factor), std::min(c.box, c.height));
        }
    }
}

} // namespace
