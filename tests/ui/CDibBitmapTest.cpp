// CDibBitmap: allocation, pixel layout, fitting, turning, smoothing, copies and colour
// transforms (compared with lcms2's transicc).
#include "ui/CDibBitmap.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Keeps a count of its live instances, so a test can tell whether a bitmap destroyed the object
// handed to it. The destructor overrides a virtual one in CRootObject, so a delete through a base
// pointer is counted too.
struct CountedObject : CRootObject {
    static inline int alive = 0;
    CountedObject() { ++alive; }
    ~CountedObject() override { --alive; }
};

// Picture (x, y) as R, G, B from the bits, independent of the class's own accessors.
COLORREF BitsAt(CDibBitmap& b, int x, int y)
{
    // Memory rows run from the bottom line up, so picture row y lies in memory row h - 1 - y, and
    // a pixel takes 4 bytes in the order blue, green, red, filler. In a 2 x 3 bitmap the top-left
    // pixel starts at byte (2 * 2 + 0) * 4 = 16. Nothing is clamped here: the bitmap must have
    // been created and (x, y) must lie inside it.
    int w = 0, h = 0;
    b.GetSize(&w, &h);
    const uint8_t* p = b.GetBits() + (size_t(h - 1 - y) * size_t(w) + size_t(x)) * 4;
    return RGB(p[2], p[1], p[0]);
}

TEST(CDibBitmap, AllocationWidthAndRowDistance)
{
    for (int width : {64, 65}) {
        CDibBitmap b(width, 3, false);
        EXPECT_EQ(b.GetBits(), nullptr);
        EXPECT_FALSE(b.SetPixel(0, 0, 0)) << "no bits before Create";
        ASSERT_TRUE(b.Create());
        HBITMAP first = b.GetHandle();
        ASSERT_TRUE(b.Create()) << "a second call changes nothing";
        EXPECT_EQ(b.GetHandle(), first);
        // Both widths are expected to round up to the same allocation width, while the height
        // stays 3.
        EXPECT_EQ(b.GetAllocWidth(), 96);
        EXPECT_EQ(b.GetAllocHeight(), 3);
        // Rows are packed by the real width, not by the allocation width: 64 * 4 = 256 and 65 * 4
        // = 260 bytes apart, not 96 * 4 = 384. Code that steps from row to row with the allocation
        // width would land in the wrong pixels.
        EXPECT_EQ(b.GetRow(1) - b.GetRow(0), width * 4);
    }
    // A bitmap without area cannot be created, and reading from it answers 0 instead of touching
    // bits that do not exist.
    CDibBitmap empty(0, 5, false);
    EXPECT_FALSE(empty.Create());
    EXPECT_EQ(empty.GetPixel(0, 0), 0u);
}

TEST(CDibBitmap, SetPixelIsPictureOrientedAndClamped)
{
    CDibBitmap b(4, 3, false);
    ASSERT_TRUE(b.Create());
    ASSERT_TRUE(b.SetPixel(0, 0, RGB(255, 0, 0)));
    EXPECT_EQ(b.GetPixel(0, 0), RGB(255, 0, 0));
    const uint8_t* lastRow = b.GetRow(2);
    EXPECT_EQ(lastRow[0], 0);
    EXPECT_EQ(lastRow[2], 255) << "top-left lies in the last memory row, blue first";
    // Writing and reading both clamp to the nearest edge: (99, -5) becomes (3, 0) in this 4 x 3
    // bitmap, and so does (50, -50) below.
    b.SetPixel(99, -5, RGB(1, 2, 3));
    EXPECT_EQ(b.GetPixel(3, 0), RGB(1, 2, 3));
    EXPECT_EQ(b.GetPixel(50, -50), RGB(1, 2, 3));
}

