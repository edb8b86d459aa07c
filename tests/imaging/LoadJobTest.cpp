// The load-and-fit job: fitting, the embedded-thumbnail path and the full decode, the raw
// form of tiny results, and upright pictures for every rotation on both paths (against
// ImageMagick's -auto-orient).
#include "core/CStringObject.h"
#include "core/CWorkerPool.h"
#include "imaging/CFileTypeRegistry.h"
#include "imaging/CImageDecoder.h"
#include "imaging/CImageLoadJob.h"
#include "imaging/CImageLoader.h"
#include "imaging/CJpegWriter.h"
#include "imaging/ImageAdjustments.h"
#include "imaging/ImageInfo.h"
#include "support/DecoderTestSupport.h"
#include "ui/CDibBitmap.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace dectest;

namespace {

struct Result
{
    std::unique_ptr<uint8_t[]> data;
    int32_t mode = 77;   // the job writes it only when it decoded the file
    int32_t width = 0, height = 0, size = 0;
    int32_t rotation = -1;
    int32_t sourceWidth = 0, sourceHeight = 0;
    int32_t fittedSize = 0;
    bool keptPixels = false;
    std::unique_ptr<ImageInfo, void (*)(ImageInfo*)> info{nullptr, [](ImageInfo* i) { std::free(i); }};
};

Result RunJob(const std::string& path, int32_t box, bool withInfo, int32_t quality = 75, int32_t rotation = 0,
              const ImageAdjustments* adjustments = nullptr)
{
    CFileTypeRegistry registry("", nullptr, 0);
    CImageLoadJob job(&registry, box, box, new CStringObject(path.c_str()), quality);
    Result r;
    if (withInfo)
        r.info.reset(NewImageInfo());
    r.data.reset(job.Run(&r.mode, &r.width, &r.height, &r.size, r.info.get(), false, nullptr, rotation,
                         adjustments));
    r.rotation = job.GetRotation();
    job.GetSourceSize(&r.sourceWidth, &r.sourceHeight);
    r.keptPixels = job.GetFittedPixels(&r.fittedSize) != nullptr;
    return r;
}

// The result as R, G, B pixels (djpeg for the JPEG form).
Picture Pixels(const Result& r, const std::string& dir)
{
    if (r.mode == 1)
        return Picture{r.width, r.height, std::vector<uint8_t>(r.data.get(), r.data.get() + r.size), true};
    WriteFile(dir + "/result.jpg", std::vector<uint8_t>(r.data.get(), r.data.get() + r.size));
    return ParseNetpbm(Capture("djpeg -pnm '" + dir + "/result.jpg'"));
}

// The picture turned clockwise by quarter turns.
Picture Turn(const Picture& p, int turns)
{
    Picture out = p;
    for (int t = 0; t < turns; ++t) {
        Picture next{out.height, out.width, std::vector<uint8_t>(out.rgb.size()), true};
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x)
                for (int c = 0; c < 3; ++c)
                    next.rgb[(size_t(x) * next.width + (out.height - 1 - y)) * 3 + c] =
                        out.rgb[(size_t(y) * out.width + x) * 3 + c];
        out = std::move(next);
    }
    return out;
}

double MeanDifference(const Picture& a, const Picture& b)
{
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size() || a.rgb.empty())
        return 1e9;
    double total = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i)
        total += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
    return total / double(a.rgb.size());
}

// The first luminance quantisation value of a JPEG stream (3 at quality 90, 8 at 75).
int FirstQuantValue(const Result& r)
{
    for (int32_t i = 0; i + 5 < r.size; ++i)
        if (r.data[i] == 0xFF && r.data[i + 1] == 0xDB)
            return r.data[i + 5];
    return -1;
}

