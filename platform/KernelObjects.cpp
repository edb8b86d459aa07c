// Handle table, last error, waits and the wait pump, security-descriptor stubs.
#include "platform/KernelInternal.h"
#include "platform/RegularFile.h"
#include "platform/WaitPump.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unordered_map>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::kernel {
namespace {

// Process-wide map from handle value to object, reached through Table(). AddHandle stores a shared
// pointer, FindHandle copies it out and CloseHandle takes it out again, each under `lock`. The
// lock covers only the map and the counter; an object's own state has its own lock, so a long wait
// never blocks handle lookups by other threads.
struct HandleTable {
    std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
    uintptr_t next = 0x1000;
};

HandleTable& Table()
{
    static HandleTable* table = new HandleTable;  // never destroyed: threads may outlive main
    return *table;
}

// Each thread has its own value, so a failure on one thread cannot overwrite the code another is
// about to read. The successful paths of the calls below leave it alone, so it means something
// only after a failure.
thread_local DWORD lastError = 0;

}  // namespace

HANDLE AddHandle(std::shared_ptr<KernelObject> object)
{
    HandleTable& table = Table();
    std::lock_guard guard(table.lock);
    // Handles are multiples of 4 far from 0 and -1, never reused within a run.
    uintptr_t value = table.next;
    table.next += 4;
    table.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

// The shared pointer is copied while the table is locked, so a CloseHandle on another thread
// cannot destroy the object between lookup and use. An unknown handle gives null without touching
// the last error; FindAs sets that.
std::shared_ptr<KernelObject> FindHandle(HANDLE handle)
{
    HandleTable& table = Table();
    std::lock_guard guard(table.lock);
    auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == table.objects.end() ? nullptr : it->second;
}

// The state is tested before the clock, so a time of 0 is a single attempt that never blocks or
// pumps, and a signal arriving right at the deadline still wins over WAIT_TIMEOUT. Each wake-up
// only leads back to TryAcquire, which makes spurious wake-ups harmless.
DWORD WaitFor(Waitable& object, DWORD milliseconds)
{
    using Clock = std::chrono::steady_clock;
    const bool pump = platform::IsWaitPumpThread();
    const bool forever = milliseconds == INFINITE;
    // INFINITE is swapped for 0 here because the deadline is then never consulted; every use of it
    // is guarded by `forever`.
    const auto deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : milliseconds);
    constexpr auto kSlice = std::chrono::milliseconds(4);

    std::unique_lock guard(object.lock);
    for (;;) {
        if (object.TryAcquire())
            return object.AcquiredResult();
        const auto now = Clock::now();
        if (!forever && now >= deadline)
            return WAIT_TIMEOUT;
        if (pump) {
            // Slices are cut at the deadline: a 10 ms wait sleeps for at most 4, 4 and 2 ms if the
            // pump takes no time. A slow pump can make the wait overrun.
            auto until = now + kSlice;
            if (!forever && deadline < until)
                until = deadline;
            object.changed.wait_until(guard, until);
            // Takes a signal that came during the slice before the pump gets to run and delay the
            // return.
            if (object.TryAcquire())
                return object.AcquiredResult();
            // The pump runs without the object's lock, since it may use this same object and other
            // threads need the lock to signal it. A notification sent meanwhile finds nobody
            // waiting, but the TryAcquire at the top of the loop sees the changed state.
            guard.unlock();
            platform::RunWaitPump();
            guard.lock();
        } else if (forever) {
            object.changed.wait(guard);
        } else {
            object.changed.wait_until(guard, deadline);
        }
    }
}

DWORD ErrorFromErrno(int error)
{
    switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    // CREATE_NEW's ERROR_FILE_EXISTS therefore cannot come from this mapping.
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_INVALID_NAME;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case ENXIO: return ERROR_BAD_FILE_TYPE;   // a FIFO, socket or device where a file was meant
    default: return ERROR_GEN_FAILURE;
    }
}