TEST(CDibBitmap, WholeCopiesHonourFlipFlagAndByteOrder)
{
    // A top-down RGB buffer, 2 x 2: first row red, green; second row blue, white.
    const uint8_t rgb[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    // With the flip flag, buffer row 0 goes to the last memory row, which is the top line of the
    // picture. The filler byte, absent from the 3-byte source pixels, is expected to be 0.
    CDibBitmap flipped(2, 2, true);
    ASSERT_TRUE(flipped.Create());
    ASSERT_TRUE(flipped.SetPixelsRGB(rgb, 3));
    EXPECT_EQ(flipped.GetPixel(0, 0), RGB(255, 0, 0)) << "first buffer row on top";
    EXPECT_EQ(flipped.GetPixel(1, 1), RGB(255, 255, 255));
    EXPECT_EQ(flipped.GetRow(0)[3], 0);

    CDibBitmap plain(2, 2, false);
    ASSERT_TRUE(plain.Create());
    ASSERT_TRUE(plain.SetPixelsRGB(rgb, 3));
    EXPECT_EQ(plain.GetPixel(0, 1), RGB(255, 0, 0)) << "first buffer row is the bottom line";

    // The same bytes read as blue, green, red: the first pixel 255, 0, 0 is now blue. It still
    // lands on the bottom line, because this bitmap has no flip flag.
    ASSERT_TRUE(plain.SetPixelsBGR(rgb, 3));
    EXPECT_EQ(plain.GetRow(0)[0], 255) << "byte order kept";
    EXPECT_EQ(plain.GetPixel(0, 1), RGB(0, 0, 255));
    EXPECT_FALSE(plain.SetPixelsRGB(nullptr, 3));
}

TEST(CDibBitmap, AppendRowFillsMemoryRowsInOrderAndStopsAtTheEnd)
{
    CDibBitmap b(2, 2, false);
    ASSERT_TRUE(b.Create());
    const uint8_t row0[] = {1, 2, 3, 4, 5, 6};
    const uint8_t row1[] = {7, 8, 9, 10, 11, 12};
    // The bitmap remembers which row comes next, so two calls fill memory rows 0 and 1. Each
    // 3-byte pixel widens to 4 bytes: the second pixel of row0 starts with source byte 3 (value 4)
    // and ends up at byte 4 of the row, and byte 7 is that pixel's filler.
    ASSERT_TRUE(b.AppendRow(row0, 3));
    ASSERT_TRUE(b.AppendRow(row1, 3));
    EXPECT_EQ(b.GetRow(0)[4], 4);
    EXPECT_EQ(b.GetRow(1)[0], 7);
    EXPECT_EQ(b.GetRow(1)[7], 0);
    EXPECT_FALSE(b.AppendRow(row0, 3)) << "a third row would write past the bits";
    // One-byte grey rows widen without reading into the next pixel.
    CDibBitmap grey(3, 1, false);
    ASSERT_TRUE(grey.Create());
    const uint8_t g[] = {10, 20, 30};
    ASSERT_TRUE(grey.AppendRow(g, 1));
    EXPECT_EQ(grey.GetPixel(2, 0), RGB(30, 30, 30));
}

TEST(CDibBitmap, FitSizeIntoKeepsAspectAndNeverEnlarges)
{
    // The smaller of the two side ratios sets the scale, and a scale above 1 is not used. For 500
    // x 1000 in 400 x 300 the ratios are 0.8 and 0.3, so the result is 150 x 300; 300 x 200
    // already fits into 400 x 400 and stays as it is.
    struct Case { int w, h, boxW, boxH, fitW, fitH; } cases[] = {
        {1600, 1200, 400, 400, 400, 300},
        {1200, 1600, 400, 400, 300, 400},
        {300, 200, 400, 400, 300, 200},
        {200, 100, 400, 400, 200, 100},
        {500, 1000, 400, 300, 150, 300},
        {1000, 500, 400, 100, 200, 100},
    };
    for (const Case& c : cases) {
        // The fit needs only the size given to the constructor, so no bits are created.
        // FitSizeInto takes the box in w and h and overwrites them with the fitted size.
        CDibBitmap b(c.w, c.h, false);
        int w = c.boxW, h = c.boxH;
        b.FitSizeInto(&w, &h);
        EXPECT_EQ(w, c.fitW) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.fitH) << c.w << "x" << c.h;
    }
}