// A JPEG of the given size with an embedded thumbnail of its own colour and an orientation.
std::string PictureWithThumbnail(const std::string& dir, const std::string& name, int w, int h, int thumbW,
                                 int thumbH, int orientation)
{
    const std::string path = dir + "/" + name + ".jpg";
    const std::string thumb = dir + "/" + name + "-thumb.jpg";
    EXPECT_TRUE(RunTool("/usr/bin/convert -size " + std::to_string(w) + "x" + std::to_string(h) +
                        " gradient:'rgb(240,240,240)'-'rgb(200,60,60)' -quality 80 '" + path + "'"));
    EXPECT_TRUE(RunTool("/usr/bin/convert -size " + std::to_string(thumbW) + "x" + std::to_string(thumbH) +
                        " xc:'rgb(20,160,40)' -quality 90 '" + thumb + "'"));
    EXPECT_TRUE(RunTool("exiftool -q -overwrite_original '-ThumbnailImage<=" + thumb + "' -Orientation#=" +
                        std::to_string(orientation) + " '" + path + "'"));
    return path;
}

} // namespace

TEST(LoadJobTest, FitsIntoTheBoxWithoutEnlarging)
{
    struct Case { int32_t w, h, box, fitW, fitH; };
    for (const Case c : {Case{4000, 3000, 1024, 1024, 768}, Case{3000, 4000, 1024, 768, 1024},
                         Case{3008, 2000, 128, 128, 85}, Case{160, 120, 128, 128, 96}, Case{100, 50, 1024, 100, 50},
                         Case{10, 300, 128, 4, 128}}) {
        int32_t w = 0, h = 0;
        CImageLoadJob::FitInto(c.w, c.h, c.box, c.box, &w, &h);
        EXPECT_EQ(w, c.fitW) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.fitH) << c.w << "x" << c.h;
    }
}

TEST(LoadJobTest, EmbeddedThumbnailServesThumbnailsWithInformation)
{
    ASSERT_TRUE(HaveTool("exiftool"));
    const std::string dir = ScratchDir("loadjob-thumb");
    const std::string path = PictureWithThumbnail(dir, "big", 4000, 3000, 160, 120, 6);

    Result thumb = RunJob(path, 128, true, 50);
    ASSERT_TRUE(thumb.data);
    EXPECT_EQ(thumb.mode, 77);
    EXPECT_EQ(thumb.width, 128);
    EXPECT_EQ(thumb.height, 96);
    EXPECT_EQ(thumb.rotation, 1);
    EXPECT_EQ(thumb.sourceWidth, 4000);
    EXPECT_EQ(thumb.sourceHeight, 3000);
    EXPECT_EQ(FirstQuantValue(thumb), 3);   // quality 90 whatever was asked
    EXPECT_FALSE(thumb.keptPixels);
    ASSERT_TRUE(thumb.info);
    EXPECT_EQ(thumb.info->orientation, 6);
    EXPECT_EQ(thumb.info->ThumbnailData, nullptr);   // freed by the job, not left dangling
    Picture fromThumb = Pixels(thumb, dir);
    ASSERT_EQ(fromThumb.width, 128);
    EXPECT_NEAR(fromThumb.rgb[0], 20, 6);    // the thumbnail's green, not the picture
    EXPECT_NEAR(fromThumb.rgb[1], 160, 6);

    // Without the information buffer the file is decoded, and still shows upright.
    Result full = RunJob(path, 128, false, 50);
    ASSERT_TRUE(full.data);
    EXPECT_EQ(full.mode, 0);
    EXPECT_EQ(full.width, 128);
    EXPECT_EQ(full.height, 96);
    EXPECT_EQ(full.rotation, 1);
    EXPECT_TRUE(full.keptPixels);
    EXPECT_EQ(full.fittedSize, 128 * 96 * 3);
    Picture decoded = Pixels(full, dir);
    EXPECT_GT(decoded.rgb[0], 200);          // the picture's light top
}

