// A thread starts on its maker's processors. Workers are kept to one processor and the
// user-interface thread to two; work they hand to a thread of its own (parts of a count, a
// job pool) would be kept there too unless that thread takes every processor of the process.
#pragma once

#include "platform/Kernel.h"

inline void UseEveryProcessorOfTheProcess()
{
    DWORD_PTR processMask = 0, systemMask = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask) && processMask)
        SetThreadAffinityMask(GetCurrentThread(), processMask);
}
