// The stored-thumbnail decoder: JPEG blobs against djpeg, raw blobs, grey and foreign
// streams, a caller's buffer, damaged data.
#include "imaging/CImageRecord.h"
#include "imaging/CJpegBlobDecoder.h"
#include "support/DecoderTestSupport.h"
#include "ui/CDibBitmap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace dectest;

namespace {

std::vector<uint8_t> MakeJpeg(const std::string& dir, const std::string& name, const std::string& arguments)
{
    const std::string path = dir + "/" + name;
    EXPECT_TRUE(RunTool("/usr/bin/convert " + arguments + " '" + path + "'")) << arguments;
    return ReadFile(path);
}

// djpeg's pixels as R, G, B (grey widened to three equal bytes).
std::vector<uint8_t> Djpeg(const std::string& dir, const std::vector<uint8_t>& jpeg)
{
    WriteFile(dir + "/ref.jpg", jpeg);
    Picture p = ParseNetpbm(Capture("djpeg -pnm '" + dir + "/ref.jpg'"));
    return p.rgb;
}

} // namespace

TEST(BlobDecoderTest, JpegBlobDecodesToDjpegPixelsInABufferMadeHere)
{
    ASSERT_TRUE(HaveTool("djpeg"));
    const std::string dir = ScratchDir("blob-jpeg");
    const std::vector<uint8_t> jpeg =
        MakeJpeg(dir, "thumb.jpg", "-size 160x120 gradient:'rgb(250,20,10)'-'rgb(5,90,240)' -quality 90");
    CJpegBlobDecoder decoder;
    CImageRecord record;
    uint8_t* pixels = decoder.DecodeBlob(&record, jpeg.data(), int32_t(jpeg.size()), 0, 0, 0);
    std::unique_ptr<uint8_t[]> owned(pixels);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels, record.pixels);
    int32_t w = 0, h = 0;
    decoder.GetSize(&w, &h);
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 120);
    const std::vector<uint8_t> expected = Djpeg(dir, jpeg);
    ASSERT_EQ(expected.size(), 57600u);
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 57600), expected);
    // The rest of the buffer (room for 4 bytes a pixel) is zeroed, not left undefined.
    EXPECT_EQ(std::vector<uint8_t>(pixels + 57600, pixels + 76800), std::vector<uint8_t>(19200, 0));

    // A second blob into the same record reuses the buffer when its size is given.
    const std::vector<uint8_t> other = MakeJpeg(dir, "other.jpg", "-size 160x120 xc:'rgb(30,200,70)' -quality 90");
    EXPECT_EQ(decoder.DecodeBlob(&record, other.data(), int32_t(other.size()), 160, 120, 0), pixels);
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 57600), Djpeg(dir, other));
}

TEST(BlobDecoderTest, GreyBlobBecomesGreyRgbAndForeignColourSpacesStayZero)
{
    const std::string dir = ScratchDir("blob-grey");
    const std::vector<uint8_t> grey = MakeJpeg(dir, "grey.jpg", "-size 40x30 gradient: -colorspace Gray -type Grayscale");
    CJpegBlobDecoder decoder;
    CImageRecord record;
    std::unique_ptr<uint8_t[]> pixels(decoder.DecodeBlob(&record, grey.data(), int32_t(grey.size()), 0, 0, 0));
    ASSERT_TRUE(pixels);
    const std::vector<uint8_t> levels = Djpeg(dir, grey);   // djpeg gives PGM: one byte a pixel
    ASSERT_EQ(levels.size(), 40u * 30u * 3u);
    EXPECT_EQ(std::vector<uint8_t>(pixels.get(), pixels.get() + levels.size()), levels);

    const std::vector<uint8_t> cmyk = MakeJpeg(dir, "cmyk.jpg", "-size 20x10 xc:red -colorspace CMYK");
    CImageRecord other;
    std::unique_ptr<uint8_t[]> none(decoder.DecodeBlob(&other, cmyk.data(), int32_t(cmyk.size()), 0, 0, 0));
    ASSERT_TRUE(none);
    EXPECT_EQ(std::vector<uint8_t>(none.get(), none.get() + 800), std::vector<uint8_t>(800, 0));
}

TEST(BlobDecoderTest, RawBlobMustMatchItsSizeExactly)
{
    std::vector<uint8_t> buffer(240, 0xEE);
    CImageRecord record;
    record.pixels = buffer.data();
    CJpegBlobDecoder decoder;
    std::vector<uint8_t> raw(240);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = uint8_t(i);
    EXPECT_EQ(decoder.DecodeBlob(&record, raw.data(), 239, 10, 8, 1), buffer.data());
    EXPECT_EQ(buffer, std::vector<uint8_t>(240, 0xEE));
    decoder.DecodeBlob(&record, raw.data(), 240, 10, 8, 1);
    EXPECT_EQ(buffer, raw);
    int32_t w = -1, h = -1;
    decoder.GetSize(&w, &h);
    EXPECT_EQ(w, 0);   // raw blobs leave the JPEG size alone
    EXPECT_EQ(h, 0);
    // An unknown form does nothing.
    std::vector<uint8_t> zeros(240, 0);
    EXPECT_EQ(decoder.DecodeBlob(&record, zeros.data(), 240, 10, 8, 7), buffer.data());
    EXPECT_EQ(buffer, raw);
}