TEST(LoadJobTest, ThumbnailOfTheOtherShapeOrCutShortIsNotUsed)
{
    ASSERT_TRUE(HaveTool("exiftool"));
    const std::string dir = ScratchDir("loadjob-portrait");
    const std::string path = PictureWithThumbnail(dir, "portrait", 3000, 4000, 160, 120, 1);
    Result r = RunJob(path, 128, true);
    ASSERT_TRUE(r.data);
    EXPECT_EQ(r.mode, 0);
    EXPECT_EQ(r.width, 96);
    EXPECT_EQ(r.height, 128);
    EXPECT_EQ(r.rotation, 0);
    EXPECT_TRUE(r.keptPixels);
    EXPECT_GT(Pixels(r, dir).rgb[1], 200);   // decoded from the picture, not the green thumbnail

    // A thumbnail cut short is not used either: the file itself is decoded.
    const std::string cut = PictureWithThumbnail(dir, "cut", 400, 300, 160, 120, 1);
    std::vector<uint8_t> thumb = ReadFile(dir + "/cut-thumb.jpg");
    thumb.resize(thumb.size() / 2);
    WriteFile(dir + "/half.jpg", thumb);
    ASSERT_TRUE(RunTool("exiftool -q -overwrite_original '-ThumbnailImage<=" + dir + "/half.jpg' '" + cut + "'"));
    Result fromCut = RunJob(cut, 128, true);
    ASSERT_TRUE(fromCut.data);
    EXPECT_EQ(fromCut.mode, 0);
    EXPECT_TRUE(fromCut.keptPixels);
    EXPECT_GT(Pixels(fromCut, dir).rgb[1], 200);
}

// The embedded thumbnail serves only when its aspect ratio, turned as the orientation asks, is
// within 2 % of the picture's; otherwise the picture is decoded and the result has its shape.
TEST(LoadJobTest, EmbeddedThumbnailServesOnlyWithThePicturesAspectRatio)
{
    ASSERT_TRUE(HaveTool("exiftool"));
    struct Case
    {
        const char* name;
        int width, height, thumbWidth, thumbHeight, orientation;
        bool used;
        int fittedWidth, fittedHeight;
    };
    const Case cases[] = {
        {"same", 400, 300, 160, 120, 1, true, 128, 96},
        {"cropped", 400, 300, 160, 96, 1, false, 128, 96},         // a stale 5:3 thumbnail of a 4:3 picture
        {"within2", 400, 300, 160, 118, 1, true, 128, 94},         // 1.7 % off
        {"beyond2", 400, 300, 160, 116, 1, false, 128, 96},        // 3.4 % off
        {"barred", 600, 400, 160, 120, 1, false, 128, 85},         // 4:3 with bars for a 3:2 picture
        {"turnedWrong", 300, 400, 160, 96, 6, false, 96, 128},     // turned, still another shape
    };
    const std::string dir = ScratchDir("loadjob-aspect");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path =
            PictureWithThumbnail(dir, c.name, c.width, c.height, c.thumbWidth, c.thumbHeight, c.orientation);
        Result r = RunJob(path, 128, true);
        ASSERT_TRUE(r.data);
        EXPECT_EQ(c.fittedWidth, r.width);
        EXPECT_EQ(c.fittedHeight, r.height);
        EXPECT_EQ(!c.used, r.keptPixels);   // pixels are kept only after decoding the picture
        const Picture p = Pixels(r, dir);
        ASSERT_EQ(c.fittedWidth, p.width);
        ASSERT_EQ(c.fittedHeight, p.height);
        if (c.used)
            EXPECT_LT(p.rgb[0], 80);   // the green thumbnail
        else
            EXPECT_GT(p.rgb[0], 180);  // the picture's light top
    }
}

