// What the TIFF decoder reads of a file's directory, and the PNG decoder's alpha bytes.
#include "support/DecoderTestSupport.h"

#include "core/CStringObject.h"
#include "imaging/CPngDecoder.h"
#include "imaging/CTiffDecoder.h"
#include "imaging/ImageInfo.h"
#include "ui/CDibBitmap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace dectest;

namespace {

using Bytes = std::vector<uint8_t>;

TEST(DecoderTiffPngTest, TiffDirectoryFillsTheImageInformation)
{
    // The decoder must keep the stored resolution and express its unit in centimetres per inch:
    // 100 per centimetre gives Xresolution 100 and ResolutionUnit 2.54, whose product is 254
    // pixels per inch.
    const std::string dir = ScratchDir("tiffinfo");
    const std::string path = dir + "/info.tif";
    ASSERT_TRUE(RunTool("convert -size 5x3 xc:gray -density 100 -units PixelsPerCentimeter -compress none '" + path + "'"));
    // Tag 315 (Artist) gets 40 characters, more than author_creator keeps: the text is cut to 31
    // and must still end properly, since it is read back as a C string.
    const std::string artist(40, 'A');
    ASSERT_TRUE(RunTool("tiffset -s 315 '" + artist + "' '" + path + "'"));
    ASSERT_TRUE(RunTool("tiffset -s 271 'Tovix Camera Works' '" + path + "'"));
    CTiffDecoder decoder;
    ASSERT_TRUE(decoder.Open(path.c_str()));
    // The record comes back as a raw pointer that the caller owns, so it is tied to
    // DiscardImageInfo at once and an early ASSERT does not leak it.
    std::unique_ptr<ImageInfo, void (*)(ImageInfo*)> info(
        decoder.ReadImageInfo(new CStringObject(path.c_str())), DiscardImageInfo);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->orig_breite, 5);
    EXPECT_EQ(info->orig_hoehe, 3);
    EXPECT_FLOAT_EQ(info->ResolutionUnit, 2.54f);
    EXPECT_FLOAT_EQ(info->Xresolution, 100.0f);
    EXPECT_EQ(std::string(info->author_creator), std::string(31, 'A'));
    EXPECT_STREQ(info->cameramake, "Tovix Camera Works");
    EXPECT_EQ(info->IsExif, 1);

    // This decoder was never opened and the file does not exist. ReadImageInfo still hands out a
    // record, with zero sizes, so for TIFF a non-null result does not mean that a file was read.
    CTiffDecoder missing;
    std::unique_ptr<ImageInfo, void (*)(ImageInfo*)> empty(
        missing.ReadImageInfo(new CStringObject((dir + "/none.tif").c_str())), DiscardImageInfo);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->orig_breite, 0);
}

// A TIFF taken on its side carries the turn in its orientation tag, as an Exif block does.
TEST(DecoderTiffPngTest, TiffOrientationTagIsRead)
{
    const std::string dir = ScratchDir("tifforientation");
    const std::string path = dir + "/turned.tif";
    ASSERT_TRUE(RunTool("convert -size 6x4 xc:red -compress none '" + path + "'"));
    // These are the values for upright, half turn and the two quarter turns. Tag 274 is rewritten
    // in the same file, and a fresh decoder each round keeps a value from the round before from
    // passing as this one.
    for (int orientation : {1, 3, 6, 8}) {
        ASSERT_TRUE(RunTool("tiffset -s 274 " + std::to_string(orientation) + " '" + path + "'"));
        CTiffDecoder decoder;
        ASSERT_TRUE(decoder.Open(path.c_str()));
        std::unique_ptr<ImageInfo, void (*)(ImageInfo*)> info(
            decoder.ReadImageInfo(new CStringObject(path.c_str())), DiscardImageInfo);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->orientation, orientation);
    }
}

