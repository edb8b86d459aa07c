// The bitmap helper functions, the paint buffer and the pixel reader.
#include "ui/BitmapHelpers.h"
#include "core/CWorkerPool.h"
#include "ui/CBitmapPixelReader.h"
#include "ui/CMemoryDCBitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The zeroed record gives width and height 0 if GetObjectA fails, so a bad handle shows up as a
// wrong size.
BITMAP Describe(HBITMAP b)
{
    BITMAP bm{};
    GetObjectA(b, sizeof(bm), &bm);
    return bm;
}

// Reads picture pixel (x, y) of any bitmap through a memory context.
COLORREF PixelOf(HBITMAP bitmap, int x, int y)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const COLORREF c = GetPixel(dc, x, y);
    // The bitmap has to be deselected before the context goes, because a bitmap still selected
    // into a context cannot be deleted by the caller.
    SelectObject(dc, old);
    DeleteDC(dc);
    return c;
}

TEST(BitmapHelpers, RotateBitmapSizesAndBackground)
{
    CDibBitmap source(100, 50, false);
    ASSERT_TRUE(source.Create());
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) source.SetPixel(x, y, RGB(200, 10, 10));
    // One blue corner in a red picture reveals any shift or flip in the unrotated copy.
    source.SetPixel(0, 0, RGB(0, 0, 255));

    HBITMAP same = RotateBitmap(source.GetHandle(), 0.0f, RGB(0, 255, 0));
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(Describe(same).bmWidth, 100);
    EXPECT_EQ(Describe(same).bmHeight, 50);
    EXPECT_EQ(PixelOf(same, 0, 0), RGB(0, 0, 255));
    EXPECT_EQ(PixelOf(same, 99, 49), RGB(200, 10, 10));
    DeleteObject(same);

    HBITMAP quarter = RotateBitmap(source.GetHandle(), float(M_PI / 2), RGB(0, 255, 0));
    ASSERT_NE(quarter, nullptr);
    // Width and height change places. One pixel of tolerance is allowed because the float angle is
    // not exactly a quarter turn and the size has to be rounded.
    EXPECT_NEAR(Describe(quarter).bmWidth, 50, 1);
    EXPECT_NEAR(Describe(quarter).bmHeight, 100, 1);
    EXPECT_EQ(PixelOf(quarter, 25, 50), RGB(200, 10, 10));
    DeleteObject(quarter);

    // At 45 degrees the enclosing box is about (100 + 50) * 0.707 = 106 pixels on each side, so
    // its corners lie outside the turned picture while its centre lies inside.
    HBITMAP tilted = RotateBitmap(source.GetHandle(), float(M_PI / 4), RGB(0, 255, 0));
    ASSERT_NE(tilted, nullptr);
    const BITMAP bm = Describe(tilted);
    EXPECT_EQ(PixelOf(tilted, 0, 0), RGB(0, 255, 0)) << "uncovered corners show the background";
    EXPECT_EQ(PixelOf(tilted, bm.bmWidth - 1, bm.bmHeight - 1), RGB(0, 255, 0));
    EXPECT_EQ(PixelOf(tilted, bm.bmWidth / 2, bm.bmHeight / 2), RGB(200, 10, 10));
    DeleteObject(tilted);
}

