// Bitmaps from resource data: bare DIBs as resource compilers store them, and PNG files with
// straight alpha.
#include "platform/Gdi.h"
#include "platform/GdiQt.h"
#include "platform/Kernel.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

COLORREF PixelOf(HBITMAP bitmap, int x, int y)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    return c;
}

TEST(GdiResources, BareDibKeepsItsRowOrder)
{
    // 2 x 2, 24 bits, bottom-up: scan 0 (bottom) blue, green; scan 1 (top) red, white.
    BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 16, 0, 0, 0, 0};
    std::vector<uint8_t> data(sizeof(header) + 16, 0);
    std::memcpy(data.data(), &header, sizeof(header));
    const uint8_t rows[16] = {255, 0, 0, 0, 255, 0, 0, 0,  0, 0, 255, 255, 255, 255, 0, 0};
    std::memcpy(data.data() + sizeof(header), rows, sizeof(rows));
    for (bool dib : {true, false}) {
        HBITMAP bitmap = platform::BitmapFromResourceData(data.data(), data.size(), dib);
        ASSERT_NE(bitmap, nullptr);
        BITMAP bm{};
        GetObjectA(bitmap, sizeof(bm), &bm);
        EXPECT_EQ(bm.bmWidth, 2);
        EXPECT_EQ(bm.bmHeight, 2);
        EXPECT_EQ(bm.bmBits != nullptr, dib);
        EXPECT_EQ(PixelOf(bitmap, 0, 0), RGB(255, 0, 0));
        EXPECT_EQ(PixelOf(bitmap, 1, 0), RGB(255, 255, 255));
        EXPECT_EQ(PixelOf(bitmap, 0, 1), RGB(0, 0, 255));
        EXPECT_EQ(PixelOf(bitmap, 1, 1), RGB(0, 255, 0));
        DeleteObject(bitmap);
    }
}

TEST(GdiResources, PngAlphaStaysStraight)
{
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 100, 0, 128));
    image.setPixel(1, 0, qRgba(10, 20, 30, 255));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    HBITMAP bitmap = platform::BitmapFromResourceData(png.constData(), size_t(png.size()), true);
    ASSERT_NE(bitmap, nullptr);
    BITMAP bm{};
    GetObjectA(bitmap, sizeof(bm), &bm);
    const auto* bits = static_cast<const uint8_t*>(bm.bmBits);
    ASSERT_NE(bits, nullptr);
    // Blue, green, red, alpha as the file holds them (the skin code premultiplies).
    EXPECT_EQ(bits[0], 0);
    EXPECT_EQ(bits[1], 100);
    EXPECT_EQ(bits[2], 255);
    EXPECT_EQ(bits[3], 128);
    EXPECT_EQ(bits[7], 255);
    DeleteObject(bitmap);

    const uint8_t junk[] = {1, 2, 3, 4};
    EXPECT_EQ(platform::BitmapFromResourceData(junk, sizeof(junk), true), nullptr);
    EXPECT_EQ(LoadBitmapA(nullptr, MAKEINTRESOURCEA(65000)), nullptr) << "no such resource";
}

}  // namespace