TEST(LoadJobTest, ThumbnailOfTheOtherShapeIsTurnedByTheOrientation)
{
    // A picture delivered already turned (as the raw plug-ins do) with a thumbnail still in
    // the camera's orientation: the thumbnail is turned a quarter clockwise to match, and
    // nothing is left for the views to turn.
    ASSERT_TRUE(HaveTool("exiftool"));
    const std::string dir = ScratchDir("loadjob-turned-thumb");
    const std::string path = PictureWithThumbnail(dir, "turned", 300, 400, 160, 120, 6);
    // Left half red, right half blue.
    ASSERT_TRUE(RunTool("/usr/bin/convert -size 80x120 xc:red -size 80x120 xc:blue +append -quality 95 '" + dir +
                        "/halves.jpg'"));
    ASSERT_TRUE(RunTool("exiftool -q -overwrite_original '-ThumbnailImage<=" + dir + "/halves.jpg' '" + path + "'"));
    Result r = RunJob(path, 128, true);
    ASSERT_TRUE(r.data);
    EXPECT_EQ(r.width, 96);
    EXPECT_EQ(r.height, 128);
    EXPECT_EQ(r.rotation, 0);
    EXPECT_FALSE(r.keptPixels);
    const Picture p = Pixels(r, dir);
    ASSERT_EQ(p.height, 128);
    const uint8_t* top = &p.rgb[(size_t(10) * p.width + 48) * 3];
    const uint8_t* bottom = &p.rgb[(size_t(117) * p.width + 48) * 3];
    EXPECT_GT(top[0], 200);      // the red left half is now the top
    EXPECT_LT(top[2], 60);
    EXPECT_GT(bottom[2], 200);   // the blue right half the bottom
    EXPECT_LT(bottom[0], 60);
}

TEST(LoadJobTest, TinyResultIsRawRowsAndRotationOfTheCaller)
{
    const std::string dir = ScratchDir("loadjob-raw");
    ASSERT_TRUE(RunTool("/usr/bin/convert -size 10x300 xc:'rgb(200,100,50)' '" + dir + "/narrow.png'"));
    Result r = RunJob(dir + "/narrow.png", 128, false);
    ASSERT_TRUE(r.data);
    EXPECT_EQ(r.mode, 1);
    EXPECT_EQ(r.width, 4);
    EXPECT_EQ(r.height, 128);
    ASSERT_EQ(r.size, 1536);
    for (int i = 0; i < 1536; i += 3) {
        EXPECT_NEAR(r.data[i], 200, 2);
        EXPECT_NEAR(r.data[i + 1], 100, 2);
        EXPECT_NEAR(r.data[i + 2], 50, 2);
    }

    // A caller's rotation turns the picture itself (and leaves nothing for the views to turn).
    ASSERT_TRUE(RunTool("/usr/bin/convert -size 4000x3000 xc:gray '" + dir + "/wide.jpg'"));
    Result turned = RunJob(dir + "/wide.jpg", 1024, false, 75, 1);
    ASSERT_TRUE(turned.data);
    EXPECT_EQ(turned.width, 768);
    EXPECT_EQ(turned.height, 1024);
    EXPECT_EQ(turned.rotation, 0);
    Result small = RunJob(dir + "/narrow.png", 1024, false);
    ASSERT_TRUE(small.data);
    EXPECT_EQ(small.width, 10);
    EXPECT_EQ(small.height, 300);

    // Adjustments apply on the way: brightness 0 makes the picture black.
    ImageAdjustments dark = ImageAdjustments::Neutral();
    dark.brightness = 0;
    Result black = RunJob(dir + "/narrow.png", 128, false, 75, 0, &dark);
    ASSERT_EQ(black.size, 1536);
    EXPECT_EQ(std::vector<uint8_t>(black.data.get(), black.data.get() + 1536), std::vector<uint8_t>(1536, 0));
}

TEST(LoadJobTest, FailuresGiveNothing)
{
    const std::string dir = ScratchDir("loadjob-fail");
    Result unknown = RunJob(dir + "/picture.xyz", 128, true);
    EXPECT_FALSE(unknown.data);
    EXPECT_EQ(unknown.size, 0);
    Result missing = RunJob(dir + "/missing.jpg", 128, true);
    EXPECT_FALSE(missing.data);
    WriteFile(dir + "/broken.jpg", std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 1, 2});
    Result broken = RunJob(dir + "/broken.jpg", 128, false);
    EXPECT_FALSE(broken.data);
    EXPECT_EQ(broken.size, 0);
}

