// The block that comes with bus::kGpsPosition: the image information view's latitude and
// longitude texts for the GPS position dialog, which owns and frees it.
#pragma once

#include <cstddef>
#include <cstdint>

struct GpsTextPair
{
    char latitude[65];
    char longitude[67];
    int32_t reserved;
    float reservedValue;
};

static_assert(offsetof(GpsTextPair, longitude) == 65 && offsetof(GpsTextPair, reserved) == 132 &&
                  sizeof(GpsTextPair) == 140,
              "GpsTextPair keeps its layout");
