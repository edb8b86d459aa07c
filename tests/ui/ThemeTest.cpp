/*
 * Checks the theme's colours, font names and drawn elements, and the GDI font wrapper, against
 * fixed values. A bare CTheme answers for colours and fonts by itself but makes no elements, so
 * the fixture takes its theme from a CApplicationBase. Colours change through a preferences store
 * followed by LoadSettings, or directly through SetColor. Elements are judged by drawing them on a
 * test canvas and comparing single pixels with the theme's colours.
 */
#include "ui/CApplicationBase.h"

#include "core/CPrefsStore.h"
#include "ui/CSkinBitmap.h"
#include "ui/CGdiFont.h"
#include "ui/CTheme.h"

#include "SkinTestCanvas.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The colour at (x, y) of a skin's picture (x, y from the top).
COLORREF SkinAt(CSkinBitmap& skin, int x, int y)
{
    // The canvas has the picture's size and the picture is drawn at its origin, so both share the
    // same coordinates.
    TestCanvas canvas(skin.GetWidth(), skin.GetHeight());
    skin.Draw(canvas.dc, 0, 0);
    return canvas.At(x, y);
}

TEST(ThemeTest, ContrastTextColourWeighsTheLowByteLeast)
{
    CTheme theme;
    struct Case {
        COLORREF background;
        COLORREF text;
    };
    // COLORREF keeps red in the low byte. The greys noted here fit weights of 0.11 for the low,
    // 0.59 for the middle and 0.30 for the high byte. Dark text starts at grey 127; 126 still gets
    // light text.
    const Case cases[] = {
        {0x323232, 0xE6E6E6},
        {0x00FF00, 0x0A0A0A},   // grey 150
        {0x0000FF, 0xE6E6E6},   // pure red, grey 28
        {0xFF0000, 0xE6E6E6},   // pure blue, grey 76
        {0x7F7F7F, 0x0A0A0A},   // grey 127
        {0x7E7E7E, 0xE6E6E6},   // grey 126
        {0xFFFFFF, 0x0A0A0A},
        {0x000000, 0xE6E6E6},
        {0xFF00FF, 0xE6E6E6},   // red and blue: 0.41 x 255 = 104
    };
    for (const Case& c : cases) EXPECT_EQ(theme.GetContrastTextColor(c.background), c.text) << std::hex << c.background;
}

TEST(ThemeTest, ColoursWithoutAndWithAPreferencesStore)
{
    CTheme theme;
    // Entries 3 to 6 fit entry 1, here and in the table further down: 3 is entry 1 plus 0x14 per
    // byte, 4 is entry 1 plus 0x20, 5 is entry 3 less 0x14, 6 is entry 3 plus 0x10. Bytes stop at
    // 0xFF, so 0xED + 0x14 gives 0xFF and entry 5 comes back as 0xEB, not 0xED.
    const COLORREF builtIn[7] = {0xF8F1EB, 0xEDC1A2, 0x323232, 0xFFD5B6, 0xFFE1C2, 0xEBC1A2, 0xFFE5C6};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(theme.GetColor(i), builtIn[i]) << i;
    EXPECT_EQ(theme.GetDialogAlpha(), 0);
    // Entry 1 less 25 per byte: 0xED - 0x19 = 0xD4, 0xC1 - 0x19 = 0xA8, 0xA2 - 0x19 = 0x89.
    EXPECT_EQ(theme.GetSelectionShadowColor(), 0xD4A889u);
    EXPECT_EQ(theme.GetColor(7), 0u);
    EXPECT_EQ(theme.GetFontName(0), std::string("MS Sans Serif"));
    EXPECT_EQ(theme.GetFontName(2), std::string("Arial"));
    EXPECT_EQ(theme.GetFontName(3), nullptr);

    const std::string folder = NewTempFolder("tovix-theme-");
    ASSERT_FALSE(folder.empty());
    {
        CPrefsStore store(folder.c_str());
        theme.SetPrefs(&store);
        theme.LoadSettings();
        const COLORREF fromDefaults[7] = {0x4B4B4B, 0x292929, 0x323232, 0x3D3D3D, 0x494949, 0x292929, 0x4D4D4D};
        for (int i = 0; i < 7; ++i) EXPECT_EQ(theme.GetColor(i), fromDefaults[i]) << i;

        // A percentage scaled to 255: 150 is held at the full 255, while 50 gives 127.5, cut to
        // 127.
        store.SetInt("dialogtransparency", 150, 0);
        theme.LoadSettings();
        EXPECT_EQ(theme.GetDialogAlpha(), 255);
        store.SetInt("dialogtransparency", 50, 0);
        theme.LoadSettings();
        EXPECT_EQ(theme.GetDialogAlpha(), 127);
        theme.SetColor(1, 0x101010);
        // 16 - 25 would be negative, so the bytes stop at 0 instead of wrapping round.
        EXPECT_EQ(theme.GetSelectionShadowColor(), 0u);
        // The theme outlives the store, so it must let go of the pointer before this block
        // destroys the store.
        theme.SetPrefs(nullptr);
    }
    std::filesystem::remove_all(folder);
}

