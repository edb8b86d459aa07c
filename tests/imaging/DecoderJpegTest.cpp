// The JPEG decoder against libjpeg-turbo's own djpeg, CMYK files against ImageMagick, and the
// colour-managed path against LittleCMS's jpgicc.
#include "support/DecoderTestSupport.h"

#include "imaging/CImageDecoder.h"
#include "core/CStringObject.h"
#include "core/CWorkerPool.h"
#include "imaging/CJpegDecoder.h"
#include "imaging/CProgressListener.h"
#include "imaging/ImageInfo.h"
#include "ui/CDibBitmap.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdio>
#include <jpeglib.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace dectest;

namespace {

using Bytes = std::vector<uint8_t>;

// The first photo has a special role: other tests rely on its 640 x 480 size, its NIKON camera
// name and its Exif thumbnail. A replacement must go elsewhere in the list.
const char* kPhotos[] = {
    "/photos/gps/DSCN0010.jpg",
    "/photos/exif-org/canon-ixus.jpg",
    "/photos/exif-org/kodak-dc240.jpg",
    "/photos/exif-org/olympus-d320l.jpg",
};

// Gives the reference pixels by parsing djpeg's PPM output. A failed run returns a default
// Picture, so callers check ok before trusting a comparison. A null scale means full size.
Picture Djpeg(const std::string& path, const char* scale = nullptr)
{
    bool ok = false;
    std::string command = "djpeg -ppm ";
    if (scale != nullptr)
        command += std::string("-scale ") + scale + " ";
    const Bytes out = Capture(command + "'" + path + "'", &ok);
    return ok ? ParseNetpbm(out) : Picture{};
}

// The ICC profile embedded in a JPEG, read with libjpeg.
Bytes EmbeddedProfile(const std::string& path)
{
    Bytes profile;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return profile;
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    // The standard libjpeg error handler ends the process on a fatal error, so this helper needs a
    // file whose headers are readable. A file cut inside its scan data still qualifies, because
    // only the header is read.
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    // This has to come before jpeg_read_header, which otherwise skips the APP2 segments that carry
    // the profile. The 0xFFFF limit keeps each segment whole.
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    JOCTET* data = nullptr;
    unsigned int length = 0;
    // libjpeg joins the profile's segments into one block from malloc that the caller owns, hence
    // the copy followed by std::free. Without a profile the result stays empty.
    if (jpeg_read_icc_profile(&info, &data, &length)) {
        profile.assign(data, data + length);
        std::free(data);
    }
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return profile;
}

TEST(DecoderJpegTest, RowsEqualDjpeg)
{
    ASSERT_TRUE(HaveTool("djpeg"));
    for (const char* photo : kPhotos) {
        const std::string path = std::string(TOVIX_TESTDATA_DIR) + photo;
        const Picture expected = Djpeg(path);
        ASSERT_TRUE(expected.ok) << photo;
        const Picture actual = DecodeWithLoader(path);
        ASSERT_TRUE(actual.ok) << photo;
        EXPECT_EQ(MaxDifference(actual, expected), 0) << photo;
    }
}

TEST(DecoderJpegTest, DecodeBoxChoosesTheSmallestScaleThatCoversIt)
{
    const std::string path = std::string(TOVIX_TESTDATA_DIR) + kPhotos[0];   // 640 x 480
    struct Case { int32_t box; const char* scale; int32_t width; };
    // The scaled widths are 80, 160, 320 and 640. A box of 80 is met exactly by 1/8, while 81
    // needs 1/4. For 321 the box height is 321 * 3 / 4 = 240, which 1/2 would still cover, so the
    // width alone forces full size. A box of 1024 shows that the picture is not enlarged.
    for (const Case& c : {Case{80, "1/8", 80}, Case{81, "1/4", 160}, Case{128, "1/4", 160},
                          Case{300, "1/2", 320}, Case{321, nullptr, 640}, Case{1024, nullptr, 640}}) {
        const Picture actual = DecodeWithLoader(path, 0, c.box, c.box * 3 / 4);
        ASSERT_TRUE(actual.ok) << c.box;
        EXPECT_EQ(actual.width, c.width) << c.box;
        const Picture expected = Djpeg(path, c.scale);
        EXPECT_EQ(MaxDifference(actual, expected), 0) << c.box;
    }
}

TEST(DecoderJpegTest, CmykFilesGetTheirColours)
{
    const std::string dir = ScratchDir("jpegcmyk");
    const std::string path = dir + "/cmyk.jpg";
    ASSERT_TRUE(RunTool("convert '" TOVIX_TESTDATA_DIR "/photos/gps/DSCN0010.jpg' -resize 61x41! "
                        "-colorspace CMYK -quality 95 '" + path + "'"));
    const Picture expected = ImageMagickRgb(path);
    const Picture actual = DecodeWithLoader(path);
    ASSERT_TRUE(expected.ok);
    ASSERT_TRUE(actual.ok);
    // The lower bound matters as much as the upper one: a negative result would otherwise pass the
    // check for at most 1.
    const int difference = MaxDifference(actual, expected);
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, 1);

