// Pixel tests of the drawing half: DIB sections in both row orders, the blits, shapes,
// clipping and transforms, read back from the sections' own bytes.
#include "platform/ExactDivider.h"
#include "platform/Gdi.h"

#include <QImage>

#include <gtest/gtest.h>


#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A DIB section selected into its own memory context; picture coordinates (x, y from the top).
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    uint8_t* bits = nullptr;
    int width = 0, height = 0;
    bool bottomUp = true;

    Canvas(int w, int h, bool bottomUpRows = true) : width(w), height(h), bottomUp(bottomUpRows)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = bottomUp ? h : -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint8_t*>(p);
        dc = CreateCompatibleDC(nullptr);
        previous = SelectObject(dc, bitmap);
    }
    ~Canvas()
    {
        SelectObject(dc, previous);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    uint8_t* At(int x, int y) const { return bits + (size_t(bottomUp ? height - 1 - y : y) * width + size_t(x)) * 4; }
    COLORREF Get(int x, int y) const
    {
        const uint8_t* p = At(x, y);
        return RGB(p[2], p[1], p[0]);
    }
    void Put(int x, int y, COLORREF c, BYTE fourth = 0) const
    {
        uint8_t* p = At(x, y);
        p[0] = GetBValue(c);
        p[1] = GetGValue(c);
        p[2] = GetRValue(c);
        p[3] = fourth;
    }
    void Fill(COLORREF c) const
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) Put(x, y, c);
    }
    // Every pixel a distinct colour made of its position.
    void Pattern() const
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) Put(x, y, RGB(x * 10, y * 10, 7));
    }
};

testing::AssertionResult Near(COLORREF actual, COLORREF expected, int tolerance = 1)
{
    const int d[3] = {GetRValue(actual) - GetRValue(expected), GetGValue(actual) - GetGValue(expected),
                      GetBValue(actual) - GetBValue(expected)};
    for (int v : d)
        if (std::abs(v) > tolerance)
            return testing::AssertionFailure() << std::hex << "got 0x" << actual << ", expected 0x" << expected;
    return testing::AssertionSuccess();
}

class RowOrder : public testing::TestWithParam<bool> {};

TEST_P(RowOrder, DibSectionKeepsWindowsLayout)
{
    const bool bottomUp = GetParam();
    Canvas c(5, 4, bottomUp);
    ASSERT_NE(c.bits, nullptr);
    BITMAP bm{};
    ASSERT_EQ(GetObjectA(c.bitmap, sizeof(bm), &bm), int(sizeof(bm)));
    EXPECT_EQ(bm.bmWidth, 5);
    EXPECT_EQ(bm.bmHeight, 4);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    EXPECT_EQ(bm.bmWidthBytes, 20);
    EXPECT_EQ(bm.bmBits, c.bits);

    // Picture pixel (3, 0) is memory row 3 (bottom-up) or row 0 (top-down), bytes B, G, R.
    ASSERT_EQ(SetPixel(c.dc, 3, 0, RGB(10, 20, 30)), RGB(10, 20, 30));
    const size_t offset = (size_t(bottomUp ? 3 : 0) * 5 + 3) * 4;
    EXPECT_EQ(c.bits[offset + 0], 30);
    EXPECT_EQ(c.bits[offset + 1], 20);
    EXPECT_EQ(c.bits[offset + 2], 10);
    EXPECT_EQ(GetPixel(c.dc, 3, 0), RGB(10, 20, 30));

    // A filled rectangle covers right and bottom edges exclusively.
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    const RECT r{1, 1, 3, 2};
    FillRect(c.dc, &r, red);
    DeleteObject(red);
    EXPECT_EQ(c.Get(1, 1), RGB(255, 0, 0));
    EXPECT_EQ(c.Get(2, 1), RGB(255, 0, 0));
    EXPECT_EQ(c.Get(3, 1), RGB(0, 0, 0));
    EXPECT_EQ(c.Get(1, 2), RGB(0, 0, 0));
    EXPECT_EQ(c.At(1, 1)[3], 0) << "fills write the fourth byte as 0";

    // Lines leave out their last point and land on the same picture rows in both orders.
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 255, 0));
    HGDIOBJ old = SelectObject(c.dc, pen);
    MoveToEx(c.dc, 0, 3, nullptr);
    LineTo(c.dc, 4, 3);
    SelectObject(c.dc, old);
    DeleteObject(pen);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(c.Get(x, 3), RGB(0, 255, 0)) << x;
    EXPECT_EQ(c.Get(4, 3), RGB(0, 0, 0));
    EXPECT_EQ(c.Get(0, 2), RGB(0, 0, 0));
}

