/*
 * Checks the pixel arithmetic of CRasterImage on small buffers whose results can be worked out by
 * hand: grey values, block means, histograms, compact encodings, HSV conversion, smoothing, edges
 * and plane packing. A raster is built from width, height and bytes per pixel, while the pixels
 * are passed to each call, so a buffer must hold at least what those dimensions ask for. Many
 * expected values pin down truncation, clamping or saturation, and a change in rounding would show
 * up here. Conversions are often run forwards and then back, the output of one call feeding the
 * next.
 */
#include "imaging/CRasterImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Repeats the first bpp values of the pixel w x h times. The pixel must have at least bpp values,
// or the copy runs past its end.
std::vector<uint8_t> Uniform(int32_t w, int32_t h, int32_t bpp, std::vector<uint8_t> pixel)
{
    std::vector<uint8_t> out;
    for (int32_t i = 0; i < w * h; ++i)
        out.insert(out.end(), pixel.begin(), pixel.begin() + bpp);
    return out;
}

}  // namespace

TEST(CRasterImage, GreyBytesUseTheSinglePrecisionWeights)
{
    struct Case { uint8_t c0, c1, c2, grey; };
    // Channel 2 weighs most like red (76 of 255) and channel 0 like blue (28). Equal channels come
    // out one lower, 255 as 254 and 100 as 99, so rounding to nearest would break these cases.
    const Case cases[] = {
        {255, 255, 255, 254}, {100, 100, 100, 99}, {0, 0, 255, 76},
        {255, 0, 0, 28}, {0, 255, 0, 150}, {0, 0, 0, 0},
    };
    CRasterImage raster(2, 1, 3);
    for (const auto& c : cases) {
        // The same colour twice: the second result is right only if the input advances three bytes
        // per pixel and the output one.
        const uint8_t pixels[] = {c.c0, c.c1, c.c2, c.c0, c.c1, c.c2};
        auto grey = raster.ToGreyBytes(pixels);
        EXPECT_EQ(grey[0], c.grey) << int(c.c0) << "," << int(c.c1) << "," << int(c.c2);
        EXPECT_EQ(grey[1], c.grey);
    }
    // The 4-byte form keeps channel 3.
    CRasterImage raster4(1, 1, 4);
    const uint8_t pixel[] = {100, 100, 100, 7};
    auto grey = raster4.ToGreyPixels(pixel);
    EXPECT_EQ(std::vector<uint8_t>(grey.get(), grey.get() + 4), (std::vector<uint8_t>{99, 99, 99, 7}));
}

TEST(CRasterImage, BlockGeometryOfTheSampleSize)
{
    CRasterImage raster(128, 96, 3);
    EXPECT_EQ(raster.GetBlockSize(), 8);
    // 128 / 8 = 16 blocks across and 96 / 8 = 12 down, which makes 192.
    EXPECT_EQ(raster.GetBlockHueCount(), 192);
    EXPECT_EQ(raster.GetBlockBrightnessCount(), 192);
}

TEST(CRasterImage, BlockMeansAndTheirExpansionSwapChannelsZeroAndTwo)
{
    // Two 8 x 8 blocks side by side, each of one colour. Channel 3 stays 0 in the input, yet the
    // means carry 255 there, so it is set and not averaged.
    CRasterImage raster(16, 8, 4);
    std::vector<uint8_t> pixels(16 * 8 * 4);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            uint8_t* p = &pixels[(y * 16 + x) * 4];
            p[0] = x < 8 ? 10 : 200;
            p[1] = x < 8 ? 20 : 100;
            p[2] = x < 8 ? 30 : 50;
        }
    auto means = raster.BlockMeans(pixels.data());
    EXPECT_EQ(std::vector<uint8_t>(means.get(), means.get() + 8),
              (std::vector<uint8_t>{10, 20, 30, 255, 200, 100, 50, 255}));
    // The means keep the channel order of the input; the swap happens in this step. The first
    // pixel therefore starts with the left block's 30, and the last one, at row 7 and column 15,
    // with the right block's 50.
    auto expanded = raster.ExpandBlocks(means.get());
    EXPECT_EQ(expanded[0], 30);
    EXPECT_EQ(expanded[2], 10);
    EXPECT_EQ(expanded[3], 255);
    EXPECT_EQ(expanded[(7 * 16 + 15) * 4 + 0], 50);
}

