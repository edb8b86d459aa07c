// Conversion of one pixel between RGB and hue, saturation and value, and the coarse bins
// that the hue and brightness features count (hue in 5-degree bins named by their lower
// bound, levels in 32-wide bands named by their middle).
#pragma once

#include <cstdint>

class CHsvConverter
{
public:
    static constexpr int32_t kHueEntries = 370;   // 0 to 364 filled
    static constexpr int32_t kLevelEntries = 256;

    // Mode 0: saturation and value from 0 to 1. Any other mode: saturation in percent and
    // value from 0 to 255.
    explicit CHsvConverter(uint8_t mode = 0);
    virtual ~CHsvConverter();

    // RGB components from 0 to 255; hue in degrees from 0 up to 360.
    virtual void RgbToHsv(float red, float green, float blue, float* hue, float* saturation,
                          float* value) const;
    // Hue in degrees (any value; it is taken modulo 360), saturation and value from 0 to 1;
    // components from 0 to 255.
    virtual void HsvToRgb(float hue, float saturation, float value, float* red, float* green,
                          float* blue) const;
    // The bin of a hue from 0 to below 365 (others are clamped into that range).
    virtual float QuantizeHue(float hue) const;
    // The band of a level from 0 to below 256 (others are clamped into that range).
    virtual float QuantizeLevel(float level) const;

private:
    uint8_t mode;
    float hueBins[kHueEntries] = {};
    float levelBins[kLevelEntries] = {};
};