// Horizontal and vertical lines in either direction, and a closed frame, as on Windows: each
// segment leaves out its end point, which the next one starts at.
TEST_P(RowOrder, AxisLinesLeaveOutTheirLastPoint)
{
    struct Case {
        const char* name;
        std::vector<POINT> points;
        std::vector<POINT> drawn;
    };
    const std::vector<Case> cases = {
        {"left to right", {{1, 2}, {4, 2}}, {{1, 2}, {2, 2}, {3, 2}}},
        {"right to left", {{4, 2}, {1, 2}}, {{4, 2}, {3, 2}, {2, 2}}},
        {"top to bottom", {{2, 0}, {2, 3}}, {{2, 0}, {2, 1}, {2, 2}}},
        {"bottom to top", {{2, 3}, {2, 0}}, {{2, 3}, {2, 2}, {2, 1}}},
        {"frame", {{1, 1}, {3, 1}, {3, 3}, {1, 3}, {1, 1}}, {{1, 1}, {2, 1}, {3, 1}, {3, 2}, {3, 3}, {2, 3}, {1, 3}, {1, 2}}},
    };
    for (const Case& c : cases) {
        Canvas canvas(6, 5, GetParam());
        canvas.Fill(RGB(0, 0, 0));
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 255, 0));
        HGDIOBJ old = SelectObject(canvas.dc, pen);
        if (c.points.size() == 2) {
            MoveToEx(canvas.dc, c.points[0].x, c.points[0].y, nullptr);
            LineTo(canvas.dc, c.points[1].x, c.points[1].y);
        } else {
            Polyline(canvas.dc, c.points.data(), int(c.points.size()));
        }
        SelectObject(canvas.dc, old);
        DeleteObject(pen);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) {
                const bool expected =
                    std::any_of(c.drawn.begin(), c.drawn.end(), [&](const POINT& p) { return p.x == x && p.y == y; });
                EXPECT_EQ(canvas.Get(x, y), expected ? RGB(0, 255, 0) : RGB(0, 0, 0)) << c.name << " at " << x << "," << y;
            }
    }
}

TEST_P(RowOrder, BitBltCopiesRowsBetweenOrders)
{
    Canvas src(6, 5, GetParam());
    Canvas dst(6, 5, !GetParam());
    src.Pattern();
    dst.Fill(RGB(1, 2, 3));
    ASSERT_TRUE(BitBlt(dst.dc, 2, 1, 3, 2, src.dc, 1, 2, SRCCOPY));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
            EXPECT_EQ(dst.Get(x, y), inside ? src.Get(x - 1, y + 1) : RGB(1, 2, 3)) << x << "," << y;
        }
    // Parts beyond the destination are clipped away.
    ASSERT_TRUE(BitBlt(dst.dc, -2, 4, 6, 6, src.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(dst.Get(0, 4), src.Get(2, 0));
    EXPECT_EQ(dst.Get(3, 4), src.Get(5, 0));
}

INSTANTIATE_TEST_SUITE_P(BothOrders, RowOrder, testing::Values(true, false),
                         [](const auto& info) { return info.param ? "BottomUp" : "TopDown"; });

TEST(GdiBlit, RasterOperationsCombineBytes)
{
    struct Case { DWORD rop; COLORREF expected; } cases[] = {
        {SRCCOPY, RGB(0xF0, 0x0F, 0x33)},
        {SRCAND, RGB(0xF0 & 0xCC, 0x0F & 0xCC, 0x33 & 0xCC)},
        {SRCPAINT, RGB(0xF0 | 0xCC, 0x0F | 0xCC, 0x33 | 0xCC)},
        {SRCINVERT, RGB(0xF0 ^ 0xCC, 0x0F ^ 0xCC, 0x33 ^ 0xCC)},
        {NOTSRCCOPY, RGB(0x0F, 0xF0, 0xCC)},
        {DSTINVERT, RGB(0x33, 0x33, 0x33)},
        {BLACKNESS, RGB(0, 0, 0)},
        {WHITENESS, RGB(255, 255, 255)},
    };
    Canvas src(2, 2);
    src.Fill(RGB(0xF0, 0x0F, 0x33));
    for (const Case& c : cases) {
        Canvas dst(2, 2, false);
        dst.Fill(RGB(0xCC, 0xCC, 0xCC));
        ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, c.rop));
        EXPECT_EQ(dst.Get(1, 1), c.expected) << std::hex << c.rop;
    }
}

TEST(GdiBlit, PatBltUsesTheSelectedBrush)
{
    Canvas c(4, 4);
    c.Fill(RGB(10, 10, 10));
    HBRUSH brush = CreateSolidBrush(RGB(200, 100, 50));
    HGDIOBJ old = SelectObject(c.dc, brush);
    ASSERT_TRUE(PatBlt(c.dc, 1, 1, 2, 2, PATCOPY));
    EXPECT_EQ(c.Get(1, 1), RGB(200, 100, 50));
    EXPECT_EQ(c.Get(2, 2), RGB(200, 100, 50));
    EXPECT_EQ(c.Get(3, 3), RGB(10, 10, 10));
    ASSERT_TRUE(PatBlt(c.dc, 0, 0, 4, 1, PATINVERT));
    EXPECT_EQ(c.Get(0, 0), RGB(10 ^ 200, 10 ^ 100, 10 ^ 50));
    SelectObject(c.dc, old);
    DeleteObject(brush);
}

