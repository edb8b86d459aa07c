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
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// The image-format plug-ins mapped into this process.
std::set<std::string> MappedImagePlugins()
{
    std::set<std::string> found;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("/imageformats/") != std::string::npos)
            found.insert(line.substr(line.find('/')));
    return found;
}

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

// Every embedded picture (the skin bitmaps, the window icon) decodes to what Qt's own reader
// makes of it, and no image-format plug-in is loaded for them: loading them all cost the start
// before its splash.
TEST(GdiResources, EmbeddedPicturesDecodeAsQtReadsThemWithoutLoadingPlugins)
{
    const std::set<std::string> pluginsBefore = MappedImagePlugins();
    std::vector<std::pair<QByteArray, QImage>> decoded;
    for (LPCSTR type : {RT_BITMAP, RT_GROUP_ICON})
        for (int id = 1; id < 32768; ++id) {
            HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(id), type);
            if (!found)
                continue;
            const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, found)));
            const DWORD size = SizeofResource(nullptr, found);
            ASSERT_NE(bytes, nullptr);
            decoded.emplace_back(QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(size)),
                                 platform::DecodeEmbeddedPicture(bytes, size));
        }
    ASSERT_FALSE(decoded.empty());
    EXPECT_EQ(MappedImagePlugins(), pluginsBefore);

    // A picture in another format still goes through the plug-ins' and Qt's detection.
    QImage sample(3, 2, QImage::Format_RGB32);
    sample.fill(qRgb(10, 200, 30));
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(sample.save(&buffer, "BMP"));
    decoded.emplace_back(bmp, platform::DecodeEmbeddedPicture(reinterpret_cast<const uint8_t*>(bmp.constData()),
                                                              size_t(bmp.size())));
    for (const auto& [bytes, image] : decoded) {
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image, QImage::fromData(bytes));
    }
    EXPECT_TRUE(platform::DecodeEmbeddedPicture(nullptr, 0).isNull());
}

// The program's bitmaps of one resource show one copy of its pixels until one is written into:
// what is drawn into one bitmap, or set into it, never shows in another.
TEST(GdiResources, BitmapsOfOneResourceKeepTheirOwnPicturesOnceDrawnInto)
{
    const LPCSTR resource = MAKEINTRESOURCEA(8000);   // resources/bitmap/8000.png
    HBITMAP first = LoadBitmapA(nullptr, resource);
    HBITMAP second = LoadBitmapA(nullptr, resource);
    HBITMAP third = LoadBitmapA(nullptr, resource);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    BITMAP bm{};
    ASSERT_NE(GetObjectA(first, sizeof(bm), &bm), 0);
    ASSERT_GE(bm.bmWidth, 2);
    EXPECT_EQ(bm.bmBits, nullptr) << "a bitmap, not a DIB section";
    const COLORREF original = PixelOf(first, 1, 0);
    const COLORREF drawn = original == RGB(1, 2, 3) ? RGB(4, 5, 6) : RGB(1, 2, 3);

    // Drawn into through a device context.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, first);
    HBRUSH brush = CreateSolidBrush(drawn);
    const RECT all{0, 0, bm.bmWidth, bm.bmHeight};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    SelectObject(dc, old);
    DeleteDC(dc);
    EXPECT_EQ(PixelOf(first, 1, 0), drawn);

    // Set through SetDIBits: every row white.
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), bm.bmWidth, -bm.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<uint32_t> white(size_t(bm.bmWidth) * size_t(bm.bmHeight), 0x00FFFFFFu);
    EXPECT_EQ(SetDIBits(nullptr, second, 0, UINT(bm.bmHeight), white.data(), &info, DIB_RGB_COLORS), bm.bmHeight);
    EXPECT_EQ(PixelOf(second, 1, 0), RGB(255, 255, 255));

    for (HBITMAP untouched : {third, LoadBitmapA(nullptr, resource)}) {
        EXPECT_EQ(PixelOf(untouched, 1, 0), original);
        EXPECT_EQ(PixelOf(untouched, 0, bm.bmHeight - 1), PixelOf(third, 0, bm.bmHeight - 1));
        if (untouched != third)
            DeleteObject(untouched);
    }
    // A bitmap drawn from (a blit's source) keeps showing the shared picture.
    HDC target = CreateCompatibleDC(nullptr);
    HBITMAP copy = CreateCompatibleBitmap(target, bm.bmWidth, bm.bmHeight);
    HGDIOBJ oldTarget = SelectObject(target, copy);
    HDC source = CreateCompatibleDC(nullptr);
    HGDIOBJ oldSource = SelectObject(source, third);
    BitBlt(target, 0, 0, bm.bmWidth, bm.bmHeight, source, 0, 0, SRCCOPY);
    SelectObject(source, oldSource);
    DeleteDC(source);
    SelectObject(target, oldTarget);
    DeleteDC(target);
    EXPECT_EQ(PixelOf(copy, 1, 0), original);
    for (HBITMAP bitmap : {first, second, third, copy})
        EXPECT_TRUE(DeleteObject(bitmap));
}

}  // namespace
