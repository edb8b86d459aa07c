/*
 * Blinks a bar on a control: the bus tick flips the lit state and invalidates the control, and
 * Paint draws the bar only while lit. Start registers the marker with g_controler; Stop only
 * leaves a request, and the next OnTick deregisters the marker and repaints the control without
 * the bar.
 */
#include "ui/CTimerTask.h"

#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "platform/KernelSync.h"
#include "ui/UControl.h"

CTimerTask::CTimerTask(UControl* target) : target(target), dueTime(timeGetTime()) {}

CTimerTask::~CTimerTask() { delete owned; }

void CTimerTask::SetPeriod(int32_t milliseconds) { period = milliseconds; }

CBlinkMarker::CBlinkMarker(UControl* target) : CTimerTask(target) {}

CBlinkMarker::~CBlinkMarker()
{
    // Covers a marker destroyed while still registered, whose pointer the bus would otherwise
    // keep.
    if (g_controler) g_controler->RemoveTimerClient(this);
}

bool CBlinkMarker::Start()
{
    if (g_controler) g_controler->RemoveTimerClient(this);  // never registered twice
    lit = 0;
    stopRequested = false;
    running = true;
    dueTime = timeGetTime() + uint32_t(period);
    if (g_controler) g_controler->AddTimerClient(this);
    return true;
}

bool CBlinkMarker::Stop()
{
    stopRequested = true;
    return true;
}

void CBlinkMarker::OnTick()
{
    if (stopRequested) {
        if (g_controler) g_controler->RemoveTimerClient(this);
        stopRequested = false;
        running = false;
        lit = 0;
        if (target) {
            target->Invalidate(false);
            target->Update();
        }
        return;
    }
    if (!running || !target) return;
    const uint32_t now = timeGetTime();
    // Compared as a signed distance, so that the 49-day wrap of the tick count does not stop it.
    if (int32_t(now - dueTime) > 0) {
        // Counted from now, so a late tick causes no catch-up blinks: due at 1000 and ticked at
        // 1040, the next flip comes after 1540.
        dueTime = now + uint32_t(period);
        target->Invalidate(false);
        target->Update();
        lit ^= 1;
    }
}

int32_t CBlinkMarker::Paint(HDC hdc)
{
    if (!running || !lit || !target) return 1;
    const int32_t w = target->GetWidth();
    const int32_t h = target->GetHeight();
    // A control 100 wide and 30 high gets a bar over x 88 to 97 and y 3 to 27.
    RECT bar{w - 12, 3, w - 2, h - 2};
    HBRUSH brush = CreateSolidBrush(color);
    ::FillRect(hdc, &bar, brush);
    DeleteObject(brush);
    return 1;
}