TEST(GdiBlit, StretchBltColorOnColorTakesNearestPixels)
{
    Canvas src(2, 2);
    src.Pattern();
    Canvas dst(4, 4, false);
    SetStretchBltMode(dst.dc, COLORONCOLOR);
    ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, 2, 2, SRCCOPY));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.Get(x, y), src.Get(x / 2, y / 2)) << x << "," << y;

    // Halving picks one pixel of each pair.
    Canvas big(4, 2);
    big.Pattern();
    Canvas small(2, 1);
    SetStretchBltMode(small.dc, COLORONCOLOR);
    ASSERT_TRUE(StretchBlt(small.dc, 0, 0, 2, 1, big.dc, 0, 0, 4, 2, SRCCOPY));
    EXPECT_EQ(small.Get(0, 0), big.Get(1, 1));
    EXPECT_EQ(small.Get(1, 0), big.Get(3, 1));
}

TEST(GdiBlit, StretchBltHalftoneAveragesAreas)
{
    // 5 pixels onto 2: each target pixel covers 2.5 source pixels.
    Canvas src(5, 1);
    const int values[5] = {0, 100, 200, 40, 255};
    for (int x = 0; x < 5; ++x) src.Put(x, 0, RGB(values[x], 0, 255 - values[x]));
    Canvas dst(2, 1, false);
    ASSERT_EQ(SetStretchBltMode(dst.dc, HALFTONE), BLACKONWHITE);
    EXPECT_EQ(GetStretchBltMode(dst.dc), HALFTONE);
    ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, 5, 1, SRCCOPY));
    const double left = (0 + 100 + 0.5 * 200) / 2.5;
    const double right = (0.5 * 200 + 40 + 255) / 2.5;
    EXPECT_TRUE(Near(dst.Get(0, 0), RGB(BYTE(left + 0.5), 0, BYTE(255 - left + 0.5))));
    EXPECT_TRUE(Near(dst.Get(1, 0), RGB(BYTE(right + 0.5), 0, BYTE(255 - right + 0.5))));

    // A 4:1 reduction in both directions is the plain mean of each 4 x 4 block.
    Canvas grid(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) grid.Put(x, y, RGB(x * 30, y * 30, (x * y) % 256));
    Canvas quarter(2, 2, false);
    SetStretchBltMode(quarter.dc, HALFTONE);
    ASSERT_TRUE(StretchBlt(quarter.dc, 0, 0, 2, 2, grid.dc, 0, 0, 8, 8, SRCCOPY));
    for (int by = 0; by < 2; ++by)
        for (int bx = 0; bx < 2; ++bx) {
            int r = 0, g = 0, b = 0;
            for (int y = by * 4; y < by * 4 + 4; ++y)
                for (int x = bx * 4; x < bx * 4 + 4; ++x) {
                    r += GetRValue(grid.Get(x, y));
                    g += GetGValue(grid.Get(x, y));
                    b += GetBValue(grid.Get(x, y));
                }
            EXPECT_TRUE(Near(quarter.Get(bx, by), RGB(BYTE((r + 8) / 16), BYTE((g + 8) / 16), BYTE((b + 8) / 16))));
        }
}

