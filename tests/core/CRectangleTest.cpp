/*
 * Checks the arithmetic of rectangles, their group links, the list that stores them with two
 * integers each, and the finder that fills such a list from a label image. Edges are inclusive in
 * containment tests, while a width is just right minus left. The finder gets its list at
 * construction and puts the label and the pixel count into the two integers, so results are read
 * from the list.
 */
#include "core/CRectangle.h"
#include "core/CRectangleList.h"

#include <gtest/gtest.h>

#include <vector>

TEST(CRectangle, GeometryAndContainment)
{
    CRectangle r(10, 10, 20, 30);
    EXPECT_EQ(r.Width(), 10);
    EXPECT_EQ(r.Height(), 20);
    EXPECT_DOUBLE_EQ(r.area, 200.0);
    // A new rectangle is its own parent, that is, the root of a group of one.
    EXPECT_EQ(r.parent, &r);
    // Every edge is inside, right and bottom included.
    for (auto [px, py] : std::vector<std::pair<int, int>>{{10, 10}, {20, 30}, {10, 30}, {20, 10}, {15, 20}})
        EXPECT_TRUE(r.ContainsPoint(px, py)) << px << "," << py;
    EXPECT_FALSE(r.ContainsPoint(21, 20));
    EXPECT_FALSE(r.ContainsPoint(15, 9));
    EXPECT_TRUE(r.ContainsRect(CRectangle(10, 10, 20, 30)));
    EXPECT_FALSE(r.ContainsRect(CRectangle(9, 10, 20, 30)));

    CRectangle sized = CRectangle::FromSize(5, 6, 7, 8);
    // Left plus width, 5 + 7, with no 1 taken off; bottom is 6 + 8 in the same way.
    EXPECT_EQ(sized.right, 12);
    EXPECT_EQ(sized.bottom, 14);
    EXPECT_EQ(sized.width, 7);

    // Sharing only an edge counts as overlapping; a gap does not.
    EXPECT_TRUE(CRectangle(0, 0, 10, 10).Overlaps(CRectangle(10, 0, 20, 10)));
    EXPECT_FALSE(CRectangle(0, 0, 10, 10).Overlaps(CRectangle(11, 0, 20, 10)));
}

TEST(CRectangle, CornerOffsets)
{
    CRectangle r = CRectangle::FromSize(3, 3, 5, 5);
    r.ComputeCornerOffsets(100);
    // The offsets lie one column left of and one row above the box, at 3 - 1 = 2, and on its last
    // column and row, at 3 + 5 - 1 = 7, each row being 100 entries long.
    EXPECT_EQ(r.cornerA, 2 + 2 * 100);
    EXPECT_EQ(r.cornerB, 7 + 2 * 100);
    EXPECT_EQ(r.cornerC, 2 + 7 * 100);
    EXPECT_EQ(r.cornerD, 7 + 7 * 100);

    // Assign keeps the offsets computed before.
    r.Assign(CRectangle(0, 0, 1, 1));
    // The old offsets no longer fit the new edges, so they must be computed again before they are
    // used.
    EXPECT_EQ(r.cornerD, 7 + 7 * 100);
    EXPECT_EQ(r.width, 1);

    CRectangle s = CRectangle::FromSize(3, 3, 5, 5);
    // Only the size is scaled, and its fraction is dropped: 5 * 1.5 gives 7, hence the area 49.
    // The position stays 3, and unlike above no 1 is taken off. The width field keeps the unscaled
    // 5.
    s.ScaleCornerOffsets(100, 1.5);
    EXPECT_DOUBLE_EQ(s.area, 49.0);
    EXPECT_EQ(s.cornerA, 3 + 3 * 100);
    EXPECT_EQ(s.cornerD, 3 + 7 + (3 + 7) * 100);
    EXPECT_EQ(s.width, 5);

    // The offsets address a summed-area table: D - B - C + A is the rectangle's sum.
    const int w = 8, h = 8;
    std::vector<int> image(w * h), table(w * h);
    for (int i = 0; i < w * h; ++i)
        image[i] = i % 7;
    // Each entry sums all pixels above and to the left, its own included. The upper left neighbour
    // is subtracted because both other neighbours contain it.
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
            table[row * w + col] = image[row * w + col] + (row > 0 ? table[(row - 1) * w + col] : 0) +
                                   (col > 0 ? table[row * w + col - 1] : 0) -
                                   (row > 0 && col > 0 ? table[(row - 1) * w + col - 1] : 0);
    // Covers columns 2 to 5 and rows 3 to 5, as the loops below do. A is 1 + 2 * 8 = 17 and D is 5
    // + 5 * 8 = 45. The box starts past column 0 and row 0, so the entries before it exist.
    CRectangle box = CRectangle::FromSize(2, 3, 4, 3);
    box.ComputeCornerOffsets(w);
    int expected = 0;
    for (int row = 3; row < 6; ++row)
        for (int col = 2; col < 6; ++col)
            expected += image[row * w + col];
    EXPECT_EQ(table[box.cornerD] - table[box.cornerB] - table[box.cornerC] + table[box.cornerA], expected);
}

TEST(CRectangle, GroupRootsCompressPaths)
{
    CRectangle a, b, c, d;
    b.parent = &a;
    c.parent = &b;
    d.parent = &c;
    // The chain runs d, c, b, a. One call links the members it passed straight to the root, which
    // is why c has changed too.
    EXPECT_EQ(d.FindGroupRoot(), &a);
    EXPECT_EQ(d.parent, &a);
    EXPECT_EQ(c.parent, &a);
    // A copy of a group member keeps its link; a copy of a root is a root of its own.
    CRectangle copyOfMember(c);
    EXPECT_EQ(copyOfMember.parent, &a);
    CRectangle copyOfRoot(a);
    EXPECT_EQ(copyOfRoot.parent, &copyOfRoot);
}

