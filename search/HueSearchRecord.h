// One hue search: the reference picture's features, the tolerance and the per-cell ranges that
// the catalogue query asks for. Every field starts at 0.
#pragma once

#include "catalogue/HueSortFeatures.h"

#include <cstdint>

struct HueSearchRecord
{
    HueSortFeatures features{};   // its listType is the list tag stored as "typeoflist"
    int32_t tolerance = 0;        // the slider value, 0..100
    int32_t minHue[9] = {};
    int32_t maxHue[9] = {};
    int32_t minBright[9] = {};
    int32_t maxBright[9] = {};
};