TEST(GdiBlit, AreaAverageDividerIsExactBelowItsLimit)
{
    // The area average divides sums of up to 255 times the divisor (plus half of it for the
    // rounding): every quotient must be the integer division's, above all next to multiples.
    std::mt19937_64 random(7);
    for (uint64_t divisor : {1ull, 2ull, 3ull, 7ull, 255ull, 256ull, 19200ull, 65535ull, 1000003ull, (1ull << 20),
                             (1ull << 28) - 1}) {
        SCOPED_TRACE(divisor);
        const uint64_t limit = divisor * 256;
        const platform::ExactDivider divide(divisor, limit);
        int wrong = 0;
        for (uint64_t k = 0; k <= 256; ++k)
            for (uint64_t n : {k * divisor - 1, k * divisor, k * divisor + 1, k * divisor + divisor / 2})
                if (n < limit && divide(n) != n / divisor) ++wrong;
        for (int i = 0; i < 20000; ++i) {
            const uint64_t n = random() % limit;
            if (divide(n) != n / divisor) ++wrong;
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(GdiBlit, HalftoneReductionIsTheExactAreaAverage)
{
    // Every destination pixel is the source's area average, rounded half up, in all four bytes:
    // the sum of each source pixel weighed by the area it shares with the destination pixel (in
    // units of 1 / (destination width x height) source pixels) over the source rectangle's area.
    // Cases: the import's embedded thumbnail onto the stored one, a screen-sized picture onto a
    // thumbnail, awkward ratios, one axis kept, a rectangle inside a larger source.
    struct Case {
        int surfaceW, surfaceH, sx, sy, sw, sh, dw, dh;
    };
    const Case cases[] = {
        {160, 120, 0, 0, 160, 120, 128, 96}, {1024, 768, 0, 0, 1024, 768, 160, 120}, {7, 5, 0, 0, 7, 5, 3, 2},
        {13, 11, 0, 0, 13, 11, 13, 4},       {9, 17, 0, 0, 9, 17, 2, 17},             {40, 30, 5, 3, 31, 23, 6, 5},
    };
    std::mt19937 random(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " onto " << c.dw << "x" << c.dh);
        Canvas src(c.surfaceW, c.surfaceH);
        for (int y = 0; y < c.surfaceH; ++y)
            for (int x = 0; x < c.surfaceW; ++x) {
                const uint32_t value = random();
                std::memcpy(src.At(x, y), &value, 4);
            }
        Canvas dst(c.dw, c.dh, false);
        SetStretchBltMode(dst.dc, HALFTONE);
        ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, c.dw, c.dh, src.dc, c.sx, c.sy, c.sw, c.sh, SRCCOPY));
        // The share of source pixel k in destination pixel i along an axis, in 1 / d units.
        auto overlap = [](int64_t i, int64_t k, int64_t s, int64_t d) {
            return std::max<int64_t>(0, std::min((k + 1) * d, (i + 1) * s) - std::max(k * d, i * s));
        };
        const int64_t area = int64_t(c.sw) * c.sh;
        int wrong = 0;
        for (int j = 0; j < c.dh; ++j)
            for (int i = 0; i < c.dw; ++i)
                for (int channel = 0; channel < 4; ++channel) {
                    int64_t sum = 0;
                    // Only the source pixels the destination pixel reaches.
                    for (int y = j * c.sh / c.dh; y <= ((j + 1) * c.sh - 1) / c.dh; ++y)
                        for (int x = i * c.sw / c.dw; x <= ((i + 1) * c.sw - 1) / c.dw; ++x) {
                            const int64_t weight = overlap(j, y, c.sh, c.dh) * overlap(i, x, c.sw, c.dw);
                            if (weight != 0) sum += weight * src.At(c.sx + x, c.sy + y)[channel];
                        }
                    const int64_t average = (sum + area / 2) / area;
                    if (dst.At(i, j)[channel] != average) ++wrong;
                }
        EXPECT_EQ(wrong, 0);
    }

    // A sum plus its half that is a whole multiple of the area must give that multiple, also
    // where the area's reciprocal is not exact (7 x 7 onto one pixel: 25 pixels one above the
    // other 24 average exactly to the higher value).
    Canvas block(7, 7);
    for (int n = 0; n < 49; ++n) {
        const uint8_t step = n < 25 ? 1 : 0;
        const uint8_t pixel[4] = {uint8_t(step), uint8_t(2 + step), uint8_t(5 + step), uint8_t(99 + step)};
        std::memcpy(block.At(n % 7, n / 7), pixel, 4);
    }
    Canvas one(1, 1, false);
    SetStretchBltMode(one.dc, HALFTONE);
    ASSERT_TRUE(StretchBlt(one.dc, 0, 0, 1, 1, block.dc, 0, 0, 7, 7, SRCCOPY));
    EXPECT_EQ(one.At(0, 0)[0], 1);
    EXPECT_EQ(one.At(0, 0)[1], 3);
    EXPECT_EQ(one.At(0, 0)[2], 6);
    EXPECT_EQ(one.At(0, 0)[3], 100);
}

TEST(GdiBlit, HalftoneMatchesImageMagickAreaScaling)
{
    // A real photograph reduced by a non-integer factor, against ImageMagick's -scale (an
    // exact pixel-area average).
    const std::string photo = TOVIX_TESTDATA_DIR "/photos/exif-org/canon-ixus.jpg";
    const std::string stem = "/tmp/tovix-halftone-" + std::to_string(getpid());
    const std::string full = stem + "-full.ppm";
    const std::string small = stem + "-small.ppm";
    ASSERT_EQ(std::system(("convert '" + photo + "' -depth 8 " + full + " && convert " + full + " -scale '150x113!' " + small).c_str()),
              0)
        << "ImageMagick convert is needed";
    const QImage source(QString::fromStdString(full));
    const QImage expected(QString::fromStdString(small));
    ASSERT_FALSE(source.isNull());
    ASSERT_EQ(expected.size(), QSize(150, 113));
    Canvas src(source.width(), source.height());
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            const QRgb p = source.pixel(x, y);
            src.Put(x, y, RGB(qRed(p), qGreen(p), qBlue(p)));
        }
    Canvas dst(150, 113, false);
    SetStretchBltMode(dst.dc, HALFTONE);
    ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 150, 113, src.dc, 0, 0, source.width(), source.height(), SRCCOPY));
    int worst = 0;
    for (int y = 0; y < 113; ++y)
        for (int x = 0; x < 150; ++x) {
            const QRgb e = expected.pixel(x, y);
            const COLORREF got = dst.Get(x, y);
            worst = std::max({worst, std::abs(GetRValue(got) - qRed(e)), std::abs(GetGValue(got) - qGreen(e)),
                              std::abs(GetBValue(got) - qBlue(e))});
        }
    EXPECT_LE(worst, 1);
    std::remove(full.c_str());
    std::remove(small.c_str());
}