TEST(LoadJobTest, EmbeddedIccProfileIsCopiedForTheCaller)
{
    const std::string dir = ScratchDir("loadjob-icc");
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsUInt32Number length = 0;
    cmsSaveProfileToMem(srgb, nullptr, &length);
    std::vector<uint8_t> profile(length);
    cmsSaveProfileToMem(srgb, profile.data(), &length);
    cmsCloseProfile(srgb);

    CDibBitmap bitmap(24, 24, false);
    ASSERT_TRUE(bitmap.Create());
    std::unique_ptr<ImageInfo, void (*)(ImageInfo*)> info(NewImageInfo(), [](ImageInfo* i) { std::free(i); });
    info->IccProfileData = profile.data();
    info->IccProfileSize = int32_t(profile.size());
    CJpegWriter writer(".jpg", 90, info.get(), false);
    writer.SetSize(24, 24);
    writer.SetSource(&bitmap);
    ASSERT_TRUE(writer.Write(new CStringObject((dir + "/profiled").c_str()), nullptr));
    info->IccProfileData = nullptr;
    info->IccProfileSize = 0;

    CFileTypeRegistry registry("", nullptr, 0);
    CImageLoadJob job(&registry, 128, 128, new CStringObject((dir + "/profiled.jpg").c_str()), 90);
    int32_t size = 0;
    std::unique_ptr<uint8_t[]> copy(job.GetEmbeddedIccProfile(&size));
    ASSERT_TRUE(copy);
    EXPECT_EQ(std::vector<uint8_t>(copy.get(), copy.get() + size), profile);

    ASSERT_TRUE(writer.Write(new CStringObject((dir + "/plain").c_str()), nullptr));
    CImageLoadJob plain(&registry, 128, 128, new CStringObject((dir + "/plain.jpg").c_str()), 90);
    EXPECT_EQ(plain.GetEmbeddedIccProfile(&size), nullptr);
    EXPECT_EQ(size, 0);
}

// A preview as the side panel makes it (the embedded profile converted to sRGB) with or
// without a pool: the JPEG and the fitted pixels.
struct PreviewBytes
{
    std::vector<uint8_t> jpeg, fitted;
    int32_t width = 0, height = 0;
};

PreviewBytes RunPreview(const std::string& path, int32_t box, CWorkerPool* pool)
{
    CFileTypeRegistry registry("", nullptr, 0);
    CImageLoadJob job(&registry, box, box, new CStringObject(path.c_str()), 85);
    job.SetWorkerPool(pool);
    int32_t profileLength = 0;
    std::unique_ptr<uint8_t[]> profile(job.GetEmbeddedIccProfile(&profileLength));
    ColorTransformSpec colour;
    if (profile) {
        colour.inputProfile = cmsOpenProfileFromMem(profile.get(), cmsUInt32Number(profileLength));
        colour.outputProfile = cmsCreate_sRGBProfile();
        colour.enabled = 1;
    }
    PreviewBytes result;
    int32_t mode = 0, size = 0;
    std::unique_ptr<uint8_t[]> data(
        job.Run(&mode, &result.width, &result.height, &size, nullptr, false, profile ? &colour : nullptr, 0, nullptr));
    if (data)
        result.jpeg.assign(data.get(), data.get() + size);
    int32_t fittedSize = 0;
    if (const uint8_t* fitted = job.GetFittedPixels(&fittedSize))
        result.fitted.assign(fitted, fitted + fittedSize);
    if (colour.inputProfile != nullptr)
        cmsCloseProfile(colour.inputProfile);
    if (colour.outputProfile != nullptr)
        cmsCloseProfile(colour.outputProfile);
    return result;
}

