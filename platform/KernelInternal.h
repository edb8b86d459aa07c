// Private to the kernel half: the handle table and the waitable-object machinery.
#pragma once

#include "platform/Kernel.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace platform::kernel {

// Base of every object a HANDLE names. The handle table keeps a shared pointer, so an object
// stays alive while a call uses it even when another thread closes the handle meanwhile.
class KernelObject {
public:
    virtual ~KernelObject() = default;
};

// An object that WaitForSingleObject can wait for. TryAcquire runs under `lock` and either
// consumes the signal (mutex ownership, automatic event reset) and returns true, or returns false.
class Waitable : public KernelObject {
public:
    std::mutex lock;
    std::condition_variable changed;
    virtual bool TryAcquire() = 0;
    // After a successful TryAcquire: WAIT_OBJECT_0, or WAIT_ABANDONED for a mutex whose
    // owner ended without releasing it.
    virtual DWORD AcquiredResult() { return WAIT_OBJECT_0; }
};

HANDLE AddHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> FindHandle(HANDLE handle);

template <typename T>
std::shared_ptr<T> FindAs(HANDLE handle)
{
    auto object = std::dynamic_pointer_cast<T>(FindHandle(handle));
    if (!object)
        SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

// Waits on `object` until TryAcquire succeeds or the time runs out; on the wait-pump thread
// in short slices with the pump run between them. WAIT_OBJECT_0 or WAIT_ABANDONED when
// acquired, WAIT_TIMEOUT otherwise.
DWORD WaitFor(Waitable& object, DWORD milliseconds);

// Maps an errno value to the nearest Windows error code and stores it as the last error.
void SetLastErrorFromErrno(int error);
DWORD ErrorFromErrno(int error);

// The kernel's id of the calling thread.
DWORD CurrentThreadId();

// 100 ns units between 1601-01-01 and 1970-01-01.
constexpr int64_t kFileTimeEpochOffset = 116444736000000000LL;
FILETIME FileTimeFromUnix(int64_t seconds, int64_t nanoseconds);
FILETIME FileTimeFromQuad(uint64_t value);
uint64_t QuadFromFileTime(const FILETIME& time);

// Creates the folder with mode 0700 when it is missing. True when it then is a real folder
// (not a link) that belongs to this user, with access for nobody else (a folder of ours that
// others may enter is closed). A folder that another user owns is refused: in a shared place
// such as /tmp its owner could read or swap what the program puts there.
bool EnsurePrivateFolder(const std::string& path);
// The folder for the user's small runtime files (lock files, and the registry when there is no
// home): $XDG_RUNTIME_DIR when it is a folder of this user, else a private "tovix-<uid>" in
// the temporary folder ($TMPDIR or /tmp); empty when neither can be used.
std::string PrivateRuntimeFolder();

// Case-insensitive ASCII comparison.
bool EqualsNoCase(const std::string& a, const std::string& b);
std::string LowerAscii(std::string text);

}  // namespace platform::kernel