TEST(CRasterImage, HistogramsOfMissingPixelsAreEmpty)
{
    CRasterImage raster(4, 4, 3);
    auto rgb = raster.RgbHistogram(nullptr, 3);
    // Missing pixels still give an allocated block, filled with zeros, instead of a null result.
    ASSERT_TRUE(rgb);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(rgb->channelMax[c], 0);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(rgb->channel[c][i], 0);
    }
}

TEST(CRasterImage, RgbHistogramCountsSmoothsAndKeepsTheRawMaximum)
{
    CRasterImage raster(4, 4, 3);
    auto pixels = Uniform(4, 4, 3, {0, 9, 255});
    auto block = raster.RgbHistogram(pixels.data(), 3);
    EXPECT_EQ(block->channelMax[0], 16);
    EXPECT_EQ(block->channelMax[1], 16);
    // Bin 0 is never smoothed; each pass averages a bin with its already smoothed left
    // neighbour, so the count of bin 0 spreads right while a bin with an empty left side
    // halves five times.
    EXPECT_EQ(block->channel[0][0], 16);
    // Starting from 0 beside a constant 16, the five passes give 8, 12, 14, 15 and 15, since (16 +
    // 15) / 2 is cut to 15.
    EXPECT_EQ(block->channel[0][1], 15);
    // 16 halves to 8, 4, 2, 1 and finally 0. The maximum above still says 16 because it is taken
    // before smoothing.
    EXPECT_EQ(block->channel[1][9], 0);
    // Fed by bin 9 as that one shrinks, this bin goes through 4, 4, 3, 2 and 1.
    EXPECT_EQ(block->channel[1][10], 1);
}

TEST(CRasterImage, RgbHistogramBinsSaturateInsteadOfWrapping)
{
    // 256 x 257 pixels of one colour: 65,792 in one bin, more than 16 bits hold.
    CRasterImage raster(256, 257, 3);
    // Value 0 puts the pixels in bin 0, which smoothing leaves alone, so the saturated count can
    // still be read afterwards.
    std::vector<uint8_t> pixels(256 * 257 * 3, 0);
    auto block = raster.RgbHistogram(pixels.data(), 3);
    EXPECT_EQ(block->channelMax[0], 0xFFFF);
    EXPECT_EQ(block->channel[0][0], 0xFFFF);
}

TEST(CRasterImage, HsvHistogramDividesByTheWholePixelCount)
{
    // 256 x 256 pixels, all pure red: the hue bin holds every pixel, and the quotient by the
    // pixel count is 1 (a 16-bit divisor would have been 0, taken as 1, and the bin wrapped).
    CRasterImage raster(256, 256, 4);
    auto pixels = Uniform(256, 256, 4, {255, 0, 0, 255});
    auto block = raster.HsvHistogram(pixels.data(), 256, 256);
    ASSERT_TRUE(block);
    // 65,536 pixels in the bin divided by 65,536 pixels in the picture.
    EXPECT_EQ(block->hue[0], 1);
    EXPECT_EQ(block->saturation[255], 1);
    EXPECT_EQ(block->brightness[255], 1);
    EXPECT_EQ(block->hue[5], 0);
    EXPECT_EQ(block->channelMax[0], 0);   // the other half stays untouched
}

TEST(CRasterImage, HistogramComparisons)
{
    CRasterImage raster(1, 1, 3);
    ColorHistogramBlock a{}, b{};
    a.channel[0][3] = 5;
    b.channel[0][3] = 4;
    // A bin counts when the second block's value is at least the first's. Bin 3 fails here, as 4
    // does not cover 5, but passes with the arguments exchanged; bins that are zero in both count
    // as covered.
    EXPECT_EQ(raster.CountCoveringBins(&a, &b), 255);
    EXPECT_EQ(raster.CountCoveringBins(&b, &a), 256);
    a.hue[0] = 20; b.hue[0] = 12;   // |20 - 12| = 8: near
    a.hue[1] = 20; b.hue[1] = 11;   // 9 apart
    a.hue[2] = 5;                   // zero in b
    a.hue[100] = 3; b.hue[100] = 3; // beyond the 72 bins compared
    // Only bin 0 matches. Bin 2 drops out because of its zero and not because of the distance, as
    // IsNear(5, 0) is true. Bins that are zero in both blocks do not count either, or the result
    // would be far higher.
    EXPECT_EQ(raster.CountMatchingHueBins(&a, &b), 1);
    EXPECT_EQ(raster.CountMatchingHueBins(nullptr, &b), 0);
    EXPECT_TRUE(CRasterImage::IsNear(5, 0));
    EXPECT_FALSE(CRasterImage::IsNear(20, 11));
    // The limit of 8 is inclusive and holds in both directions.
    EXPECT_TRUE(CRasterImage::IsNear(20, 28));
    EXPECT_FALSE(CRasterImage::IsNear(20, 29));
}

