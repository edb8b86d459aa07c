/*
 * Checks the in-place picture filters on small pictures whose results can be worked out by hand.
 * Each filter set is built for one width, height and pixel size, and the buffers passed to it must
 * have that shape. The filters overwrite their input, so a test that needs the old state keeps a
 * copy, and later calls in a test see the earlier results.
 */
#include "core/CHsvConverter.h"
#include "core/CPixelFilter.h"
#include "search/CEdgeThresholdFilter.h"
#include "search/CImageFilterSet.h"
#include "search/CNullImageOperation.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A w x h picture of 4-byte pixels with channel 0..2 = value, channel 3 = 255.
std::vector<uint8_t> Picture(int32_t w, int32_t h, uint8_t value = 0)
{
    // Fills all four bytes with the value; the loop then corrects the fourth.
    std::vector<uint8_t> p(size_t(w) * h * 4, value);
    for (size_t i = 3; i < p.size(); i += 4)
        p[i] = 255;
    return p;
}

// Leaves channel 3 as it is.
void Set(std::vector<uint8_t>& p, int32_t w, int32_t x, int32_t y, uint8_t v)
{
    for (int c = 0; c < 3; ++c)
        p[(size_t(y) * w + x) * 4 + c] = v;
}

uint8_t At(const std::vector<uint8_t>& p, int32_t w, int32_t x, int32_t y, int c = 0)
{
    return p[(size_t(y) * w + x) * 4 + c];
}

}  // namespace

TEST(CImageFilterSet, GreyConversions)
{
    CImageFilterSet filters(2, 1, 4);
    // Channel 3 holds 9 to show that the conversion passes over it. The weighted sum is cut to an
    // integer, which takes 255 to 254 and 100 to 99.
    std::vector<uint8_t> p = {255, 255, 255, 9, 100, 100, 100, 9};
    filters.GreyWeighted(p.data());
    EXPECT_EQ(p, (std::vector<uint8_t>{254, 254, 254, 9, 99, 99, 99, 9}));
    // 61 / 3 is cut to 20 and 2 / 3 to 0.
    std::vector<uint8_t> q = {10, 20, 31, 9, 0, 0, 2, 9};
    filters.GreyAverage(q.data());
    EXPECT_EQ(q, (std::vector<uint8_t>{20, 20, 20, 9, 0, 0, 0, 9}));
    // Uses the picture already converted above: (254 + 99) / 2 = 176.5, cut to 176.
    EXPECT_EQ(filters.MeanChannel0(p.data()), 176u);
}

TEST(CImageFilterSet, ThresholdZeroCountsAsOne)
{
    CImageFilterSet filters(3, 1, 4);
    // Channel 0 alone decides and must lie above the threshold: 1 becomes black despite its two
    // 7s, 2 becomes white. Channel 3 is kept.
    std::vector<uint8_t> p = {1, 7, 7, 0, 2, 7, 7, 0, 200, 0, 0, 0};
    EXPECT_TRUE(filters.Threshold(p.data(), 0));
    EXPECT_EQ(p, (std::vector<uint8_t>{0, 0, 0, 0, 255, 255, 255, 0, 255, 255, 255, 0}));
}

TEST(CImageFilterSet, DiagonalDifferenceChangesOnlyDifferingPixels)
{
    CImageFilterSet filters(3, 3, 4);
    auto p = Picture(3, 3, 50);
    Set(p, 3, 1, 1, 80);
    Set(p, 3, 2, 2, 50);
    filters.DiagonalDifference(p.data(), 1);
    // The neighbour must still hold its old 80 when this pixel is computed. Had (1, 1) been
    // replaced by its own result 30 first, this would be 20.
    EXPECT_EQ(At(p, 3, 0, 0), 30);   // |50 - 80|
    EXPECT_EQ(At(p, 3, 1, 1), 30);   // |80 - 50|
    // An equal neighbour leaves the 50 in place instead of writing the difference 0.
    EXPECT_EQ(At(p, 3, 1, 0), 50);   // same diagonal neighbour: kept
    EXPECT_EQ(At(p, 3, 2, 2), 50);   // last row and column kept
}