TEST(GdiBlit, AlphaBlendConstantAndPremultipliedAlpha)
{
    Canvas src(2, 1);
    Canvas dst(2, 1, false);
    src.Put(0, 0, RGB(200, 0, 100));
    dst.Put(0, 0, RGB(100, 50, 0));
    BLENDFUNCTION constant{AC_SRC_OVER, 0, 128, 0};
    ASSERT_TRUE(AlphaBlend(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 1, 1, constant));
    EXPECT_TRUE(Near(dst.Get(0, 0), RGB(BYTE((200 * 128 + 100 * 127) / 255.0 + 0.5), BYTE(50 * 127 / 255.0 + 0.5),
                                        BYTE(100 * 128 / 255.0 + 0.5))));

    // A premultiplied half-transparent pixel (alpha 128, red 64) over a grey destination.
    src.Put(1, 0, RGB(64, 0, 0), 128);
    dst.Put(1, 0, RGB(200, 200, 200));
    BLENDFUNCTION perPixel{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ASSERT_TRUE(AlphaBlend(dst.dc, 1, 0, 1, 1, src.dc, 1, 0, 1, 1, perPixel));
    const double keep = 200 * (255 - 128) / 255.0;
    EXPECT_TRUE(Near(dst.Get(1, 0), RGB(BYTE(64 + keep + 0.5), BYTE(keep + 0.5), BYTE(keep + 0.5))));

    // A source rectangle outside the source fails, as on Windows.
    EXPECT_FALSE(AlphaBlend(dst.dc, 0, 0, 1, 1, src.dc, 2, 0, 1, 1, constant));

    // A mark's opaque pixels replace the destination exactly, its clear ones leave it as it is.
    Canvas mark(3, 1);
    Canvas under(3, 1, false);
    mark.Put(0, 0, RGB(10, 20, 30), 255);
    mark.Put(1, 0, RGB(0, 0, 0), 0);
    mark.Put(2, 0, RGB(1, 2, 3), 255);
    for (int x = 0; x < 3; ++x) under.Put(x, 0, RGB(90, 91, 92));
    ASSERT_TRUE(AlphaBlend(under.dc, 0, 0, 3, 1, mark.dc, 0, 0, 3, 1, perPixel));
    EXPECT_EQ(under.Get(0, 0), RGB(10, 20, 30));
    EXPECT_EQ(under.Get(1, 0), RGB(90, 91, 92));
    EXPECT_EQ(under.Get(2, 0), RGB(1, 2, 3));
}

TEST(GdiBlit, TransparentBltSkipsTheKeyColour)
{
    Canvas src(3, 1);
    src.Put(0, 0, RGB(255, 0, 255));
    src.Put(1, 0, RGB(1, 2, 3));
    src.Put(2, 0, RGB(255, 0, 255));
    Canvas dst(6, 1, false);
    dst.Fill(RGB(9, 9, 9));
    ASSERT_TRUE(TransparentBlt(dst.dc, 0, 0, 6, 1, src.dc, 0, 0, 3, 1, RGB(255, 0, 255)));
    const COLORREF expected[6] = {RGB(9, 9, 9), RGB(9, 9, 9), RGB(1, 2, 3), RGB(1, 2, 3), RGB(9, 9, 9), RGB(9, 9, 9)};
    for (int x = 0; x < 6; ++x) EXPECT_EQ(dst.Get(x, 0), expected[x]) << x;
}

TEST(GdiBlit, GradientFillInterpolatesAcrossTheRectangle)
{
    for (ULONG mode : {GRADIENT_FILL_RECT_H, GRADIENT_FILL_RECT_V}) {
        Canvas c(4, 4);
        TRIVERTEX v[2] = {{0, 0, 0x0000, 0x8000, 0xFF00, 0}, {4, 4, 0xFF00, 0x8000, 0x0000, 0}};
        GRADIENT_RECT r{0, 1};
        ASSERT_TRUE(GradientFill(c.dc, v, 2, &r, 1, mode));
        for (int i = 0; i < 4; ++i) {
            const int red = 255 * i / 4;
            const COLORREF expected = RGB(BYTE(red), 0x80, BYTE(255 - red));
            const COLORREF got = mode == GRADIENT_FILL_RECT_H ? c.Get(i, 2) : c.Get(2, i);
            EXPECT_TRUE(Near(got, expected)) << "mode " << mode << " step " << i;
        }
    }
}

TEST(GdiShapes, ClipRegionAndFrames)
{
    Canvas c(6, 6);
    HRGN region = CreateRectRgn(1, 1, 4, 4);
    ASSERT_EQ(SelectClipRgn(c.dc, region), SIMPLEREGION);
    DeleteObject(region);   // the context keeps its own copy
    const RECT all{0, 0, 6, 6};
    FillRect(c.dc, &all, GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(c.Get(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(c.Get(1, 1), RGB(255, 255, 255));
    EXPECT_EQ(c.Get(3, 3), RGB(255, 255, 255));
    EXPECT_EQ(c.Get(4, 4), RGB(0, 0, 0));
    SelectClipRgn(c.dc, nullptr);

    c.Fill(RGB(0, 0, 0));
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    const RECT frame{1, 1, 5, 4};
    FrameRect(c.dc, &frame, brush);
    EXPECT_EQ(c.Get(1, 1), RGB(0, 0, 255));
    EXPECT_EQ(c.Get(4, 3), RGB(0, 0, 255));
    EXPECT_EQ(c.Get(2, 2), RGB(0, 0, 0));
    EXPECT_EQ(c.Get(5, 3), RGB(0, 0, 0));

    // Rectangle: pen outline, brush inside.
    c.Fill(RGB(0, 0, 0));
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HGDIOBJ oldPen = SelectObject(c.dc, pen);
    HGDIOBJ oldBrush = SelectObject(c.dc, brush);
    Rectangle(c.dc, 0, 0, 4, 4);
    EXPECT_EQ(c.Get(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(c.Get(3, 3), RGB(255, 0, 0));
    EXPECT_EQ(c.Get(1, 1), RGB(0, 0, 255));
    EXPECT_EQ(c.Get(4, 4), RGB(0, 0, 0));
    SelectObject(c.dc, oldPen);
    SelectObject(c.dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);

    // A focus rectangle drawn twice leaves no trace.
    c.Pattern();
    Canvas copy(6, 6);
    copy.Pattern();
    const RECT focus{0, 0, 6, 6};
    DrawFocusRect(c.dc, &focus);
    EXPECT_NE(c.Get(0, 0), copy.Get(0, 0));
    DrawFocusRect(c.dc, &focus);
    EXPECT_EQ(std::memcmp(c.bits, copy.bits, 6 * 6 * 4), 0);
}

TEST(GdiShapes, RoundRectRegionCutsCorners)
{
    HRGN region = CreateRoundRectRgn(0, 0, 20, 20, 10, 10);
    EXPECT_FALSE(PtInRegion(region, 0, 0));
    EXPECT_TRUE(PtInRegion(region, 10, 0));
    EXPECT_TRUE(PtInRegion(region, 10, 10));
    EXPECT_FALSE(PtInRegion(region, 20, 10));
    DeleteObject(region);
}

TEST(GdiTransform, QuarterTurnThroughTheWorldTransform)
{
    // The rotation that turns a bitmap a quarter: x' = -y + (H - 1)... expressed as Windows
    // does it: eM11 = c, eM12 = -s, eM21 = s, eM22 = c with an offset that keeps it in view.
    Canvas src(3, 2);
    src.Pattern();
    Canvas dst(2, 3, false);
    ASSERT_EQ(SetGraphicsMode(dst.dc, GM_ADVANCED), GM_COMPATIBLE);
    const XFORM turn{0.0f, -1.0f, 1.0f, 0.0f, 0.0f, 3.0f};   // (x, y) -> (y, 3 - x)
    ASSERT_TRUE(SetWorldTransform(dst.dc, &turn));
    ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 3, 2, src.dc, 0, 0, SRCCOPY));
    // Source pixel (x, y) covers [x, x+1) x [y, y+1), which maps to columns [y, y+1) and rows (2 - x, 3 - x].
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(dst.Get(y, 2 - x), src.Get(x, y)) << x << "," << y;
}

TEST(GdiObjects, SelectedObjectsOutliveDeleteUntilReleased)
{
    Canvas c(2, 2);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    HGDIOBJ old = SelectObject(c.dc, brush);
    EXPECT_TRUE(DeleteObject(brush));
    // Still selected: the context keeps using it.
    EXPECT_TRUE(PatBlt(c.dc, 0, 0, 2, 2, PATCOPY));
    EXPECT_EQ(c.Get(1, 1), RGB(1, 2, 3));
    SelectObject(c.dc, old);
    LOGBRUSH log{};
    EXPECT_EQ(GetObjectA(brush, sizeof(log), &log), 0) << "freed once released";
    EXPECT_FALSE(DeleteObject(brush));
    EXPECT_EQ(SelectObject(c.dc, reinterpret_cast<HGDIOBJ>(0x1234)), nullptr);
    EXPECT_FALSE(BitBlt(reinterpret_cast<HDC>(0x1234), 0, 0, 1, 1, c.dc, 0, 0, SRCCOPY));
}

TEST(GdiObjects, SaveAndRestoreContextState)
{
    Canvas c(2, 2);
    SetTextColor(c.dc, RGB(1, 1, 1));
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(9, 9, 9));
    HGDIOBJ original = SelectObject(c.dc, pen);
    const int saved = SaveDC(c.dc);
    ASSERT_GT(saved, 0);
    SetTextColor(c.dc, RGB(2, 2, 2));
    SelectObject(c.dc, GetStockObject(WHITE_PEN));
    ASSERT_TRUE(RestoreDC(c.dc, -1));
    EXPECT_EQ(GetTextColor(c.dc), RGB(1, 1, 1));
    EXPECT_EQ(GetCurrentObject(c.dc, OBJ_PEN), pen);
    EXPECT_FALSE(RestoreDC(c.dc, saved)) << "each save restores once";
    SelectObject(c.dc, original);
    DeleteObject(pen);
}

TEST(GdiBitmaps, DibBitsRoundTripInBothOrdersAndDepths)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 3, 2);
    ASSERT_NE(bitmap, nullptr);
    for (LONG height : {2, -2}) {
        for (WORD depth : {WORD(32), WORD(24)}) {
            BITMAPINFO info{};
            info.bmiHeader = {sizeof(BITMAPINFOHEADER), 3, height, 1, depth, BI_RGB, 0, 0, 0, 0, 0};
            const int stride = ((3 * depth + 31) / 32) * 4;
            std::vector<uint8_t> in(size_t(stride) * 2, 0), out(size_t(stride) * 2, 0xEE);
            for (int r = 0; r < 2; ++r)
                for (int x = 0; x < 3; ++x) {
                    uint8_t* p = in.data() + r * stride + x * (depth / 8);
                    p[0] = uint8_t(10 * x + r);
                    p[1] = uint8_t(100 + x);
                    p[2] = uint8_t(200 + r);
                }
            ASSERT_EQ(SetDIBits(dc, bitmap, 0, 2, in.data(), &info, DIB_RGB_COLORS), 2);
            ASSERT_EQ(GetDIBits(dc, bitmap, 0, 2, out.data(), &info, DIB_RGB_COLORS), 2);
            for (int r = 0; r < 2; ++r)
                for (int x = 0; x < 3; ++x)
                    EXPECT_EQ(std::memcmp(in.data() + r * stride + x * (depth / 8), out.data() + r * stride + x * (depth / 8), 3), 0);
            // Scan line 0 of a bottom-up DIB is the picture's bottom row.
            HGDIOBJ old = SelectObject(dc, bitmap);
            const COLORREF firstScan = RGB(200, 100, 0);
            EXPECT_EQ(GetPixel(dc, 0, height > 0 ? 1 : 0), firstScan) << height << " " << depth;
            SelectObject(dc, old);
        }
    }
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST(GdiBitmaps, SetDIBitsToDeviceAndStretchDIBits)
{
    // A bottom-up 2 x 2 DIB: scan 0 (bottom) blue, scan 1 (top) red.
    uint32_t pixels[4] = {0x0000FF, 0x0000FF, 0xFF0000, 0xFF0000};
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    Canvas c(4, 4, false);
    ASSERT_EQ(SetDIBitsToDevice(c.dc, 1, 1, 2, 2, 0, 0, 0, 2, pixels, &info, DIB_RGB_COLORS), 2);
    EXPECT_EQ(c.Get(1, 1), RGB(255, 0, 0));
    EXPECT_EQ(c.Get(2, 2), RGB(0, 0, 255));
    EXPECT_EQ(c.Get(0, 0), RGB(0, 0, 0));
    SetStretchBltMode(c.dc, COLORONCOLOR);
    ASSERT_GT(StretchDIBits(c.dc, 0, 0, 4, 4, 0, 0, 2, 2, pixels, &info, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(c.Get(0, 1), RGB(255, 0, 0));
    EXPECT_EQ(c.Get(3, 2), RGB(0, 0, 255));
}

// Large pictures' and thumbnails' memory is handed out again after a bitmap gave it back: a
// new bitmap of the same or a somewhat smaller size (a camera photo after another, a thumbnail
// after another) starts black all the same, and a much smaller one does not take the block.
TEST(GdiBitmaps, ANewBitmapStartsBlackAfterAnotherWasFreed)
{
    struct Case {
        int firstWidth, firstHeight, secondWidth, secondHeight;
    };
    for (const Case& c : {Case{2000, 1500, 2000, 1500}, Case{2000, 1500, 1800, 1400}, Case{2000, 1500, 1200, 1000},
                          Case{2000, 1500, 40, 30}, Case{160, 120, 160, 120}, Case{160, 120, 120, 160},
                          Case{160, 120, 150, 110}, Case{256, 256, 40, 30}, Case{362, 362, 362, 362},
                          // A reduced decode of a camera photo after another (the block stays with the thread).
                          Case{500, 375, 500, 375}, Case{500, 375, 375, 500}, Case{500, 375, 460, 340},
                          Case{1000, 750, 600, 450}, Case{500, 375, 300, 250}}) {
        {
            Canvas first(c.firstWidth, c.firstHeight);
            ASSERT_NE(first.bits, nullptr);
            std::memset(first.bits, 0xA5, size_t(c.firstWidth) * size_t(c.firstHeight) * 4);
        }
        Canvas second(c.secondWidth, c.secondHeight);
        ASSERT_NE(second.bits, nullptr);
        const size_t bytes = size_t(c.secondWidth) * size_t(c.secondHeight) * 4;
        size_t nonZero = 0;
        for (size_t i = 0; i < bytes; ++i)
            nonZero += second.bits[i] != 0;
        EXPECT_EQ(nonZero, 0u) << c.secondWidth << " x " << c.secondHeight << " after " << c.firstWidth << " x "
                               << c.firstHeight;
        // The whole picture is usable: its last pixel takes a colour and gives it back.
        second.Put(c.secondWidth - 1, c.secondHeight - 1, RGB(1, 2, 3));
        EXPECT_EQ(second.Get(c.secondWidth - 1, c.secondHeight - 1), RGB(1, 2, 3));
    }
}

// Thumbnail-sized bitmaps, and reduced decodes of camera photos, made and freed on several
// threads at once (as a grid's decoding threads and an import's readers make them): no block
// is handed to two bitmaps at a time.
TEST(GdiBitmaps, ThumbnailsMadeOnManyThreadsNeverShareTheirPixels)
{
    struct Case {
        int baseWidth, height, rounds;
    };
    for (const Case& c : {Case{100, 120, 300}, Case{400, 400, 60}}) {
        SCOPED_TRACE(c.height);
        std::vector<std::thread> workers;
        std::vector<int> failures(4, 0);
        for (int t = 0; t < 4; ++t) {
            workers.emplace_back([t, &failures, c] {
                std::vector<std::unique_ptr<Canvas>> kept;
                for (int i = 0; i < c.rounds; ++i) {
                    const int width = c.baseWidth + 20 * ((i + t) % 4);
                    auto canvas = std::make_unique<Canvas>(width, c.height);
                    if (!canvas->bits) {
                        ++failures[size_t(t)];
                        continue;
                    }
                    const auto mark = uint8_t(16 * t + i % 16);
                    std::memset(canvas->bits, mark, size_t(width) * size_t(c.height) * 4);
                    kept.push_back(std::move(canvas));
                    if (kept.size() > 20) kept.erase(kept.begin() + (i % 7));
                    // Every bitmap still held keeps the bytes its own thread wrote.
                    for (const auto& held : kept) {
                        const size_t bytes = size_t(held->width) * size_t(c.height) * 4;
                        const uint8_t first = held->bits[0];
                        if (first / 16 != t || std::count(held->bits, held->bits + bytes, first) != ptrdiff_t(bytes))
                            ++failures[size_t(t)];
                    }
                }
            });
        }
        for (std::thread& w : workers) w.join();
        for (int f : failures) EXPECT_EQ(f, 0);
    }
}

TEST(GdiObjects, ContextsWorkFromManyThreadsAtOnce)
{
    // Workers draw into their own bitmaps while objects come and go on every thread.
    std::vector<std::thread> workers;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([t, &failures] {
            for (int i = 0; i < 100; ++i) {
                Canvas cell(16, 16, (i + t) % 2 == 0);
                Canvas grid(32, 32);
                HBRUSH brush = CreateSolidBrush(RGB(t * 40, i, 7));
                const RECT all{0, 0, 16, 16};
                FillRect(cell.dc, &all, brush);
                DeleteObject(brush);
                BitBlt(grid.dc, 8, 8, 16, 16, cell.dc, 0, 0, SRCCOPY);
                SetStretchBltMode(grid.dc, HALFTONE);
                StretchBlt(grid.dc, 0, 0, 8, 8, cell.dc, 0, 0, 16, 16, SRCCOPY);
                if (grid.Get(10, 10) != RGB(t * 40, i, 7) || grid.Get(3, 3) != RGB(t * 40, i, 7)) ++failures[size_t(t)];
            }
        });
    }
    for (std::thread& w : workers) w.join();
    for (int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace
