// The visual sort's shared zoom value (0.25 to 1.0) and what follows from it: the zoom
// slider's position, the wheel steps, the size of a map cell and how many cells fit a view.
#pragma once

#include <cstdint>

class CVisualSortZoom
{
public:
    static constexpr float kSmallest = 0.25f;
    static constexpr float kLargest = 1.0f;

    // Slider 0..100 from the zoom value and back (both through 133.33333 per unit).
    static int32_t SettingToSlider(float setting);
    static float SliderToSetting(int32_t slider);
    // One wheel notch: up (delta > 0) multiplies by 1.125, down divides; kept in range.
    static float WheelStep(float zoom, int32_t delta);
    // A thumbnail cell's side in pixels; the map's pitch is two more.
    static int32_t CellPixels(float zoom);
    static int32_t Pitch(float zoom) { return CellPixels(zoom) + 2; }
    // The cell size used for counting visible cells and for dragging: at least 32.
    static float NavigationCell(float zoom);
    // Cells that fit a view of the given client size (the title bar is not map).
    static int32_t VisibleColumns(int32_t clientWidth, float zoom);
    static int32_t VisibleRows(int32_t clientHeight, int32_t titleBarHeight, float zoom);
};