TEST(ThemeTest, SignalColours)
{
    CTheme theme;
    EXPECT_EQ(theme.GetHighlightColor(), 0xFFBB77u);
    EXPECT_EQ(theme.GetWarningColor(), 0x4557E6u);
    EXPECT_EQ(theme.GetOkColor(), 0x26AC43u);
    // The first argument lands in the low byte, and the part of 0x177 above 0xFF leaves no trace
    // in the green byte.
    EXPECT_EQ(theme.MakeColor(0x177, 0xBB, 0xFF), 0xFFBB77u);
}

class ThemeElementsTest : public ::testing::Test
{
protected:
    // Must be declared before theme, because members are built in that order and the reference
    // comes from this object. GoogleTest builds a new fixture for each test, so elements are not
    // shared between tests.
    CApplicationBase app{nullptr};
    CTheme& theme = *app.GetTheme();
};

TEST_F(ThemeElementsTest, ElementsAreMadeOnceAndOnlyForKnownNumbers)
{
    CSkinBitmap* first = theme.GetElementBitmap(4);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(theme.GetElementBitmap(4), first);
    EXPECT_EQ(theme.GetElementBitmap(14), nullptr);
    EXPECT_EQ(theme.GetElementBitmap(-1), nullptr);
    // Number 4 is valid, so the null answer comes from the missing application.
    CTheme ownerless;
    EXPECT_EQ(ownerless.GetElementBitmap(4), nullptr);

    struct Size {
        int element, width, height;
    };
    const Size sizes[] = {{0, 16, 32}, {1, 148, 148}, {2, 148, 148}, {4, 1200, 21}, {5, 1200, 21}, {7, 80, 184},
                          {8, 340, 340}, {9, 340, 340}, {10, 17, 13}, {11, 10, 11}, {12, 11, 10}, {13, 11, 22}};
    for (const Size& s : sizes) {
        CSkinBitmap* element = theme.GetElementBitmap(s.element);
        ASSERT_NE(element, nullptr) << s.element;
        EXPECT_EQ(element->GetWidth(), s.width) << s.element;
        EXPECT_EQ(element->GetHeight(), s.height) << s.element;
    }
    // The two pictures the program does not carry: elements without a picture.
    for (int element : {3, 6}) {
        // The object exists but its handle is null, so a non-null element does not promise a
        // picture.
        ASSERT_NE(theme.GetElementBitmap(element), nullptr);
        EXPECT_EQ(theme.GetElementBitmap(element)->GetHandle(), nullptr);
    }
}

