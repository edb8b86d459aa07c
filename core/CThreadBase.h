// A worker thread owned by an object: the body is the virtual Run, started at idle priority.
//
// Stopping is cooperative: Kill (and the destructor) set a stop request, call OnStop so that
// the owner can wake a waiting worker, and wait for the thread to end. A worker that only waits
// for work sleeps in WaitForWork, which its producers end with WakeWorker and a stop request
// ends as well: an idle worker costs no wakeups. Worker loops check
// IsStopRequested. No thread is ever terminated from outside: that would leave its locks held
// and its open transaction behind.
//
// An owner that derives from CThreadBase stops its thread in its own destructor
// (Kill (INFINITE)), before its members go away: the thread runs the owner's overrides, which
// are gone once the base's destructor runs. The base destructor checks that it was done.
#pragma once

#include "platform/Kernel.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <typeinfo>

class CThreadBase
{
public:
    CThreadBase();
    CThreadBase(const CThreadBase&) = delete;
    CThreadBase& operator=(const CThreadBase&) = delete;

    // The thread must have ended (the owner's destructor stopped it): one still running is
    // reported with the class that started it (core/LifetimeFault.h; the test builds end
    // there), then asked to stop and waited for without limit.
    virtual ~CThreadBase();
    // Hook called by Kill after the stop request is set; does nothing in the base.
    virtual void OnStop();
    // The thread body; returns the thread's exit code. The base returns 0.
    virtual DWORD Run();
    // Waits without limit for the thread to end; true (also when it never started).
    virtual bool Wait();
    virtual HANDLE GetHandle();

    // Creates the thread at idle priority. A thread that has ended is replaced; while the
    // previous thread still runs nothing is started and the result is false.
    bool Start(int unused = 0);
    // Asks the thread to stop and waits up to `milliseconds`; true when it has ended. A
    // destructor passes INFINITE: its object must not go while the thread runs.
    bool Kill(DWORD milliseconds);
    void SetPriority(int priority);
    bool IsSuspended() const;
    void Suspend();
    void Resume();
    // Pins the thread to the processors of the mask (1 or 2: the first or the second);
    // false when the thread was never started.
    bool SetAffinity(DWORD_PTR mask);

    // The stop request that worker loops check; cleared by Start. The request wakes WaitForWork.
    bool IsStopRequested() const;
    void RequestStop();
    // From any thread: work was handed over; the worker's WaitForWork returns (now, or at once
    // when it next waits: a wake that comes while the worker is busy is kept).
    void WakeWorker();

    static DWORD ThreadRoutine(LPVOID object);

protected:
    // On the worker thread: sleeps until WakeWorker or a stop request, or at most `milliseconds`
    // where the worker must look again by itself (INFINITE: only when woken).
    void WaitForWork(DWORD milliseconds = INFINITE);
    // First in the destructor of an owner that other classes extend, with the owner's own
    // class: a thread started by an object of a derived class must have been stopped by that
    // class's destructor, since the thread runs its overrides; one still running is reported
    // as ~CThreadBase reports it.
    void CheckStoppedByDerived(const std::type_info& ownerClass);

    HANDLE handle = nullptr;
    bool suspended = false;
    DWORD threadId = 0;

private:
    // Started and not ended yet (not joined: its exit path may still run).
    bool StillRuns();
    void ReportStillRunning();

    // The class of the object that started the thread: in the base's destructor the object
    // is a CThreadBase only.
    const std::type_info* startedBy = nullptr;
    std::atomic<bool> stopRequested{false};
    std::mutex wakeLock;
    std::condition_variable wake;
    bool woken = false;   // under wakeLock
};
