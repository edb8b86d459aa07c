/*
 * Turns start and stop requests from other threads into frame steps on the timer tick, and draws
 * the current frame out of a strip of stacked frames.
 */
#include "views/browse/preview/CBusyAnimation.h"

#include "ui/CSkinBitmap.h"

CBusyAnimation::CBusyAnimation(HINSTANCE instance) : strip(std::make_unique<CSkinBitmap>(instance, 9021)) {}

CBusyAnimation::~CBusyAnimation() = default;

bool CBusyAnimation::Tick()
{
    // The exchange takes the request and clears it in one step; of several requests between two
    // ticks only the last counts.
    const int32_t next = command.exchange(kNone);
    if (next == kNone && !running) return false;
    if (next == kStart) {
        frame = 0;
        running = true;
    } else if (next == kStop) {
        // A stop returns true as well, so the view is painted once more without the wheel.
        frame = 0;
        running = false;
    } else {
        frame = (frame + 1) % kFrames;
    }
    return true;
}

bool CBusyAnimation::Draw(HDC hdc, int32_t width, int32_t height) const
{
    if (!running || !strip || strip->GetHeight() <= 0) return false;
    const int32_t frameHeight = strip->GetHeight() / kFrames;
    const int32_t stripWidth = strip->GetWidth();
    strip->AlphaDraw(hdc, width / 2 - stripWidth / 2, height / 2 - frameHeight / 2, stripWidth, frameHeight, 0,
                     frame * frameHeight, stripWidth, frameHeight);
    return true;
}
