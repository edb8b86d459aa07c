// Image adjustments: the neutral record, the effect of each value on single pixels, the
// contrast table, the plain conversions and the re-encoding of a stored blob.
#include "imaging/CImageAdjuster.h"
#include "imaging/CImageRecord.h"
#include "imaging/CJpegBlobDecoder.h"
#include "imaging/ImageAdjustments.h"
#include "core/CWorkerPool.h"
#include "support/DecoderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace dectest;

namespace {

using Rgb = std::array<int, 3>;

// One pixel (3 bytes a pixel) through the adjuster; channels c0, c1, c2 of the result.
Rgb Adjust(Rgb in, const ImageAdjustments& a, bool swap = false)
{
    CImageAdjuster adjuster(3);
    // The casts keep the low eight bits, so inputs have to lie in 0..255 to arrive unchanged.
    const uint8_t source[3] = {uint8_t(in[0]), uint8_t(in[1]), uint8_t(in[2])};
    uint32_t out = 0;
    adjuster.ApplyAdjustments(source, &out, 1, 1, 0, &a, swap);
    // The first source byte comes back in the lowest eight bits of the output word, the third in
    // bits 16 to 23.
    return {int(out & 0xFF), int(out >> 8 & 0xFF), int(out >> 16 & 0xFF)};
}

// Starts from the neutral record, where each value stands at 50, and moves a single field, so a
// test case shows the effect of that field alone.
ImageAdjustments With(int ImageAdjustments::*field, int value)
{
    ImageAdjustments a = ImageAdjustments::Neutral();
    a.*field = value;
    return a;
}

} // namespace

TEST(AdjustTest, NeutralRecordKeepsEveryPixelAndTurnsRowsOver)
{
    // Every byte value in every channel, 4 bytes a pixel, two rows.
    const int32_t w = 256, h = 2;
    // The fourth byte of each pixel stays 0 and is not compared.
    std::vector<uint8_t> source(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &source[(size_t(y) * w + x) * 4];
            p[0] = uint8_t(x);
            p[1] = uint8_t(255 - x);
            // Multiplying by the odd number 7 modulo 256 still visits each byte value once across
            // the row. The y term makes the two rows differ, so a missing row flip would be
            // noticed.
            p[2] = uint8_t((x * 7 + y * 50) & 0xFF);
        }
    std::vector<uint32_t> out(size_t(w) * h);
    CImageAdjuster adjuster(4);
    const ImageAdjustments neutral = ImageAdjustments::Neutral();
    adjuster.ApplyAdjustments(source.data(), out.data(), w, h, 0, &neutral, false);
    for (int j = 0; j < h; ++j)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &source[(size_t(h - 1 - j) * w + x) * 4];
            const uint32_t v = out[size_t(j) * w + x];
            // One step of tolerance is needed because the way through hue, saturation and value
            // ends in a truncation.
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(int(v >> (8 * c) & 0xFF), p[c], 1) << "row " << j << " x " << x << " c " << c;
        }
}

TEST(AdjustTest, EachValueMovesPixelsByItsFormula)
{
    struct Case
    {
        const char* name;
        ImageAdjustments adjustments;
        Rgb in;
        Rgb out;
        bool swap;
    };
    // Two traces: hue 100 turns pure red from 0 to 90 degrees, the middle of the second sector, so
    // the first channel is 255 * 0.5, truncated to 127, beside a full second one. Saturation 100
    // takes {200, 150, 100} from 0.5 to 1, which sends the lowest channel to 0 and the middle one
    // to 100. A colour offset is the field minus 50, so red 60 adds 10 and green 30 takes away 20.
    const Case cases[] = {
        {"brightness 100 doubles the value", With(&ImageAdjustments::brightness, 100), {100, 50, 25}, {200, 100, 50}, false},
        {"brightness 100 clamps at 255", With(&ImageAdjustments::brightness, 100), {200, 100, 50}, {255, 200, 100}, false},
        {"brightness 0 is black", With(&ImageAdjustments::brightness, 0), {200, 100, 50}, {0, 0, 0}, false},
        {"saturation 0 is grey at the value", With(&ImageAdjustments::saturation, 0), {200, 100, 50}, {200, 200, 200}, false},
        {"saturation 100 doubles saturation", With(&ImageAdjustments::saturation, 100), {200, 150, 100}, {200, 100, 0}, false},
        {"hue 100 turns +90 degrees", With(&ImageAdjustments::hue, 100), {255, 0, 0}, {127, 255, 0}, false},
        {"hue 0 turns -90 degrees", With(&ImageAdjustments::hue, 0), {255, 0, 0}, {127, 0, 255}, false},
        {"red offset on the first byte", With(&ImageAdjustments::red, 60), {100, 100, 100}, {110, 100, 100}, false},
        {"green offset on the second byte", With(&ImageAdjustments::green, 30), {100, 100, 100}, {100, 80, 100}, false},
        {"blue offset on the third byte", With(&ImageAdjustments::blue, 100), {100, 100, 100}, {100, 100, 150}, false},
        {"swap moves the red offset to the third byte", With(&ImageAdjustments::red, 60), {100, 100, 100}, {100, 100, 110}, true},
        {"contrast 100 spreads from the middle", With(&ImageAdjustments::contrast, 100), {64, 128, 192}, {14, 128, 242}, false},
        {"contrast 0 pulls to the middle", With(&ImageAdjustments::contrast, 0), {0, 128, 255}, {100, 128, 155}, false},
    };
    for (const Case& c : cases) {
        const Rgb got = Adjust(c.in, c.adjustments, c.swap);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(got[i], c.out[i], 1) << c.name << " channel " << i;
    }
}