TEST(LoadJobTest, PoolGivesTheSamePreview)
{
    const std::string dir = ScratchDir("loadjob-pool");
    const std::string photo = TOVIX_TESTDATA_DIR "/photos/gps/DSCN0010.jpg";
    const std::string profiled = TOVIX_TESTDATA_DIR "/photos/xmp/BlueSquare.jpg";
    // With and without a profile, grey, decoded scaled and in full, fitted heights that do not
    // split evenly into bands, and a box too small for more than two bands.
    struct Case { const char* name; std::string make; int32_t box; bool profile; };
    const Case cases[] = {
        {"profile.jpg", "-resize 2400x1700!", 1024, true},
        {"plain.jpg", "-resize 1030x777! -strip", 1024, false},
        {"grey.jpg", "-resize 1500x997! -colorspace Gray -strip", 1024, false},
        {"small.jpg", "-resize 301x203!", 128, true},
    };
    CWorkerPool pool(3);
    for (const Case& c : cases) {
        const std::string path = dir + "/" + c.name;
        ASSERT_TRUE(RunTool("convert '" + photo + "' " + c.make + " '" + path + "'")) << c.name;
        if (c.profile)
            ASSERT_TRUE(RunTool("exiftool -q -overwrite_original -TagsFromFile '" + profiled + "' -ICC_Profile '" +
                                path + "' >/dev/null 2>&1"))
                << c.name;
        const PreviewBytes alone = RunPreview(path, c.box, nullptr);
        const PreviewBytes spread = RunPreview(path, c.box, &pool);
        ASSERT_FALSE(alone.jpeg.empty()) << c.name;
        EXPECT_EQ(spread.width, alone.width) << c.name;
        EXPECT_EQ(spread.height, alone.height) << c.name;
        EXPECT_TRUE(spread.fitted == alone.fitted) << c.name;
        EXPECT_TRUE(spread.jpeg == alone.jpeg) << c.name;
    }
}

// Every pure rotation of the sample set comes out upright once turned by the rotation code,
// decoded in full and from an embedded thumbnail made of the stored pixels.
class LoadJobOrientationTest : public ::testing::TestWithParam<std::string>
{
};

TEST_P(LoadJobOrientationTest, UprightOnBothPaths)
{
    ASSERT_TRUE(HaveTool("exiftool"));
    ASSERT_TRUE(HaveTool("djpeg"));
    const std::string name = GetParam();
    const std::string dir = ScratchDir("loadjob-orient-" + name);
    const std::string original = std::string(TOVIX_TESTDATA_DIR) + "/photos/orientation/" + name + ".jpg";
    const std::string copy = dir + "/" + name + ".jpg";
    ASSERT_TRUE(RunTool("cp '" + original + "' '" + copy + "'"));
    ASSERT_TRUE(RunTool("/usr/bin/convert '" + original + "' -strip -resize 160x160 -quality 90 '" + dir +
                        "/thumb.jpg'"));
    ASSERT_TRUE(RunTool("exiftool -q -overwrite_original '-ThumbnailImage<=" + dir + "/thumb.jpg' '" + copy + "'"));

    for (const bool withInfo : {false, true}) {
        SCOPED_TRACE(withInfo ? "embedded thumbnail" : "full decode");
        Result r = RunJob(copy, 128, withInfo);
        ASSERT_TRUE(r.data);
        EXPECT_EQ(r.keptPixels, !withInfo);   // only a full decode keeps pixels
        const Picture upright = Turn(Pixels(r, dir), r.rotation);
        ASSERT_TRUE(upright.ok);
        const Picture reference = ParseNetpbm(Capture("/usr/bin/convert '" + original + "' -auto-orient -resize " +
                                                      std::to_string(upright.width) + "x" +
                                                      std::to_string(upright.height) + "! -depth 8 ppm:-"));
        const double difference = MeanDifference(upright, reference);
        EXPECT_LT(difference, 12.0) << "rotation code " << r.rotation;
        // The same picture turned half a turn further is clearly wrong, so the check has teeth.
        EXPECT_GT(MeanDifference(Turn(upright, 2), reference), difference + 10.0);
    }
}

