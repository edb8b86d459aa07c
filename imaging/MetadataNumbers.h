// Conversions of numbers read from files into the record's int and float fields: values out
// of range are clamped (a plain conversion would be undefined), NaN gives 0.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

namespace MetadataNumbers {

// Clamped to [-INT32_MAX, INT32_MAX], so that the magnitude of the result always fits.
inline int32_t ClampToInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= double(INT32_MAX))
        return INT32_MAX;
    if (v <= -double(INT32_MAX))
        return -INT32_MAX;
    return static_cast<int32_t>(v);
}

inline float ClampToFloat(double v)
{
    if (v > FLT_MAX)
        return HUGE_VALF;
    if (v < -FLT_MAX)
        return -HUGE_VALF;
    return static_cast<float>(v);
}

}  // namespace MetadataNumbers
