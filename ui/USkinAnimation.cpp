/*
 * Plays a strip of stacked frames: Start rewinds and sets running, each OnTick advances the frame
 * and asks for a repaint, and painting copies that frame's slice of the strip.
 */
#include "ui/USkinAnimation.h"

#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "core/CStringObject.h"
#include "ui/CGdiFont.h"
#include "ui/CMemoryDCBitmap.h"
#include "ui/CSkinBitmap.h"

#include <algorithm>

USkinAnimation::USkinAnimation(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                               CSkinBitmap* strip, int32_t frameCount)
    : UControl(parent, id, x, y, width, height, 0, true),
      font(new CGdiFont(13, "Tahoma", false)),
      caption(new CStringObject("")),
      strip(strip),
      // A strip is at least one frame: the frame height and the wrap divide by the count.
      frameCount(std::max(frameCount, 1))
{
}

USkinAnimation::~USkinAnimation()
{
    // Deregistered first, so that no tick reaches a deleted control.
    if (g_controler) g_controler->RemoveTimerClient(this);
    delete font;
    delete caption;
    delete strip;
}

// Does not repaint; the next tick already moves past frame 0.
void USkinAnimation::Start()
{
    frame = 0;
    running = true;
}

void USkinAnimation::OnTick()
{
    if (!running) return;
    // With 4 frames, 3 is followed by 0.
    frame = (frame + 1) % frameCount;
    Invalidate(false);
}

bool USkinAnimation::DrawItem(HDC target)
{
    CMemoryDCBitmap buffer(target, GetWidth(), GetHeight(), 0);
    HDC dc = buffer.GetDC();
    if (!dc || !strip) return true;
    // A strip 128 high with 4 frames gives 32 each, so frame 2 starts at row 64.
    const int32_t frameHeight = strip->GetHeight() / frameCount;
    strip->AlphaDraw(dc, 0, 0, strip->GetWidth(), frameHeight, 0, frame * frameHeight, strip->GetWidth(), frameHeight);
    return true;
}

bool USkinAnimation::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (IsShown() && paint) DrawItem(paint->hdc);
    return true;
}