TEST(BlobDecoderTest, DamagedOrOversizedBlobsLeaveTheBufferAlone)
{
    const std::string dir = ScratchDir("blob-damaged");
    const std::vector<uint8_t> jpeg = MakeJpeg(dir, "big.jpg", "-size 64x48 xc:blue");
    CJpegBlobDecoder decoder;

    // A caller's buffer sized for a smaller picture is not overrun.
    std::vector<uint8_t> small(32 * 24 * 3, 0x11);
    CImageRecord record;
    record.pixels = small.data();
    decoder.DecodeBlob(&record, jpeg.data(), int32_t(jpeg.size()), 32, 24, 0);
    EXPECT_EQ(small, std::vector<uint8_t>(small.size(), 0x11));

    // Garbage and a stream cut inside its header end the decode, not the process.
    const std::vector<uint8_t> garbage(500, 0x5A);
    CImageRecord empty;
    EXPECT_EQ(decoder.DecodeBlob(&empty, garbage.data(), int32_t(garbage.size()), 0, 0, 0), nullptr);
    EXPECT_EQ(decoder.DecodeBlob(&empty, jpeg.data(), 100, 0, 0, 0), nullptr);
    EXPECT_EQ(decoder.DecodeBlob(&empty, nullptr, 100, 0, 0, 0), nullptr);
}

// The grid's straight decode into a bitmap gives the bits of the buffer path (DecodeBlob, then
// SetPixelsRGB) for every kind of stored stream, damaged ones included; streams of another
// size or colour space, or no JPEG at all, are left to that path.
TEST(BlobDecoderTest, StraightBitmapDecodeMatchesTheBufferPath)
{
    const std::string dir = ScratchDir("blob-bitmap");
    struct Case {
        const char* name;
        const char* arguments;
        int32_t width, height;
    };
    const Case cases[] = {
        {"420.jpg", "-size 161x121 plasma: -sampling-factor 2x2 -quality 90", 161, 121},
        {"422.jpg", "-size 160x120 plasma: -sampling-factor 2x1 -quality 75", 160, 120},
        {"444.jpg", "-size 47x33 plasma: -sampling-factor 1x1 -quality 95", 47, 33},
        {"grey.jpg", "-size 90x70 plasma: -colorspace Gray -type Grayscale", 90, 70},
        {"progressive.jpg", "-size 120x160 plasma: -interlace JPEG", 120, 160},
    };
    auto bufferPath = [](const std::vector<uint8_t>& jpeg, size_t size, int32_t w, int32_t h) {
        CJpegBlobDecoder decoder;
        CImageRecord record;
        std::vector<uint8_t> pixels(size_t(w) * h * 4, 0);
        record.pixels = pixels.data();
        decoder.DecodeBlob(&record, jpeg.data(), int32_t(size), w, h, 0);
        CDibBitmap bitmap(w, h, true);
        bitmap.Create();
        bitmap.SetPixelsRGB(pixels.data(), 3);
        return ColourBytes(bitmap.GetBits(), size_t(w) * h);
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> jpeg = MakeJpeg(dir, c.name, c.arguments);
        // The whole stream, and one cut after two thirds (libjpeg pads the rest with grey).
        for (size_t size : {jpeg.size(), jpeg.size() * 2 / 3}) {
            std::unique_ptr<CDibBitmap> bitmap(
                CJpegBlobDecoder::DecodeToBitmap(jpeg.data(), int32_t(size), c.width, c.height));
            ASSERT_TRUE(bitmap) << c.name << " " << size;
            int32_t w = 0, h = 0;
            bitmap->GetSize(&w, &h);
            EXPECT_EQ(w, c.width);
            EXPECT_EQ(h, c.height);
            EXPECT_EQ(ColourBytes(bitmap->GetBits(), size_t(w) * h), bufferPath(jpeg, size, c.width, c.height))
                << c.name << " " << size;
        }
    }

    const std::vector<uint8_t> jpeg = MakeJpeg(dir, "other.jpg", "-size 64x48 plasma:");
    const std::vector<uint8_t> cmyk = MakeJpeg(dir, "cmyk.jpg", "-size 64x48 xc:red -colorspace CMYK");
    const std::vector<uint8_t> garbage(500, 0x5A);
    EXPECT_EQ(CJpegBlobDecoder::DecodeToBitmap(jpeg.data(), int32_t(jpeg.size()), 48, 64), nullptr);
    EXPECT_EQ(CJpegBlobDecoder::DecodeToBitmap(cmyk.data(), int32_t(cmyk.size()), 64, 48), nullptr);
    EXPECT_EQ(CJpegBlobDecoder::DecodeToBitmap(garbage.data(), int32_t(garbage.size()), 64, 48), nullptr);
    EXPECT_EQ(CJpegBlobDecoder::DecodeToBitmap(jpeg.data(), 100, 64, 48), nullptr);
    EXPECT_EQ(CJpegBlobDecoder::DecodeToBitmap(nullptr, 100, 64, 48), nullptr);
}
