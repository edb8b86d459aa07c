/*
 * Checks the row spectrum picture, its bit helpers and a small integer holder. RowSpectrum turns
 * each pixel row into bars that grow from row 0 downwards, one column per frequency, with a length
 * equal to the magnitude limited to the picture height. Most expectations are therefore a lit or
 * unlit pixel at a known height.
 */
#include "search/CFft.h"
#include "search/CValueHolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

TEST(CFft, BitHelpers)
{
    // Three bits are mirrored: 001 becomes 100 and 110 becomes 011.
    EXPECT_EQ(CFft::BitReverse(1, 3), 4u);
    EXPECT_EQ(CFft::BitReverse(6, 3), 3u);
    EXPECT_EQ(CFft::BitReverse(0, 3), 0u);
    EXPECT_EQ(CFft::Log2(128), 7);
    EXPECT_EQ(CFft::Log2(12), 2);   // the lowest set bit
}

TEST(CFft, ConstantRowsGiveOneBarInColumnZero)
{
    struct Case { int32_t width, height; uint8_t value; int32_t bar; };
    const Case cases[] = {
        {8, 40, 3, 24},     // 3 x 8 = 24 rows
        {8, 10, 3, 10},     // limited to the height
        {16, 20, 0, 0},     // all zero
        {64, 300, 4, 256},
    };
    for (const auto& c : cases) {
        CFft fft(c.width, c.height);
        std::vector<uint8_t> pixels(size_t(c.width) * c.height * 4, c.value);
        auto result = fft.RowSpectrum(pixels.data(), 4);
        ASSERT_TRUE(result);
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x) {
                // The magnitude is not divided by the width: eight pixels of 3 sum to 24, so rows
                // 0 to 23 are lit.
                const uint8_t expected = (x == 0 && y < c.bar) ? 255 : 0;
                ASSERT_EQ(result[(size_t(y) * c.width + x) * 4], expected)
                    << c.width << "x" << c.height << " at " << x << "," << y;
            }
    }
    CFft fft(8, 8);
    EXPECT_FALSE(fft.RowSpectrum(nullptr, 4));
}

TEST(CFft, AlternatingRowShowsTheHighestFrequencyOnlyBeyondTheDrawnHalf)
{
    // 0, 200, 0, 200, ...: the mean (column 0) and the Nyquist bin, which lies outside the
    // lower half that is drawn.
    CFft fft(8, 2000);
    // Four pixels of 200 sum to 800, so column 0 ends at row 799. The height of 2000 keeps the bar
    // from being cut.
    std::vector<uint8_t> pixels(8 * 2000 * 4, 0);
    for (int32_t y = 0; y < 2000; ++y)
        for (int32_t x = 1; x < 8; x += 2)
            pixels[(size_t(y) * 8 + x) * 4] = 200;
    auto result = fft.RowSpectrum(pixels.data(), 4);
    EXPECT_EQ(result[(799 * 8 + 0) * 4], 255);
    EXPECT_EQ(result[(800 * 8 + 0) * 4], 0);
    // Bars start at row 0, so an unlit first pixel proves that the column has no bar.
    for (int32_t x = 1; x < 8; ++x)
        EXPECT_EQ(result[x * 4], 0) << x;
}

TEST(CFft, NonPowerOfTwoWidthStaysInsideItsRows)
{
    // Only the return of a picture is asserted; the column contents for width 6 are left open.
    CFft fft(6, 4);
    std::vector<uint8_t> pixels(6 * 4 * 4, 9);
    EXPECT_TRUE(fft.RowSpectrum(pixels.data(), 4));
}

TEST(CValueHolder, HoldsOneInteger)
{
    CValueHolder holder;
    EXPECT_EQ(holder.GetValue(), 0);
    holder.SetValue(-12);
    EXPECT_EQ(holder.GetValue(), -12);
}