TEST(CDibBitmap, FitIntoKeepsTheBoxShape)
{
    CDibBitmap big(1600, 1200, false);
    big.FitInto(400, 400);
    int w = 0, h = 0;
    big.GetDisplaySize(&w, &h);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 400);
    // Unlike FitSizeInto, the display size takes the shape of the box and not that of the picture.
    // A 200 x 100 picture in a square box is shown as 100 x 100, the short side deciding, while
    // the box itself stays 400 wide.
    CDibBitmap small(200, 100, false);
    small.FitInto(400, 400);
    small.GetDisplaySize(&w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 100);
    small.GetBoxSize(&w, &h);
    EXPECT_EQ(w, 400);
    small.FitInto(0, 10);
    small.GetBoxSize(&w, &h);
    EXPECT_EQ(w, 400) << "boxes with a side below 1 are ignored";
}

// A 3 x 2 picture with six distinct colours.
void FillSix(CDibBitmap& b)
{
    // Red depends on x alone (10, 50, 90) and green on y alone (20, 120), so a pixel that ends up
    // in the wrong place cannot match by chance. The bitmap must have been created before,
    // otherwise SetPixel has no bits to write to.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) b.SetPixel(x, y, RGB(10 + x * 40, 20 + y * 100, 30 + x * 10 + y));
}

TEST(CDibBitmap, RotateQuarterHalfAndNone)
{
    // Rotate changes a bitmap in place, so a second, unturned copy of the picture is kept to
    // compare with.
    CDibBitmap reference(3, 2, false);
    ASSERT_TRUE(reference.Create());
    FillSix(reference);

    CDibBitmap b(3, 2, false);
    ASSERT_TRUE(b.Create());
    FillSix(b);
    ASSERT_TRUE(b.Rotate(1));
    int w = 0, h = 0;
    b.GetSize(&w, &h);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 3);
    // A quarter turn counter-clockwise: new (x, y) shows old (W - 1 - y, x).
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(BitsAt(b, x, y), reference.GetPixel(2 - y, x)) << x << "," << y;
    EXPECT_EQ(b.GetPixel(0, 0), reference.GetPixel(2, 0)) << "top-left was top-right";
    // One quarter turn and three more make a full turn, so size and pixels must be back where they
    // began. The half turn below relies on this, as it is compared with the unturned reference.
    ASSERT_TRUE(b.Rotate(3));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(b.GetPixel(x, y), reference.GetPixel(x, y));

    ASSERT_TRUE(b.Rotate(2));
    b.GetSize(&w, &h);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(b.GetPixel(x, y), reference.GetPixel(2 - x, 1 - y));

    // Zero turns count as success and leave the picture as it was, so callers need not treat that
    // case apart.
    CDibBitmap same(3, 2, false);
    ASSERT_TRUE(same.Create());
    FillSix(same);
    ASSERT_TRUE(same.Rotate(0));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(same.GetPixel(x, y), reference.GetPixel(x, y));
}

TEST(CDibBitmap, RotateKeepsTheRowOrderOfFlippedBitmaps)
{
    CDibBitmap reference(3, 2, false);
    ASSERT_TRUE(reference.Create());
    FillSix(reference);
    CDibBitmap flipped(3, 2, true);
    ASSERT_TRUE(flipped.Create());
    FillSix(flipped);
    ASSERT_TRUE(flipped.Rotate(2));
    EXPECT_EQ(flipped.GetPixel(0, 0), reference.GetPixel(2, 1));
    // The clone is a new object that the caller has to delete. Comparing it through GetPixel
    // covers both its bits and the way its rows are oriented.
    std::unique_ptr<CDibBitmap> clone(flipped.Clone());
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->GetPixel(0, 0), reference.GetPixel(2, 1)) << "a clone shows the same picture";
}

TEST(CDibBitmap, CreateRotatedTurnsThroughTheWorldTransform)
{
    CDibBitmap b(3, 2, false);
    ASSERT_TRUE(b.Create());
    FillSix(b);
    HDC dc = CreateCompatibleDC(nullptr);
    // A missing device context gives no bitmap. The caller states the size of the result itself: 2
    // x 3 for a quarter turn of 3 x 2.
    EXPECT_EQ(b.CreateRotated(nullptr, 2, 3, 1), nullptr);
    std::unique_ptr<CDibBitmap> turned(b.CreateRotated(dc, 2, 3, 1));
    // The context goes before the result is read, so the turned bitmap must not depend on it. The
    // source is left unturned and serves as the reference below.
    DeleteDC(dc);
    ASSERT_TRUE(turned);
    // 90 degrees with eM12 = -sin: (x, y) -> (y, W - x), the same turn as Rotate(1).
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(turned->GetPixel(x, y), b.GetPixel(2 - y, x)) << x << "," << y;
}