    // Stored (inverted) c = 255, m = 0, y = 0, k = 255: no cyan, full magenta and yellow.
    const uint8_t stored[4] = {255, 0, 0, 255};
    uint8_t rgb[3];
    CmykRowToRgb(stored, 4, rgb, 3, 1, true);
    EXPECT_EQ(Bytes(rgb, rgb + 3), (Bytes{255, 0, 0}));
}

// A wide-gamut RGB profile (Adobe RGB primaries, gamma 2.2) saved into the folder; its path.
std::string WideProfile(const std::string& dir)
{
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE wide = cmsCreateRGBProfile(&white, &primaries, curves);
    // The same curve serves all three channels and is stored in the profile when it is created, so
    // it is freed once, here, and not once per array element.
    cmsFreeToneCurve(gamma);
    const std::string icc = dir + "/wide.icc";
    const bool saved = cmsSaveProfileToFile(wide, icc.c_str());
    cmsCloseProfile(wide);
    return saved ? icc : std::string();
}

TEST(DecoderJpegTest, EmbeddedProfileConvertsToSrgbLikeLittleCms)
{
        const std::string dir = ScratchDir("jpegicc");
    // A wide-gamut RGB profile embedded into a JPEG.
    const std::string icc = WideProfile(dir);
    ASSERT_FALSE(icc.empty());
    const std::string path = dir + "/wide.jpg";
    ASSERT_TRUE(RunTool("convert '" TOVIX_TESTDATA_DIR "/photos/gps/DSCN0010.jpg' -resize 97x61! "
                        "-profile '" + icc + "' -quality 92 '" + path + "'"));

    // Reference: jpgicc converts with the embedded profile to sRGB and writes a JPEG at
    // quality 100 without subsampling, which djpeg reads back.
    ASSERT_TRUE(HaveTool("jpgicc"));
    ASSERT_TRUE(RunTool("jpgicc -q100 '" + path + "' '" + dir + "/srgb.jpg'"));
    const Picture expected = Djpeg(dir + "/srgb.jpg");
    ASSERT_TRUE(expected.ok);

    const Bytes embedded = EmbeddedProfile(path);
    ASSERT_FALSE(embedded.empty());
    ColorTransformSpec request;
    // The test owns both profile handles. They have to stay open until Decode has used them and
    // are closed right after it.
    request.enabled = 1;
    request.inputProfile = cmsOpenProfileFromMem(embedded.data(), cmsUInt32Number(embedded.size()));
    request.outputProfile = cmsCreate_sRGBProfile();
    CJpegDecoder decoder;
    ASSERT_TRUE(decoder.Open(path.c_str()));
    CDibBitmap sink(97, 61, false);
    ASSERT_TRUE(sink.Create());
    ASSERT_TRUE(decoder.Decode(&sink, false, &request));
    cmsCloseProfile(request.inputProfile);
    cmsCloseProfile(request.outputProfile);
    Picture actual;
    actual.width = 97;
    actual.height = 61;
    // The sink holds 4 bytes per pixel and the reference 3, so the fourth byte is dropped to make
    // the two arrays comparable.
    for (int32_t y = 0; y < 61; ++y)
        for (int32_t x = 0; x < 97; ++x)
            for (int c = 0; c < 3; ++c)
                actual.rgb.push_back(sink.GetRow(y)[x * 4 + c]);
    // A difference of 1 is allowed because the reference has been through a second JPEG encoding.
    // The later check against the unconverted picture asks for more than 3, so a decoder that
    // ignored the profile could not pass both.
    const int difference = MaxDifference(actual, expected);
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, 1);
    // And the profile did change the picture.
    EXPECT_GT(MaxDifference(actual, Djpeg(path)), 3);
}