TEST(CRasterImage, ReductionsAverageNeighbouringBinsWithoutWrapping)
{
    CRasterImage raster(1, 1, 3);
    ColorHistogramBlock block{};
    for (int i = 0; i < 4; ++i)
        block.saturation[i] = 0xFFFF;   // a 16-bit sum would wrap
    for (int i = 0; i < 5; ++i)
        block.hue[5 + i] = 10;
    for (int i = 16; i < 32; ++i)
        block.channel[2][i] = 0xF000;
    // These arrays start uninitialised, so the checks for 0 also require the reductions to write
    // their empty bins.
    uint16_t hue[72], sat[64], bright[64], r0[16], r1[16], r2[16];
    raster.ReduceHsvHistogram(block, hue, sat, bright);
    raster.ReduceRgbHistogram(block, r0, r1, r2);
    // Four bins go into one: 4 x 65,535 = 262,140 needs a wider sum before the division brings it
    // back to 65,535.
    EXPECT_EQ(sat[0], 0xFFFF);
    // Five hue bins go into one, so bins 5 to 9 form entry 1: 50 / 5 = 10. Entry 0 stays 0, which
    // shows that the groups do not overlap.
    EXPECT_EQ(hue[1], 10);
    EXPECT_EQ(hue[0], 0);
    // Sixteen bins go into one here, so bins 16 to 31 form entry 1, in channel 2 alone.
    EXPECT_EQ(r2[1], 0xF000);
    EXPECT_EQ(r0[1], 0);
}

TEST(CRasterImage, CompactEncodings)
{
    CRasterImage raster(1, 1, 4);
    const uint8_t white[] = {0xFF, 0xFF, 0xFF, 0x12};
    int32_t size = -1;
    auto b332 = raster.To332(white, &size);
    ASSERT_TRUE(b332);
    // The size is that of the fixed buffer, 160 x 120 bytes, even for a picture of one pixel.
    EXPECT_EQ(size, 19200);
    EXPECT_EQ(b332[0], 0xFF);
    // Without a residual the dropped low bits come back as zero: channel 0 keeps two bits (0xC0),
    // the other two keep three each (0xE0).
    auto back332 = raster.From332(b332.get(), nullptr);
    EXPECT_EQ(std::vector<uint8_t>(back332.get(), back332.get() + 3),
              (std::vector<uint8_t>{0xC0, 0xE0, 0xE0}));
    // The residual supplies exactly the lost bits: 0xC0 + 0x3F and 0xE0 + 0x1F are both 0xFF.
    const uint8_t residual[] = {0x3F, 0x1F, 0x1F};
    back332 = raster.From332(b332.get(), residual);
    EXPECT_EQ(std::vector<uint8_t>(back332.get(), back332.get() + 3),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xFF}));

    auto b565 = raster.To565(white, &size);
    // Unlike the 332 form, this size follows the picture: two bytes for each pixel.
    EXPECT_EQ(size, 2);
    EXPECT_EQ(raster.Size565(), 2);
    EXPECT_EQ(b565[0], 0xFF);
    EXPECT_EQ(b565[1], 0xFF);
    // Five bits survive in channels 0 and 2 (0xF8) and six in channel 1 (0xFC).
    auto back565 = raster.From565(b565.get(), nullptr);
    EXPECT_EQ(std::vector<uint8_t>(back565.get(), back565.get() + 3),
              (std::vector<uint8_t>{0xF8, 0xFC, 0xF8}));

    // A refused call also resets the size, so the 2 left by the call before does not linger.
    EXPECT_FALSE(raster.To332(nullptr, &size));
    EXPECT_EQ(size, 0);
    EXPECT_FALSE(raster.To565(nullptr, &size));
    EXPECT_FALSE(raster.From332(nullptr, nullptr));
}