TEST(CImageFilterSet, EdgeKernelFavoursTheLeftSide)
{
    // The step lies between columns 3 and 4. Half of 5 is 2, so columns 0 and 1 are not computed
    // and stay 0.
    struct Case { uint8_t left, right; int32_t x; uint8_t expected; };
    const Case cases[] = {
        {100, 100, 4, 0},     // uniform
        {0, 255, 4, 0},       // dark to bright: negative sum clamps to 0
        {255, 0, 4, 255},     // bright to dark near the step
        {255, 0, 1, 0},       // nearer than half to the border
    };
    for (const auto& c : cases) {
        CImageFilterSet filters(8, 8, 4);
        auto p = Picture(8, 8);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x)
                Set(p, 8, x, y, x < 4 ? c.left : c.right);
        filters.EdgeKernel5(p.data(), 5);
        EXPECT_EQ(At(p, 8, c.x, 4), c.expected) << int(c.left) << "->" << int(c.right);
        EXPECT_EQ(At(p, 8, c.x, 4, 3), 0);   // the working copy starts zeroed
    }
    // Sizes beyond the 5 x 5 table are taken as 5 rather than read outside it.
    CImageFilterSet filters(12, 12, 4);
    auto p = Picture(12, 12, 100);
    filters.EdgeKernel5(p.data(), 9);
    // The weights cancel out on an even area, so 100 everywhere gives 0.
    EXPECT_EQ(At(p, 12, 6, 6), 0);
}

TEST(CImageFilterSet, ProjectionMarksOnA160By120Picture)
{
    CImageFilterSet filters(160, 120, 4);
    auto black = Picture(160, 120);
    auto before = black;
    filters.ProjectionMarks(black.data());
    for (int32_t y = 0; y < 120; ++y)
        ASSERT_EQ(At(black, 160, 156, y, 1), 0);   // nothing green
    // Empty rows and columns get no mark, so the picture is unchanged.
    EXPECT_EQ(black, before);

    auto p = Picture(160, 120);
    for (int32_t y = 0; y < 120; ++y)
        Set(p, 160, 20, y, 255);   // one bright column
    filters.ProjectionMarks(p.data());
    // Column marks go into row 116, four above the bottom, and row marks into column 156, four
    // from the right. A mark is pure green, so channel 0 is cleared.
    EXPECT_EQ(At(p, 160, 20, 116, 1), 255);
    EXPECT_EQ(At(p, 160, 20, 116, 0), 0);
    EXPECT_EQ(At(p, 160, 21, 117, 1), 0);
    // Each row holds one 255 in 160 pixels, a mean of about 1.6.
    EXPECT_EQ(At(p, 160, 156, 10, 1), 255);   // every row has the same mean: all marked
    EXPECT_EQ(At(p, 160, 20, 10, 0), 255);    // other pixels keep their values
}

TEST(CImageFilterSet, TraceContourMarksBrightPixelsOnly)
{
    CImageFilterSet filters(12, 12, 4);
    auto dark = Picture(12, 12);
    auto before = dark;
    filters.TraceContour(dark.data());
    EXPECT_EQ(dark, before);

    auto single = Picture(12, 12);
    // The marker is 127 in channel 2, which replaces the 255 set here.
    Set(single, 12, 6, 5, 255);
    filters.TraceContour(single.data());
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 12; ++x)
            ASSERT_EQ(At(single, 12, x, y, 2), (x == 6 && y == 5) ? 127 : 0) << x << "," << y;

    auto chain = Picture(12, 12);
    for (int32_t x = 4; x <= 7; ++x)
        Set(chain, 12, x, 6, 255);
    filters.TraceContour(chain.data());
    for (int32_t x = 4; x <= 7; ++x) {
        EXPECT_EQ(At(chain, 12, x, 6, 2), 127) << x;
        // Channel 0 keeps the brightness, so a marked pixel can still be told from the background.
        EXPECT_EQ(At(chain, 12, x, 6, 0), 255);
    }
}

