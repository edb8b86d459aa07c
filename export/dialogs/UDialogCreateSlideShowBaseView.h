// The client surface of the slide show: the settings form's background while the form is
// shown; during a show, one picture at a time on black from a ring of 32 decoded pictures
// that the loader thread fills. The display moves on when the interval has passed; a key or
// a click asks the dialog to stop.
//
// Threads: the loader calls HasRoom and AddPicture; the user-interface thread runs the tick,
// the paint and the start and stop. The ring, its indices, the deadline and the flags are
// guarded by one timed mutex (100 ms waits); pictures are decoded before the lock is taken.
#pragma once

#include "core/CTimedMutex.h"
#include "imaging/CJpegBlobDecoder.h"
#include "ui/UDialogBaseView.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class CDibBitmap;
class CGdiFont;
class CImageRecord;
class UDialogCreateSlideShow;

struct SlideShowRingEntry
{
    std::string fileName;
    std::unique_ptr<CDibBitmap> bitmap;
    ~SlideShowRingEntry();
};

class UDialogCreateSlideShowBaseView : public UDialogBaseView
{
public:
    static constexpr int32_t kRingSize = 32;
    static constexpr uint32_t kLockWaitMs = 100;

    // What AddPicture did with a picture.
    enum class AddResult { Shown, Retry, Unusable };

    UDialogCreateSlideShowBaseView(UDialogCreateSlideShow* owner, int32_t id, int32_t x, int32_t y, int32_t width,
                                   int32_t height, DWORD exStyle, bool createNow);
    ~UDialogCreateSlideShowBaseView() override;

    void OnTick() override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnEraseBackground(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnKeyUp(WPARAM wParam, LPARAM lParam) override;

    void SetRunning(bool on);
    void SetInterval(int32_t milliseconds);
    // Decodes the JPEG (outside the lock) and puts it into the ring. Retry: the lock was not
    // had, offer the picture again; Unusable: the picture cannot be decoded and took no slot.
    AddResult AddPicture(const uint8_t* data, int32_t size, int32_t width, int32_t height, int32_t mode,
                         const CImageRecord* source);
    bool Lock(uint32_t milliseconds);
    void Unlock();
    bool HasRoom();
    void ClearRing();
    void SetShowNames(bool on);
    void DrawFileName(HDC hdc, int32_t x, int32_t y, int32_t width, int32_t height, const char* text);

    bool IsRunning() const { return running; }
    // The file name of the picture on screen ("" without one); for tests.
    std::string GetCurrentName();
    int32_t GetQueuedCount();

private:
    UDialogCreateSlideShow* dialog;
    bool running = false;
    CTimedMutex lock;
    uint32_t deadline = 0;
    std::array<std::unique_ptr<SlideShowRingEntry>, kRingSize> ring;
    int32_t writeIndex = 0;
    int32_t readIndex = 0;
    int32_t queuedCount = 0;
    int32_t interval = 1200;
    std::unique_ptr<CGdiFont> nameFont;
    bool hasPicture = false;
    // The first picture arrived and has not had its tick yet: that tick shows it, whatever
    // the loader queued behind it meanwhile.
    bool firstDue = false;
    bool fresh = false;
    bool showNames = true;
    CJpegBlobDecoder decoder;   // used by the loader thread only
};
