// The seven adjustment values a catalogued picture may carry (and the switch and preview
// quality stored beside them): sixteen int32 values, 0..100 with 50 neutral.
#pragma once

#include <cstdint>

struct ImageAdjustments
{
    int32_t brightness;      // value factor v x 0.02          (column brightness)
    int32_t hue;             // hue shift (v x 0.02) x 90 - 90  (column contrast)
    int32_t unused2;
    int32_t saturation;      // saturation factor v x 0.02      (column saturation)
    int32_t contrast;        // contrast amount 4 v - 200       (column contrast2)
    int32_t red;             // offset v - 50 on the first byte
    int32_t green;           // offset v - 50 on the second byte
    int32_t blue;            // offset v - 50 on the third byte
    int32_t enabled;         // the previews apply the record only when not 0
    int32_t effectsStored;   // set by the catalogue when it loads them: the picture has stored adjustments
    int32_t previewQuality;  // JPEG quality of a stored preview
    int32_t reserved[5];

    // The seven values back to neutral; the switch and the rest stay.
    void ResetValues()
    {
        brightness = hue = saturation = contrast = red = green = blue = 50;
    }

    // The record the application keeps: every value neutral, the switch on.
    static ImageAdjustments Neutral()
    {
        ImageAdjustments a{};
        a.ResetValues();
        a.enabled = 1;
        return a;
    }
};
static_assert(sizeof(ImageAdjustments) == 16 * sizeof(int32_t), "sixteen int32 values");