INSTANTIATE_TEST_SUITE_P(PureRotations, LoadJobOrientationTest,
                         ::testing::Values("landscape_1", "landscape_3", "landscape_6", "landscape_8", "portrait_1",
                                           "portrait_3", "portrait_6", "portrait_8"));
INSTANTIATE_TEST_SUITE_P(Mirrored, LoadJobOrientationTest,
                         ::testing::Values("landscape_2", "landscape_4", "landscape_5", "landscape_7", "portrait_2",
                                           "portrait_4", "portrait_5", "portrait_7"));

// libjpeg-turbo leaves 255 in a pixel's fourth byte where the other decoders leave 0: the
// thumbnails and previews the catalogue stores must not see that byte. A JPEG's result is the
// result of a PNG (fourth byte 0) holding the JPEG's decoded pixels, to the last stored byte,
// and those pixels are ImageMagick's.
TEST(LoadJobTest, JpegResultsAreThoseOfTheSamePixelsWithoutTheFourthByte)
{
    const std::string dir = ScratchDir("fourth-byte");
    struct Case {
        const char* name;
        const char* arguments;
        int32_t box;
    };
    const Case cases[] = {
        {"420", "-size 200x150 plasma:fractal -sampling-factor 2x2 -quality 90", 128},       // decoded whole
        {"444", "-size 333x251 plasma:fractal -sampling-factor 1x1 -quality 95", 1024},      // a preview
        {"eighth", "-size 1600x1200 plasma:fractal -sampling-factor 2x2 -quality 85", 128},  // decoded at 1/8
        {"progressive", "-size 640x480 plasma:fractal -interlace JPEG", 128},                // decoded at 1/4
        {"grey", "-size 300x200 plasma:fractal -colorspace Gray -type Grayscale", 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string jpeg = dir + "/" + c.name + ".jpg";
        ASSERT_TRUE(RunTool(std::string("/usr/bin/convert -seed 7 ") + c.arguments + " '" + jpeg + "'"));
        const Picture decoded = DecodeWithLoader(jpeg, 0, c.box, c.box);
        ASSERT_TRUE(decoded.ok);
        CFileTypeRegistry registry("", nullptr, 0);
        int32_t sourceW = 0, sourceH = 0;
        {
            CImageLoader loader(&registry);
            ASSERT_TRUE(loader.CreateDecoder(registry.TypeForFileName(jpeg.c_str())));
            ASSERT_TRUE(loader.Open(jpeg.c_str(), &sourceW, &sourceH));
        }
        if (decoded.width == sourceW) {
            Picture reference = ParseNetpbm(Capture("/usr/bin/convert '" + jpeg + "' ppm:-"));
            EXPECT_LE(MaxDifference(decoded, reference), 1) << "against ImageMagick";
        }
        const std::string raw = dir + "/" + c.name + ".rgb";
        const std::string png = dir + "/" + c.name + ".png";
        WriteFile(raw, decoded.rgb);
        ASSERT_TRUE(RunTool("/usr/bin/convert -size " + std::to_string(decoded.width) + "x" +
                            std::to_string(decoded.height) + " -depth 8 'rgb:" + raw + "' '" + png + "'"));
        const Result fromJpeg = RunJob(jpeg, c.box, false, 80);
        const Result fromPng = RunJob(png, c.box, false, 80);
        ASSERT_NE(fromJpeg.data, nullptr);
        ASSERT_NE(fromPng.data, nullptr);
        EXPECT_EQ(fromJpeg.mode, fromPng.mode);
        EXPECT_EQ(fromJpeg.width, fromPng.width);
        EXPECT_EQ(fromJpeg.height, fromPng.height);
        EXPECT_EQ(std::vector<uint8_t>(fromJpeg.data.get(), fromJpeg.data.get() + fromJpeg.size),
                  std::vector<uint8_t>(fromPng.data.get(), fromPng.data.get() + fromPng.size))
            << "stored bytes";
    }
}