TEST(BitmapHelpers, StretchToDCLeavesHalftoneModeAndCopiesFitBetweenBitmaps)
{
    CDibBitmap source(4, 4, false);
    ASSERT_TRUE(source.Create());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) source.SetPixel(x, y, x < 2 ? RGB(0, 0, 0) : RGB(200, 200, 200));
    CDibBitmap target(2, 2, false);
    ASSERT_TRUE(target.Create());
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, target.GetHandle());
    // Shrinking 4 x 4 to 2 x 2 makes each target pixel cover a 2 x 2 block of one colour, so
    // averaging still gives the exact colours: columns 0 and 1 are black, columns 2 and 3 grey.
    StretchBitmapToDC(dc, source.GetHandle(), 0, 0, 2, 2, 0, 0, 4, 4);
    EXPECT_EQ(GetStretchBltMode(dc), HALFTONE);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(200, 200, 200));
    SelectObject(dc, old);
    DeleteDC(dc);

    CDibBitmap big(6, 6, false);
    ASSERT_TRUE(big.Create());
    // The 4 x 4 source lands on columns 2 to 5 and rows 1 to 4, so (5, 4) shows its last pixel (3,
    // 3), and (0, 0) stays untouched.
    BlitBitmap(nullptr, source.GetHandle(), big.GetHandle(), 2, 1);
    EXPECT_EQ(big.GetPixel(2, 1), RGB(0, 0, 0));
    EXPECT_EQ(big.GetPixel(5, 4), RGB(200, 200, 200));
    EXPECT_EQ(big.GetPixel(0, 0), RGB(0, 0, 0));

    // Repainting one area from a full-size copy touches only that area.
    CDibBitmap screen(6, 6, false);
    ASSERT_TRUE(screen.Create());
    HDC sdc = CreateCompatibleDC(nullptr);
    HGDIOBJ sold = SelectObject(sdc, screen.GetHandle());
    // Gives a pixel outside the repainted area a colour that the screen bitmap does not have, so
    // copying too much would be noticed.
    big.SetPixel(0, 0, RGB(9, 9, 9));
    // The position is used for both bitmaps: (4, 3) is read from big, where it holds source pixel
    // (2, 2), and written to (4, 3) on the screen.
    BlitBitmapRect(sdc, big.GetHandle(), 4, 3, 2, 2, SRCCOPY);
    SelectObject(sdc, sold);
    DeleteDC(sdc);
    EXPECT_EQ(screen.GetPixel(4, 3), RGB(200, 200, 200));
    EXPECT_EQ(screen.GetPixel(0, 0), RGB(0, 0, 0));
}

TEST(BitmapHelpers, BitBltCopiesTheWholeBitmapAndLeavesClippingToTheTarget)
{
    // A 6 x 6 picture whose every pixel names its own position, drawn onto a 4 x 4 target at
    // (-1, -1): the target shows the picture's middle, cut at the target's edges.
    CDibBitmap source(6, 6, false);
    ASSERT_TRUE(source.Create());
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) source.SetPixel(x, y, RGB(x * 40, y * 40, 7));
    CDibBitmap target(4, 4, false);
    ASSERT_TRUE(target.Create());
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, target.GetHandle());
    BitBltBitmap(dc, source.GetHandle(), -1, -1, SRCCOPY);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(GetPixel(dc, x, y), RGB((x + 1) * 40, (y + 1) * 40, 7)) << x << "," << y;

    // Placed beyond the middle, only the picture's top-left part lands, the rest stays.
    BitBltBitmap(dc, nullptr, 0, 0, SRCCOPY);  // a null bitmap draws nothing
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(40, 40, 7));
    // At (2, 3) just the source pixels (0, 0) and (1, 0) fall inside the 4 x 4 target. The others
    // keep the first drawing: (1, 3) still shows source pixel (2, 4), which is 80, 160.
    BitBltBitmap(dc, source.GetHandle(), 2, 3, SRCCOPY);
    EXPECT_EQ(GetPixel(dc, 2, 3), RGB(0, 0, 7));
    EXPECT_EQ(GetPixel(dc, 3, 3), RGB(40, 0, 7));
    EXPECT_EQ(GetPixel(dc, 1, 3), RGB(80, 160, 7));
    EXPECT_EQ(GetPixel(dc, 2, 2), RGB(120, 120, 7));
    SelectObject(dc, old);
    DeleteDC(dc);
}