TEST(AdjustTest, ContrastTableValuesAndBuiltOncePerAmount)
{
    CImageAdjuster adjuster(3);
    const uint8_t pixel[3] = {1, 2, 3};
    uint32_t out = 0;
    const ImageAdjustments strong = With(&ImageAdjustments::contrast, 100);
    adjuster.ApplyAdjustments(pixel, &out, 1, 1, 0, &strong, false);
    adjuster.ApplyAdjustments(pixel, &out, 1, 1, 0, &strong, false);
    EXPECT_EQ(adjuster.TableBuilds(), 1);
    // This pointer is kept across the next ApplyAdjustments call: the table is rebuilt in place,
    // so the later checks read the new values through it.
    const uint8_t* t = adjuster.ContrastTable();
    EXPECT_EQ(t[0], 0);
    // Entries spread evenly around 128: 64 and 192 end up 114 below and above it, at 14 and 242.
    EXPECT_EQ(t[64], 14);
    EXPECT_EQ(t[128], 128);
    EXPECT_EQ(t[192], 242);
    EXPECT_EQ(t[255], 255);
    const ImageAdjustments flat = With(&ImageAdjustments::contrast, 0);
    adjuster.ApplyAdjustments(pixel, &out, 1, 1, 0, &flat, false);
    EXPECT_EQ(adjuster.TableBuilds(), 2);
    EXPECT_EQ(t[0], 100);
    EXPECT_EQ(t[128], 128);
    EXPECT_EQ(t[255], 155);
    // Missing inputs change nothing.
    out = 0x12345678;
    adjuster.ApplyAdjustments(pixel, &out, 1, 1, 0, nullptr, false);
    EXPECT_EQ(out, 0x12345678u);
}

