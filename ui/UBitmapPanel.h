// A panel that shows a bitmap it does not own below a 20-pixel band, painting only while it
// holds the owner's lock (100 ms at most) so that a worker may replace the picture meanwhile.
#pragma once

#include "ui/UPanel.h"

class CNamedMutex;

class UBitmapPanel : public UPanel
{
public:
    static constexpr DWORD kLockMs = 100;
    static constexpr int32_t kBitmapTop = 20;

    using UPanel::UPanel;

    void SetSize(int32_t width, int32_t height) override;
    bool DrawItem(HDC hdc) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;

    virtual void SetLock(CNamedMutex* mutex);
    virtual void SetBitmap(HBITMAP handle);

private:
    CNamedMutex* lock = nullptr;   // not owned
    HBITMAP bitmap = nullptr;      // not owned
    int32_t rememberedWidth = 0;
    int32_t rememberedHeight = 0;
};