TEST(CRasterImage, ThreeThreeTwoRefusesPicturesLargerThanItsBuffer)
{
    CRasterImage raster(161, 120, 4);   // 19,320 pixels > 19,200
    std::vector<uint8_t> pixels(161 * 120 * 4, 0xFF);
    int32_t size = -1;
    EXPECT_FALSE(raster.To332(pixels.data(), &size));
    EXPECT_EQ(size, 0);
    // The buffer is longer than an encoded picture needs, so the refusal comes from the dimensions
    // alone.
    EXPECT_FALSE(raster.From332(pixels.data(), nullptr));
    CRasterImage fits(160, 120, 4);
    EXPECT_TRUE(fits.To332(pixels.data(), &size));
}

TEST(CRasterImage, LumaNibbleKeepsTheHighBitsAndDecodesInRange)
{
    CRasterImage raster(2, 1, 3);
    const uint8_t pixels[] = {255, 255, 255, 0, 0, 0};
    auto luma = raster.ToLumaNibble(pixels);
    EXPECT_EQ(luma[0], 0xF0);
    EXPECT_EQ(luma[1], 0x00);
    const uint8_t bytes[] = {0xF3, 0x00};
    auto decoded = raster.FromLumaNibble(bytes);
    EXPECT_EQ(decoded[0], 255);   // 240 + 192 x 1.14 exceeds a byte: clamped
    // 246.084 is cut to 246. The low bits of 0xF3 are used twice, as 3 here and shifted up to 192
    // for channel 0.
    EXPECT_EQ(decoded[2], 246);   // 240 + 3 x 2.028
    EXPECT_EQ(decoded[3], 0);
}

TEST(CRasterImage, HsvConversions)
{
    CRasterImage raster(8, 8, 4);
    uint8_t r, g, b;
    // With saturation 0 the hue has no effect and the three channels equal the brightness.
    raster.HsvBytesToRgb(0, 0, 200, &r, &g, &b);
    EXPECT_EQ(r, 200); EXPECT_EQ(g, 200); EXPECT_EQ(b, 200);
    raster.HsvBytesToRgb(255, 255, 255, &r, &g, &b);   // 6H reduced modulo 6: sector 0
    EXPECT_EQ(r, 255); EXPECT_EQ(g, 0); EXPECT_EQ(b, 0);

    auto pixels = Uniform(8, 8, 4, {0, 0, 255, 255});
    auto hsv = raster.ToHsvPixels(pixels.data());
    EXPECT_FLOAT_EQ(hsv[0], 240.0f);
    EXPECT_FLOAT_EQ(hsv[1], 255.0f);
    EXPECT_FLOAT_EQ(hsv[2], 255.0f);
    // Hues are in degrees and can pass 255, hence 16 bits, while the other two fit a byte.
    std::vector<uint16_t> hues(64);
    std::vector<uint8_t> sats(64), brights(64);
    raster.QuantizeHsvPixels(hsv.get(), hues.data(), sats.data(), brights.data());
    EXPECT_EQ(hues[0], 240);
    // Quantizing lowers 255 to 240 in saturation and brightness; the hue of 240 stays as it is.
    EXPECT_EQ(sats[0], 240);
    EXPECT_EQ(brights[0], 240);
    auto back = raster.FromHsvPixels(hsv.get(), 4);
    EXPECT_EQ(std::vector<uint8_t>(back.get(), back.get() + 4),
              (std::vector<uint8_t>{0, 0, 255, 255}));
    // Block hues take channel 2 as red: a blue pixel reads as red.
    EXPECT_EQ(raster.BlockHues(pixels.data())[0], 0);
    EXPECT_EQ(raster.BlockBrightness(pixels.data())[0], 255);
}