TEST(AdjustTest, PlainConversions)
{
    // Two rows of two 3-byte pixels, last row first.
    const uint8_t source[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    uint32_t top[4] = {};
    CImageAdjuster adjuster(3);
    adjuster.ConvertToTopDown32(source, top, 2, 2);
    // The output starts with the source's second row, whose first pixel 7, 8, 9 becomes 0x090807
    // with the first byte lowest and the top byte 0.
    EXPECT_EQ(top[0], 0x090807u);
    EXPECT_EQ(top[3], 0x060504u);

    uint8_t packed[16] = {};
    // The destination step is 4 bytes a pixel, so the second row starts at byte 8. It receives
    // top[0], 0x090807, with the high colour byte first: 9, 8, 7.
    adjuster.PackTo24(packed, top, 2, 2, 4, true);
    // Bits 16..23 to byte 0; row 0 of the source to the last destination row.
    EXPECT_EQ(packed[8], 9);
    EXPECT_EQ(packed[10], 7);
    EXPECT_EQ(packed[11], 0);   // the fourth byte is not written

    uint8_t copied[12] = {};
    // Steps of 4 bytes in and 3 bytes out drop the gap byte and keep the row order. The last
    // channel of pixel 3 moves from 3 * 4 + 2 = 14 to 3 * 3 + 2 = 11.
    CImageAdjuster::CopyPixels24(packed, copied, 2, 2, 4, 3);
    EXPECT_EQ(copied[0], packed[0]);
    EXPECT_EQ(copied[3], packed[4]);
    EXPECT_EQ(copied[11], packed[14]);
}

TEST(AdjustTest, AdjustedEncoderReencodesBlob)
{
    const std::string dir = ScratchDir("adjust-encode");
    ASSERT_TRUE(RunTool("/usr/bin/convert -size 48x32 xc:'rgb(100,80,60)' -quality 95 '" + dir + "/blob.jpg'"));
    const std::vector<uint8_t> blob = ReadFile(dir + "/blob.jpg");
    CAdjustedJpegEncoder encoder(90);
    // Starting at -1 makes it visible that Encode sets the size itself, on success as well as on
    // refusal.
    int32_t size = -1;
    const ImageAdjustments bright = With(&ImageAdjustments::brightness, 100);
    // The caller owns the returned array and has to free it with delete[].
    std::unique_ptr<uint8_t[]> jpeg(encoder.Encode(blob.data(), int32_t(blob.size()), 48, 32, 0, &bright, &size));
    ASSERT_TRUE(jpeg);
    ASSERT_GT(size, 0);
    CJpegBlobDecoder decoder;
    CImageRecord record;
    std::unique_ptr<uint8_t[]> pixels(decoder.DecodeBlob(&record, jpeg.get(), size, 0, 0, 0));
    ASSERT_TRUE(pixels);
    // Brightness 100 doubles 100, 80, 60. The wider tolerance of 4 allows for two lossy JPEG
    // passes, the blob's own and the re-encoding.
    EXPECT_NEAR(pixels[0], 200, 4);
    EXPECT_NEAR(pixels[1], 160, 4);
    EXPECT_NEAR(pixels[2], 120, 4);

    // Sides of 16 or less and a missing record give nothing.
    size = -1;
    EXPECT_EQ(encoder.Encode(blob.data(), int32_t(blob.size()), 16, 100, 0, &bright, &size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(encoder.Encode(blob.data(), int32_t(blob.size()), 48, 32, 0, nullptr, &size), nullptr);
}

// Bands of rows on a pool give every pixel as one pass does, for heights that split evenly,
// unevenly and not at all (a picture too low for bands is made on the calling thread).
TEST(AdjustTest, BandsOnAPoolGiveTheSamePixels)
{
    ImageAdjustments adjustments = ImageAdjustments::Neutral();
    adjustments.brightness = 70;
    adjustments.hue = 30;
    adjustments.contrast = 65;
    adjustments.red = 40;
    CWorkerPool pool(3);
    for (int32_t height : {768, 131, 33, 1}) {
        const int32_t width = 97;
        std::vector<uint8_t> source(size_t(width) * height * 3);
        // A row is 97 * 3 = 291 bytes, so i / 291 is the row number. Mixing it in makes rows
        // differ, and a band written to the wrong place shows.
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = uint8_t((i * 37) ^ (i / 291));
        // The two buffers start with different fill values, so a pixel that both passes left
        // unwritten would still count as a difference.
        std::vector<uint32_t> alone(size_t(width) * height, 1), banded(size_t(width) * height, 2);
        CImageAdjuster(3).ApplyAdjustments(source.data(), alone.data(), width, height, 0, &adjustments, true);
        CImageAdjuster(3).ApplyAdjustments(source.data(), banded.data(), width, height, 0, &adjustments, true, &pool);
        EXPECT_EQ(alone, banded) << height;
    }
}

namespace {

// The per-pixel formula as written before the adjuster worked on eight pixels at once, one
// pixel at a time in single precision: what every pixel must still come out as.
uint32_t FormulaPixel(const uint8_t* s, const ImageAdjustments& a, bool swap, const uint8_t* table)
{
    // The factor 0.02 maps the neutral 50 to 1 and 100 to 2. For hue the same scale gives a turn
    // from -90 to +90 degrees, with 0 at 50.
    const float vf = float(a.brightness) * 0.02f;
    const float hs = (float(a.hue) * 0.02f) * 90.0f - 90.0f;
    const float sf = float(a.saturation) * 0.02f;
    float o0 = float(a.red - 50);
    const float o1 = float(a.green - 50);
    float o2 = float(a.blue - 50);
    if (swap)
        std::swap(o0, o2);
    // The sums are not clamped here: a channel of 10 with an offset of -50 goes on as -40.
    const float x0 = float(s[0]) + o0, x1 = float(s[1]) + o1, x2 = float(s[2]) + o2;
    float mx, mn, hue = 0.0f, sat = 0.0f, val = 0.0f;
    int strongest;
    // Ties matter: the third channel must beat both others strictly and the second must beat the
    // first strictly, so equal maxima go to the first channel where it takes part, and otherwise
    // to the second.
    if (x2 > x1 && x2 > x0) {
        mx = x2; mn = std::min(x0, x1); strongest = 2;
    } else if (x1 > x0) {
        mx = x1; mn = std::min(x0, x2); strongest = 1;
    } else {
        mx = x0; mn = std::min(x1, x2); strongest = 0;
    }
    const float d = mx - mn;
    // A maximum of 0 skips the division and leaves the value at 0, which gives black. A negative
    // maximum passes through, makes the value negative and is brought to 0 by the final clamp.
    if (mx != 0.0f) {
        sat = d != 0.0f ? d / mx : 0.0f;
        val = mx / 255.0f;
        float h;
        if (strongest == 0)
            h = d != 0.0f ? (x1 - x2) / d : 0.0f;
        else if (strongest == 1)
            h = (d != 0.0f ? (x2 - x0) / d : 0.0f) + 2.0f;
        else
            h = (d != 0.0f ? (x0 - x1) / d : 0.0f) + 4.0f;
        // Each strongest channel owns 120 degrees around 0, 120 or 240. {200, 100, 150} gives (100
        // - 150) / 100 = -0.5, so -30 degrees, wrapped to 330.
        hue = 60.0f * h;
        if (hue < 0.0f)
            hue += 360.0f;
    }
    hue += hs;
    // One wrap is enough, as the turn is at most 90 degrees either way. Exactly 360 is not wrapped
    // and is dealt with by the seventh sector below.
    if (hue > 360.0f)
        hue -= 360.0f;
    if (hue < 0.0f)
        hue += 360.0f;
    val *= vf;
    sat *= sf;
    float c[3];
    if (val == 0.0f) {
        c[0] = c[1] = c[2] = 0.0f;
    } else if (sat == 0.0f) {
        c[0] = c[1] = c[2] = val;
    } else {
        const float hh = hue / 60.0f;
        const int i = int(std::floor(hh));
        const float f = hh - float(i);
        // Doubled saturation can exceed 1, which makes p negative; the clamp at the end turns that
        // into 0.
        const float p = val * (1.0f - sat), q = val * (1.0f - sat * f), t = val * (1.0f - sat * (1.0f - f));
        // Row 6 repeats row 0 for a hue of exactly 360, where hue / 60 is 6. An index outside 0..6
        // would be read as sector 5, so the array is never overrun.
        const float sectors[7][3] = {{val, t, p}, {q, val, p}, {p, val, t}, {p, q, val},
                                     {t, p, val}, {val, p, q}, {val, t, p}};
        const int sector = i >= 0 && i <= 6 ? i : 5;
        std::copy(sectors[sector], sectors[sector] + 3, c);
    }
    uint32_t out = 0;
    for (int k = 0; k < 3; ++k) {
        const float scaled = c[k] * 255.0f;
        // The clamp comes before the conversion, because turning a float beyond the range of int
        // into one is undefined. The negated test also sends NaN to 0. What remains is truncated,
        // not rounded, and indexes the table within 0..255.
        const int byte = !(scaled > 0.0f) ? 0 : scaled > 255.0f ? 255 : int(scaled);
        out |= uint32_t(table[byte]) << (8 * k);
    }
    return out;
}

} // namespace

// Every one of the 16,777,216 colours comes out as the one-pixel formula gives it, for the
// neutral record and records that move each value, with 3 and 4 bytes a pixel, the swap flag
// on and off. The rows are 4,093 pixels wide, so that each row ends in pixels the eight-wide
// path leaves to the single one. Neutral is not the identity: the formula's truncation turns
// 9,091,247 colours one step down, and that stays.
TEST(AdjustTest, EveryColourAsTheOnePixelFormula)
{
    struct Case
    {
        const char* name;
        ImageAdjustments adjustments;
        int32_t bytesPerPixel;
        bool swap;
    };
    ImageAdjustments mixed = ImageAdjustments::Neutral();
    mixed.brightness = 63;
    mixed.hue = 71;
    mixed.saturation = 38;
    mixed.contrast = 58;
    mixed.red = 7;
    mixed.green = 93;
    mixed.blue = 44;
    // All three offsets become -50, so a channel below 50 turns negative and dark colours run
    // through the branch with a negative maximum.
    ImageAdjustments darkOffsets = ImageAdjustments::Neutral();
    darkOffsets.red = 0;
    darkOffsets.green = 0;
    darkOffsets.blue = 0;
    const Case cases[] = {
        {"neutral, 3 bytes, swapped (the views)", ImageAdjustments::Neutral(), 3, true},
        {"neutral, 4 bytes (the load job)", ImageAdjustments::Neutral(), 4, false},
        {"brightness 100", With(&ImageAdjustments::brightness, 100), 3, false},
        {"brightness 21", With(&ImageAdjustments::brightness, 21), 4, true},
        {"hue 0", With(&ImageAdjustments::hue, 0), 3, false},
        {"hue 100", With(&ImageAdjustments::hue, 100), 3, true},
        {"saturation 0", With(&ImageAdjustments::saturation, 0), 3, false},
        {"saturation 100", With(&ImageAdjustments::saturation, 100), 4, false},
        {"contrast 100", With(&ImageAdjustments::contrast, 100), 3, false},
        {"offsets down to below black", darkOffsets, 3, false},
        {"offsets up", With(&ImageAdjustments::green, 100), 4, true},
        {"every value moved", mixed, 3, true},
    };
    // 4093 is 8 * 511 + 5, so five pixels of each row are left over after the groups of eight.
    // 2^24 / 4093 is 4099 and a remainder, so 4100 rows hold the whole set of colours.
    const int32_t width = 4093;
    const int32_t height = int32_t((int64_t(1) << 24) / width + 1);
    const size_t count = size_t(width) * size_t(height);
    std::vector<uint32_t> colours(count);
    // The 4084 pixels beyond 2^24 wrap round and repeat the colours from 0 on.
    for (size_t i = 0; i < count; ++i)
        colours[i] = uint32_t(i & 0xFFFFFF);
    std::vector<uint32_t> out(count);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t bpp = size_t(c.bytesPerPixel);
        // With 4 bytes a pixel the fourth keeps 0xEE, so a stray use of it would show: the
        // expected words have a top byte of 0.
        std::vector<uint8_t> source(count * bpp, 0xEE);
        for (size_t i = 0; i < count; ++i)
            for (size_t k = 0; k < 3; ++k)
                source[i * bpp + k] = uint8_t(colours[i] >> (8 * k));
        CImageAdjuster adjuster(c.bytesPerPixel);
        adjuster.ApplyAdjustments(source.data(), out.data(), width, height, 0, &c.adjustments, c.swap);
        // Read after the call, since ApplyAdjustments is what builds the table for this contrast.
        // The formula borrows this table, so its entries are checked by the contrast test and not
        // here.
        const uint8_t* table = adjuster.ContrastTable();
        size_t differences = 0, changed = 0;
        for (int32_t j = 0; j < height; ++j)
            for (int32_t x = 0; x < width; ++x) {
                // Output rows run opposite to source rows, so the colour that belongs to an output
                // pixel is looked up from the bottom row upwards.
                const size_t from = size_t(height - 1 - j) * size_t(width) + size_t(x);
                const uint32_t got = out[size_t(j) * size_t(width) + size_t(x)];
                const uint32_t want = FormulaPixel(&source[from * bpp], c.adjustments, c.swap, table);
                // The count goes up for each mismatch, but just the first five are printed, so a
                // broken formula does not flood the log with millions of lines.
                if (got != want && ++differences <= 5)
                    ADD_FAILURE() << "colour " << std::hex << colours[from] << " gives " << got << ", the formula "
                                  << want;
                // The repeated colours at the end are left out, so that each colour is counted
                // once and the neutral total is exact.
                if (from < (size_t(1) << 24) && got != colours[from])
                    ++changed;
            }
        EXPECT_EQ(differences, 0u);
        // Recognises the two neutral cases by their values. The other records must change more
        // than half of the colours, which proves that the adjustment really took effect.
        if (c.adjustments.brightness == 50 && c.adjustments.red == 50 && c.adjustments.green == 50 &&
            c.adjustments.hue == 50 && c.adjustments.saturation == 50 && c.adjustments.contrast == 50)
            EXPECT_EQ(changed, 9091247u);
        else
            EXPECT_GT(changed, (size_t(1) << 24) / 2);
    }
}