// One decode of a file with its embedded profile (if any) converted to sRGB: the sink's bytes.
struct PoolDecode
{
    // A file cut in its scan data gives opened true and complete false. Keeping the two apart lets
    // the test tell a refused header from a decode that ran out of data.
    bool opened = false;
    bool complete = false;
    int32_t width = 0, height = 0;
    Bytes bits;
};

PoolDecode DecodeOnPool(const std::string& path, CWorkerPool* pool, int32_t box)
{
    PoolDecode result;
    const Bytes embedded = EmbeddedProfile(path);
    ColorTransformSpec request;
    // Without an embedded profile the request is still passed, but disabled and with no handles
    // set. That is why the closing code below tests each handle for null.
    request.enabled = embedded.empty() ? 0 : 1;
    if (!embedded.empty()) {
        request.inputProfile = cmsOpenProfileFromMem(embedded.data(), cmsUInt32Number(embedded.size()));
        request.outputProfile = cmsCreate_sRGBProfile();
    }
    CJpegDecoder decoder;
    decoder.SetWorkerPool(pool);
    decoder.SetDecodeBox(box, box);
    result.opened = decoder.Open(path.c_str());
    if (result.opened) {
        // The size is asked for after Open, since it depends on both the header and the box. The
        // sink must match the scaled size, not the size stored in the file.
        decoder.GetDecodeSize(&result.width, &result.height);
        CDibBitmap sink(result.width, result.height, false);
        if (sink.Create()) {
            result.complete = decoder.Decode(&sink, false, &request);
            // The bytes are copied even when Decode returned false, so the rows of a cut file can
            // be compared too.
            result.bits.assign(sink.GetBits(), sink.GetBits() + size_t(result.width) * size_t(result.height) * 4);
        }
    }
    if (request.inputProfile != nullptr)
        cmsCloseProfile(request.inputProfile);
    if (request.outputProfile != nullptr)
        cmsCloseProfile(request.outputProfile);
    return result;
}

