/*
 * Converts pixels in both directions and rounds hues and levels to bins through two look-up
 * tables. The constructor fills the tables, and the const methods only read them. The mode changes
 * only what RgbToHsv returns: HsvToRgb expects saturation and value from 0 to 1 in either mode, so
 * percent and 0 to 255 results must be scaled down first.
 */
#include "core/CHsvConverter.h"

#include <algorithm>
#include <cmath>

namespace {

// The table index of a value truncated toward zero, clamped into 0 to last.
int32_t ClampedIndex(float v, int32_t last)
{
    if (!(v > 0.0f))   // also catches NaN
        return 0;
    // Compared before the cast, because converting a float beyond the int32_t range is undefined.
    if (v >= static_cast<float>(last))
        return last;
    return static_cast<int32_t>(v);
}

}  // namespace

CHsvConverter::CHsvConverter(uint8_t mode)
    : mode(mode)
{
    // Integer division drops the remainder, so 359 gives 355 and 364 gives 360.
    for (int32_t i = 0; i <= 364; ++i)
        hueBins[i] = static_cast<float>(5 * (i / 5));
    // Level 100 lies in band 3, so it gives 32 * 3 + 16 = 112.
    for (int32_t i = 0; i < kLevelEntries; ++i)
        levelBins[i] = static_cast<float>(32 * (i / 32) + 16);
}

CHsvConverter::~CHsvConverter() = default;

void CHsvConverter::RgbToHsv(float red, float green, float blue, float* hue, float* saturation,
                             float* value) const
{
    float h = 0.0f, s = 0.0f;
    float v = std::max({red, green, blue});
    if (v > 0.0f) {
        float delta = v - std::min({red, green, blue});
        if (delta > 0.0f) {
            s = delta / v;
            // Ties fall through: equal green and blue above red take the green branch and give 180
            // degrees.
            if (blue > red && blue > green)
                h = (red - green) / delta + 4.0f;
            else if (green > red)
                h = (blue - red) / delta + 2.0f;
            else
                h = (green - blue) / delta;
            h *= 60.0f;
            if (h < 0.0f)
                h += 360.0f;
        }
    } else {
        v = 0.0f;
    }
    if (mode == 0)
        v /= 255.0f;
    else
        s *= 100.0f;
    if (hue != nullptr) *hue = h;
    if (saturation != nullptr) *saturation = s;
    if (value != nullptr) *value = v;
}

void CHsvConverter::HsvToRgb(float hue, float saturation, float value, float* red,
                             float* green, float* blue) const
{
    float r = 0.0f, g = 0.0f, b = 0.0f;
    if (value == 0.0f) {
        // black
    } else if (saturation == 0.0f) {
        r = g = b = value;
    } else {
        // Wrapping the hue into 0 to 360 treats sector -1 like sector 5 and sector 6 like
        // sector 0, and keeps every other hue in a defined sector.
        float wrapped = std::fmod(hue, 360.0f);
        // fmod keeps the sign of the hue, so -30 stays -30 here and becomes 330.
        if (wrapped < 0.0f)
            wrapped += 360.0f;
        float h = wrapped / 60.0f;
        int sector = static_cast<int>(std::floor(h));
        float f = h - static_cast<float>(sector);
        float p = value * (1.0f - saturation);
        float q = value * (1.0f - saturation * f);
        float t = value * (1.0f - saturation * (1.0f - f));
        switch (sector) {
        // Sector 6 arises when a tiny negative hue plus 360 rounds to exactly 360.
        case 0: case 6: r = value; g = t; b = p; break;
        case 1: r = q; g = value; b = p; break;
        case 2: r = p; g = value; b = t; break;
        case 3: r = p; g = q; b = value; break;
        case 4: r = t; g = p; b = value; break;
        default: r = value; g = p; b = q; break;   // sector 5
        }
    }
    auto scale = [](float c) { return std::min(c * 255.0f, 255.0f); };
    if (red != nullptr) *red = scale(r);
    if (green != nullptr) *green = scale(g);
    if (blue != nullptr) *blue = scale(b);
}

float CHsvConverter::QuantizeHue(float hue) const
{
    return hueBins[ClampedIndex(hue, 364)];
}

float CHsvConverter::QuantizeLevel(float level) const
{
    return levelBins[ClampedIndex(level, kLevelEntries - 1)];
}