TEST(CRasterImage, MeansAndSmoothing)
{
    CRasterImage raster(16, 16, 1);
    std::vector<uint8_t> zero(256, 0), bright(256, 200);
    EXPECT_EQ(raster.MeanBrightness(zero.data()), 0);
    EXPECT_EQ(raster.MeanBrightness(bright.data()), 200);
    CRasterImage tiny(2, 2, 1);   // fewer than 256 pixels: no division by zero
    EXPECT_EQ(tiny.MeanBrightness(bright.data()), 200);

    CRasterImage colour(2, 2, 3);
    const uint8_t four[] = {0, 10, 20, 4, 10, 20, 8, 10, 20, 12, 10, 21};
    // Channel 0 lands in the low byte: (0 + 4 + 8 + 12) / 4 = 6. Channel 2 sums to 81, and 81 / 4
    // is cut to 20, or 0x14. The mask leaves the top byte out of the comparison.
    EXPECT_EQ(colour.MeanColor(four) & 0xFFFFFF, 0x140A06u);

    CRasterImage smooth(3, 3, 4);
    std::vector<uint8_t> dot(36, 0);
    dot[(1 * 3 + 1) * 4] = 250;
    dot[(1 * 3 + 1) * 4 + 3] = 9;
    auto out = smooth.Smooth(dot.data());
    // The lone 250 among zeros is spread to 250 / 5 = 50, while channel 3 is carried over
    // unsmoothed, so its 9 survives.
    EXPECT_EQ(out[(1 * 3 + 1) * 4], 50);
    EXPECT_EQ(out[(1 * 3 + 1) * 4 + 3], 9);
    // The second argument is a limit: a buffer with a single colour passes with 1 and fails with
    // 0.
    EXPECT_TRUE(raster.CountColors(zero.data(), 1));
    EXPECT_FALSE(raster.CountColors(zero.data(), 0));
    EXPECT_FALSE(raster.CountColors(nullptr, 1));
}

TEST(CRasterImage, BinarizeAndEdgePattern)
{
    CRasterImage raster(4, 4, 3);
    std::vector<uint8_t> pixels(48, 129);
    // 128 and 129 lie on either side of the cut: the first becomes 0, the second 255.
    pixels[0] = 128;
    auto binary = raster.Binarize(pixels.data());
    EXPECT_EQ(binary[0], 0);
    EXPECT_EQ(binary[3], 255);
    EXPECT_EQ(binary[(3 * 4 + 3) * 3], 129);   // the last row and column are left as they were

    // A white square in black: the edge pattern's channels stay equal and inside values keep
    // to 0 or 255.
    CRasterImage edges(6, 6, 3);
    std::vector<uint8_t> square(108, 0);
    for (int y = 2; y < 4; ++y)
        for (int x = 2; x < 4; ++x)
            for (int c = 0; c < 3; ++c)
                square[(y * 6 + x) * 3 + c] = 255;
    auto pattern = edges.EdgePattern(square.data());
    for (int i = 0; i < 36; ++i) {
        EXPECT_EQ(pattern[i * 3], pattern[i * 3 + 1]);
        EXPECT_TRUE(pattern[i * 3] == 0 || pattern[i * 3] == 255);
    }
}

TEST(CRasterImage, PlanesRoundTripWithAndWithoutRunPacking)
{
    CRasterImage raster(5, 3, 4);
    std::vector<uint8_t> pixels(5 * 3 * 4);
    // The first 20 bytes are one row of equal pixels and give each plane a run of five. After
    // that, neighbours within a plane differ by 4 x 37 = 148, so nothing repeats and packing meets
    // both kinds of data.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i < 20 ? 7 : i * 37);
    for (bool packed : {false, true}) {
        int32_t size = 0;
        auto data = raster.PackPlanes(pixels.data(), &size, packed);
        ASSERT_TRUE(data);
        // 15 pixels x 3 planes = 45, as channel 3 is not stored. The packed size depends on the
        // runs and is left unchecked.
        if (!packed) {
            EXPECT_EQ(size, 45);
        }
        auto back = raster.UnpackPlanes(data.get(), size, packed);
        ASSERT_TRUE(back) << packed;
        // Four bytes per pixel went in but three come back, hence the different strides.
        for (int i = 0; i < 15; ++i)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(back[i * 3 + c], pixels[i * 4 + c]) << packed << " pixel " << i;
        // Cut short, the packed data is refused rather than read past its end.
        EXPECT_FALSE(raster.UnpackPlanes(data.get(), size - 1, packed)) << packed;
    }
}