TEST(BitmapHelpers, StretchInBandsGivesTheStretchsPixels)
{
    // Shrinking by odd factors (bands that do not split the rows evenly), shrinking one side
    // only, the same size, enlarging, and targets too low for bands.
    struct Case { int sw, sh, tw, th; };
    // Shared by all cases, so the pool must also be reusable from one stretch to the next.
    CWorkerPool pool(3);
    for (const Case c : {Case{301, 203, 128, 86}, Case{2000, 1500, 1024, 768}, Case{333, 777, 333, 301},
                         Case{120, 140, 120, 140}, Case{50, 40, 173, 139}, Case{640, 480, 64, 3}}) {
        CDibBitmap source(c.sw, c.sh, false);
        ASSERT_TRUE(source.Create());
        // Every byte different from its neighbours, the fourth byte too.
        for (int y = 0; y < c.sh; ++y)
            for (int x = 0; x < c.sw * 4; ++x)
                source.GetRow(y)[x] = uint8_t((x * 7 + y * 13 + (x * y) % 11) & 0xFF);
        // The rows were written directly through GetRow, so the handle is brought up to date
        // before the stretches read from it.
        source.UpdateHandle();
        CDibBitmap whole(c.tw, c.th, false), bands(c.tw, c.th, false), alone(c.tw, c.th, false);
        ASSERT_TRUE(whole.Create() && bands.Create() && alone.Create());
        // The plain stretch is the reference. Both banded results, with the pool and with a null
        // pool, must equal it byte for byte, including the fourth byte of each pixel.
        StretchBitmapToBitmap(nullptr, source.GetHandle(), whole.GetHandle(), 0, 0, c.tw, c.th, 0, 0, c.sw, c.sh);
        StretchBitmapInBands(source.GetHandle(), bands.GetHandle(), &pool);
        StretchBitmapInBands(source.GetHandle(), alone.GetHandle(), nullptr);
        const size_t bytes = size_t(c.tw) * size_t(c.th) * 4;
        // Guards the comparisons below: if nothing had been drawn at all, three blank bitmaps
        // would be equal and the test would pass.
        ASSERT_TRUE(std::any_of(whole.GetBits(), whole.GetBits() + bytes, [](uint8_t b) { return b != 0; }));
        EXPECT_EQ(std::memcmp(bands.GetBits(), whole.GetBits(), bytes), 0) << c.sw << "x" << c.sh << " to " << c.tw;
        EXPECT_EQ(std::memcmp(alone.GetBits(), whole.GetBits(), bytes), 0) << c.sw << "x" << c.sh << " to " << c.tw;
    }
}

TEST(BitmapHelpers, QuarterTurnsAndMirrorOfBuffers)
{
    // 3 x 2 pixels of 3 bytes, memory order.
    const uint8_t source[] = {1, 0, 100, 2, 0, 100, 3, 0, 100,
                              4, 0, 100, 5, 0, 100, 6, 0, 100};
    uint8_t turned[18] = {};
    // One quarter turn makes the 3 x 2 picture 2 wide and 3 high. In target row 0, column 0 comes
    // from source row 1 (pixel 4) and column 1 from source row 0 (pixel 1).
    RotatePixelsQuarter(source, turned, 3, 3, 2, 2, 3, 1, false);
    // Target row k, column (1 - j) holds source row j, column k.
    const uint8_t expectOnce[] = {4, 1, 5, 2, 6, 3};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(turned[i * 3], expectOnce[i]) << i;
    uint8_t full[18] = {};
    RotatePixelsQuarter(source, full, 3, 3, 2, 3, 2, 2, false);
    uint8_t mirrored[18] = {};
    // The order of all six pixels is reversed, and true also swaps the first and third byte, so
    // the pixel number is now in byte 2: the first target pixel holds 6 there.
    MirrorPixels(source, mirrored, 3, 3, 2, true);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(mirrored[i * 3 + 2], 7 - (i + 1)) << "swapped and reversed";
        EXPECT_EQ(full[i * 3], mirrored[i * 3 + 2]) << "two quarter turns are a half turn";
    }
}

