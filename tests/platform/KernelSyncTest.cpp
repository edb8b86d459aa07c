// Threads, mutexes, events, the wait pump, interlocked operations and time of the kernel half.
#include "platform/Kernel.h"
#include "platform/Windows.h"
#include "platform/WaitPump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <semaphore>
#include <string>
#include <thread>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

long long MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

DWORD ReturnParameter(LPVOID parameter)
{
    return static_cast<DWORD>(reinterpret_cast<uintptr_t>(parameter));
}

TEST(KernelThreads, ExitCodeAndWaitAndSuspendedStart)
{
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, &ReturnParameter, reinterpret_cast<LPVOID>(uintptr_t(42)), 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);  // an ended thread stays signalled
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_TRUE(CloseHandle(thread));
    EXPECT_FALSE(CloseHandle(thread));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    static std::atomic<bool> ran{false};
    ran = false;
    HANDLE suspended = CreateThread(
        nullptr, 0, [](LPVOID) -> DWORD { ran = true; return 0; }, nullptr, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(suspended, nullptr);
    EXPECT_EQ(WaitForSingleObject(suspended, 50), WAIT_TIMEOUT);
    EXPECT_FALSE(ran.load());
    EXPECT_EQ(ResumeThread(suspended), 1u);
    EXPECT_EQ(WaitForSingleObject(suspended, 60000), WAIT_OBJECT_0);
    EXPECT_TRUE(ran.load());
    CloseHandle(suspended);
}

// A thread's exit path runs after its routine returns: thread-local destructors (Qt's per-thread
// clean-up is one). The thread counts as ended only after that path, so that whoever waits for
// it may destroy what the path still uses.
struct ExitPath {
    static inline std::binary_semaphore entered{0};
    static inline std::binary_semaphore release{0};
    static inline std::atomic<bool> done{false};
    bool used = false;
    ~ExitPath()
    {
        entered.release();
        release.try_acquire_for(std::chrono::seconds(60));
        done = true;
    }
};

TEST(KernelThreads, AThreadEndsAfterItsThreadLocalDestructors)
{
    ExitPath::done = false;
    HANDLE thread = CreateThread(
        nullptr, 0, [](LPVOID) -> DWORD {
            thread_local ExitPath path;
            path.used = true;
            return 7;
        }, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(ExitPath::entered.try_acquire_for(std::chrono::seconds(60)));
    // The routine has returned, its thread-local destructor runs: the thread has not ended.
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    ExitPath::release.release();
    EXPECT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);
    EXPECT_TRUE(ExitPath::done.load()) << "the wait ended before the thread's exit path did";
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 7u);
    CloseHandle(thread);
}

TEST(KernelThreads, IdlePriorityAndAffinityApplyToTheThread)
{
    static std::atomic<int> seenPriority{0};
    static std::atomic<DWORD_PTR> seenMask{0};
    static DWORD_PTR allowed = 0;
    static HANDLE go = nullptr;
    // The first processor this process may use (a container or taskset may leave 0 out).
    DWORD_PTR system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &allowed, &system));
    ASSERT_NE(allowed, 0u);
    const DWORD_PTR first = allowed & (~allowed + 1);
    go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
            WaitForSingleObject(go, INFINITE);
            seenPriority = GetThreadPriority(GetCurrentThread());
            seenMask = SetThreadAffinityMask(GetCurrentThread(), allowed);   // the previous mask
            return 0;
        },
        nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_IDLE));
    EXPECT_NE(SetThreadAffinityMask(thread, first), 0u);
    SetEvent(go);
    ASSERT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);
    // The scheduler itself reports the lowest priority and the one processor to the thread.
    EXPECT_EQ(seenPriority.load(), THREAD_PRIORITY_IDLE);
    EXPECT_EQ(seenMask.load(), first);
    // A mask of processors that do not exist is refused.
    EXPECT_EQ(SetThreadAffinityMask(GetCurrentThread(), DWORD_PTR(1) << 63), 0u);
    CloseHandle(thread);
    CloseHandle(go);
}

// The kernel's sched_attr.
struct SchedAttributes {
    uint32_t size, policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime, deadline, period;
    uint32_t utilMin, utilMax;
};

// The calling thread's own slice as the scheduler keeps it (sched_getattr's runtime).
uint64_t OwnSlice()
{
    SchedAttributes attributes{};
    if (::syscall(SYS_sched_getattr, 0, &attributes, unsigned(sizeof attributes), 0u) != 0)
        return 0;
    return attributes.runtime;
}

