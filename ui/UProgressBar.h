// A skinned progress bar with an optional caption. Its value is a counter from 0 to 100 that
// worker threads set without a lock; the bar repaints on the bus tick after the value changed
// (the owner makes it a bus timer client).
#pragma once

#include "ui/UControl.h"

#include <string_view>

class CBoundedCounter;
class CGdiFont;
class CSkinBitmap;
class CStringObject;

class UProgressBar : public UControl
{
public:
    static constexpr int32_t kSkinResource = 8009;

    UProgressBar(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);
    UProgressBar(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);
    UProgressBar(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                 DWORD exStyle);
    ~UProgressBar() override;

    void OnTick() override;
    bool DrawItem(HDC hdc) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;

    // Copies the text and deletes the object.
    virtual void SetCaption(CStringObject* text);
    // Copies the text.
    void SetCaption(std::string_view text);
    virtual CBoundedCounter* GetCounter();
    virtual void SetCentered(bool on);

    // The share of a task's counter in percent: counter x 100 / upper bound, 0 while the task
    // has no upper bound yet (no division by zero).
    static int32_t Percent(int32_t counter, int32_t upper);

    int32_t GetShownValue() const { return shownValue; }
    const CStringObject* GetCaption() const { return caption; }

protected:
    void SetUp();

    CSkinBitmap* skin = nullptr;
    CGdiFont* font = nullptr;
    CStringObject* caption = nullptr;
    CBoundedCounter* value = nullptr;
    int32_t shownValue = 0;
    bool centered = true;
};
