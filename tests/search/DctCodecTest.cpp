/*
 * Checks the block codec from its tables up to whole pictures: quantisation steps and zig-zag
 * order, then the transform and quantiser on single 8 x 8 blocks, then picture coding and run
 * packing. Block matrices travel as raw arrays of row pointers. The transform and quantiser calls
 * each return a new matrix, which the test frees with its row count of 8.
 */
#include "search/CDctCodec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// The caller owns the matrix and releases it with FreeByteMatrix(b, 8).
uint8_t** Block(uint8_t value)
{
    uint8_t** b = CDctCodec::NewByteMatrix(8, 8);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
            b[i][j] = value;
    return b;
}

}  // namespace

TEST(CDctCodec, QuantisationTableScalesWithQuality)
{
    // The expected steps fit 1 + (1 + row + column) * quality: quality 10 gives 11 at (0, 0) and 1
    // + 15 * 10 = 151 at (7, 7). Quality 0 gives a step of 1, not 0, so dividing by it stays
    // defined.
    struct Case { int32_t quality, first, last; };
    for (const auto& c : {Case{0, 1, 1}, Case{1, 2, 16}, Case{10, 11, 151}}) {
        CDctCodec codec(c.quality, 8, 8);
        EXPECT_EQ(codec.QuantAt(0, 0), c.first) << c.quality;
        EXPECT_EQ(codec.QuantAt(7, 7), c.last) << c.quality;
    }
}

TEST(CDctCodec, ZigZagFollowsTheJpegSequence)
{
    CDctCodec codec(1, 8, 8);
    // Pairs are row, column. Their sum is constant along a diagonal and the direction flips on
    // each new one, with the first step going right to (0, 1).
    const int expected[][2] = {{0, 0}, {0, 1}, {1, 0}, {2, 0}, {1, 1}, {0, 2}, {0, 3}, {1, 2},
                               {2, 1}, {3, 0}, {4, 0}};
    for (int n = 0; n < 11; ++n) {
        EXPECT_EQ(codec.ZigZagRow(n), expected[n][0]) << n;
        EXPECT_EQ(codec.ZigZagColumn(n), expected[n][1]) << n;
    }
    EXPECT_EQ(codec.ZigZagRow(63), 7);
    EXPECT_EQ(codec.ZigZagColumn(63), 7);
    EXPECT_EQ(codec.ZigZagRow(62), 7);
    EXPECT_EQ(codec.ZigZagColumn(62), 6);
}

TEST(CDctCodec, UniformMidGreyHasNoCoefficientsAndZeroComesBackAsMidGrey)
{
    CDctCodec codec(1, 8, 8);
    // The transform works on values shifted by 128, so this block is all zero before it starts,
    // and the inverse adds the 128 back.
    uint8_t** block = Block(128);
    int32_t** f = codec.ForwardDct(block);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
            EXPECT_EQ(f[i][j], 0);
    int32_t** x = codec.InverseDct(f);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
            EXPECT_EQ(x[i][j], 128);
    CDctCodec::FreeIntMatrix(x, 8);
    CDctCodec::FreeIntMatrix(f, 8);
    CDctCodec::FreeByteMatrix(block, 8);
}

TEST(CDctCodec, QuantiseTruncatesInEitherVisitingOrder)
{
    CDctCodec codec(1, 8, 8);
    int32_t** f = CDctCodec::NewIntMatrix(8, 8);
    f[0][0] = -7;   // Q = 2: -3 (toward zero)
    f[7][7] = 33;   // Q = 16: 2
    for (bool zigZag : {false, true}) {
        // Visiting order must not move a value to another position. Here -7 / 2 gives -3, where
        // rounding down would give -4; multiplying back yields -6 and 32, so the remainders are
        // lost.
        int32_t** q = codec.Quantize(f, zigZag);
        EXPECT_EQ(q[0][0], -3);
        EXPECT_EQ(q[7][7], 2);
        int32_t** d = codec.Dequantize(q, zigZag);
        EXPECT_EQ(d[0][0], -6);
        EXPECT_EQ(d[7][7], 32);
        CDctCodec::FreeIntMatrix(d, 8);
        CDctCodec::FreeIntMatrix(q, 8);
    }
    CDctCodec::FreeIntMatrix(f, 8);
}

TEST(CDctCodec, PictureRoundTripStaysClose)
{
    CDctCodec codec(1, 16, 8);
    std::vector<uint8_t> pixels(16 * 8 * 4);
    // The largest value is 40 + 8 * 15 + 5 * 7 + 30 * 2 = 255, so the ramp just fits a byte. The
    // fourth byte stays 0 here; the 255 checked after decoding therefore comes from the decoder.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            for (int c = 0; c < 3; ++c)
                pixels[(y * 16 + x) * 4 + c] = static_cast<uint8_t>(40 + 8 * x + 5 * y + 30 * c);
    int32_t size = 0, level = 0;
    auto coefficients = codec.EncodeImage(pixels.data(), &size, &level);
    EXPECT_EQ(level, 128);
    EXPECT_EQ(size, 2 * 64 * 6);
    auto back = codec.DecodeImage(coefficients.get());
    for (int i = 0; i < 16 * 8; ++i) {
        for (int c = 0; c < 3; ++c)
            ASSERT_LE(std::abs(back[i * 4 + c] - pixels[i * 4 + c]), 6) << i;
        ASSERT_EQ(back[i * 4 + 3], 255);
    }
}

TEST(CDctCodec, RunPackingRoundTripsEveryValueIncludingTheMarker)
{
    struct Case { std::vector<int32_t> values; int32_t packedCount; };
    // A packed run takes three values and 255 is the marker. The fourth case counts 3 for the lone
    // 255, 3 for 7, 1, 0, 3 for the pair and 2 for the rest: 11.
    const Case cases[] = {
        {{7, 7, 7, 7, 7, 1, 2, 3}, 6},            // a run of five: three values
        {{7, 7, 7, 7, 1, 2, 3, 4}, 8},            // four stay as they are
        {{255, 1, 2, 3, 4, 5, 6, 7}, 10},         // a lone marker value is escaped
        {{255, 7, 1, 0, 255, 255, 2, 3}, 11},    // a pair of markers is one run
        {{9, 9, 9, 9, 9, 9, 9, 9}, 3},
    };
    for (const auto& c : cases) {
        // PackRuns gets no input length, so the 4 x 2 size has to match the eight values of each
        // case.
        CDctCodec codec(1, 4, 2);
        int32_t count = -1;
        auto packed = codec.PackRuns(c.values.data(), &count);
        EXPECT_EQ(count, c.packedCount);
        auto unpacked = codec.UnpackRuns(packed.get(), count);
        ASSERT_TRUE(unpacked);
        EXPECT_EQ(std::vector<int32_t>(unpacked.get(), unpacked.get() + 8), c.values);
    }
    // A run cut off by the end of the input is refused.
    CDctCodec codec(1, 4, 2);
    // The marker needs two values after it and only one is left.
    const int32_t truncated[] = {1, 255, 7};
    EXPECT_FALSE(codec.UnpackRuns(truncated, 3));
}
