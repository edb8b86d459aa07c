// The hue search's colour signature: cell bounds of the 3 x 3 grid, mean hue and brightness,
// and the quantisation bins the similarity views share.
#include "catalogue/HueSortFeatures.h"
#include "core/CHsvConverter.h"
#include "search/CHueFeatureExtractor.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Pixels are three bytes in the order r, g, b, and rows follow each other without padding.
std::vector<uint8_t> Uniform(int32_t width, int32_t height, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> pixels(size_t(width) * height * 3);
    for (size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = r;
        pixels[i + 1] = g;
        pixels[i + 2] = b;
    }
    return pixels;
}

}  // namespace

TEST(HueFeatureTest, UniformPicturesGiveTheirHueAndBrightnessEverywhere)
{
    struct Case { uint8_t r, g, b; int32_t hue, brightness; };
    // Brightness is the largest channel, not the average: pure red gives 255, not 85. Greys have
    // no hue and report 0.
    const Case cases[] = {
        {255, 0, 0, 0, 255}, {0, 255, 0, 120, 255}, {0, 0, 255, 240, 255},
        {128, 128, 128, 0, 128}, {0, 0, 0, 0, 0}, {255, 255, 255, 0, 255},
    };
    CHueFeatureExtractor extractor;
    for (const Case& c : cases) {
        const auto pixels = Uniform(16, 16, c.r, c.g, c.b);
        HueSortFeatures f{};
        EXPECT_EQ(1, extractor.ComputeGrid(pixels.data(), 16, 16, &f));
        // Entries 0 to 8 are the grid cells row by row, entry 9 is the whole picture.
        for (int k = 0; k < 10; ++k) {
            EXPECT_EQ(c.hue, f.hue[k]) << int(c.r) << "," << int(c.g) << "," << int(c.b) << " cell " << k;
            EXPECT_EQ(c.brightness, f.brightness[k]) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        }
    }
}

TEST(HueFeatureTest, EveryWholeGreyLevelComesBackAsItsBrightness)
{
    CHueFeatureExtractor extractor;
    for (int level = 0; level < 256; ++level) {
        const auto pixels = Uniform(3, 3, uint8_t(level), uint8_t(level), uint8_t(level));
        int32_t brightness = -1;
        // The mean of nine equal levels must be exact for each level, because a sum that ended
        // just below a whole number would lose one when cut to an integer. The returned 0 is the
        // hue of grey.
        EXPECT_EQ(0, extractor.MeanHue(pixels.data(), 3, 3, 0, 0, 2, 2, &brightness));
        EXPECT_EQ(level, brightness);
    }
}

TEST(HueFeatureTest, CellBoundsGiveTheFirstColumnAndRowTheExtraPixel)
{
    // Each pixel is grey at the level of the cell it should fall into; a bound off by one
    // would mix in a neighbour's level and move the mean.
    struct Case { int32_t width, height; std::vector<int32_t> columnEnds, rowEnds; };
    // Ends are inclusive and fit n / 3, 2 * (n / 3) and n - 1. Width 17 gives 5, 10 and 16, so the
    // columns are 6, 5 and 6 pixels wide; the last one also takes the remainder.
    const Case cases[] = {
        {16, 16, {5, 10, 15}, {5, 10, 15}},
        {17, 20, {5, 10, 16}, {6, 12, 19}},
    };
    CHueFeatureExtractor extractor;
    for (const Case& c : cases) {
        const auto band = [](int32_t v, const std::vector<int32_t>& ends) {
            return v <= ends[0] ? 0 : v <= ends[1] ? 1 : 2;
        };
        std::vector<uint8_t> pixels(size_t(c.width) * c.height * 3);
        int64_t total = 0;
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x) {
                const int32_t cell = band(y, c.rowEnds) * 3 + band(x, c.columnEnds);
                // Levels run from 20 to 220 and fit a byte. In the 17 x 20 picture, pixel (11, 7)
                // lies in column 2 and row 1, so it is cell 5 with level 145.
                const auto level = uint8_t(20 + 25 * cell);
                total += level;
                uint8_t* p = &pixels[(size_t(y) * c.width + x) * 3];
                p[0] = p[1] = p[2] = level;
            }
        HueSortFeatures f{};
        extractor.ComputeGrid(pixels.data(), c.width, c.height, &f);
        for (int cell = 0; cell < 9; ++cell)
            EXPECT_EQ(20 + 25 * cell, f.brightness[cell]) << c.width << "x" << c.height << " cell " << cell;
        // Entry 9 weighs pixels, not cells. For 16 x 16 the mean is 113.75, cut to 113, whereas
        // the average of the nine cell levels would be 120.
        EXPECT_EQ(int32_t(float(total) / float(c.width * c.height)), f.brightness[9]);
    }
}

TEST(HueFeatureTest, SharedConverterAndQuantisationBins)
{
    // Declared before the extractor that receives its address, so it is destroyed after it.
    const CHsvConverter converter(0);
    CHueFeatureExtractor extractor(&converter);
    const auto pixels = Uniform(4, 4, 0, 0, 200);
    int32_t brightness = 0;
    EXPECT_EQ(240, extractor.MeanHue(pixels.data(), 4, 4, 1, 1, 2, 2, &brightness));
    EXPECT_EQ(200, brightness);

    struct Bin { float in; float hue; float level; };
    // Both functions get the same input. Hue is rounded down to a multiple of 5. Levels go to the
    // middle of a bin 32 wide: 40 lies in 32 to 63 and gives 48. Inputs beyond the last bin stay
    // in it, so 359.5 gives 240.
    const Bin bins[] = {{7.9f, 5, 16}, {359.5f, 355, 240}, {40, 40, 48}, {255.9f, 255, 240}};
    for (const Bin& b : bins) {
        EXPECT_FLOAT_EQ(b.hue, converter.QuantizeHue(b.in)) << b.in;
        EXPECT_FLOAT_EQ(b.level, converter.QuantizeLevel(b.in)) << b.in;
    }
}