TEST(DecoderJpegTest, PoolGivesTheSameRowsAsTheDecodingThread)
{
    const std::string dir = ScratchDir("jpegpool");
    const std::string icc = WideProfile(dir);
    ASSERT_FALSE(icc.empty());
    const std::string photo = TOVIX_TESTDATA_DIR "/photos/gps/DSCN0010.jpg";
    // Rows are converted in bands of 16: heights that end in a short band, one under a band,
    // scaled decoding, every colour space of the colour path, and files that end early.
    struct Case { const char* name; std::string make; int32_t box; bool complete; };
    // In bands of 16, 77 rows make four full bands and one of 13, 53 rows end in a band of 5, and
    // 177 rows end in a band of a single row. The picture of 5 rows does not fill one band.
    const Case cases[] = {
        {"profile.jpg", "-resize 203x77! -profile '" + icc + "' -quality 92", 0, true},
        {"profilescaled.jpg", "-resize 403x155! -profile '" + icc + "' -quality 92", 200, true},
        {"onebandless.jpg", "-resize 9x5! -profile '" + icc + "'", 0, true},
        {"grey.jpg", "-resize 131x53! -colorspace Gray", 0, true},
        {"cmyk.jpg", "-resize 61x41! -colorspace CMYK -quality 95", 0, true},
        {"cut.jpg", "-resize 203x177! -profile '" + icc + "' -quality 92", 0, false},
        {"cutgrey.jpg", "-resize 203x177! -colorspace Gray", 0, false},
    };
    // One pool serves all the cases, and the cut files come last. The CMYK decode after the loop
    // therefore also shows that the pool still works after decodes that failed.
    CWorkerPool pool(3);
    for (const Case& c : cases) {
        const std::string path = dir + "/" + c.name;
        // Without the photo's Exif block the file is mostly scan data.
        ASSERT_TRUE(RunTool("convert '" + photo + "' -strip " + c.make + " '" + path + "'")) << c.name;
        if (!c.complete) {
            // The scan data cut off a little after its middle: libjpeg pads the rest with grey.
            Bytes bytes = ReadFile(path);
            // Three fifths of the file keeps the headers intact, so Open still succeeds and the
            // failure has to come from Decode.
            bytes.resize(bytes.size() * 3 / 5);
            WriteFile(path, bytes);
        }
        const PoolDecode alone = DecodeOnPool(path, nullptr, c.box);
        const PoolDecode spread = DecodeOnPool(path, &pool, c.box);
        ASSERT_TRUE(alone.opened) << c.name;
        ASSERT_TRUE(spread.opened) << c.name;
        EXPECT_EQ(alone.complete, c.complete) << c.name;
        EXPECT_EQ(spread.complete, c.complete) << c.name;
        EXPECT_EQ(spread.width, alone.width) << c.name;
        EXPECT_EQ(spread.height, alone.height) << c.name;
        // This holds for the cut files as well: both decodes report failure, yet must leave
        // identical bytes in the sink.
        EXPECT_TRUE(spread.bits == alone.bits) << c.name;
    }
    // The profile cases did go through the transform, the grey and CMYK ones through their own
    // conversions: the pool's result is the reference tools' result.
    const Picture expected = ImageMagickRgb(dir + "/cmyk.jpg");
    const PoolDecode cmyk = DecodeOnPool(dir + "/cmyk.jpg", &pool, 0);
    Picture actual;
    actual.width = cmyk.width;
    actual.height = cmyk.height;
    for (size_t i = 0; i < cmyk.bits.size(); i += 4)
        actual.rgb.insert(actual.rgb.end(), cmyk.bits.begin() + long(i), cmyk.bits.begin() + long(i) + 3);
    EXPECT_LE(MaxDifference(actual, expected), 1);
    EXPECT_GE(MaxDifference(actual, expected), 0);
    EXPECT_EQ(cmyk.bits[3], 0) << "the fourth byte of a pixel is 0";
}

TEST(DecoderJpegTest, AListenerThatThrowsLeavesNoTaskWritingIntoTheSink)
{
    // The sink goes before the decoder: a band still converting would write into freed memory.
    const std::string dir = ScratchDir("jpegpoolthrow");
    const std::string path = dir + "/grey.jpg";
    ASSERT_TRUE(RunTool("convert '" TOVIX_TESTDATA_DIR "/photos/gps/DSCN0010.jpg' -colorspace Gray '" + path + "'"));
    struct Throwing : CProgressListener
    {
        void SetPercent(int32_t percent) override
        {
            // Throwing only from 50 percent on lets many bands of the 480 rows be handed to the
            // pool first, so the exception leaves Decode while tasks may be outstanding.
            if (percent >= 50)
                throw std::runtime_error("stop");
        }
    } progress;
    // The order of declaration matters: locals are destroyed in reverse, so the decoder goes
    // first, while the pool and the listener it was given still exist.
    CWorkerPool pool(3);
    CJpegDecoder decoder;
    decoder.SetWorkerPool(&pool);
    decoder.SetProgress(&progress);
    ASSERT_TRUE(decoder.Open(path.c_str()));
    {
        CDibBitmap sink(640, 480, false);
        ASSERT_TRUE(sink.Create());
        EXPECT_THROW(decoder.Decode(&sink, false, nullptr), std::runtime_error);
    }
    // Waiting here makes a leftover task run within this test, where a write into the freed sink
    // can show up, for example under a memory checker.
    pool.WaitAll();
}

