// Kernel objects, threads, mutexes, events, interlocked operations, tick counts and time.
#pragma once

#include "platform/WinTypes.h"

// Error codes (GetLastError).
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_NOT_READY = 21;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_NOT_OWNER = 288;
constexpr DWORD ERROR_NO_TOKEN = 1008;
constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

DWORD GetLastError();
void SetLastError(DWORD code);

// Security attributes are accepted wherever Windows takes them and change nothing: files get
// the default mode (the registry file, which may hold secrets, is 0600).
struct SECURITY_DESCRIPTOR {
    BYTE Revision;
    BYTE Sbz1;
    WORD Control;
    void* Owner;
    void* Group;
    void* Sacl;
    void* Dacl;
};
struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
using PSECURITY_DESCRIPTOR = void*;
using PSID = void*;
struct ACL { BYTE AclRevision; BYTE Sbz1; WORD AclSize; WORD AceCount; WORD Sbz2; };
using PACL = ACL*;
constexpr DWORD SECURITY_DESCRIPTOR_REVISION = 1;
constexpr DWORD ACL_REVISION = 2;
constexpr DWORD ACL_REVISION_DS = 4;
BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision);
BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL present, PACL dacl, BOOL defaulted);
BOOL SetSecurityDescriptorSacl(PSECURITY_DESCRIPTOR descriptor, BOOL present, PACL sacl, BOOL defaulted);
BOOL SetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR descriptor, PSID owner, BOOL defaulted);
BOOL SetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR descriptor, PSID group, BOOL defaulted);

// Handles. Every kernel object (thread, mutex, event, file, mapping, search) is a HANDLE;
// CloseHandle ends the caller's use of it. An unknown or closed handle fails with
// ERROR_INVALID_HANDLE and never crashes.
BOOL CloseHandle(HANDLE handle);

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 0x80;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

// Waits for a thread to end, a mutex to be free (then owns it) or an event to be set. Made on
// the wait-pump thread (platform/WaitPump.h) the wait runs in slices of a few milliseconds
// and runs the pump between them.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
void Sleep(DWORD milliseconds);

// Threads.
using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);
constexpr DWORD CREATE_SUSPENDED = 0x4;
constexpr DWORD STILL_ACTIVE = 259;
constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;
// The calling thread only: background mode runs it below every priority (THREAD_PRIORITY_IDLE
// too), yet as an ordinary thread of its own share; END gives it its priority back.
constexpr int THREAD_MODE_BACKGROUND_BEGIN = 0x00010000;
constexpr int THREAD_MODE_BACKGROUND_END = 0x00020000;

HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE routine,
                    LPVOID parameter, DWORD creationFlags, LPDWORD threadId);
// The calling thread and process as pseudo handles (no need to close them).
HANDLE GetCurrentThread();
HANDLE GetCurrentProcess();
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
// Not a Windows call: whether a process with this id runs now (one of any user).
BOOL IsProcessRunning(DWORD processId);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
// Normal, below normal and lowest run at the nice value the program started with (0, the
// desktop's normal), also for a thread that comes back from idle priority where the process may
// lower a nice value; idle priority one step above it where it may, else the batch class at the
// start value (which a thread can leave again without privileges); background mode in the ordinary class
// seven steps above, below idle priority but never starved by other programs; priorities above normal are accepted and not applied (they need privileges
// on Linux).
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
// Affinity masks are intersected with the processors the process may use; an empty
// intersection fails. Returns the previous mask, 0 on failure.
DWORD_PTR SetThreadAffinityMask(HANDLE thread, DWORD_PTR mask);
BOOL SetProcessAffinityMask(HANDLE process, DWORD_PTR mask);
BOOL GetProcessAffinityMask(HANDLE process, DWORD_PTR* processMask, DWORD_PTR* systemMask);
// A hint only; returns the previous hint.
DWORD SetThreadIdealProcessor(HANDLE thread, DWORD processor);
// A thread created with CREATE_SUSPENDED starts running when its count drops to 0. A running
// thread cannot be stopped from outside on POSIX: SuspendThread only counts (and a thread is
// never terminated from outside: there is no TerminateThread).
DWORD SuspendThread(HANDLE thread);
DWORD ResumeThread(HANDLE thread);

// Mutexes: recursive, owned by a thread; named ones form one process-wide table, so the same
// name from two places is one lock. The program's single-instance mutex "TovixApplication"
// also holds a lock file in $XDG_RUNTIME_DIR, so that a second process sees it: its
// CreateMutexA then reports ERROR_ALREADY_EXISTS.
constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;
constexpr DWORD EVENT_ALL_ACCESS = 0x001F0003;
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
HANDLE OpenMutexA(DWORD access, BOOL inheritHandle, LPCSTR name);
BOOL ReleaseMutex(HANDLE mutex);
// True when the calling thread holds the mutex: what a function that must run under a lock
// checks (this layer's own call; Windows has none).
BOOL MutexHeldByCallingThread(HANDLE mutex);

// Events, manual or automatic reset; named ones share the process-wide table.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
HANDLE OpenEventA(DWORD access, BOOL inheritHandle, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Interlocked operations (sequentially consistent); each returns what Windows returns.
LONG InterlockedIncrement(LONG volatile* target);
LONG InterlockedDecrement(LONG volatile* target);
LONG InterlockedExchange(LONG volatile* target, LONG value);
LONG InterlockedExchangeAdd(LONG volatile* target, LONG value);
LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand);
PVOID InterlockedCompareExchangePointer(PVOID volatile* target, PVOID exchange, PVOID comparand);
PVOID InterlockedExchangePointer(PVOID volatile* target, PVOID value);

// Tick counts: milliseconds of a monotonic clock, wrapping at 2^32.
DWORD timeGetTime();
DWORD GetTickCount();
ULONGLONG GetTickCount64();

// Time. FILETIME counts 100 ns since 1601-01-01 UTC.
void GetLocalTime(SYSTEMTIME* time);
void GetSystemTime(SYSTEMTIME* time);
void GetSystemTimeAsFileTime(FILETIME* time);
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime);
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, FILETIME* fileTime);
LONG CompareFileTime(const FILETIME* first, const FILETIME* second);

// A date as text in the user's language (the LC_TIME locale). The picture takes d, dd, ddd
// (abbreviated day name), dddd, M, MM, MMM (abbreviated month name), MMMM, y, yy, yyyy and
// 'quoted' text; without a picture DATE_LONGDATE gives the locale's long form, otherwise its
// short date. Returns the characters written with the terminator; with a size of 0 the size
// needed; 0 on failure (ERROR_INSUFFICIENT_BUFFER, ERROR_INVALID_PARAMETER).
// The locale argument is not consulted (LOCALE_SYSTEM_DEFAULT and LOCALE_USER_DEFAULT are in
// platform/Controls.h with the other locale calls).
using LCID = DWORD;
constexpr DWORD DATE_SHORTDATE = 0x1;
constexpr DWORD DATE_LONGDATE = 0x2;
int GetDateFormatA(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCSTR picture, LPSTR buffer, int size);