TEST(CRectangleList, AddAnswersFalseFromThe255th)
{
    CRectangleList list;
    EXPECT_TRUE(list.Add(CRectangle(0, 0, 1, 1), 1, 2));
    for (int i = 2; i < 255; ++i)
        EXPECT_TRUE(list.Add(CRectangle(i, 0, i + 1, 1), i, 0));
    // 254 rectangles are in by now. This one and the next are stored although the answer is false;
    // only the 257th is turned away, so false alone does not mean that nothing was added.
    EXPECT_FALSE(list.Add(CRectangle(255, 0, 256, 1), 255, 0));
    EXPECT_FALSE(list.Add(CRectangle(256, 0, 257, 1), 256, 0));
    EXPECT_EQ(list.Count(), 256);
    EXPECT_FALSE(list.Add(CRectangle(0, 0, 1, 1), 0, 0));
    EXPECT_EQ(list.Count(), 256);
    int32_t v1 = 0, v2 = 0;
    ASSERT_NE(list.GetWithValues(255, &v1, &v2), nullptr);
    EXPECT_EQ(v1, 256);
    EXPECT_EQ(list.GetWithValues(256, &v1, &v2), nullptr);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    // Slot 0 still answers with a rectangle after Clear, but its right edge has gone from 1 to 0.
    EXPECT_EQ(list.GetWithValue(0, &v1)->right, 0);
}

TEST(CRectangleList, PointsCornersAndValues)
{
    CRectangleList list;
    list.Add(CRectangle(0, 0, 10, 10), 7, 8);
    list.Add(CRectangle(20, 0, 30, 10), 9, 10);
    EXPECT_EQ(list.IndexAtPoint(25, 5), 1);
    EXPECT_EQ(list.IndexAtPoint(15, 5), -1);
    int32_t kind = 0;
    // A corner is hit from a little outside as well: (29, 12) lies near (30, 10), the lower right
    // of entry 1, and gives kind 2. The upper right gives kind 1. (15, 10) is 5 away from the
    // nearest corners and hits none.
    EXPECT_EQ(list.CornerAt(29, 12, &kind), 1);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(list.CornerAt(11, -1, &kind), 0);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(list.CornerAt(15, 10, &kind), -1);
    // The first argument picks the first or second integer and the second is the index, whereas
    // Set takes the index first.
    list.SetValue(1, 0, 70);
    list.SetValue(2, 0, 80);
    EXPECT_EQ(list.GetValue(1, 0), 70);
    EXPECT_EQ(list.GetValue(2, 0), 80);
    list.Set(1, CRectangle(1, 2, 3, 4), 5, 6);
    EXPECT_EQ(list.GetWithValue(1, &kind)->bottom, 4);
    EXPECT_EQ(kind, 5);
}

namespace {

struct LabelImage : CLabelMapSource
{
    // An empty map answers null, which stands for an image without labels in the last checks. The
    // pointer holds only until the vector is changed.
    const uint16_t* LabelMap() const override { return map.empty() ? nullptr : map.data(); }
    std::vector<uint16_t> map;
};

}  // namespace

TEST(CRegionBoxFinder, FindsBoxesOfMarkedLabelPixels)
{
    const int w = 40, h = 30;
    LabelImage image;
    image.map.assign(w * h, 0);
    // Four bytes per pixel. Only the first byte is changed further down, and that alone makes a
    // pixel unmarked.
    std::vector<uint8_t> pixels(w * h * 4, 0xFF);
    // Label 1: a box from (5, 4) to (14, 12); label 2: too small; label 3: pixels not marked.
    for (int y = 4; y <= 12; ++y)
        for (int x = 5; x <= 14; ++x)
            image.map[y * w + x] = 1;
    image.map[20 * w + 30] = 2;
    image.map[20 * w + 31] = 2;
    for (int y = 15; y <= 25; ++y)
        for (int x = 2; x <= 12; ++x) {
            // Label 3 covers 11 by 11 = 121 pixels, more than label 1, so its size can't be what
            // keeps it out.
            image.map[y * w + x] = 3;
            pixels[(y * w + x) * 4] = 0x80;
        }

    CRectangleList list;
    CRegionBoxFinder finder(&list, w, h);
    const uint16_t labels[] = {1, 2, 3};
    EXPECT_TRUE(finder.FindRegions(&image, pixels.data(), labels, 3));
    ASSERT_EQ(finder.Count(), 1);
    int32_t label = 0, pixelCount = 0;
    const CRectangle* box = list.GetWithValues(0, &label, &pixelCount);
    EXPECT_EQ(box->left, 5);
    EXPECT_EQ(box->top, 4);
    // The last marked column itself, not the one after it; 10 columns by 9 rows make the 90
    // pixels.
    EXPECT_EQ(box->right, 14);
    EXPECT_EQ(box->bottom, 12);
    EXPECT_EQ(label, 1);
    EXPECT_EQ(pixelCount, 90);

    // The diagonal limits are inclusive.
    finder.SetMaxDiagonal(5.0);
    // The box of label 1 is 9 by 8 between its edges, a diagonal of about 12, so it now drops out.
    // Finding nothing is still a success, and the earlier result is gone from the count.
    EXPECT_TRUE(finder.FindRegions(&image, pixels.data(), labels, 3));
    EXPECT_EQ(finder.Count(), 0);

    LabelImage empty;
    EXPECT_FALSE(finder.FindRegions(&empty, pixels.data(), labels, 3));
    CRegionBoxFinder noList(nullptr, w, h);
    EXPECT_FALSE(noList.FindRegions(&image, pixels.data(), labels, 3));
}