TEST(DecoderJpegTest, ImageInformationAndProgress)
{
    const std::string path = std::string(TOVIX_TESTDATA_DIR) + kPhotos[0];
    CJpegDecoder decoder;
    ASSERT_TRUE(decoder.Open(path.c_str()));
    // DiscardImageInfo as the deleter releases the record on every way out, including the early
    // return of a failed ASSERT.
    std::unique_ptr<ImageInfo, void (*)(ImageInfo*)> info(
        decoder.ReadImageInfo(new CStringObject(path.c_str())), DiscardImageInfo);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->colorspace, 1);
    EXPECT_EQ(info->orig_breite, 640);
    EXPECT_STREQ(info->cameramake, "NIKON");
    // The record owns a copy of the Exif thumbnail, a JPEG of its own.
    ASSERT_GT(info->ThumbnailSize, 2);
    ASSERT_NE(info->ThumbnailData, nullptr);
    EXPECT_EQ(info->ThumbnailData[0], 0xFF);
    EXPECT_EQ(info->ThumbnailData[1], 0xD8);

    // Progress of a 4-row picture: reported before each row.
    struct Percentages : CProgressListener
    {
        std::vector<int32_t> seen;
        void SetPercent(int32_t percent) override { seen.push_back(percent); }
    } progress;
    const std::string dir = ScratchDir("jpegprogress");
    ASSERT_TRUE(RunTool("convert -size 8x4 xc:orange '" + dir + "/four.jpg'"));
    CJpegDecoder four;
    const std::string fourPath = dir + "/four.jpg";
    // Called before Open on purpose: a record is still returned, but its colorspace is 0, whereas
    // the opened decoder above gave 1.
    std::unique_ptr<ImageInfo, void (*)(ImageInfo*)> early(
        four.ReadImageInfo(new CStringObject(fourPath.c_str())), DiscardImageInfo);
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(early->colorspace, 0);             // the decoder was not opened yet
    four.SetProgress(&progress);
    ASSERT_TRUE(four.Open((dir + "/four.jpg").c_str()));
    CDibBitmap sink(8, 4, false);
    ASSERT_TRUE(sink.Create());
    ASSERT_TRUE(four.Decode(&sink, false, nullptr));
    // With 4 rows, the percentage before row y is y * 100 / 4, so the last report is 75 and 100 is
    // not sent.
    EXPECT_EQ(progress.seen, (std::vector<int32_t>{0, 25, 50, 75}));
}

TEST(DecoderJpegTest, ForeignCutAndDamagedFilesFailCleanly)
{
    const std::string dir = ScratchDir("jpegbad");
    const Bytes photo = ReadFile(std::string(TOVIX_TESTDATA_DIR) + kPhotos[0]);
    // The size guards the edits below: the head case takes 300 bytes, and the damage runs to size
    // / 2 + 400, which for 1001 bytes is 900 and still inside.
    ASSERT_GT(photo.size(), 1000u);
    struct Case { const char* name; Bytes bytes; bool opens; };
    Bytes damaged = photo;
    for (size_t i = photo.size() / 2; i < photo.size() / 2 + 400; ++i)
        damaged[i] = 0xFF;
    const Case cases[] = {
        {"png.jpg", {0x89, 'P', 'N', 'G', 13, 10, 26, 10}, false},
        {"empty.jpg", {}, false},
        {"soi.jpg", {0xFF, 0xD8}, false},
        {"head.jpg", Bytes(photo.begin(), photo.begin() + 300), false},
        {"half.jpg", Bytes(photo.begin(), photo.begin() + long(photo.size() / 2)), true},
    };
    for (const Case& c : cases) {
        const std::string path = dir + "/" + c.name;
        WriteFile(path, c.bytes);
        CJpegDecoder decoder;
        EXPECT_EQ(decoder.Open(path.c_str()), c.opens) << c.name;
        // Starting from -1 shows that GetSize writes 0 after a failed Open and does not just leave
        // the variables alone.
        int32_t w = -1, h = -1;
        decoder.GetSize(&w, &h);
        if (!c.opens) {
            EXPECT_EQ(w, 0) << c.name;
            continue;
        }
        CDibBitmap sink(w, h, false);
        ASSERT_TRUE(sink.Create());
        // libjpeg would pad a cut stream with grey; the decoder reports the failure instead.
        EXPECT_FALSE(decoder.Decode(&sink, false, nullptr)) << c.name;
    }
    WriteFile(dir + "/damaged.jpg", damaged);
    CJpegDecoder decoder;
    // No result is expected of the damaged file: it may be refused or decoded with wrong pixels.
    // The test asks only that the calls return, with a sink of the photo's full size in place.
    if (decoder.Open((dir + "/damaged.jpg").c_str())) {
        CDibBitmap sink(640, 480, false);
        ASSERT_TRUE(sink.Create());
        decoder.Decode(&sink, false, nullptr);
    }
}

} // namespace
