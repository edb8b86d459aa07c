/*
 * Converts a zoom value into slider positions, wheel steps and cell counts, by plain arithmetic
 * that keeps no state.
 */
#include "search/CVisualSortZoom.h"

#include <algorithm>

namespace {
constexpr float kSliderScale = 133.33333f;
}

int32_t CVisualSortZoom::SettingToSlider(float setting)
{
    // The product is formed in double precision: 0.625 gives 49.999998, which truncates to 49.
    const int32_t v = static_cast<int32_t>(double(setting - kSmallest) * double(kSliderScale));
    // Zoom 1.0 gives just under 100, which truncates to 99; without this step the slider would
    // never reach 100.
    if (v >= 99)
        return 100;
    return std::max(v, 0);
}

float CVisualSortZoom::SliderToSetting(int32_t slider)
{
    const float s = static_cast<float>(slider) / kSliderScale + kSmallest;
    return std::clamp(s, kSmallest, kLargest);
}

float CVisualSortZoom::WheelStep(float zoom, int32_t delta)
{
    // Only the sign of delta counts, not its size.
    if (delta > 0) {
        const float z = zoom * 1.125f;
        return z >= kLargest ? kLargest : z;
    }
    const float z = zoom / 1.125f;
    return z < kSmallest ? kSmallest : z;
}

int32_t CVisualSortZoom::CellPixels(float zoom)
{
    return static_cast<int32_t>(zoom * 128.0f);
}

float CVisualSortZoom::NavigationCell(float zoom)
{
    // Zoom 0.25 gives exactly 32, so the floor acts only below kSmallest.
    return std::max(zoom * 128.0f, 32.0f);
}

int32_t CVisualSortZoom::VisibleColumns(int32_t clientWidth, float zoom)
{
    // A partly visible column is not counted: 1000 pixels at zoom 0.5 give 15.6, so 15.
    return static_cast<int32_t>(static_cast<float>(clientWidth) / NavigationCell(zoom));
}

int32_t CVisualSortZoom::VisibleRows(int32_t clientHeight, int32_t titleBarHeight, float zoom)
{
    return static_cast<int32_t>(static_cast<float>(clientHeight - titleBarHeight)
                                / NavigationCell(zoom));
}