// The buffer sends its content to the target when it is destroyed. The inner block therefore ends
// while the window bitmap is still selected into the target context; deselecting it earlier would
// send the drawing elsewhere.
TEST(CMemoryDCBitmap, CopiesItselfToTheTargetWithTheOffset)
{
    CDibBitmap window(60, 10, false);
    ASSERT_TRUE(window.Create());
    HDC target = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(target, window.GetHandle());
    {
        CMemoryDCBitmap buffer(target, 50, 10, 30);
        HDC dc = buffer.GetDC();
        ASSERT_NE(dc, nullptr);
        // Asking again returns the same context, so drawing can be spread over several calls.
        EXPECT_EQ(buffer.GetDC(), dc);
        const RECT all{0, 0, 50, 10};
        HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
        FillRect(dc, &all, brush);
        DeleteObject(brush);
        SetPixel(dc, 35, 0, RGB(255, 0, 0));
        EXPECT_EQ(window.GetPixel(0, 0), RGB(0, 0, 0)) << "nothing reaches the target before the end";
    }
    SelectObject(target, old);
    DeleteDC(target);
    // Drawn at x = -30: buffer column 35 lands on window column 5, column 49 on 19.
    EXPECT_EQ(window.GetPixel(5, 0), RGB(255, 0, 0));
    EXPECT_EQ(window.GetPixel(19, 9), RGB(1, 2, 3));
    // With 50 columns starting at -30, the buffer ends at window column 19, and column 20 keeps
    // its old value.
    EXPECT_EQ(window.GetPixel(20, 9), RGB(0, 0, 0));
}

TEST(CBitmapPixelReader, ReadsScaledAndConvertsDepths)
{
    CDibBitmap source(4, 2, false);
    ASSERT_TRUE(source.Create());
    for (int x = 0; x < 4; ++x) {
        source.SetPixel(x, 0, RGB(100, 0, 0));
        source.SetPixel(x, 1, RGB(0, 0, 100));
    }
    CDibBitmap target(2, 2, false);
    ASSERT_TRUE(target.Create());
    // The record gives a 4 x 2 source and a 2 x 2 target at (0, 0). A target row is therefore 2 *
    // 4 = 8 bytes, the step used in the index below.
    CBitmapPixelReader reader(BitmapScaleRecord{4, 2, 0, 0, 2, 2});
    // The reader returns a new array that the caller owns, so it is held in an array unique_ptr,
    // as are the converted ones.
    std::unique_ptr<uint8_t[]> pixels(reader.ReadScaled(&source, &target, false));
    ASSERT_TRUE(pixels);
    // Bottom-up rows: row 0 is the blue bottom line.
    EXPECT_EQ(pixels[0], 100);
    EXPECT_EQ(pixels[2], 0);
    EXPECT_EQ(pixels[8 + 2], 100);

    int32_t size = 0;
    std::unique_ptr<uint8_t[]> packed(reader.To24Bit(pixels.get(), &size, true));
    ASSERT_TRUE(packed);
    // 2 * 2 pixels of 3 bytes, with rows packed tightly; rows padded to four bytes would give 16.
    EXPECT_EQ(size, 12);
    EXPECT_EQ(packed[2], 100) << "flipped: the red top line first";
    std::unique_ptr<uint8_t[]> wide(reader.To32Bit(packed.get()));
    EXPECT_EQ(wide[2], 100);
    EXPECT_EQ(wide[3], 0);
    // Pixel 3 ends the second row. As the packed data starts with the red top line, this is the
    // blue bottom line, and the widening kept the row order.
    EXPECT_EQ(wide[4 * 3], 100);

    std::unique_ptr<uint8_t[]> copied(reader.ReadScaled(&source, &target, true));
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied[0], 100) << "unscaled copy of the bottom-left corner";
    CBitmapPixelReader unset;
    // A reader that was given no sizes cannot know how much to convert and returns null.
    EXPECT_EQ(unset.To32Bit(packed.get()), nullptr);
}

}  // namespace
