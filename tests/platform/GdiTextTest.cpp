// Fonts by Windows name, text extents and DrawTextA's layout flags.
#include "platform/Gdi.h"
#include "platform/GdiQt.h"

#include <QFontInfo>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <tuple>

namespace {

// Font lookup and text drawing through Qt need a QGuiApplication, so this environment makes it
// before the first test and deletes it after the last.
class Application : public testing::Environment
{
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "gdi-text-test";
        static char* argv[] = {name, nullptr};
        app = new QGuiApplication(argc, argv);
    }
    void TearDown() override { delete app; }
    QGuiApplication* app = nullptr;
};
const auto* const environment = testing::AddGlobalTestEnvironment(new Application);

// Makes a font for one test; the caller deselects and deletes it. A positive height asks for the
// cell height, a negative one for the character height, as CreateFontA defines them.
HFONT Font(const char* face, int height, int weight = FW_NORMAL, BYTE quality = CLEARTYPE_QUALITY)
{
    return CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       quality, FF_SWISS | DEFAULT_PITCH, face);
}

// A memory device context with a 32-bit DIB section selected, so that tests can draw text and then
// read the pixels directly. Text is white without a background fill, so whatever stands out from
// the black bitmap is ink. A test puts back the font it selected and deletes it before the canvas
// goes.
struct Canvas {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ previous;
    // Points into the memory of the DIB section; it is valid only until the destructor deletes the
    // bitmap.
    uint8_t* bits = nullptr;
    int width, height;
    bool bottomUp;
    Canvas(int w, int h, bool bottomUpRows = true) : width(w), height(h), bottomUp(bottomUpRows)
    {
        BITMAPINFO info{};
        // In a DIB header a positive height means that the bottom row is stored first, a negative
        // one that the top row is.
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, bottomUp ? h : -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint8_t*>(p);
        dc = CreateCompatibleDC(nullptr);
        previous = SelectObject(dc, bitmap);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 255, 255));
    }
    ~Canvas()
    {
        // The bitmap is deselected first, because a bitmap still selected into a context cannot be
        // deleted.
        SelectObject(dc, previous);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    // Tells whether the pixel at x, y, counted from the top left in both row orders, is clearly
    // lit. The caller keeps x and y inside the canvas, as nothing is checked here. Any one channel
    // is enough, since ClearType smoothing can light the channels unequally; faint edges up to 60
    // do not count.
    bool Ink(int x, int y) const
    {
        // In a bottom-up canvas of height 20, y = 0 reads stored row 19. Rows of 32-bit pixels
        // have no padding, so width * 4 is the full row length.
        const uint8_t* p = bits + (size_t(bottomUp ? height - 1 - y : y) * width + x) * 4;
        return p[0] > 60 || p[1] > 60 || p[2] > 60;
    }
    // Bounding box of drawn pixels (right and bottom exclusive); empty when nothing drawn.
    RECT InkBox() const
    {
        // Starts inside out so that the first lit pixel sets all four sides. With nothing drawn,
        // right and bottom stay 0, which the DT_CALCRECT test relies on.
        RECT box{width, height, 0, 0};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (Ink(x, y)) {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    // One lit pixel at x = 5 gives left 5 and right 6, a width of 1.
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        return box;
    }
};

// QFontInfo reports the family that was really found, not the one asked for, so this test needs
// the DejaVu and Liberation fonts installed.
TEST(GdiText, WindowsFacesMapToMetricCompatibleFamilies)
{
    struct Case { const char* face; const char* family; } cases[] = {
        {"Tahoma", "DejaVu Sans"},
        {"Verdana", "DejaVu Sans"},
        {"MS Sans Serif", "DejaVu Sans"},
        {"Arial", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
    };
    for (const Case& c : cases) {
        HFONT font = Font(c.face, -12);
        EXPECT_EQ(QFontInfo(platform::FontFromHandle(font)).family().toStdString(), c.family) << c.face;
        DeleteObject(font);
    }
    HFONT bold = Font("Arial", -12, FW_BOLD);
    EXPECT_TRUE(QFontInfo(platform::FontFromHandle(bold)).bold());
    LOGFONTA log{};
    ASSERT_EQ(GetObjectA(bold, sizeof(log), &log), int(sizeof(log)));
    // The handle still reports the name it was created with, although the text is drawn with
    // Liberation Sans.
    EXPECT_STREQ(log.lfFaceName, "Arial");
    EXPECT_EQ(log.lfWeight, FW_BOLD);
    DeleteObject(bold);
}

TEST(GdiText, ExtentOfTovixInTahoma13IsStable)
{
    SIZE first{}, second{};
    // Each round makes its own context and font, so equal extents show that the measurement does
    // not depend on what an earlier font left behind.
    for (SIZE* out : {&first, &second}) {
        HDC dc = CreateCompatibleDC(nullptr);
        HFONT font = Font("Tahoma", 13);
        HGDIOBJ old = SelectObject(dc, font);
        ASSERT_TRUE(GetTextExtentPoint32A(dc, "Tovix", 5, out));
        SelectObject(dc, old);
        DeleteObject(font);
        DeleteDC(dc);
    }
    EXPECT_EQ(first.cx, second.cx);
    EXPECT_EQ(first.cy, second.cy);
    EXPECT_EQ(first.cy, 13) << "a positive height is the cell height";
    // The value measured with DejaVu Sans standing in for Tahoma; a change here moves every
    // laid-out caption of the program.
    EXPECT_EQ(first.cx, 29);

    // A negative height is the character height: the cell is taller.
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = Font("Tahoma", -13);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32A(dc, "Tovix", -1, &size);
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(dc, &tm));
    EXPECT_GT(size.cy, 13);
    // The extent and the metrics must give the same line height, as callers may lay out with
    // either.
    EXPECT_EQ(tm.tmHeight, size.cy);
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
}

// The pixel size found for a cell height is kept per face, weight and cell: a font of one kind
// made again measures what the first did, and a kind beside it (bold, another face or cell)
// measures its own cell (within a pixel where no size of the face gives it exactly).
TEST(GdiText, EveryFontOfAPositiveHeightMeasuresItsCellHeight)
{
    // Tahoma 13 normal, Arial 13 normal and Arial 14 bold each come twice with other kinds between
    // them, so a kept size that was mixed up between kinds would show on the second visit.
    const struct {
        const char* face;
        int cell;
        int weight;
    } fonts[] = {{"Tahoma", 13, FW_NORMAL}, {"Tahoma", 13, FW_BOLD},  {"Arial", 13, FW_NORMAL},
                 {"Tahoma", 16, FW_NORMAL}, {"Tahoma", 13, FW_NORMAL}, {"Arial", 14, FW_BOLD},
                 {"Tahoma", 10, FW_BOLD},   {"Arial", 14, FW_BOLD},    {"Arial", 13, FW_NORMAL}};
    std::map<std::tuple<std::string, int, int>, LONG> first;
    for (const auto& kind : fonts) {
        HDC dc = CreateCompatibleDC(nullptr);
        HFONT font = Font(kind.face, kind.cell, kind.weight);
        HGDIOBJ old = SelectObject(dc, font);
        TEXTMETRICA tm{};
        ASSERT_TRUE(GetTextMetricsA(dc, &tm));
        SelectObject(dc, old);
        DeleteObject(font);
        DeleteDC(dc);
        const std::string name = std::string(kind.face) + " " + std::to_string(kind.cell) + " weight " +
                                 std::to_string(kind.weight);
        EXPECT_NEAR(tm.tmHeight, kind.cell, 1) << name;
        if (std::string(kind.face) == "Tahoma") EXPECT_EQ(tm.tmHeight, kind.cell) << name;
        // emplace leaves an existing entry alone and returns it, so made->second is the height
        // from the first visit and firstTime is false on a repeat.
        const auto [made, firstTime] = first.emplace(std::tuple(std::string(kind.face), kind.cell, kind.weight), tm.tmHeight);
        if (!firstTime) EXPECT_EQ(tm.tmHeight, made->second) << name << ", made again";
    }
}

TEST(GdiText, EndEllipsisCutsAndModifyStringWritesBack)
{
    // The canvas is wider than the 80-pixel rectangle used below, so text running past the cut
    // would be found by InkBox.
    Canvas c(200, 20);
    HFONT font = Font("Tahoma", 13);
    HGDIOBJ old = SelectObject(c.dc, font);
    const std::string original = "A rather long caption that cannot fit";
    char text[64];
    std::strcpy(text, original.c_str());
    RECT r{0, 0, 80, 16};
    DrawTextA(c.dc, text, -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    EXPECT_EQ(original, text) << "unchanged without DT_MODIFYSTRING";
    const RECT ink = c.InkBox();
    EXPECT_GT(ink.right, 40);
    EXPECT_LE(ink.right, 80) << "cut to fit the rectangle";

    DrawTextA(c.dc, text, -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING | DT_NOPREFIX);
    const std::string shortened = text;
    ASSERT_GE(shortened.size(), 4u);
    EXPECT_EQ(shortened.substr(shortened.size() - 3), "...");
    // Without its three dots the shortened text must be an unchanged beginning of the original.
    EXPECT_EQ(original.compare(0, shortened.size() - 3, shortened, 0, shortened.size() - 3), 0);
    SIZE extent{};
    // The count of -1 stands for the whole zero-terminated text, whose length the write-back has
    // changed.
    GetTextExtentPoint32A(c.dc, text, -1, &extent);
    EXPECT_LE(extent.cx, 80);
    // One more character would not have fitted.
    const std::string longer = original.substr(0, shortened.size() - 2) + "...";
    // The longer text keeps one more character than the cut: from 11 characters, 8 kept and 3
    // dots, it takes 11 - 2 = 9. Its extent must pass 80, or the cut came too early.
    GetTextExtentPoint32A(c.dc, longer.c_str(), -1, &extent);
    EXPECT_GT(extent.cx, 80);

    // With a count the write-back stays within the counted bytes.
    char counted[] = "Another long caption for the test|guard";
    // The count of 33 ends just before the bar, so the dots and the closing zero must fit in front
    // of it and the guard text must survive.
    DrawTextA(c.dc, counted, 33, &r, DT_SINGLELINE | DT_WORD_ELLIPSIS | DT_MODIFYSTRING | DT_NOPREFIX);
    EXPECT_STREQ(counted + 33, "|guard");
    EXPECT_EQ(std::string(counted).substr(std::string(counted).size() - 3), "...");
    SelectObject(c.dc, old);
    DeleteObject(font);
}

// Two media that differ only at the end stay apart when cut: the middle goes, the last
// component stays; a last component too wide keeps its end.
TEST(GdiText, PathEllipsisKeepsTheEndOfThePath)
{
    Canvas c(300, 20);
    HFONT font = Font("Tahoma", 13);
    HGDIOBJ old = SelectObject(c.dc, font);
    // Cuts a path to the given width in a buffer of its own and returns what DrawTextA wrote back,
    // after checking that the result fits.
    auto cut = [&](const char* path, int width) {
        char text[128];
        std::snprintf(text, sizeof text, "%s", path);
        RECT r{0, 0, width, 16};
        DrawTextA(c.dc, text, -1, &r, DT_SINGLELINE | DT_PATH_ELLIPSIS | DT_MODIFYSTRING | DT_NOPREFIX);
        SIZE extent{};
        GetTextExtentPoint32A(c.dc, text, -1, &extent);
        EXPECT_LE(extent.cx, width) << text;
        return std::string(text);
    };
    const std::string a = cut("/srv/archive/holidays/photos1000", 140);
    const std::string b = cut("/srv/archive/holidays/photos1000b", 140);
    // The two paths differ only in their last character, so an ellipsis at the end would make them
    // equal.
    EXPECT_NE(a, b);
    EXPECT_EQ(a.substr(a.size() - std::strlen("/photos1000")), "/photos1000") << a;
    EXPECT_EQ(b.substr(b.size() - std::strlen("/photos1000b")), "/photos1000b") << b;
    EXPECT_EQ(a.compare(0, 4, "/srv"), 0) << a;
    EXPECT_NE(a.find("..."), std::string::npos) << a;
    // A fitting path is left whole.
    EXPECT_EQ(cut("/srv/a", 140), "/srv/a");
    // Room for less than the last component: its end.
    const std::string end = cut("/srv/archive/averyveryverylongfoldername1000b", 60);
    EXPECT_EQ(end.compare(0, 3, "..."), 0) << end;
    EXPECT_EQ(end.substr(end.size() - 5), "1000b") << end;
    SelectObject(c.dc, old);
    DeleteObject(font);
}

TEST(GdiText, CalcRectGivesTheRectangleWordBreakFills)
{
    HFONT font = Font("Arial", -12);
    char text[] = "Several words that need more than one line here";
    Canvas c(200, 200);
    HGDIOBJ old = SelectObject(c.dc, font);
    // The rectangle is 80 wide and starts with no height; DT_CALCRECT moves the bottom edge, so
    // the returned height equals bottom - 10.
    RECT calc{10, 10, 90, 10};
    const int height = DrawTextA(c.dc, text, -1, &calc, DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX);
    SIZE line{};
    GetTextExtentPoint32A(c.dc, "X", 1, &line);
    EXPECT_EQ(height, calc.bottom - 10);
    EXPECT_GE(height, 3 * line.cy) << "wrapped onto several lines";
    // The height has to be a whole number of lines, with no extra space between or after them.
    EXPECT_EQ(height % line.cy, 0);
    EXPECT_LE(calc.right, 90);
    EXPECT_EQ(c.InkBox().right, 0) << "DT_CALCRECT draws nothing";

    // Drawing into the computed rectangle must wrap exactly as the calculation did. DT_NOCLIP lets
    // text that strays outside leave ink, where clipping would hide it from the checks below.
    EXPECT_EQ(DrawTextA(c.dc, text, -1, &calc, DT_WORDBREAK | DT_NOCLIP | DT_NOPREFIX), height);
    const RECT ink = c.InkBox();
    EXPECT_GE(ink.left, 10);
    EXPECT_GE(ink.top, 10);
    EXPECT_LE(ink.right, calc.right + 1);
    EXPECT_LE(ink.bottom, calc.bottom);
    EXPECT_GT(ink.bottom, calc.bottom - line.cy) << "the last line is used";
    SelectObject(c.dc, old);
    DeleteObject(font);
}

// A word wider than the box (a long path in a message) is broken where the line ends, so that
// every part of it is inside the box.
TEST(GdiText, AWordWiderThanTheBoxIsBrokenAtTheLinesEnd)
{
    HFONT font = Font("Arial", -12);
    char text[] = "The file /tmp/a_very_long_folder_name_without_any_blank/data/prefs.xml was damaged";
    Canvas c(200, 200);
    HGDIOBJ old = SelectObject(c.dc, font);
    RECT calc{10, 10, 90, 10};
    const int height = DrawTextA(c.dc, text, -1, &calc, DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX);
    SIZE line{};
    GetTextExtentPoint32A(c.dc, "X", 1, &line);
    // Had the path been kept in one piece, the computed rectangle would have had to widen beyond
    // 90 to hold it.
    EXPECT_LE(calc.right, 90) << "the path runs past the box";
    EXPECT_GE(height, 5 * line.cy);
    EXPECT_EQ(DrawTextA(c.dc, text, -1, &calc, DT_WORDBREAK | DT_NOCLIP | DT_NOPREFIX), height);
    EXPECT_LE(c.InkBox().right, 91);
    SelectObject(c.dc, old);
    DeleteObject(font);
}

// Draws the same text into a bottom-up and a top-down bitmap. Ink counts rows from the top in
// both, so upright text gives the same box, while text flipped in one of them would not.
TEST(GdiText, AlignmentAndRowOrderAgree)
{
    RECT boxes[2];
    for (bool bottomUp : {true, false}) {
        Canvas c(120, 40, bottomUp);
        // Without smoothing, pixels are fully lit or not at all, so the ink threshold cannot shift
        // the edges of the box.
        HFONT font = Font("Tahoma", 13, FW_NORMAL, NONANTIALIASED_QUALITY);
        HGDIOBJ old = SelectObject(c.dc, font);
        char text[] = "Tovix";
        RECT r{0, 0, 120, 40};
        DrawTextA(c.dc, text, -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
        boxes[bottomUp ? 0 : 1] = c.InkBox();
        SelectObject(c.dc, old);
        DeleteObject(font);
    }
    const RECT& ink = boxes[0];
    EXPECT_NEAR((ink.left + ink.right) / 2, 60, 3) << "centred";
    EXPECT_NEAR((ink.top + ink.bottom) / 2, 20, 4) << "centred vertically";
    EXPECT_NEAR(boxes[0].top, boxes[1].top, 1) << "upright in both row orders";
    EXPECT_NEAR(boxes[0].bottom, boxes[1].bottom, 1);
    EXPECT_NEAR(boxes[0].left, boxes[1].left, 1);

    Canvas right(120, 20);
    char text[] = "Tovix";
    RECT r{0, 0, 120, 20};
    // No font is selected here, so the context's default one is used. Right alignment in 120
    // pixels with ink from 80 on means that the word takes at most 40.
    DrawTextA(right.dc, text, -1, &r, DT_SINGLELINE | DT_RIGHT | DT_BOTTOM);
    EXPECT_GE(right.InkBox().left, 80);
}

TEST(GdiText, OpaqueTextOutFillsTheBackground)
{
    Canvas c(60, 20, false);
    SetBkMode(c.dc, OPAQUE);
    // Only the background has blue and only the text has red and green, so the blue byte alone
    // tells filled background from text and from untouched black.
    SetBkColor(c.dc, RGB(0, 0, 200));
    SetTextColor(c.dc, RGB(255, 255, 0));
    ASSERT_TRUE(TextOutA(c.dc, 2, 2, "ii", 2));
    SIZE extent{};
    GetTextExtentPoint32A(c.dc, "ii", 2, &extent);
    // The canvas is top-down, so no row flip is needed: pixel (2, 2) lies at (2 * 60 + 2) * 4 =
    // 488 bytes, and its first byte is blue.
    const uint8_t* corner = c.bits + (size_t(2) * 60 + 2) * 4;
    EXPECT_EQ(corner[0], 200) << "background at the text's top-left";
    // This pixel lies in the same row just past the measured extent, where the fill must have
    // stopped.
    const uint8_t* outside = c.bits + (size_t(2) * 60 + 2 + extent.cx + 1) * 4;
    EXPECT_EQ(outside[0], 0);
}

}  // namespace