TEST(CDibBitmap, SmoothAveragesInsideAndKeepsTheBorder)
{
    CDibBitmap b(5, 5, false);
    ASSERT_TRUE(b.Create());
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) b.SetPixel(x, y, RGB(x * 50, y * 50, (x + y) * 20));
    // Smooth works in place, so the expected values have to come from a copy taken before the
    // call. They are averages of old values, never of neighbours that were already smoothed.
    std::vector<uint8_t> before(b.GetBits(), b.GetBits() + 5 * 5 * 4);
    ASSERT_TRUE(b.Smooth(nullptr));
    const uint8_t* bits = b.GetBits();
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 5; ++col) {
            const size_t at = size_t(row * 5 + col) * 4;
            // Rows here are memory rows. Those with index 1 and 2 are averaged, and likewise the
            // columns; index 0, 3 and 4 must keep their bytes.
            const bool inner = row >= 1 && row <= 2 && col >= 1 && col <= 2;
            for (int k = 0; k < 3; ++k) {
                // The average covers the pixel itself, its left and right neighbours 4 bytes away,
                // and the memory rows before and after it, 5 * 4 = 20 bytes away. These offsets
                // stay inside the copy because they are evaluated for inner pixels alone.
                const int expected = inner ? (before[at + k] + before[at + k + 4] + before[at + k - 4] +
                                              before[at + k + 20] + before[at + k - 20]) / 5
                                           : before[at + k];
                EXPECT_EQ(bits[at + k], expected) << row << "," << col << " byte " << k;
            }
        }
}

TEST(CDibBitmap, OwnedBlocksAndUserObject)
{
    {
        CDibBitmap b(2, 2, false);
        // The bitmap takes ownership of this object, so the test never deletes it.
        b.SetUserObject(new CountedObject);
        const uint8_t extra[] = {1, 2, 3};
        b.SetExtraData(extra, 3);
        ASSERT_NE(b.GetExtraData(), nullptr);
        EXPECT_EQ(b.GetExtraData()[2], 3);
        b.SetExtraData(nullptr, 0);
        EXPECT_EQ(b.GetExtraData(), nullptr);
        // A longer name is cut to 511 characters rather than refused.
        std::string longName(600, 'n');
        b.SetName(longName.c_str());
        EXPECT_EQ(std::string(b.GetName()).size(), 511u);
    }
    // Checked after the inner block, because the bitmap's destructor has to have run by then.
    EXPECT_EQ(CountedObject::alive, 0);
}

