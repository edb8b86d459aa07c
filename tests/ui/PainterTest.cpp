/*
 * Draws with CPainter on small canvases and reads single pixels back to pin down where each shape
 * begins and ends. The canvases start in kBack, so a pixel that still has this colour shows that
 * the drawing stayed clear of it. Darken and Lighten only calculate a colour and are checked
 * without a canvas.
 */
#include "ui/CPainter.h"

#include "SkinTestCanvas.h"

#include <gtest/gtest.h>

namespace {

constexpr COLORREF kBack = 0x404040;

TEST(PainterTest, GradientRunsFromStartToEndAlongTheMode)
{
    CPainter painter;
    // A COLORREF keeps red in its lowest byte, so 0x0000FF is red and 0xFF0000 blue.
    const COLORREF red = 0x0000FF, blue = 0xFF0000;
    TestCanvas vertical(32, 32, kBack);
    // Mode 1 runs from top to bottom, so both upper corners have the start colour. Mode 0 below
    // runs from left to right, which gives the lower left corner the start colour.
    painter.GradientRect(vertical.dc, red, blue, 1, CRectangle(0, 0, 32, 32));
    EXPECT_LE(ColorDistance(vertical.At(0, 0), red), 8);
    EXPECT_LE(ColorDistance(vertical.At(31, 0), red), 8);
    EXPECT_LE(ColorDistance(vertical.At(0, 31), blue), 8);

    TestCanvas horizontal(32, 32, kBack);
    painter.GradientRect(horizontal.dc, red, blue, 0, CRectangle(0, 0, 32, 32));
    EXPECT_LE(ColorDistance(horizontal.At(0, 31), red), 8);
    EXPECT_LE(ColorDistance(horizontal.At(31, 0), blue), 8);
}

TEST(PainterTest, BevelDrawsTheDarkEdgeOneInsideTheRightSide)
{
    CPainter painter;
    const COLORREF light = 0xF0F0F0, dark = 0x101010;
    TestCanvas canvas(16, 14, kBack);
    painter.Bevel(canvas.dc, light, dark, CRectangle(2, 2, 12, 10));
    EXPECT_EQ(canvas.At(2, 6), light);     // left edge
    EXPECT_EQ(canvas.At(6, 2), light);     // top edge
    EXPECT_EQ(canvas.At(10, 2), light);    // the top edge reaches past the dark edge
    EXPECT_EQ(canvas.At(11, 6), dark);     // right edge at right - 1
    EXPECT_EQ(canvas.At(12, 6), kBack);
    EXPECT_EQ(canvas.At(6, 10), dark);     // bottom edge at bottom
    EXPECT_EQ(canvas.At(6, 6), kBack);     // inside untouched
}

TEST(PainterTest, DarkenAndLightenClampEachChannel)
{
    CPainter painter;
    struct Case {
        COLORREF color;
        int amount;
        COLORREF darker;
        COLORREF lighter;
    };
    // For 0xF01000 and 0x20, lightening gives F0 + 20 = 110, held at FF, then 30 and 20: 0xFF3020.
    // Darkening gives D0, and the other two stop at 00. No channel may carry into its neighbour.
    const Case cases[] = {
        {0x101010, 0x20, 0x000000, 0x303030},
        {0xF0F0F0, 0x20, 0xD0D0D0, 0xFFFFFF},
        {0xF01000, 0x20, 0xD00000, 0xFF3020},
        {0x123456, 0x10, 0x022446, 0x224466},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(painter.Darken(c.color, c.amount), c.darker) << std::hex << c.color;
        EXPECT_EQ(painter.Lighten(c.color, c.amount), c.lighter) << std::hex << c.color;
    }
}

TEST(PainterTest, FillFramedRectFillsInsideTheFrame)
{
    CPainter painter;
    const COLORREF frame = 0x0000FF, fill = 0x00FF00;
    TestCanvas canvas(16, 16, kBack);
    // The right side is exclusive: with right at 10 the frame's last column is 9.
    painter.FillFramedRect(canvas.dc, frame, CRectangle(2, 2, 10, 10), fill);
    EXPECT_EQ(canvas.At(2, 5), frame);
    EXPECT_EQ(canvas.At(9, 5), frame);
    EXPECT_EQ(canvas.At(5, 5), fill);
    EXPECT_EQ(canvas.At(10, 5), kBack);

    // Two pixels wide: nothing inside to fill, only the frame.
    TestCanvas narrow(8, 8, kBack);
    painter.FillFramedRect(narrow.dc, frame, CRectangle(2, 1, 4, 7), fill);
    for (int y = 1; y < 7; ++y) {
        EXPECT_EQ(narrow.At(2, y), frame);
        EXPECT_EQ(narrow.At(3, y), frame);
    }
}

TEST(PainterTest, LinesLeaveTheContextsPenSelected)
{
    CPainter painter;
    TestCanvas canvas(16, 16, kBack);
    // GDI does not delete a pen that is still selected, so Line and Polyline must put the earlier
    // one back.
    const HGDIOBJ before = GetCurrentObject(canvas.dc, OBJ_PEN);
    painter.Line(canvas.dc, CIntPair(1, 4), CIntPair(12, 4), 0x00FF00, 1);
    EXPECT_EQ(canvas.At(6, 4), 0x00FF00u);
    // Three points make two legs, across row 8 and down column 8; one pixel of each is checked.
    const POINT points[3] = {{1, 8}, {8, 8}, {8, 14}};
    EXPECT_TRUE(painter.Polyline(canvas.dc, points, 3, 0xFF0000, 1));
    EXPECT_EQ(canvas.At(4, 8), 0xFF0000u);
    EXPECT_EQ(canvas.At(8, 12), 0xFF0000u);
    EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_PEN), before);
}

}  // namespace