// Samples stored a plane after the other (several strips a plane) are read into their bytes of
// the picture: whole as ImageMagick reads the file, shrunk for a box as the same picture stored
// pixel by pixel is.
TEST(DecoderTiffPngTest, SeparatePlanesAreReadAsTheSamePictureStoredByPixel)
{
    ASSERT_TRUE(HaveTool("convert") && HaveTool("tiffcp") && HaveTool("tiffinfo"));
    const std::string dir = ScratchDir("tiffplanes");
    for (int depth : {8, 16}) {
        SCOPED_TRACE(depth);
        const std::string pixels = dir + "/pixels" + std::to_string(depth) + ".tif";
        const std::string planes = dir + "/planes" + std::to_string(depth) + ".tif";
        // The turned gradient varies in both directions and differs between the channels, so a
        // swapped plane or a misplaced strip changes pixels. With 8 rows a strip, 37 rows make
        // five strips a plane, the last of only 5 rows.
        ASSERT_TRUE(RunTool("convert -size 61x37 gradient:'rgb(250,20,90)'-'rgb(10,200,160)' -rotate 30 "
                            "-gravity center -extent 61x37 -depth " + std::to_string(depth) +
                            " -compress none '" + pixels + "'"));
        // tiffcp writes separate planes of 8 bits only.
        ASSERT_TRUE(RunTool(depth == 8 ? "tiffcp -p separate -c lzw -r 8 '" + pixels + "' '" + planes + "'"
                                       : "convert '" + pixels + "' -interlace plane -compress lzw "
                                         "-define tiff:rows-per-strip=8 '" + planes + "'"));
        bool ok = false;
        // Without this check a tool that quietly wrote interleaved samples would let the test pass
        // without reading a single separate plane.
        const Bytes told = Capture("tiffinfo '" + planes + "'", &ok);
        ASSERT_TRUE(ok);
        ASSERT_NE(std::string(told.begin(), told.end()).find("Planar Configuration: separate image planes"),
                  std::string::npos);

        const Picture whole = DecodeWithLoader(planes, 3);
        const Picture reference = ImageMagickRgb(planes);
        ASSERT_TRUE(whole.ok && reference.ok);
        // 8-bit samples must match exactly; 16-bit ones may be one level off after their reduction
        // to 8 bits.
        EXPECT_LE(MaxDifference(whole, reference), depth == 8 ? 0 : 1);
        for (const auto& [w, h] : {std::pair{20, 12}, std::pair{7, 5}}) {
            const Picture shrunk = DecodeWithLoader(planes, 3, w, h);
            // The reference for shrunk pictures is the interleaved file read by the same loader,
            // not ImageMagick, so that the way of scaling cancels out and the storage of the
            // samples is what is compared.
            const Picture byPixel = DecodeWithLoader(pixels, 3, w, h);
            ASSERT_TRUE(shrunk.ok && byPixel.ok);
            // Makes sure the box had an effect: two pictures of full size would also compare
            // equal.
            EXPECT_LT(shrunk.width, 61);
            EXPECT_EQ(MaxDifference(shrunk, byPixel), 0);
        }
    }
}

// Decodes a PNG into a bitmap of its own size and returns the pixels, four bytes each. A failed
// Open, Create or Decode gives an empty vector, so callers cannot tell which step refused.
Bytes DecodePng(const std::string& path)
{
    CPngDecoder decoder;
    if (!decoder.Open(path.c_str()))
        return {};
    int32_t w = 0, h = 0;
    decoder.GetSize(&w, &h);
    CDibBitmap sink(w, h, false);
    if (!sink.Create() || !decoder.Decode(&sink, false, nullptr))
        return {};
    // Copies the whole picture from row 0 on in one go, which relies on the rows lying top down in
    // memory without gaps.
    return Bytes(sink.GetRow(0), sink.GetRow(0) + size_t(w) * size_t(h) * 4);
}

TEST(DecoderTiffPngTest, PngAlphaBytes)
{
    const std::string dir = ScratchDir("pngalpha");
    // 1-bit grey with the black level transparent (a tRNS chunk).
    const std::string grey = dir + "/g1.png";
    ASSERT_TRUE(RunTool("convert -size 4x1 xc:black -fill white -draw 'point 0,0' -transparent black "
                        "-define png:bit-depth=1 -define png:color-type=0 '" + grey + "'"));
    // Only the first pixel was painted white, so it is opaque; the three black ones match the
    // transparent level and get alpha 0.
    EXPECT_EQ(DecodePng(grey), (Bytes{255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // 16-bit RGB without alpha: the high bytes and an opaque alpha.
    const std::string wide = dir + "/r16.png";
    ASSERT_TRUE(RunTool("convert -size 2x1 xc:'rgb(200,100,50)' -depth 16 PNG48:'" + wide + "'"));
    // In 16 bits 200 is stored as 200 * 257 = 51400 = 0xC8C8, whose high byte is 200 again.
    EXPECT_EQ(DecodePng(wide), (Bytes{200, 100, 50, 255, 200, 100, 50, 255}));
    // Not a PNG at all.
    WriteFile(dir + "/fake.png", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0});
    // The bytes are the start of a JPEG under a .png name, so the content has to decide, not the
    // extension.
    EXPECT_TRUE(DecodePng(dir + "/fake.png").empty());
}

} // namespace