// Adobe RGB (1998): D65 white, its primaries and a 2.2 (563/256) tone curve.
std::vector<uint8_t> AdobeRgbProfile()
{
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    // One curve serves all three channels, so it is freed once. The profile holds its own copy by
    // now.
    cmsFreeToneCurve(gamma);
    cmsUInt32Number size = 0;
    // The first call, without a buffer, just reports the size needed; the second one fills a
    // buffer of that size.
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

std::vector<uint8_t> SrgbProfile()
{
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

TEST(CDibBitmap, ColorTransformNeedsFlagAndInputProfile)
{
    CDibBitmap b(2, 1, false);
    ASSERT_TRUE(b.Create());
    b.SetPixel(0, 0, RGB(200, 100, 50));
    // The flag alone is not enough: without an input profile the transform reports failure and
    // leaves the pixels alone.
    b.SetColorManaged(true);
    EXPECT_FALSE(b.ApplyColorTransform(nullptr, nullptr));
    EXPECT_EQ(b.GetPixel(0, 0), RGB(200, 100, 50));
    const uint8_t garbage[] = {1, 2, 3, 4, 5, 6, 7, 8};
    b.SetInputProfile(garbage, sizeof(garbage));
    // The output profile is a valid one, so the eight bytes given as input profile, fewer than an
    // ICC header holds, are what makes the transform fail.
    const std::vector<uint8_t> srgb = SrgbProfile();
    b.SetOutputProfile(srgb.data(), int32_t(srgb.size()));
    EXPECT_FALSE(b.ApplyColorTransform(nullptr, nullptr)) << "an unreadable profile";
    EXPECT_EQ(b.GetPixel(0, 0), RGB(200, 100, 50)) << "pixels stay as they were";
}

TEST(CDibBitmap, AdobeRgbToSrgbAgreesWithTransicc)
{
    const std::vector<uint8_t> adobe = AdobeRgbProfile();
    const std::vector<uint8_t> srgb = SrgbProfile();
    // transicc reads the profile from a file. mkstemp replaces the X characters in this array, so
    // it cannot be a string constant.
    char path[] = "/tmp/tovix-adobe-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, adobe.data(), adobe.size()), ssize_t(adobe.size()));
    close(fd);

    // An 8 x 8 test picture of mixed colours, greys and saturated primaries.
    CDibBitmap b(8, 8, false);
    ASSERT_TRUE(b.Create());
    std::vector<COLORREF> colours;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const COLORREF c = RGB(BYTE((x * 37 + y * 11) % 256), BYTE((y * 41 + 7) % 256), BYTE((x * y * 13 + 200) % 256));
            b.SetPixel(x, y, c);
            // Colours are kept row by row, so entry y * 8 + x belongs to pixel (x, y); the
            // comparison below turns an index back the same way. The bitmap and this list must be
            // changed together, as is done for the first pixel.
            colours.push_back(c);
        }
    b.SetPixel(0, 0, RGB(255, 0, 0));
    colours[0] = RGB(255, 0, 0);
    b.SetColorManaged(true);
    b.SetInputProfile(adobe.data(), int32_t(adobe.size()));
    b.SetOutputProfile(srgb.data(), int32_t(srgb.size()));
    ASSERT_TRUE(b.ApplyColorTransform(nullptr, nullptr));

    std::ostringstream input;
    for (COLORREF c : colours) input << int(GetRValue(c)) << ' ' << int(GetGValue(c)) << ' ' << int(GetBValue(c)) << '\n';
    const std::string inputPath = std::string(path) + ".txt";
    std::ofstream(inputPath) << input.str();
    // transicc takes one colour per line from its standard input and converts from the Adobe
    // profile to its built-in sRGB with rendering intent 0, perceptual.
    const std::string command = "transicc -s -n -t 0 -i " + std::string(path) + " -o '*sRGB' < " + inputPath + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr) << "transicc (liblcms2-utils) is needed";
    std::string output;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof(buffer), pipe)) output.append(buffer, n);
    const int status = pclose(pipe);
    // Both files are removed before the status is asserted, since a failing ASSERT leaves the test
    // at once.
    std::remove(path);
    std::remove(inputPath.c_str());
    ASSERT_EQ(status, 0) << "transicc failed or is missing";

    std::istringstream values(output);
    std::string line;
    size_t index = 0;
    int changed = 0;
    while (std::getline(values, line) && index < colours.size()) {
        std::istringstream fields(line);
        double r, g, bl;
        // The index moves on just for lines that begin with three numbers, so skipped lines do not
        // shift the pairing: the tenth result has index 9 and belongs to pixel (1, 1).
        if (!(fields >> r >> g >> bl)) continue;   // banner lines
        const int x = int(index % 8), y = int(index / 8);
        const COLORREF got = b.GetPixel(x, y);
        EXPECT_NEAR(GetRValue(got), r, 1.0) << x << "," << y;
        EXPECT_NEAR(GetGValue(got), g, 1.0) << x << "," << y;
        EXPECT_NEAR(GetBValue(got), bl, 1.0) << x << "," << y;
        changed += std::abs(GetGValue(got) - GetGValue(colours[index])) > 2;
        ++index;
    }
    // Without this check, output that ended early would pass with part of the pixels never
    // compared.
    EXPECT_EQ(index, colours.size());
    EXPECT_GT(changed, 10) << "the two spaces differ";
}

}  // namespace
