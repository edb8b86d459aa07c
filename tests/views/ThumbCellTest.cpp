// The picture-file cell: where the picture lands (by its box size when that fits the
// thumbnail area, else by its display size), the name and size texts only at full scale, the
// "(Exif)" form of the size, the selected text colour, and the packed cell size it returns.
#include "views/browse/CFramedThumbCell.h"
#include "views/browse/CThumbCell.h"

#include "ui/CThumbnailBitmap.h"
#include "ui/UiTestEnv.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// A white canvas to draw cells on.
struct Canvas {
    Canvas(int w, int h) : width(w), height(h)
    {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        bitmap = CreateCompatibleBitmap(screen, w, h);
        old = SelectObject(dc, bitmap);
        ReleaseDC(nullptr, screen);
        RECT all{0, 0, w, h};
        HBRUSH white = CreateSolidBrush(0xFFFFFF);
        FillRect(dc, &all, white);
        DeleteObject(white);
    }
    ~Canvas()
    {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // Pixels in the rectangle that are not white / that match the colour (within 40 per channel).
    int Count(int left, int top, int right, int bottom, std::function<bool(COLORREF)> test)
    {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) n += test(GetPixel(dc, x, y)) ? 1 : 0;
        return n;
    }
    int Ink(int left, int top, int right, int bottom)
    {
        return Count(left, top, right, bottom, [](COLORREF c) { return c != 0xFFFFFF; });
    }
    int width, height;
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
};

bool Near(COLORREF c, COLORREF want)
{
    auto d = [](int a, int b) { return a > b ? a - b : b - a; };
    return d(GetRValue(c), GetRValue(want)) < 40 && d(GetGValue(c), GetGValue(want)) < 40 &&
           d(GetBValue(c), GetBValue(want)) < 40;
}

// A red (or green) 128 x 96 thumbnail of a picture of that size, with a name.
std::unique_ptr<CThumbnailBitmap> Picture(int boxWidth, int boxHeight, uint8_t exif = 0, bool green = false)
{
    auto picture = std::make_unique<CThumbnailBitmap>(128, 96, true);
    EXPECT_TRUE(picture->Create());
    std::vector<uint8_t> rgb(128 * 96 * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) rgb[i + (green ? 1 : 0)] = 0xFF;   // R, G, B
    picture->SetPixelsRGB(rgb.data(), 3);
    picture->SetName("IMG_0001.JPG");
    picture->FitInto(boxWidth, boxHeight);
    picture->SetFlag(exif);
    picture->UpdateHandle();
    return picture;
}

constexpr COLORREF kRed = 0x0000FF;

TEST(ThumbCell, AFullScaleCellShowsThePictureByItsDisplaySizeWithNameAndSize)
{
    uitest::Environment env;
    CThumbCell cell(1.0f, 148, 148);
    cell.SetTextColor(0);
    Canvas canvas(300, 300);
    auto picture = Picture(4000, 3000);   // larger than the thumbnail area: display size 128 x 96
    EXPECT_EQ((148 << 16) | 148, cell.DrawCell(canvas.dc, 10, 20, picture.get(), false));
    // x + (148 - 1) / 2 - 128 / 2, y + (148 - 20) / 2 - 96 / 2
    EXPECT_EQ(10 + 73 - 64, cell.GetThumbnailLeft());
    EXPECT_EQ(20 + 64 - 48, cell.GetThumbnailTop());
    auto red = [](COLORREF c) { return Near(c, kRed); };
    EXPECT_EQ(128 * 96, canvas.Count(0, 0, 300, 300, red));
    EXPECT_EQ(128 * 96, canvas.Count(19, 36, 19 + 128, 36 + 96, red));
    // The name on the bottom line, the size on the top line, both in black.
    auto black = [](COLORREF c) { return GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100; };
    EXPECT_GT(canvas.Count(13, 20 + 148 - 21, 10 + 148 - 6, 20 + 148 - 5, black), 20);
    const int plainSize = canvas.Count(18, 23, 10 + 148 - 20, 36, black);
    EXPECT_GT(plainSize, 10);

    Canvas exif(300, 300);
    auto exifPicture = Picture(4000, 3000, 1);
    cell.DrawCell(exif.dc, 10, 20, exifPicture.get(), false);
    EXPECT_GT(exif.Count(18, 23, 10 + 148 - 20, 36, black), plainSize + 10) << "\"(Exif) \" goes before the size";
}

