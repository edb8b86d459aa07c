// The small control of the pattern configuration in which the user places the sample square on
// the stored 128 x 96 picture of one positive sample: a red square dragged with the mouse or
// grown and shrunk in steps of 4 pixels. It writes nothing itself; it keeps the square in three
// counters the configuration reads and announces each change with bus::kSamplePickerChanged (value:
// sample id, extra: picture origin, y in the high and x in the low 16 bits).
//
// Message 13171 shows a sample (object: a CPictureRecordHolder with the sample id, stored width
// and height, RGB pixels and stored rectangle, deleted here) or, without object, clears it.
// User-interface thread only.
#pragma once

#include "ui/UControl.h"

#include <cstdint>

class CBoundedCounter;
class CDibBitmap;

class USamplePicker : public UControl
{
public:
    static constexpr int32_t kMinimumSize = 25;
    static constexpr COLORREF kFrameColor = 0x0000FF;

    USamplePicker(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, DWORD exStyle);
    USamplePicker(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, DWORD exStyle);
    USamplePicker(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                  DWORD exStyle);
    ~USamplePicker() override;

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    virtual bool OnEvent(int32_t code, BusWord value, BusWord extra, BusWord object);
    bool DrawItem(HDC hdc) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnMouseMove(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseLeave() override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonUp() override;
    virtual void ClearPicture();
    virtual CDibBitmap* GetPicture();
    // The picker keeps the counters.
    virtual void GetCounters(CBoundedCounter** x, CBoundedCounter** y, CBoundedCounter** size);
    virtual void Grow();
    virtual void Shrink();

    // For the configuration view and tests: the square in client coordinates and the origin.
    RECT GetSquare() const { return {squareLeft, squareTop, squareRight, squareBottom}; }
    int32_t GetSquareSize() const { return squareSize; }
    int32_t GetOriginX() const { return originX; }
    int32_t GetOriginY() const { return originY; }
    int32_t GetSampleId() const { return sampleId; }
    bool IsDragging() const { return dragging; }

private:
    void Init(int32_t width, int32_t height);
    void ClampSquare();
    void NotifyChange();
    void StoreCounters();

    bool dragging = false;
    int32_t grabX = 0;
    int32_t grabY = 0;
    CDibBitmap* picture = nullptr;
    COLORREF frameColor = kFrameColor;
    int32_t sampleId = -1;
    int32_t squareSize = 50;
    int32_t squareLeft = 0;
    int32_t squareTop = 0;
    int32_t squareRight = 0;
    int32_t squareBottom = 0;
    int32_t boxWidth = 0;
    int32_t boxHeight = 0;
    int32_t displayWidth = 0;
    int32_t displayHeight = 0;
    int32_t originX = -1;
    int32_t originY = -1;
    CBoundedCounter* xCounter = nullptr;
    CBoundedCounter* yCounter = nullptr;
    CBoundedCounter* sizeCounter = nullptr;
    bool hover = false;
};
