// The numeric criteria of the catalogue's image search: size bounds and rating/colour-label
// bounds, each with its comparison mode.
#pragma once

#include <cstdint>

// A width or height above 0 adds a condition. Mode 0: less than, 1: equal, other: greater than.
struct ImageSearchSize
{
    int32_t widthMode;
    int32_t heightMode;
    int32_t width;
    int32_t height;
};

// A rating or colour label above 0 adds a condition. Mode -1: at most the value (and above 0),
// 0: equal, other: at least the value.
struct ImageSearchMarks
{
    int32_t rating;
    int32_t ratingMode;
    int32_t colorLabel;
    int32_t colorMode;
};