bool EnsurePrivateFolder(const std::string& path)
{
    if (path.empty() || (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST))
        return false;
    // lstat does not follow a link, so a link planted under this name fails the folder test. Type
    // and owner are checked before chmod touches anything.
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // Any group or other bit triggers the chmod: 0755 & 077 is 055, so the folder is closed to
    // 0700, while 0700 gives 0 and is left as it is.
    return (st.st_mode & 077) == 0 || ::chmod(path.c_str(), 0700) == 0;
}

std::string PrivateRuntimeFolder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        struct stat st{};
        if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
            return runtime;
    }
    std::string temporary = "/tmp";
    if (const char* folder = std::getenv("TMPDIR"); folder && *folder == '/')
        temporary = folder;
    // Strips trailing slashes, so "/var/tmp//" becomes "/var/tmp"; the size test keeps a lone "/"
    // from becoming empty.
    while (temporary.size() > 1 && temporary.back() == '/')
        temporary.pop_back();
    const std::string folder = temporary + "/tovix-" + std::to_string(::geteuid());
    return EnsurePrivateFolder(folder) ? folder : std::string();
}

void SetLastErrorFromErrno(int error)
{
    lastError = ErrorFromErrno(error);
}

DWORD CurrentThreadId()
{
    thread_local DWORD id = static_cast<DWORD>(::syscall(SYS_gettid));
    return id;
}

FILETIME FileTimeFromQuad(uint64_t value)
{
    return FILETIME{static_cast<DWORD>(value & 0xFFFFFFFFu), static_cast<DWORD>(value >> 32)};
}

uint64_t QuadFromFileTime(const FILETIME& time)
{
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME FileTimeFromUnix(int64_t seconds, int64_t nanoseconds)
{
    // One second and 500 ns give 10000000 + 5 ticks on top of the offset. Times before 1601 come
    // out negative and are clamped to 0 below.
    const int64_t ticks = seconds * 10000000LL + nanoseconds / 100 + kFileTimeEpochOffset;
    return FileTimeFromQuad(ticks < 0 ? 0 : static_cast<uint64_t>(ticks));
}

std::string LowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool EqualsNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && LowerAscii(a) == LowerAscii(b);
}

}  // namespace platform::kernel

// ---- the wait pump ---------------------------------------------------------------------

namespace platform {
namespace {
std::atomic<WaitPumpFunction> pumpFunction{nullptr};
std::atomic<std::thread::id> pumpThread{};
thread_local bool insidePump = false;
}  // namespace

void SetWaitPump(WaitPumpFunction pump)
{
    // The thread is stored before the function, so whoever sees a new function also sees its
    // thread. The calling thread becomes the pump thread; a null pump resets the id to one that no
    // running thread has.
    pumpThread.store(pump ? std::this_thread::get_id() : std::thread::id{});
    pumpFunction.store(pump);
}

bool IsWaitPumpThread()
{
    return pumpFunction.load() != nullptr && pumpThread.load() == std::this_thread::get_id();
}

void RunWaitPump()
{
    // A pump that itself waits must not re-enter the pump from inside that wait.
    if (!IsWaitPumpThread() || insidePump)
        return;
    // Loaded again because another thread may have cleared the pump since the check above.
    WaitPumpFunction pump = pumpFunction.load();
    if (!pump)
        return;
    insidePump = true;
    pump();
    insidePump = false;
}

}  // namespace platform

// ---- Windows calls ---------------------------------------------------------------------

using namespace platform::kernel;

DWORD GetLastError()
{
    return lastError;
}

void SetLastError(DWORD code)
{
    lastError = code;
}

