// A mutex, usually named after its owner's class ("Mutex" + class name). Mutexes of the same
// name are one lock in the process, so two objects of one class share it. The lock is
// recursive for the thread that holds it.
#pragma once

#include "platform/Kernel.h"

#include <atomic>

class CNamedMutex
{
public:
    // Creates the mutex with that name (or none), held by the calling thread when `owned`.
    CNamedMutex(const char* name, bool owned);
    CNamedMutex(const CNamedMutex&) = delete;
    CNamedMutex& operator=(const CNamedMutex&) = delete;

    // Releases the mutex when this object holds it, then closes it.
    virtual ~CNamedMutex();
    // 1 when the mutex was acquired within the time (the locked flag is then set), else 0. A
    // mutex whose holder ended without releasing it is freed again and this call gives 0.
    virtual int Lock(DWORD milliseconds = 1000);
    virtual void Unlock();
    // Stored for the owner; Lock takes its time from the caller.
    virtual void SetTimeout(int milliseconds);
    virtual bool IsLocked();
    // True when the calling thread holds the mutex (IsLocked says only that some thread does).
    bool HeldByCallingThread() const { return handle && MutexHeldByCallingThread(handle); }

    void Close();
    int GetTimeout() const { return timeout; }

protected:
    HANDLE handle = nullptr;
    int timeout = 1000;
    // One flag per object, shared by every thread that uses the object (atomic so that those
    // threads never race on it).
    std::atomic<bool> locked{false};
};
