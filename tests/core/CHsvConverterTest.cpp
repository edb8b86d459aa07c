/*
 * Compares the colour converter with Python's colorsys module over a grid of colours in both
 * directions, then checks chosen values, hue wrap-around and the rounding into bins. Python prints
 * one line of inputs and results per colour, and the tests read these lines back and convert the
 * same inputs. Without python3 the comparisons fail rather than pass unnoticed.
 */
#include "core/CHsvConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

namespace {

// Runs python3 with the given program and returns its output; fails clearly without it.
std::string RunPython(const std::string& program)
{
    // The program stands between double quotes in a shell command, so it must not contain double
    // quotes, dollar signs or backquotes itself.
    std::string command = "python3 -c \"" + program + "\"";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run python3";
        return output;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << "python3 failed (is it installed?)";
    return output;
}

// Hue is a circle: 359.8 and 0.2 differ by 359.6 as numbers but by 0.4 degrees here. Both hues
// must lie within 0 to 360.
float HueDistance(float a, float b)
{
    float d = std::fabs(a - b);
    return std::min(d, 360.0f - d);
}

}  // namespace

TEST(CHsvConverter, RgbToHsvAgreesWithColorsys)
{
    std::istringstream reference(RunPython(
        "import colorsys\n"
        "for r in range(0, 256, 15):\n"
        " for g in range(0, 256, 15):\n"
        "  for b in range(0, 256, 15):\n"
        "   h, s, v = colorsys.rgb_to_hsv(r / 255, g / 255, b / 255)\n"
        "   print(r, g, b, h * 360, s, v)\n"));
    CHsvConverter converter;
    int checked = 0;
    float r, g, b, h, s, v;
    while (reference >> r >> g >> b >> h >> s >> v) {
        float hue, saturation, value;
        converter.RgbToHsv(r, g, b, &hue, &saturation, &value);
        // The hue range is half open: a full turn has to come out as 0, not as 360.
        ASSERT_GE(hue, 0.0f);
        ASSERT_LT(hue, 360.0f);
        EXPECT_LE(HueDistance(hue, h), 1.0f) << r << " " << g << " " << b;
        EXPECT_NEAR(saturation * 255, s * 255, 1.0f) << r << " " << g << " " << b;
        EXPECT_NEAR(value * 255, v * 255, 1.0f) << r << " " << g << " " << b;
        ++checked;
    }
    // Steps of 15 from 0 to 255 give 18 values per channel. The count also catches empty or broken
    // Python output, with which the loop would check nothing.
    EXPECT_EQ(checked, 18 * 18 * 18);
}

TEST(CHsvConverter, HsvToRgbAgreesWithColorsys)
{
    std::istringstream reference(RunPython(
        "import colorsys\n"
        "for h in range(0, 360, 5):\n"
        " for s in range(0, 11):\n"
        "  for v in range(0, 11):\n"
        "   r, g, b = colorsys.hsv_to_rgb(h / 360, s / 10, v / 10)\n"
        "   print(h, s / 10, v / 10, r * 255, g * 255, b * 255)\n"));
    CHsvConverter converter;
    int checked = 0;
    float h, s, v, r, g, b;
    while (reference >> h >> s >> v >> r >> g >> b) {
        float red, green, blue;
        converter.HsvToRgb(h, s, v, &red, &green, &blue);
        EXPECT_NEAR(red, r, 1.0f) << h << " " << s << " " << v;
        EXPECT_NEAR(green, g, 1.0f) << h << " " << s << " " << v;
        EXPECT_NEAR(blue, b, 1.0f) << h << " " << s << " " << v;
        ++checked;
    }
    // 72 hues in steps of 5 degrees, with 11 saturations and 11 values each, make 8712 colours.
    EXPECT_EQ(checked, 72 * 11 * 11);
}

TEST(CHsvConverter, NamedColoursAndWraps)
{
    CHsvConverter converter;
    struct Case { float r, g, b, hue, saturation, value; };
    // Greys have no hue and must report 0. The last hue is 360 - 60 * 128 / 255 = 329.88.
    const Case cases[] = {
        {255, 0, 0, 0, 1, 1},
        {0, 255, 0, 120, 1, 1},
        {0, 0, 255, 240, 1, 1},
        {100, 100, 100, 0, 0, 100 / 255.0f},
        {0, 0, 0, 0, 0, 0},
        {255, 0, 128, 329.88f, 1, 1},
    };
    for (const Case& c : cases) {
        float h, s, v;
        converter.RgbToHsv(c.r, c.g, c.b, &h, &s, &v);
        EXPECT_NEAR(h, c.hue, 0.01f) << c.r << " " << c.g << " " << c.b;
        EXPECT_NEAR(s, c.saturation, 1e-5f);
        EXPECT_NEAR(v, c.value, 1e-5f);
    }

    // Mode 1: saturation in percent, value kept from 0 to 255.
    CHsvConverter percent(1);
    float h, s, v;
    // The saturation is (200 - 100) / 200 = 0.5, reported as 50.
    percent.RgbToHsv(200, 100, 100, &h, &s, &v);
    EXPECT_NEAR(s, 50.0f, 1e-4f);
    EXPECT_NEAR(v, 200.0f, 1e-4f);

    // -30 degrees lies in the sector before red, like 330.
    float r1, g1, b1, r2, g2, b2;
    converter.HsvToRgb(-30, 1, 1, &r1, &g1, &b1);
    converter.HsvToRgb(330, 1, 1, &r2, &g2, &b2);
    EXPECT_FLOAT_EQ(r1, r2);
    EXPECT_FLOAT_EQ(g1, g2);
    EXPECT_FLOAT_EQ(b1, b2);
    // 330 lies halfway through the sector from 300 to 360, where blue falls from 255 to 0.
    EXPECT_FLOAT_EQ(b1, 127.5f);
    converter.HsvToRgb(360, 1, 1, &r1, &g1, &b1);
    EXPECT_FLOAT_EQ(r1, 255);
    EXPECT_FLOAT_EQ(g1, 0);
}

TEST(CHsvConverter, Bins)
{
    CHsvConverter converter;
    // Hues go down to a multiple of 5: 359.7 gives 355, and 364.9 still has a bin of its own at
    // 360.
    EXPECT_FLOAT_EQ(converter.QuantizeHue(359.7f), 355);
    EXPECT_FLOAT_EQ(converter.QuantizeHue(4.99f), 0);
    EXPECT_FLOAT_EQ(converter.QuantizeHue(364.9f), 360);
    // Levels go to the middle of a bin 32 wide: 200 is in bin 6, and 6 * 32 + 16 = 208.
    EXPECT_FLOAT_EQ(converter.QuantizeLevel(200), 208);
    EXPECT_FLOAT_EQ(converter.QuantizeLevel(0), 16);
    EXPECT_FLOAT_EQ(converter.QuantizeLevel(255.9f), 240);
    // Out-of-range inputs are clamped rather than read beyond the tables.
    EXPECT_FLOAT_EQ(converter.QuantizeHue(1000), 360);
    EXPECT_FLOAT_EQ(converter.QuantizeHue(-5), 0);
    EXPECT_FLOAT_EQ(converter.QuantizeLevel(300), 240);
    // NaN fails every ordered comparison and has no defined conversion to an integer, so it needs
    // a bin settled beforehand, here the lowest.
    EXPECT_FLOAT_EQ(converter.QuantizeLevel(NAN), 16);
}