// Whether this kernel keeps a slice a thread asks for (from 6.12 on, where no filter refuses
// the call): asked on a thread of its own.
bool KernelKeepsAskedSlices()
{
    bool kept = false;
    std::thread probe([&kept] {
        SchedAttributes attributes{};
        attributes.size = sizeof attributes;
        attributes.policy = SCHED_OTHER;
        attributes.nice = ::getpriority(PRIO_PROCESS, 0);
        attributes.runtime = 500'000;
        kept = ::syscall(SYS_sched_setattr, 0, &attributes, 0u) == 0 && OwnSlice() == 500'000;
    });
    probe.join();
    return kept;
}

// The nice value the test program was started with (0 on a desktop, 5 under `nice -n 5`),
// read before any thread changed its own.
const int kStartNice = ::getpriority(PRIO_PROCESS, 0);

int StartNicePlus(int step) { return std::min(kStartNice + step, 19); }

// The user interface's lowest priority is the nice value the program started with (the
// desktop's normal), idle priority below it, background mode below that; none of them in a
// class that loses every processor to other programs' ordinary threads.
TEST(KernelThreads, LowestIdleAndBackgroundKeepTheirOrderInTheOrdinaryClass)
{
    struct Seen {
        int niceAtLowest = -1, priorityAtLowest = 0;
        int policyAtIdle = -1, niceAtIdle = -1, priorityAtIdle = 0;
        int policyInBackground = -1, niceInBackground = -1, priorityInBackground = 0;
        uint64_t sliceAtLowest = 0, sliceAtIdle = 0, sliceInBackground = 0;
        int policyAfterBackground = -1, priorityAfterBackground = 0;
        BOOL otherThreadRefused = TRUE;
    };
    static Seen seen;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
            SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
            seen.niceAtLowest = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
            seen.priorityAtLowest = GetThreadPriority(GetCurrentThread());
            seen.sliceAtLowest = OwnSlice();
            SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);
            seen.policyAtIdle = ::sched_getscheduler(0);
            seen.niceAtIdle = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
            seen.priorityAtIdle = GetThreadPriority(GetCurrentThread());
            seen.sliceAtIdle = OwnSlice();
            SetThreadPriority(GetCurrentThread(), THREAD_MODE_BACKGROUND_BEGIN);
            seen.policyInBackground = ::sched_getscheduler(0);
            seen.niceInBackground = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
            seen.priorityInBackground = GetThreadPriority(GetCurrentThread());
            seen.sliceInBackground = OwnSlice();
            SetThreadPriority(GetCurrentThread(), THREAD_MODE_BACKGROUND_END);
            seen.policyAfterBackground = ::sched_getscheduler(0);
            seen.priorityAfterBackground = GetThreadPriority(GetCurrentThread());
            return 0;
        },
        nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // Background mode is for the calling thread only.
    EXPECT_FALSE(SetThreadPriority(thread, THREAD_MODE_BACKGROUND_BEGIN));
    ASSERT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);
    EXPECT_EQ(seen.niceAtLowest, kStartNice);
    EXPECT_EQ(seen.priorityAtLowest, THREAD_PRIORITY_LOWEST);
    // Idle is a nice step where the process may lower a nice value again (privileges, a nice
    // limit), else the batch class at the start value: either way a level a thread can leave.
    EXPECT_TRUE((seen.policyAtIdle == SCHED_OTHER && seen.niceAtIdle == StartNicePlus(1))
                || (seen.policyAtIdle == SCHED_BATCH && seen.niceAtIdle == kStartNice))
        << "policy " << seen.policyAtIdle << ", nice " << seen.niceAtIdle;
    EXPECT_EQ(seen.priorityAtIdle, THREAD_PRIORITY_IDLE);
    EXPECT_EQ(seen.policyInBackground, SCHED_OTHER);
    EXPECT_EQ(seen.niceInBackground, StartNicePlus(7));
    EXPECT_EQ(seen.priorityInBackground, THREAD_PRIORITY_IDLE);
    EXPECT_EQ(seen.policyAfterBackground, SCHED_OTHER);
    EXPECT_EQ(seen.priorityAfterBackground, THREAD_PRIORITY_IDLE);
    // Threads a person waits for ask for a short slice (the nice values above are kept with
    // it); the import's readers go back to the scheduler's own, a few milliseconds.
    if (KernelKeepsAskedSlices()) {
        EXPECT_EQ(seen.sliceAtLowest, 300'000u);
        EXPECT_EQ(seen.sliceAtIdle, 300'000u);
        EXPECT_GT(seen.sliceInBackground, 1'000'000u);
    }
    CloseHandle(thread);
}

// Whether this process may lower a thread's nice value again (privileged, or RLIMIT_NICE).
bool MayLowerNice()
{
    bool may = false;
    std::thread probe([&] {
        const id_t tid = static_cast<id_t>(::gettid());
        if (::setpriority(PRIO_PROCESS, tid, StartNicePlus(1)) == 0)
            may = ::setpriority(PRIO_PROCESS, tid, kStartNice) == 0;
    });
    probe.join();
    return may;
}

// A thread takes its maker's nice value: one made by a worker at idle priority for work a
// person waits for and set to normal priority runs at the start's nice value again, where the
// process may lower it, with the short slice of such work.
TEST(KernelThreads, NormalPriorityTakesBackTheIdleNiceOfTheMaker)
{
    if (!MayLowerNice() || kStartNice >= 19)
        GTEST_SKIP() << "this process may not lower a nice value";
    struct Seen {
        int niceMade = -1, niceAtNormal = -1, priorityAtNormal = 0;
        uint64_t sliceAtNormal = 0;
    } seen;
    std::thread maker([&] {
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);
        std::thread made([&] {
            seen.niceMade = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
            SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
            seen.niceAtNormal = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
            seen.priorityAtNormal = GetThreadPriority(GetCurrentThread());
            seen.sliceAtNormal = OwnSlice();
        });
        made.join();
    });
    maker.join();
    EXPECT_EQ(seen.niceMade, StartNicePlus(1));
    EXPECT_EQ(seen.niceAtNormal, kStartNice);
    EXPECT_EQ(seen.priorityAtNormal, THREAD_PRIORITY_NORMAL);
    if (KernelKeepsAskedSlices())
        EXPECT_EQ(seen.sliceAtNormal, 300'000u);
}

TEST(KernelMutex, RecursiveTimedAndOwnedByOneThread)
{
    HANDLE mutex = CreateMutexA(nullptr, TRUE, nullptr);
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // recursive for its owner
    EXPECT_TRUE(MutexHeldByCallingThread(mutex));

    std::atomic<DWORD> result{1234};
    std::atomic<long long> waited{0};
    std::thread other([&] {
        EXPECT_FALSE(MutexHeldByCallingThread(mutex)) << "held, but by another thread";
        const auto start = Clock::now();
        result = WaitForSingleObject(mutex, 150);
        waited = MillisecondsSince(start);
        EXPECT_FALSE(ReleaseMutex(mutex));  // not the owner
        EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    });
    other.join();
    EXPECT_EQ(result.load(), WAIT_TIMEOUT);
    EXPECT_GE(waited.load(), 140);

    // Held twice: one release still leaves it held.
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_TRUE(MutexHeldByCallingThread(mutex));
    std::thread second([&] { result = WaitForSingleObject(mutex, 0); });
    second.join();
    EXPECT_EQ(result.load(), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_FALSE(MutexHeldByCallingThread(mutex));
    std::thread third([&] {
        result = WaitForSingleObject(mutex, 1000);
        ReleaseMutex(mutex);
    });
    third.join();
    EXPECT_EQ(result.load(), WAIT_OBJECT_0);
    CloseHandle(mutex);
}

TEST(KernelMutex, SameNameIsOneLockUntilTheLastHandleCloses)
{
    HANDLE first = CreateMutexA(nullptr, FALSE, "MutexKernelTestView");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE second = CreateMutexA(nullptr, TRUE, "MutexKernelTestView");  // exists: not taken
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    HANDLE opened = OpenMutexA(SYNCHRONIZE, FALSE, "MutexKernelTestView");
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, "MutexNobodyMade"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    ASSERT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
    std::atomic<DWORD> result{0};
    std::thread other([&] { result = WaitForSingleObject(opened, 30); });
    other.join();
    EXPECT_EQ(result.load(), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(second));  // any handle of the object releases it

    CloseHandle(first);
    CloseHandle(second);
    CloseHandle(opened);
    HANDLE fresh = CreateMutexA(nullptr, FALSE, "MutexKernelTestView");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    CloseHandle(fresh);
}

TEST(KernelMutex, AMutexLeftHeldByAnEndedThreadIsAbandonedNotLost)
{
    static HANDLE mutex = nullptr;
    mutex = CreateMutexA(nullptr, FALSE, nullptr);
    HANDLE holder = CreateThread(
        nullptr, 0, [](LPVOID) -> DWORD { return WaitForSingleObject(mutex, 0); }, nullptr, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(holder, 60000), WAIT_OBJECT_0);
    CloseHandle(holder);
    // Abandoned as the thread ended, before its wait was signalled.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_ABANDONED) << "taken, and told that it was abandoned";
    EXPECT_TRUE(ReleaseMutex(mutex)) << "the new owner holds it";
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0) << "abandoned only once";
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

TEST(KernelEvents, AutomaticResetWakesOneManualWakesAll)
{
    HANDLE automatic = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE manual = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> woken{0};
    std::thread waiters[4];
    for (auto& waiter : waiters)
        waiter = std::thread([&] {
            if (WaitForSingleObject(automatic, 300) == WAIT_OBJECT_0)
                ++woken;
        });
    SetEvent(automatic);
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(woken.load(), 1);

    woken = 0;
    for (auto& waiter : waiters)
        waiter = std::thread([&] {
            if (WaitForSingleObject(manual, 60000) == WAIT_OBJECT_0)
                ++woken;
        });
    SetEvent(manual);
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(woken.load(), 4);
    EXPECT_TRUE(ResetEvent(manual));
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    CloseHandle(automatic);
    CloseHandle(manual);
}

// A worker that needs the GUI thread (here: an event only the pump sets) must not deadlock
// against a GUI thread that waits for the worker.
std::atomic<int> pumpCalls{0};
HANDLE pumpEvent = nullptr;
void CountingPump()
{
    ++pumpCalls;
    SetEvent(pumpEvent);
}

TEST(KernelWaitPump, WaitsOnThePumpThreadRunThePump)
{
    pumpEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    pumpCalls = 0;
    platform::SetWaitPump(&CountingPump);
    EXPECT_TRUE(platform::IsWaitPumpThread());
    bool otherThreadIsPump = true;
    std::thread([&] { otherThreadIsPump = platform::IsWaitPumpThread(); }).join();
    EXPECT_FALSE(otherThreadIsPump);

    HANDLE worker = CreateThread(
        nullptr, 0, [](LPVOID) -> DWORD { return WaitForSingleObject(pumpEvent, 60000) == WAIT_OBJECT_0 ? 0 : 1; },
        nullptr, 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(worker, 60000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeThread(worker, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(worker);

    // One wait runs the pump again and again, in slices of a few milliseconds: the wait below
    // ends only once the pump has run five times during it (or, failing that, at the limit).
    pumpCalls = 0;
    HANDLE fifthCall = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread watcher([&] {
        for (const auto end = Clock::now() + std::chrono::seconds(60); pumpCalls.load() < 5 && Clock::now() < end;)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        SetEvent(fifthCall);
    });
    EXPECT_EQ(WaitForSingleObject(fifthCall, INFINITE), WAIT_OBJECT_0);
    watcher.join();
    EXPECT_GE(pumpCalls.load(), 5);
    CloseHandle(fifthCall);

    platform::SetWaitPump(nullptr);
    EXPECT_FALSE(platform::IsWaitPumpThread());
    pumpCalls = 0;
    Sleep(20);
    EXPECT_EQ(pumpCalls.load(), 0);
    CloseHandle(pumpEvent);
}

// The single-instance mutex is seen by a second process: the test runs itself as that process.
TEST(KernelMutex, SingleInstanceMutexIsSeenByAnotherProcess)
{
    if (std::getenv("TOVIX_SINGLE_INSTANCE_CHILD"))
        GTEST_SKIP() << "child run";
    const auto folder = std::filesystem::temp_directory_path() / ("tovix-runtime-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(folder);
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    const std::string child = "TOVIX_SINGLE_INSTANCE_CHILD=1 XDG_RUNTIME_DIR=" + folder.string() + " " + self +
                              " --gtest_filter=KernelMutexChild.* > /dev/null 2>&1";

    EXPECT_EQ(std::system(child.c_str()), 0) << "no other instance yet";
    HANDLE mutex = CreateMutexA(nullptr, TRUE, "TovixApplication");
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    const int status = std::system(child.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "the child must see our instance";
    CloseHandle(mutex);
    EXPECT_EQ(std::system(child.c_str()), 0) << "closing the mutex ends the instance";
    std::filesystem::remove_all(folder);
}

TEST(KernelMutexChild, ReportsWhetherAnotherInstanceRuns)
{
    if (!std::getenv("TOVIX_SINGLE_INSTANCE_CHILD"))
        GTEST_SKIP() << "only as the child of SingleInstanceMutexIsSeenByAnotherProcess";
    HANDLE mutex = CreateMutexA(nullptr, TRUE, "TovixApplication");
    const bool other = mutex && GetLastError() == ERROR_ALREADY_EXISTS;
    std::_Exit(other ? 1 : 0);
}

TEST(KernelInterlocked, ReturnWhatWindowsReturns)
{
    LONG volatile value = 5;
    EXPECT_EQ(InterlockedCompareExchange(&value, 9, 4), 5);  // no exchange: the value found
    EXPECT_EQ(value, 5);
    EXPECT_EQ(InterlockedCompareExchange(&value, 9, 5), 5);
    EXPECT_EQ(value, 9);
    EXPECT_EQ(InterlockedIncrement(&value), 10);
    EXPECT_EQ(InterlockedDecrement(&value), 9);
    EXPECT_EQ(InterlockedExchange(&value, 1), 9);
    EXPECT_EQ(InterlockedExchangeAdd(&value, 3), 1);
    EXPECT_EQ(value, 4);
}

TEST(KernelTime, FileTimeConversionsMatchTheCalendar)
{
    struct Case {
        uint64_t ticks;
        WORD year, month, day, hour, minute, second, millisecond, weekday;
    };
    const Case cases[] = {
        {0, 1601, 1, 1, 0, 0, 0, 0, 1},                                // the epoch, a Monday
        {116444736000000000ULL, 1970, 1, 1, 0, 0, 0, 0, 4},
        {125911584000000000ULL + 10000ULL * 1234, 2000, 1, 1, 0, 0, 1, 234, 6},
        {133485408000000000ULL, 2024, 1, 1, 0, 0, 0, 0, 1},
        {125982432000000000ULL + 36000000000ULL * 23 + 600000000ULL * 59, 2000, 3, 23, 23, 59, 0, 0, 4},
    };
    for (const Case& c : cases) {
        const FILETIME ft{static_cast<DWORD>(c.ticks & 0xFFFFFFFF), static_cast<DWORD>(c.ticks >> 32)};
        SYSTEMTIME st{};
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
        EXPECT_EQ(st.wYear, c.year);
        EXPECT_EQ(st.wMonth, c.month);
        EXPECT_EQ(st.wDay, c.day);
        EXPECT_EQ(st.wHour, c.hour);
        EXPECT_EQ(st.wMinute, c.minute);
        EXPECT_EQ(st.wSecond, c.second);
        EXPECT_EQ(st.wMilliseconds, c.millisecond);
        EXPECT_EQ(st.wDayOfWeek, c.weekday);
        FILETIME back{};
        ASSERT_TRUE(SystemTimeToFileTime(&st, &back));
        EXPECT_EQ(CompareFileTime(&ft, &back), 0);
    }
    SYSTEMTIME invalid{2023, 2, 0, 29, 0, 0, 0, 0};
    FILETIME out{};
    EXPECT_FALSE(SystemTimeToFileTime(&invalid, &out));

    const DWORD before = timeGetTime();
    Sleep(20);
    EXPECT_GE(timeGetTime() - before, 19u);
    SYSTEMTIME local{};
    GetLocalTime(&local);
    EXPECT_GE(local.wYear, 2024);
}

TEST(KernelTime, DateTextsFollowThePictureAndTheLocale)
{
    setenv("LC_ALL", "C.UTF-8", 1);
    SYSTEMTIME date{2024, 3, 0, 5, 0, 0, 0, 0};  // a Tuesday (the weekday field is not trusted)
    char text[255];
    EXPECT_EQ(GetDateFormatA(LOCALE_SYSTEM_DEFAULT, 0, &date, "ddd, dd. MMM yyyy", text, sizeof(text)), 18);
    EXPECT_STREQ(text, "Tue, 05. Mar 2024");
    // The same as the date tool gives for the locale.
    FILE* pipe = ::popen("LC_ALL=C.UTF-8 date -d 2024-03-05 '+%A %d.%m.%y %-d/%-m %B'", "r");
    char expected[128] = {};
    ASSERT_TRUE(pipe && fgets(expected, sizeof(expected), pipe));
    ::pclose(pipe);
    expected[std::strcspn(expected, "\n")] = 0;
    GetDateFormatA(LOCALE_USER_DEFAULT, 0, &date, "dddd dd.MM.yy d/M MMMM", text, sizeof(text));
    EXPECT_STREQ(text, expected);
    EXPECT_EQ(GetDateFormatA(LOCALE_USER_DEFAULT, 0, &date, "'day' d 'o''clock'", text, sizeof(text)), 14);
    EXPECT_STREQ(text, "day 5 o'clock");
    EXPECT_EQ(GetDateFormatA(LOCALE_USER_DEFAULT, 0, &date, "yyyy", nullptr, 0), 5);
    EXPECT_EQ(GetDateFormatA(LOCALE_USER_DEFAULT, 0, &date, "yyyy", text, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    date.wMonth = 13;
    EXPECT_EQ(GetDateFormatA(LOCALE_USER_DEFAULT, 0, &date, "yyyy", text, sizeof(text)), 0);
    unsetenv("LC_ALL");
}

}  // namespace