TEST(CImageFilterSet, RingsAndChannelAccess)
{
    CImageFilterSet filters(7, 7, 4);
    auto p = Picture(7, 7);
    // Around (3, 3) the rings hold 8, 16 and 24 values, 48 in all, and start at index 0, 8 and 24.
    // Each begins right of the centre, goes on towards larger y and ends just above its start.
    // Radius 3 exactly reaches the edges of the 7 x 7 picture.
    filters.SetChannel0(p.data(), 4, 3, 11);   // ring 1, first
    filters.SetChannel0(p.data(), 5, 1, 22);   // ring 2, (2, -2): index 8 + 14
    filters.SetChannel0(p.data(), 6, 2, 33);   // ring 3, (3, -1): last
    // The same pixel as the first ring value; ring[0] must still read 11 from channel 0.
    filters.SetChannel2(p.data(), 4, 3, 44);
    uint8_t ring[48];
    filters.SampleRings(p.data(), ring, 3, 3);
    EXPECT_EQ(ring[0], 11);
    EXPECT_EQ(ring[22], 22);
    EXPECT_EQ(ring[47], 33);
    EXPECT_EQ(filters.GetChannel0(p.data(), 4, 3), 11);
    EXPECT_EQ(At(p, 7, 4, 3, 2), 44);
}

TEST(CImageFilterSet, PaintLabelColoursByHue)
{
    CImageFilterSet filters(2, 2, 4);
    CHsvConverter converter(0);
    auto p = Picture(2, 2);
    const uint16_t labels[] = {120, 0, 120, 7};
    // The label serves as the hue, and 120 is pure green. The result counts the painted pixels;
    // those with another label stay black.
    EXPECT_EQ(filters.PaintLabel(labels, p.data(), 120, &converter), 2);
    EXPECT_EQ(At(p, 2, 0, 0, 0), 0);
    EXPECT_EQ(At(p, 2, 0, 0, 1), 255);
    EXPECT_EQ(At(p, 2, 1, 0, 1), 0);
    // A null picture is accepted and counts as nothing painted.
    EXPECT_EQ(filters.PaintLabel(labels, nullptr, 120, &converter), 0);
}

TEST(CPixelFilter, RemovesIsolatedBrightPixelsAndKeepsAreas)
{
    CPixelFilter filter(10, 10, 4);
    auto p = Picture(10, 10);
    Set(p, 10, 3, 3, 255);   // isolated
    // Columns 4 to 9 and rows 5 to 9; the two checked pixels lie inside, with bright neighbours on
    // all sides.
    for (int32_t y = 5; y < 10; ++y)
        for (int32_t x = 4; x < 10; ++x)
            Set(p, 10, x, y, 255);   // an area reaching the border
    filter.Apply(p.data());
    EXPECT_EQ(At(p, 10, 3, 3), 0);
    EXPECT_EQ(At(p, 10, 6, 6), 255);
    EXPECT_EQ(At(p, 10, 7, 7), 255);
}

TEST(CEdgeThresholdFilter, ProductOfNeighboursAgainstFifty)
{
    struct Case { uint8_t a, b, expected; };
    // The pixel is multiplied by its right neighbour: 8 * 7 = 56 passes, 7 * 7 = 49 does not. 255
    // * 0 shows that one bright pixel is not enough.
    const Case cases[] = {{8, 7, 255}, {7, 7, 0}, {255, 0, 0}, {51, 1, 255}};
    for (const auto& c : cases) {
        CEdgeThresholdFilter filter(4, 1, 4);
        std::vector<uint8_t> p = {0, 0, 0, 0, c.a, 0, 0, 0, c.b, 0, 0, 0, 99, 0, 0, 0};
        filter.Apply(p.data(), 1);
        EXPECT_EQ(p[4], c.expected) << int(c.a) << " x " << int(c.b);
        EXPECT_EQ(p[0], 0);    // within the margin
        // The last pixel started at 99, so the margin is cleared, not skipped.
        EXPECT_EQ(p[12], 0);
    }
    CEdgeThresholdFilter filter(1, 1, 4);
    EXPECT_EQ(filter.Identity(42), 42);
    CNullImageOperation nothing;
    std::vector<uint8_t> p = {1, 2, 3};
    // The operation must leave the bytes alone.
    nothing.Apply(p.data(), 3);
    EXPECT_EQ(p, (std::vector<uint8_t>{1, 2, 3}));
}