TEST(ThumbCell, ASmallPictureIsPlacedByItsBoxAndTheSelectedNameHasItsOwnColour)
{
    uitest::Environment env;
    CThumbCell cell(1.0f, 148, 148);
    cell.SetTextColor(0xFF0000);   // blue
    Canvas canvas(200, 200);
    auto picture = Picture(64, 48);
    cell.DrawCell(canvas.dc, 0, 0, picture.get(), true);
    EXPECT_EQ(73 - 32, cell.GetThumbnailLeft());
    EXPECT_EQ(64 - 24, cell.GetThumbnailTop());
    EXPECT_EQ(64 * 48, canvas.Count(41, 40, 41 + 64, 40 + 48, [](COLORREF c) { return Near(c, kRed); }));
    const int blue = canvas.Count(0, 127, 148, 143, [](COLORREF c) { return Near(c, 0xFF0000); });
    const int dark = canvas.Count(0, 127, 148, 143, [](COLORREF c) { return Near(c, 0x141414); });
    EXPECT_EQ(0, blue);
    EXPECT_GT(dark, 20) << "a selected cell writes its name in the selected colour";
}

TEST(ThumbCell, OtherZoomsDrawOnlyThePictureAndANullPictureNothing)
{
    uitest::Environment env;
    CThumbCell cell(0.5f, 148, 148);
    EXPECT_EQ(74, cell.GetCellWidth());
    EXPECT_FLOAT_EQ(0.5f, cell.GetZoom());
    Canvas canvas(200, 200);
    auto picture = Picture(4000, 3000);
    EXPECT_EQ((74 << 16) | 74, cell.DrawCell(canvas.dc, 0, 0, picture.get(), false));
    EXPECT_EQ(64 * 48, canvas.Ink(0, 0, 200, 200)) << "the picture at half size and no text";

    Canvas empty(200, 200);
    cell.SetZoom(1.0f);
    EXPECT_EQ((148 << 16) | 148, cell.DrawCell(empty.dc, 0, 0, nullptr, false));
    EXPECT_EQ(0, empty.Ink(0, 0, 200, 200));
    cell.SetHighlightColor(0x123456);
    EXPECT_EQ(COLORREF(0x123456), cell.GetHighlightColor());
}

TEST(FramedThumbCell, FramesTheMarkedPartOfThePictureInRed)
{
    uitest::Environment env;
    struct Case {
        float zoom;
        RECT mark;
        int framed;   // red pixels: the one-pixel outline of the mark, or none
    };
    for (const Case& c : {Case{1.0f, {10, 20, 50, 60}, 2 * (40 + 40) - 4}, Case{1.0f, {0, 0, 0, 0}, 0},
                          Case{1.0f, {30, 30, 30, 40}, 0}, Case{1.0f, {50, 20, 10, 60}, 0},
                          Case{0.5f, {0, 0, 8, 4}, 2 * (8 + 4) - 4}}) {
        SCOPED_TRACE(testing::Message() << c.zoom << " " << c.mark.left << "," << c.mark.top);
        CFramedThumbCell cell(c.zoom);
        const int size = int(148 * c.zoom);
        Canvas canvas(300, 300);
        auto picture = Picture(4000, 3000, 0, true);
        picture->SetMarkedRect(c.mark);
        EXPECT_EQ((size << 16) | size, cell.DrawCell(canvas.dc, 10, 20, picture.get(), false));
        auto red = [](COLORREF color) { return Near(color, kRed); };
        EXPECT_EQ(c.framed, canvas.Count(0, 0, 300, 300, red));
        if (c.framed == 0) continue;
        // The outline sits on the mark, measured from where the thumbnail went.
        const int left = cell.GetThumbnailLeft() + c.mark.left;
        const int top = cell.GetThumbnailTop() + c.mark.top;
        const int right = cell.GetThumbnailLeft() + c.mark.right;
        const int bottom = cell.GetThumbnailTop() + c.mark.bottom;
        EXPECT_EQ(c.framed, canvas.Count(left, top, right, bottom, red));
        EXPECT_TRUE(red(GetPixel(canvas.dc, left, top)));
        EXPECT_TRUE(red(GetPixel(canvas.dc, right - 1, bottom - 1)));
    }
    // No picture: the packed size and nothing drawn.
    CFramedThumbCell cell(1.0f);
    Canvas empty(200, 200);
    EXPECT_EQ((148 << 16) | 148, cell.DrawCell(empty.dc, 0, 0, nullptr, false));
    EXPECT_EQ(0, empty.Ink(0, 0, 200, 200));
}

}  // namespace
