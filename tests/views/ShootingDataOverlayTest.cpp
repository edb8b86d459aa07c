// The shooting-data box: which lines a record gives, and the box drawn into its own bitmap.
#include "views/browse/preview/CShootingDataOverlay.h"

#include "imaging/ImageInfo.h"
#include "ui/CDibBitmap.h"
#include "views/support/ViewsTestApp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds the lines straight from the record, with no size set and nothing rendered. Each line is
// copied into a string of its own, so the result outlives the overlay, which ends with this
// function.
std::vector<std::string> Lines(const ImageInfo& info)
{
    CShootingDataOverlay overlay;
    overlay.SetInfo(&info);
    std::vector<std::string> lines;
    const int32_t n = overlay.BuildLines();
    for (int32_t i = 0; i < n; ++i) lines.emplace_back(overlay.GetLine(i));
    return lines;
}

ImageInfo Info(int iso, float exposure, float aperture, const char* date, const char* make, const char* model,
               int width, int height)
{
    // Zeroed first: strncpy stops one byte short of each array, so even a text that fills its
    // field keeps a terminating zero.
    ImageInfo info{};
    info.ISOequivalent = iso;
    info.ExposureTime = exposure;
    info.ApertureFNumber = aperture;
    std::strncpy(info.datum, date, sizeof info.datum - 1);
    std::strncpy(info.cameramake, make, sizeof info.cameramake - 1);
    std::strncpy(info.cameramodel, model, sizeof info.cameramodel - 1);
    info.orig_breite = width;
    info.orig_hoehe = height;
    return info;
}

TEST(ShootingDataOverlay, LinesFollowTheRecord)
{
    struct Case {
        ImageInfo info;
        std::vector<std::string> lines;
    };
    // An exposure under a second shows as its reciprocal, 1 / 0.004 = 250 giving "1/250 s"; 2.0
    // shows as plain seconds. A zero ISO, exposure or aperture and an empty text leave their line
    // out, while the pixel size stays even at 0 x 0.
    const Case cases[] = {
        {Info(100, 0.004f, 5.6f, "", "", "", 4000, 3000), {"ISO: 100", "1/250 s", "f/5.6", "4000 x 3000 Pixel"}},
        {Info(0, 0.5f, 0, "", "", "", 10, 20), {"1/2 s", "10 x 20 Pixel"}},
        {Info(0, 2.0f, 0, "2013:03:0", "", "", 1, 1), {"2.00 s", "1 x 1 Pixel"}},   // a short date gives no line
        {Info(0, 0, 0, "", "", "EOS 5D", 0, 0), {"EOS 5D", "0 x 0 Pixel"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Lines(c.info), c.lines);
}

TEST(ShootingDataOverlay, AFullRecordGivesSevenLinesWithTheLongDate)
{
    const auto lines = Lines(Info(400, 0.008f, 2.8f, "2013:03:05 10:00:00", "Canon", "EOS 5D", 4368, 2912));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1], "1/125 s");
    EXPECT_NE(lines[3].find("2013"), std::string::npos) << lines[3];
    EXPECT_NE(lines[3].find("05"), std::string::npos) << lines[3];
    EXPECT_EQ(lines[4], "Canon");
    EXPECT_EQ(lines[6], "4368 x 2912 Pixel");
}

TEST(ShootingDataOverlay, RendersTheBoxAndShowsItOnlyWhenSwitchedOn)
{
    viewstest::TestApp app;   // a running user interface draws the text
    CShootingDataOverlay overlay;
    // 98 rows are seven lines of 14, the number a full record gives.
    overlay.SetSize(200, 98);
    overlay.SetLineHeight(14);
    const ImageInfo info = Info(400, 0.008f, 2.8f, "2013:03:05 10:00:00", "Canon", "EOS 5D", 4368, 2912);
    overlay.SetInfo(&info);
    overlay.SetShown(false);
    overlay.Render();   // rendering does not depend on the switch
    CDibBitmap* box = overlay.GetBitmap();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetPixel(100, 97 - 3), COLORREF(0x141414));
    EXPECT_EQ(box->GetPixel(0, 50), COLORREF(0x505050));   // the frame
    int white = 0;
    // Counts bright pixels in the right half only. The low byte of a COLORREF is red; the
    // background's 0x14 and the frame's 0x50 both stay below the 0x80 threshold, so neither counts
    // as text.
    for (int y = 0; y < 98; ++y)
        for (int x = 100; x < 199; ++x) white += (box->GetPixel(x, y) & 0xFF) > 0x80;
    EXPECT_GT(white, 0);   // right-aligned text

    CDibBitmap target(300, 200, false);
    ASSERT_TRUE(target.Create());
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, target.GetHandle());
    // Drawn at (10, 10), the 200 x 98 box would cover the pixel (50, 50) read below.
    overlay.DrawAt(dc, 10, 10);
    SelectObject(dc, old);
    DeleteDC(dc);
    EXPECT_EQ(target.GetPixel(50, 50), COLORREF(0));   // switched off: nothing blended
    EXPECT_FALSE(overlay.IsShown());
}

}  // namespace
