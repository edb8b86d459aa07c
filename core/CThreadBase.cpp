/*
 * Runs a virtual body on a Windows thread and manages its start, stop, priority and suspension
 * through one handle. The handle outlives the thread: it stays set after the body ends, until a
 * new Start or the destructor closes it, so a set handle does not mean a running thread. The stop
 * flag and the wake flag link the controlling threads with the worker, which sleeps in WaitForWork
 * and polls the stop request.
 */
#include "core/CThreadBase.h"

#include "core/LifetimeFault.h"

#include <chrono>
#include <cstdio>

CThreadBase::CThreadBase() = default;

CThreadBase::~CThreadBase()
{
    if (!handle)
        return;
    // The wait must come before the members are destroyed, since the worker may still be using the
    // mutex and the condition variable.
    if (StillRuns()) {
        ReportStillRunning();
        RequestStop();
        WaitForSingleObject(handle, INFINITE);
    }
    CloseHandle(handle);
    handle = nullptr;
}

void CThreadBase::CheckStoppedByDerived(const std::type_info& ownerClass)
{
    // If the object's class is the owner class itself, nothing is reported, because that
    // destructor is the one about to stop the thread. `startedBy` is read only when a handle
    // exists, so it is not null here.
    if (StillRuns() && *startedBy != ownerClass)
        ReportStillRunning();
}

bool CThreadBase::StillRuns()
{
    // A zero timeout only polls the thread's state and returns at once.
    return handle && WaitForSingleObject(handle, 0) != WAIT_OBJECT_0;
}

void CThreadBase::ReportStillRunning()
{
    ReportLifetimeFault(*startedBy, "destroyed while its worker thread still runs");
}

void CThreadBase::OnStop()
{
}

DWORD CThreadBase::Run()
{
    return 0;
}

bool CThreadBase::Wait()
{
    if (handle)
        WaitForSingleObject(handle, INFINITE);
    return true;
}

HANDLE CThreadBase::GetHandle()
{
    return handle;
}

DWORD CThreadBase::ThreadRoutine(LPVOID object)
{
    return static_cast<CThreadBase*>(object)->Run();
}

bool CThreadBase::Start(int)
{
    if (handle) {
        if (StillRuns()) {
            // One thread per object at a time: two would run the same body on the same data.
            std::fprintf(stderr, "tovix: worker thread %u still runs, not started again\n",
                         static_cast<unsigned>(threadId));
            return false;
        }
        CloseHandle(handle);
        handle = nullptr;
    }
    stopRequested.store(false);
    suspended = false;
    startedBy = &typeid(*this);
    // Created suspended and resumed only once the handle and id are stored: a body that asks
    // for its own handle must find it set.
    handle = CreateThread(nullptr, 0, &CThreadBase::ThreadRoutine, this, CREATE_SUSPENDED, &threadId);
    if (!handle)
        return false;
    SetThreadPriority(handle, THREAD_PRIORITY_IDLE);
    ResumeThread(handle);
    return true;
}

bool CThreadBase::Kill(DWORD milliseconds)
{
    if (!handle)
        return true;
    // The request is set before OnStop, so a worker woken by that hook already sees it. On a
    // timeout the thread goes on and Kill can be called again.
    RequestStop();
    OnStop();
    return WaitForSingleObject(handle, milliseconds) == WAIT_OBJECT_0;
}

void CThreadBase::SetPriority(int priority)
{
    if (handle)
        SetThreadPriority(handle, priority);
}

bool CThreadBase::IsSuspended() const
{
    return suspended;
}

void CThreadBase::Suspend()
{
    // Windows counts suspensions; the flag keeps this object's count at one at most, so a single
    // Resume is enough.
    if (handle && !suspended) {
        suspended = true;
        SuspendThread(handle);
    }
}

void CThreadBase::Resume()
{
    if (handle && suspended) {
        suspended = false;
        ResumeThread(handle);
    }
}

bool CThreadBase::SetAffinity(DWORD_PTR mask)
{
    if (!handle)
        return false;
    SetThreadAffinityMask(handle, mask);
    // The ideal processor is the mask's lowest processor number.
    DWORD processor = 0;
    // Mask 4 is halved twice and gives processor 2; mask 6 becomes 3 after one step and gives
    // processor 1.
    while (mask > 1 && !(mask & 1)) {
        mask >>= 1;
        ++processor;
    }
    SetThreadIdealProcessor(handle, processor);
    return true;
}

bool CThreadBase::IsStopRequested() const
{
    return stopRequested.load();
}

void CThreadBase::RequestStop()
{
    // Set before WakeWorker takes the lock, so a worker that has just tested the flag and is going
    // to sleep still gets the notification.
    stopRequested.store(true);
    WakeWorker();
}

void CThreadBase::WakeWorker()
{
    {
        std::lock_guard guard(wakeLock);
        woken = true;
    }
    wake.notify_all();
}

void CThreadBase::WaitForWork(DWORD milliseconds)
{
    std::unique_lock lock(wakeLock);
    const auto woke = [this] { return woken || stopRequested.load(); };
    if (milliseconds == INFINITE)
        wake.wait(lock, woke);
    else
        wake.wait_for(lock, std::chrono::milliseconds(milliseconds), woke);
    // Several wakes before this point merge into one, so the worker should take all waiting work
    // after each return. A stop request is not cleared here: later waits return at once.
    woken = false;
}