TEST_F(ThemeElementsTest, DrawnElementsUseTheThemesColours)
{
    CSkinBitmap& panel = *theme.GetElementBitmap(1);
    EXPECT_EQ(SkinAt(panel, 74, 74), theme.GetColor(3));
    EXPECT_EQ(SkinAt(panel, 0, 74), theme.GetColor(6));     // light left edge
    EXPECT_EQ(SkinAt(panel, 74, 0), theme.GetColor(6));     // light top edge
    EXPECT_EQ(SkinAt(panel, 147, 74), theme.GetColor(5));   // dark right edge
    EXPECT_EQ(SkinAt(panel, 74, 147), theme.GetColor(5));   // dark bottom edge at 147
    EXPECT_EQ(SkinAt(*theme.GetElementBitmap(9), 170, 170), theme.GetColor(4));

    CSkinBitmap& states = *theme.GetElementBitmap(7);
    EXPECT_EQ(SkinAt(states, 40, 46), theme.GetColor(1));
    EXPECT_EQ(SkinAt(states, 40, 140), theme.GetColor(4));
    EXPECT_EQ(SkinAt(states, 40, 93), theme.GetColor(6));   // second bevel starts one row lower

    CSkinBitmap& caption = *theme.GetElementBitmap(4);
    // Rows 1 and 19 lie one row inside the ends of the 21-row caption, so their colours may differ
    // a little from the two end colours.
    const COLORREF top = theme.Lighten(theme.GetColor(0), 60);
    const COLORREF bottom = theme.Darken(theme.GetColor(1), 30);
    EXPECT_LE(ColorDistance(SkinAt(caption, 600, 1), top), 16);
    EXPECT_LE(ColorDistance(SkinAt(caption, 600, 19), bottom), 16);
    EXPECT_EQ(SkinAt(caption, 0, 10), theme.GetColor(6));
}

TEST_F(ThemeElementsTest, PaintingThreadsAskingAtOnceGetOneElement)
{
    constexpr int kThreads = 6;
    CSkinBitmap* seen[kThreads] = {};
    std::vector<std::thread> threads;
    // Each thread writes its own slot, with i captured by value, and the slots are read after the
    // joins, so the array needs no lock. An element built twice would show up as differing
    // pointers.
    for (int i = 0; i < kThreads; ++i) threads.emplace_back([&, i] { seen[i] = theme.GetElementBitmap(8); });
    for (auto& t : threads) t.join();
    for (CSkinBitmap* element : seen) EXPECT_EQ(element, seen[0]);
    EXPECT_EQ(theme.GetElementBitmap(8), seen[0]);
}

TEST_F(ThemeElementsTest, ReloadingTheSettingsKeepsHandedOutElementsAlive)
{
    CSkinBitmap* before = theme.GetElementBitmap(1);
    const COLORREF oldFill = SkinAt(*before, 74, 74);
    theme.SetColor(1, 0x202020);
    theme.LoadSettings();
    EXPECT_EQ(SkinAt(*before, 74, 74), oldFill);   // still valid for the windows holding it
    CSkinBitmap* after = theme.GetElementBitmap(1);
    EXPECT_NE(after, nullptr);
}

TEST(GdiFontTest, WeightFollowsTheBoldFlagAndNoNameMeansNoFont)
{
    struct Case {
        bool bold;
        LONG weight;
    };
    for (const Case& c : {Case{true, 700}, Case{false, 0}}) {
        CGdiFont font(13, new CStringObject("Tahoma"), c.bold);
        ASSERT_NE(font.GetHandle(), nullptr);
        LOGFONTA log{};
        // A failed read would leave log zeroed, and the expected weight 0 of the second case would
        // then match by accident.
        ASSERT_GT(GetObjectA(font.GetHandle(), sizeof(log), &log), 0);
        EXPECT_EQ(log.lfWeight, c.weight);
        EXPECT_EQ(log.lfHeight, 13);
        EXPECT_EQ(log.lfQuality, CLEARTYPE_QUALITY);
        EXPECT_EQ(log.lfPitchAndFamily, FF_SWISS | DEFAULT_PITCH);
        EXPECT_STREQ(log.lfFaceName, "Tahoma");
        EXPECT_EQ(font.GetHeight(), 13);
    }
    CGdiFont none(12, nullptr, false);
    EXPECT_EQ(none.GetHandle(), nullptr);
    EXPECT_EQ(none.GetHeight(), 12);
}

}  // namespace
