// Holds a kernel mutex the caller has already obtained (its wait said so) until the scope ends:
// the views whose worker and window share a list take the mutex with a timeout of their own
// and keep it through early returns.
#pragma once

#include "platform/KernelSync.h"

class CHeldMutex
{
public:
    explicit CHeldMutex(HANDLE mutex) : mutex(mutex) {}
    ~CHeldMutex() { ReleaseMutex(mutex); }
    CHeldMutex(const CHeldMutex&) = delete;
    CHeldMutex& operator=(const CHeldMutex&) = delete;

private:
    HANDLE mutex;
};
