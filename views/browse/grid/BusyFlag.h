// The busy flag that a browsing view's worker and its user-interface thread share (0 free,
// 1 claimed): whoever claims it may change the list or start a render.
#pragma once

#include "platform/KernelSync.h"

#include <atomic>
#include <cstdint>

inline bool ClaimBusyFlag(std::atomic<int32_t>& busy)
{
    int32_t expected = 0;
    return busy.compare_exchange_strong(expected, 1);
}

// For the user's clicks and the requests they cause: waits for the worker to finish drawing
// (at most waitMs) instead of dropping them. The wait answers the worker's own requests to the
// user-interface thread meanwhile (its repaint waits there): a plain sleep would hold the worker
// with the flag until the wait runs out, and the click would be lost.
inline bool ClaimBusyFlagWithin(std::atomic<int32_t>& busy, int32_t waitMs)
{
    for (int32_t waited = 0; waited < waitMs; waited += 10) {
        if (ClaimBusyFlag(busy)) return true;
        Sleep(10);
    }
    return ClaimBusyFlag(busy);
}
