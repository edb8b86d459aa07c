#include "core/CRequestPriority.h"

#include "platform/Kernel.h"

namespace
{
thread_local int t_depth = 0;
}

CRequestPriority::Scope::Scope() : previous(THREAD_PRIORITY_NORMAL)
{
    if (t_depth++ > 0)
        return;
    previous = GetThreadPriority(GetCurrentThread());
    // The user interface's own levels (normal down to lowest) share one nice value already.
    if (previous < THREAD_PRIORITY_LOWEST)
        raised = SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL) != FALSE;
}

CRequestPriority::Scope::~Scope()
{
    --t_depth;
    if (raised)
        SetThreadPriority(GetCurrentThread(), previous);
}

bool CRequestPriority::IsServing()
{
    return t_depth > 0;
}
