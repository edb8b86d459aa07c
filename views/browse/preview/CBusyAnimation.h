// The turning wheel the previews show while a picture loads: 32 frames of one skin strip,
// drawn in the middle of the view. Start and Stop may come from any thread; the view's timer
// tick advances the frame on the user-interface thread.
#pragma once

#include "platform/Gdi.h"

#include <atomic>
#include <cstdint>
#include <memory>

class CSkinBitmap;

class CBusyAnimation
{
public:
    static constexpr int32_t kFrames = 32;

    explicit CBusyAnimation(HINSTANCE instance);
    ~CBusyAnimation();
    CBusyAnimation(const CBusyAnimation&) = delete;
    CBusyAnimation& operator=(const CBusyAnimation&) = delete;

    void Start() { command = kStart; }
    void Stop() { command = kStop; }
    // Takes a start or stop, or moves on one frame; true when the view must be painted again.
    bool Tick();
    bool IsRunning() const { return running; }
    // The current frame in the middle of a view of width x height; false when there is none
    // to draw (not running, or the skin is missing).
    bool Draw(HDC hdc, int32_t width, int32_t height) const;

private:
    enum Command : int32_t { kNone = 0, kStart = 1, kStop = 2 };

    std::unique_ptr<CSkinBitmap> strip;   // the frames stacked
    std::atomic<int32_t> command{kNone};
    std::atomic<bool> running{false};
    int32_t frame = 0;
};