BOOL CloseHandle(HANDLE handle)
{
    HandleTable& table = Table();
    // Releasing the last reference runs the object's destructor, which could deadlock on the
    // non-recursive table lock if it closed a handle of its own. A thread still waiting on the
    // object holds its own reference and keeps it alive.
    std::shared_ptr<KernelObject> object;  // destroyed after the table's lock is released
    {
        std::lock_guard guard(table.lock);
        auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
        if (it == table.objects.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        object = std::move(it->second);
        table.objects.erase(it);
    }
    return TRUE;
}

// An unknown handle and one whose object is not Waitable both end as WAIT_FAILED with
// ERROR_INVALID_HANDLE.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    auto object = FindAs<Waitable>(handle);
    if (!object)
        return WAIT_FAILED;
    return WaitFor(*object, milliseconds);
}

// On the pump thread the pump runs at least once, even for 0 ms, and then between sleeps of at
// most 4 ms.
void Sleep(DWORD milliseconds)
{
    if (!platform::IsWaitPumpThread()) {
        if (milliseconds == 0)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        platform::RunWaitPump();
        const auto now = Clock::now();
        if (now >= deadline)
            return;
        std::this_thread::sleep_for(std::min<Clock::duration>(deadline - now, std::chrono::milliseconds(4)));
    }
}

// ---- security descriptors: recorded, with no effect on POSIX ------------------------------

BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision)
{
    if (!descriptor || revision != SECURITY_DESCRIPTOR_REVISION) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Clears the control bits and pointers, so this must precede the setters below, which keep
    // whatever bits they do not own.
    std::memset(descriptor, 0, sizeof(SECURITY_DESCRIPTOR));
    static_cast<SECURITY_DESCRIPTOR*>(descriptor)->Revision = static_cast<BYTE>(revision);
    return TRUE;
}

namespace {
constexpr WORD kDaclPresent = 0x0004;
constexpr WORD kSaclPresent = 0x0010;
}

BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL present, PACL dacl, BOOL)
{
    if (!descriptor) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto* d = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
    // Only the DACL bit changes: with the SACL bit 0x0010 already set, Control becomes 0x0014.
    // Present with a null list stays distinct from absent, as the bit is set in the first case
    // only.
    d->Control = static_cast<WORD>(present ? (d->Control | kDaclPresent) : (d->Control & ~kDaclPresent));
    // The pointer is stored, not the list, so the list must outlive the descriptor's use.
    d->Dacl = present ? dacl : nullptr;
    return TRUE;
}

BOOL SetSecurityDescriptorSacl(PSECURITY_DESCRIPTOR descriptor, BOOL present, PACL sacl, BOOL)
{
    if (!descriptor) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto* d = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
    d->Control = static_cast<WORD>(present ? (d->Control | kSaclPresent) : (d->Control & ~kSaclPresent));
    d->Sacl = present ? sacl : nullptr;
    return TRUE;
}

BOOL SetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR descriptor, PSID owner, BOOL)
{
    if (!descriptor) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    static_cast<SECURITY_DESCRIPTOR*>(descriptor)->Owner = owner;
    return TRUE;
}

BOOL SetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR descriptor, PSID group, BOOL)
{
    if (!descriptor) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    static_cast<SECURITY_DESCRIPTOR*>(descriptor)->Group = group;
    return TRUE;
}

// ---- interlocked operations --------------------------------------------------------------

LONG InterlockedIncrement(LONG volatile* target)
{
    return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST);
}

LONG InterlockedDecrement(LONG volatile* target)
{
    return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST);
}

LONG InterlockedExchange(LONG volatile* target, LONG value)
{
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

LONG InterlockedExchangeAdd(LONG volatile* target, LONG value)
{
    // Returns the value before the addition, unlike the increment and decrement above: 5 plus 3
    // stores 8 and returns 5.
    return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}

LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand)
{
    // On a mismatch the builtin writes the value it found into `comparand`; on a match the two are
    // equal already. With 7 expected, a target of 7 is replaced and 7 returned, while a target of
    // 8 stays and 8 is returned.
    __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;  // the value found, as on Windows
}

PVOID InterlockedCompareExchangePointer(PVOID volatile* target, PVOID exchange, PVOID comparand)
{
    __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

PVOID InterlockedExchangePointer(PVOID volatile* target, PVOID value)
{
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
