// The overview in the visual sort view's panel: a miniature of the result map (one small
// rectangle per occupied cell, coloured by the cell's hue and brightness) and a frame that
// marks the part of the map the result view shows. Dragging the frame asks the result view to
// scroll there (bus::kScrollRequest); the result view reports its position (bus::kMapPosition) and sends each
// new map (bus::kNewMap). Rendering, painting and the map exchange share one mutex; a step that cannot
// have it within 100 ms is left out (the next message or paint catches up).
#pragma once

#include "search/CVisualSortOverview.h"
#include "ui/UControl.h"

#include <memory>

class CDibBitmap;
class CHsvConverter;

class VisualSortZoomArea : public UControl
{
public:

    VisualSortZoomArea(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width,
                       int32_t height, DWORD exStyle);
    VisualSortZoomArea(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width,
                       int32_t height, DWORD exStyle);
    VisualSortZoomArea(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y,
                       int32_t width, int32_t height, DWORD exStyle);
    ~VisualSortZoomArea() override;

    // 235: value = top-left cell, second = map size, object = visible size (low and high 16
    // bits each). 237: value = map size, object = the map (row-major hue and brightness pairs,
    // new int32_t[], taken over). True for both.
    bool HandleMessage(int32_t code, BusWord value, BusWord second, BusWord object) override;
    bool DrawItem(HDC hdc) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnMouseMove(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseLeave() override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonUp() override;

    virtual void Clear();
    virtual void SetScale(float value) { scale = value; }
    virtual CDibBitmap* GetBitmap() { return bitmap.get(); }

    const CVisualSortOverview& Overview() const { return overview; }

private:
    void SetUp();
    // Draws background, bevel, cells and frame into the bitmap; the mutex is held.
    void Render();
    bool Lock();
    void Unlock();
    void RenderAndRepaint();

    HANDLE mutex = nullptr;
    std::unique_ptr<CDibBitmap> bitmap;
    std::unique_ptr<CHsvConverter> converter;
    CVisualSortOverview overview;
    bool hover = false;
    std::unique_ptr<int32_t[]> map;
    std::unique_ptr<int32_t[]> pendingMap;
    int32_t pendingColumns = 0;
    int32_t pendingRows = 0;
    float scale = 1.0f;
};
