// The small preview inside the side panel: the loader hands it the picture (SetImage); its
// worker scales it to the view, applies the shared adjustment values and the view paints it
// centred under its title bar, with a busy animation while the panel loads. The title bar
// collapses and expands it; the panel hears of each change (198 with the new height).
//
// The view's mutex guards the source, display and working pixels between the worker and paint.
// A picture the loader hands over waits under a lock of its own, so that a long render or paint
// never makes the loader drop it; every render takes a waiting picture, whichever request
// (new picture, new size, new values) woke the worker.
#pragma once

#include "core/CNamedMutex.h"
#include "core/CThreadBase.h"
#include "ui/USwitchableView.h"
#include "views/browse/preview/CBusyAnimation.h"
#include "views/browse/preview/CFittedPicture.h"

#include <atomic>
#include <memory>
#include <mutex>

class CDibBitmap;
class CGdiFont;
struct ImageAdjustments;

class SwitchablePreviewView : public USwitchableView, public CThreadBase
{
public:
    static constexpr int32_t kTitleHeight = 26;
    enum DisplayMode { kMissingText = 0, kPicture = 1, kNothing = 2 };

    // adjustments: the shared record (null: the view keeps a neutral one of its own).
    SwitchablePreviewView(CApplicationBase* application, HWND parent, int32_t id, int32_t x, int32_t y,
                          int32_t width, int32_t height, CRootObject* panel, ImageAdjustments* adjustments);
    ~SwitchablePreviewView() override;

    virtual CDibBitmap* GetSourceBitmap();
    virtual void DeleteSourceBitmap();
    virtual bool CreateTestBitmap(int32_t width, int32_t height);
    // Takes a copy of the bitmap (any thread); the worker shows it.
    virtual void SetImage(CDibBitmap* bitmap, int32_t width, int32_t height);
    // Takes the bitmap itself, for a loader that keeps no copy of its own.
    void SetImage(std::unique_ptr<CDibBitmap> bitmap, int32_t width, int32_t height);
    // Unless the size is the one last given: a blank display bitmap of that size. Whether a
    // display bitmap with a handle exists.
    virtual bool CreateBackBuffer(int32_t width, int32_t height);
    virtual void SetBusy(bool flag);
    virtual void RequestRender();
    virtual void SetDisplayMode(int32_t mode);
    virtual void DrawCenteredText(HDC hdc, int32_t x, int32_t y, int32_t width, int32_t height, const char* text);
    virtual bool ScaleToWindow(int32_t width, int32_t height);
    virtual bool Lock(int32_t milliseconds);
    virtual void Unlock();
    virtual bool ApplyAdjustments();

    DWORD Run() override;
    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    void OnTick() override;
    void SetSize(int32_t width, int32_t height) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnEraseBackground(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnRButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseWheel(WPARAM wParam, LPARAM lParam) override;

    // For the panel and the tests.
    int32_t GetDisplayMode() const { return displayMode; }
    bool IsAnimating() const { return animation->IsRunning(); }
    bool IsIdle() const { return state.load() == -1; }
    // The display bitmap's size (0 x 0 without one) and a pixel of it (x, y from the top).
    void GetDisplaySize(int32_t* width, int32_t* height);
    COLORREF GetDisplayPixel(int32_t x, int32_t y);

private:
    void Paint(HDC hdc);

    std::atomic<int32_t> state{-1};
    std::unique_ptr<CGdiFont> captionFont;
    CRootObject* panel;
    std::unique_ptr<CDibBitmap> source;
    int32_t sourceWidth = 0, sourceHeight = 0;
    std::mutex handOver;   // guards the three below
    std::unique_ptr<CDibBitmap> pending;
    int32_t pendingWidth = 0, pendingHeight = 0;
    CFittedPicture picture;
    int32_t backWidth = 0, backHeight = 0;   // the size last given to CreateBackBuffer
    std::unique_ptr<CBusyAnimation> animation;
    ImageAdjustments* adjustments;
    std::unique_ptr<ImageAdjustments> ownAdjustments;
    CNamedMutex mutex{"MutexSwitchablePreviewView", false};
    std::atomic<int32_t> displayMode{kPicture};
};
