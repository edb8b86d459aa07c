// Holds a CNamedMutex for one scope when it was obtained in time: test the object before
// touching what the mutex guards. A null mutex is never obtained.
#pragma once

#include "core/CNamedMutex.h"

class CNamedMutexLock
{
public:
    CNamedMutexLock(CNamedMutex* mutex, DWORD milliseconds)
        : mutex(mutex), held(mutex && mutex->Lock(milliseconds) == 1)
    {
    }
    CNamedMutexLock(CNamedMutex& mutex, DWORD milliseconds) : CNamedMutexLock(&mutex, milliseconds) {}
    ~CNamedMutexLock() { Release(); }
    CNamedMutexLock(const CNamedMutexLock&) = delete;
    CNamedMutexLock& operator=(const CNamedMutexLock&) = delete;

    explicit operator bool() const { return held; }
    // Lets go before the end of the scope.
    void Release()
    {
        if (held) mutex->Unlock();
        held = false;
    }

private:
    CNamedMutex* mutex;
    bool held;
};
