// CGridPicture: what a grid's worker draws is shown whole or not at all, and a paint copies the
// shown picture and fills where it does not reach.
#include "ui/CGridPicture.h"

#include "ui/CDibBitmap.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

void Fill(HDC dc, int32_t width, int32_t height, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    const RECT area{0, 0, width, height};
    FillRect(dc, &area, brush);
    DeleteObject(brush);
}

// Paints the grid picture into a fresh bitmap of this size and reads a pixel of it back.
COLORREF PaintedPixel(CGridPicture& picture, int32_t width, int32_t height, int32_t x, int32_t y)
{
    CDibBitmap target(width, height, false);
    EXPECT_TRUE(target.Create());
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, target.GetHandle());
    EXPECT_TRUE(picture.Paint(dc, width, height, 0x303030));
    SelectObject(dc, previous);
    DeleteDC(dc);
    return target.GetPixel(x, y);
}

TEST(CGridPicture, NothingShownBeforeTheFirstDrawingEnds)
{
    CGridPicture picture;
    EXPECT_EQ(picture.Width(), 0);
    EXPECT_EQ(picture.Pixel(0, 0), CGridPicture::kNoPixel);
    EXPECT_EQ(PaintedPixel(picture, 40, 30, 20, 15), COLORREF(0x303030));

    HDC dc = picture.Begin(40, 30);
    ASSERT_NE(dc, nullptr);
    Fill(dc, 40, 30, 0x0000FF);
    EXPECT_EQ(picture.Pixel(5, 5), CGridPicture::kNoPixel) << "a drawing under way is not shown";
    EXPECT_TRUE(picture.End());
    EXPECT_EQ(picture.Width(), 40);
    EXPECT_EQ(picture.Height(), 30);
    EXPECT_EQ(picture.Pixel(5, 5), COLORREF(0x0000FF));
    EXPECT_EQ(picture.Pixel(40, 5), CGridPicture::kNoPixel);
    EXPECT_EQ(PaintedPixel(picture, 40, 30, 39, 29), COLORREF(0x0000FF));
}

TEST(CGridPicture, TheNextDrawingReplacesTheShownOneOnlyWhenItEnds)
{
    CGridPicture picture;
    for (COLORREF colour : {COLORREF(0x00FF00), COLORREF(0xFF0000), COLORREF(0x00FFFF)}) {
        const COLORREF before = picture.Pixel(1, 1);
        HDC dc = picture.Begin(20, 20);
        ASSERT_NE(dc, nullptr);
        Fill(dc, 20, 20, colour);
        EXPECT_EQ(picture.Pixel(1, 1), before);
        ASSERT_TRUE(picture.End());
        EXPECT_EQ(picture.Pixel(1, 1), colour);
    }
}

TEST(CGridPicture, APictureOfBeforeAResizeIsShownWithTheRestFilled)
{
    CGridPicture picture;
    HDC dc = picture.Begin(20, 10);
    ASSERT_NE(dc, nullptr);
    Fill(dc, 20, 10, 0x0000FF);
    ASSERT_TRUE(picture.End());
    EXPECT_EQ(PaintedPixel(picture, 50, 40, 10, 5), COLORREF(0x0000FF));
    EXPECT_EQ(PaintedPixel(picture, 50, 40, 30, 5), COLORREF(0x303030));
    EXPECT_EQ(PaintedPixel(picture, 50, 40, 10, 30), COLORREF(0x303030));

    // The new size is drawn into a picture of its own.
    dc = picture.Begin(50, 40);
    ASSERT_NE(dc, nullptr);
    Fill(dc, 50, 40, 0x00FF00);
    ASSERT_TRUE(picture.End());
    EXPECT_EQ(picture.Width(), 50);
    EXPECT_EQ(PaintedPixel(picture, 50, 40, 45, 35), COLORREF(0x00FF00));
}

TEST(CGridPicture, TwoThreadsDrawingInTurnNeverShowAMixedPicture)
{
    // The worker and the user-interface thread may both draw a grid: each drawing is shown whole.
    CGridPicture picture;
    auto draw = [&picture](COLORREF colour) {
        for (int i = 0; i < 200; ++i) {
            HDC dc = picture.Begin(30, 20);
            if (!dc) continue;
            Fill(dc, 15, 20, colour);
            Fill(dc, 30, 20, colour);
            picture.End();
        }
    };
    std::thread red(draw, COLORREF(0x0000FF));
    std::thread blue(draw, COLORREF(0xFF0000));
    // A paint copies the shown picture at once: both halves always have one colour.
    int mixed = 0;
    CDibBitmap target(30, 20, false);
    ASSERT_TRUE(target.Create());
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, target.GetHandle());
    for (int i = 0; i < 200; ++i) {
        picture.Paint(dc, 30, 20, 0x303030);
        mixed += target.GetPixel(2, 10) != target.GetPixel(28, 10) ? 1 : 0;
    }
    SelectObject(dc, previous);
    DeleteDC(dc);
    red.join();
    blue.join();
    EXPECT_EQ(mixed, 0);
    const COLORREF last = picture.Pixel(2, 10);
    EXPECT_TRUE(last == COLORREF(0x0000FF) || last == COLORREF(0xFF0000));
    EXPECT_EQ(picture.Pixel(28, 19), last);
}

}  // namespace
