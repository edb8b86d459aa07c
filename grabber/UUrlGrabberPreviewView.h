// The collapsible preview window inside the URL grabber view: shows each picture as the grab
// downloads it (bus::kGrabImageArrived, sent from the grab job's thread) and appends every picture it
// could show to the grab's GrabResultList (bound by bus::kGrabListStart), which the result view
// follows. A path already seen in the grab (letter case ignored) is ignored.
#pragma once

#include "ui/USwitchableView.h"

#include <mutex>

class CFileTypeRegistry;
class CDibBitmap;
class CObjectList;
class CStringObject;
class GrabResultList;

class UUrlGrabberPreviewView : public USwitchableView
{
public:
    static constexpr int32_t kCanvasWidth = 600;
    static constexpr int32_t kCanvasHeight = 400;
    static constexpr COLORREF kCanvasColor = 0x383838;

    UUrlGrabberPreviewView(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width,
                           int32_t height, DWORD exStyle, bool createNow);
    ~UUrlGrabberPreviewView() override;

    virtual void SetApplication(CApplicationBase* application);
    // The registry that types the files (SetApplication takes the application's).
    void SetFileTypeRegistry(CFileTypeRegistry* types) { registry = types; }
    // 171 and 89; true for both.
    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnEraseBackground(WPARAM wParam, LPARAM lParam) override;

    // Decodes the file and puts it on the canvas; true when it is shown.
    bool ShowImageFile(const char* path);
    // Where a picture of w x h goes in a client of cw x ch: unscaled when it fits, else
    // shrunk with its aspect kept; centred, offsets at least 0.
    static RECT PlacePicture(int32_t w, int32_t h, int32_t cw, int32_t ch);
    const char* GetCurrentPath() const;
    // The canvas pixel at x, y (for checks), 0xFFFFFFFF outside.
    COLORREF CanvasPixel(int32_t x, int32_t y);

private:
    void CreateCanvas();

    CApplicationBase* app = nullptr;
    CFileTypeRegistry* registry = nullptr;
    CStringObject* currentPath = nullptr;
    CDibBitmap* canvas = nullptr;        // the picture as shown, kCanvasWidth x kCanvasHeight
    CDibBitmap* shownImage = nullptr;
    GrabResultList* grabList = nullptr;  // the grabber view's
    CObjectList* seenList = nullptr;
    std::mutex canvasLock;               // the grab job draws, the interface thread paints
};
