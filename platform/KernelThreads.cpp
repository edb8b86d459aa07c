// Threads, mutexes (named ones in a process-wide table) and events.
#include "platform/KernelInternal.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace platform::kernel;

namespace {

// The pseudo handles of the calling thread and process, the values Windows uses.
const HANDLE kCurrentThreadPseudo = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));
const HANDLE kCurrentProcessPseudo = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

class ThreadObject final : public Waitable {
public:
    std::thread thread;          // set by the creator before the thread runs its routine
    DWORD routineResult = 0;     // what the routine returned, published when the thread has ended
    bool finished = false;
    DWORD exitCode = STILL_ACTIVE;
    DWORD tid = 0;
    DWORD suspendCount = 0;
    int priority = THREAD_PRIORITY_NORMAL;
    DWORD idealProcessor = 0;

    bool TryAcquire() override { return finished; }  // a thread's end stays signalled
};

class MutexObject;

// The mutexes a thread holds. When the thread ends still holding one, the mutex is abandoned:
// it becomes free and the next thread that takes it learns so (WAIT_ABANDONED), as on Windows,
// instead of waiting for ever.
struct HeldMutexes {
    std::vector<std::weak_ptr<MutexObject>> held;
    ~HeldMutexes();
};
thread_local HeldMutexes heldMutexes;

class MutexObject final : public Waitable, public std::enable_shared_from_this<MutexObject> {
public:
    DWORD owner = 0;
    DWORD count = 0;
    bool abandoned = false;
    int lockFile = -1;  // single-instance lock file, held while the object lives

    ~MutexObject() override
    {
        if (lockFile >= 0)
            ::close(lockFile);  // also drops the flock
    }
    bool TryAcquire() override
    {
        const DWORD me = CurrentThreadId();
        if (owner != 0 && owner != me)
            return false;
        if (owner == 0)
            heldMutexes.held.push_back(weak_from_this());
        owner = me;
        ++count;
        return true;
    }
    DWORD AcquiredResult() override
    {
        const bool wasAbandoned = abandoned;
        abandoned = false;
        return wasAbandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
    }
    // Under `lock`, by the owner: the last release frees the mutex.
    void ReleasedByOwner()
    {
        owner = 0;
        count = 0;
        auto& held = heldMutexes.held;
        for (auto it = held.begin(); it != held.end(); ++it)
            if (it->lock().get() == this) {
                held.erase(it);
                break;
            }
        changed.notify_all();
    }
};

HeldMutexes::~HeldMutexes()
{
    const DWORD me = CurrentThreadId();
    for (auto& entry : held) {
        auto mutex = entry.lock();
        if (!mutex)
            continue;
        std::lock_guard guard(mutex->lock);
        if (mutex->owner != me)
            continue;
        mutex->owner = 0;
        mutex->count = 0;
        mutex->abandoned = true;
        mutex->changed.notify_all();
    }
}

class EventObject final : public Waitable {
public:
    bool manualReset = false;
    bool signalled = false;

    bool TryAcquire() override
    {
        if (!signalled)
            return false;
        if (!manualReset)
            signalled = false;
        return true;
    }
};

// Named mutexes and events share one name space, as on Windows.
struct NameTable {
    std::mutex lock;
    std::map<std::string, std::weak_ptr<KernelObject>> objects;
};

NameTable& Names()
{
    static NameTable* table = new NameTable;
    return *table;
}

// Mutex names that other processes must see (the program's single-instance mutex).
bool IsProcessSharedName(const std::string& name)
{
    return name == "TovixApplication";
}


// Takes the lock file of a process-shared name. Returns the open descriptor holding the lock,
// -1 with `held` set when another process holds it, -1 without `held` when the file cannot be
// used (then only this process's table decides).
int TakeLockFile(const std::string& name, bool& heldElsewhere)
{
    heldElsewhere = false;
    // Only in a folder of this user: a lock file that another user could take or replace
    // would let that user keep the program from starting.
    const std::string folder = PrivateRuntimeFolder();
    if (folder.empty())
        return -1;
    const std::string path = folder + "/tovix-" + name + ".lock";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        heldElsewhere = errno == EWOULDBLOCK;
        ::close(fd);
        return -1;
    }
    return fd;
}

template <typename T>
std::shared_ptr<T> FindNamed(const std::string& name, bool& foundOtherType)
{
    NameTable& table = Names();
    foundOtherType = false;
    auto it = table.objects.find(name);
    if (it == table.objects.end())
        return nullptr;
    auto object = it->second.lock();
    if (!object) {
        table.objects.erase(it);
        return nullptr;
    }
    auto typed = std::dynamic_pointer_cast<T>(object);
    foundOtherType = !typed;
    return typed;
}

// A new object under `name`, or a handle of the object that has the name already
// (ERROR_ALREADY_EXISTS). `setUp` prepares a new object; false means another process holds
// the name: the caller then gets a handle of its own, unnamed, and ERROR_ALREADY_EXISTS.
template <typename T, typename SetUp>
HANDLE CreateNamed(const std::shared_ptr<T>& object, LPCSTR name, SetUp setUp)
{
    if (!name || !*name) {
        setUp();
        SetLastError(ERROR_SUCCESS);
        return AddHandle(object);
    }
    NameTable& table = Names();
    std::lock_guard guard(table.lock);
    bool otherType = false;
    if (auto existing = FindNamed<T>(name, otherType)) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return AddHandle(existing);
    }
    if (otherType) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!setUp()) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return AddHandle(object);
    }
    table.objects[name] = object;
    SetLastError(ERROR_SUCCESS);
    return AddHandle(object);
}

template <typename T>
HANDLE OpenNamed(LPCSTR name)
{
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    NameTable& table = Names();
    std::lock_guard guard(table.lock);
    bool otherType = false;
    auto existing = FindNamed<T>(name, otherType);
    if (!existing) {
        SetLastError(otherType ? ERROR_INVALID_HANDLE : ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return AddHandle(existing);
}

// Marks threads finished only once they have ended. After its routine returns a thread still
// runs its exit path (thread-local destructors, Qt's per-thread clean-up); whoever waits for the
// thread may then destroy what that path uses, so the wait must end after a join, as a wait for
// a thread on Windows ends when the thread has terminated.
class ThreadReaper {
public:
    static ThreadReaper& Instance()
    {
        static ThreadReaper* reaper = new ThreadReaper;  // never destroyed: threads may outlive main
        return *reaper;
    }

    // Called by a thread whose routine has returned, as the last thing it does.
    void Hand(std::shared_ptr<ThreadObject> object)
    {
        std::lock_guard guard(lock_);
        ended_.push_back(std::move(object));
        queued_.notify_one();
    }

private:
    ThreadReaper() { std::thread([this] { Run(); }).detach(); }

    [[noreturn]] void Run()
    {
        for (;;) {
            std::shared_ptr<ThreadObject> object;
            {
                std::unique_lock guard(lock_);
                queued_.wait(guard, [&] { return !ended_.empty(); });
                object = std::move(ended_.front());
                ended_.pop_front();
            }
            object->thread.join();
            std::lock_guard guard(object->lock);
            object->exitCode = object->routineResult;
            object->finished = true;
            object->changed.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable queued_;
    std::deque<std::shared_ptr<ThreadObject>> ended_;
};

std::shared_ptr<ThreadObject> ThreadFor(HANDLE handle, DWORD& tid)
{
    if (handle == kCurrentThreadPseudo) {
        tid = CurrentThreadId();
        return nullptr;
    }
    auto thread = FindAs<ThreadObject>(handle);
    tid = thread ? thread->tid : 0;
    return thread;
}

// How the Windows-style priorities map to Linux (docs/ARCHITECTURE.md says why). A desktop's
// programs run at nice 0, and an unprivileged thread can raise its nice value but never lower
// it again, so nothing of the program may sit below nice 0 that must keep pace with other
// programs:
// - normal, below normal and lowest (the user-interface thread): nice 0, the desktop's normal;
// - idle (the views' and dialogs' workers): nice 1, one step below the user interface (a step
//   more cost a view on a busy machine a sixth of its share of a processor). A view's worker
//   serves a person's request at normal priority and goes back to idle afterwards
//   (CRequestPriority), so idle must be a level a thread can leave: where the process may not
//   lower a nice value again (no privileges, no nice limit), idle is the batch class at the
//   start value instead, which a thread leaves without privileges (it does not preempt a
//   running thread when it wakes; its share of a processor is the start value's);
// - background mode (the import's readers, batch encoding): the ordinary class at nice 7, six
//   steps below the views' workers, so that a view sharing a processor with a reader keeps
//   four fifths of it, while a reader next to an ordinary program still gets a sixth of
//   the processor they share and keeps pace with a peer of its own priority. (The batch class
//   at nice 12 got a sixteenth and never took its processor back on waking, so one held-up
//   reader held up the import; at nice 19 or in the idle class an import on a busy machine
//   stood still.)
// The steps count from the nice value the program was started with (0 on a desktop), so that
// a program started under `nice` keeps the same order one level lower.
constexpr int kNiceIdleStep = 1;
constexpr int kNiceBackgroundStep = 7;
constexpr int kNiceMost = 19;

// Read while the libraries load, on the main thread, before any thread changed its own.
int ReadStartNice()
{
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, 0);
    return errno == 0 ? nice : 0;
}
const int g_startNice = ReadStartNice();

int StartNicePlus(int step)
{
    return std::min(g_startNice + step, kNiceMost);
}

// Whether a thread may take a nice value back down to the start one: with CAP_SYS_NICE, or a
// nice limit that reaches it (the kernel's own test). Asked each time: a process may drop its
// privileges or change its limit after it started.
bool MayLowerNice()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NICE, &limit) == 0
        && (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= rlim_t(20 - g_startNice)))
        return true;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    return (data[CAP_TO_INDEX(CAP_SYS_NICE)].effective & CAP_TO_MASK(CAP_SYS_NICE)) != 0;
}

// The slice a thread a person waits for asks of the scheduler (the user interface, the views'
// and dialogs' workers): see SetSlice.
constexpr uint64_t kWaitedForSliceNs = 300'000;

// The kernel's sched_attr (the C library has no wrapper for sched_setattr everywhere).
struct SchedAttributes {
    uint32_t size;
    uint32_t policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime;
    uint64_t deadline;
    uint64_t period;
};

// On a busy machine a thread that wakes waits for the running thread's slice to end (about
// 3 ms), several times in a step a person waits for. A short slice of its own lets it run
// soon after it wakes, while its share of the processor stays what its nice value gives, so
// the order of the program's threads is kept. Zero is the scheduler's own slice. The nice
// value is given again (sched_setattr sets it too). A kernel before 6.12 takes the slice and
// ignores it.
void SetSlice(DWORD tid, uint64_t nanoseconds, uint32_t policy = SCHED_OTHER)
{
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (errno != 0)
        return;
    SchedAttributes attributes{};
    attributes.size = sizeof attributes;
    attributes.policy = policy;
    attributes.nice = nice;
    attributes.runtime = nanoseconds;
    ::syscall(SYS_sched_setattr, static_cast<pid_t>(tid), &attributes, 0u);
}

int NiceFor(int priority)
{
    return StartNicePlus(priority <= THREAD_PRIORITY_IDLE ? kNiceIdleStep : 0);
}

// The priority the calling thread last gave itself: normal, below normal and lowest share one
// nice value, so the scheduler alone cannot tell them apart.
thread_local int t_ownPriority = THREAD_PRIORITY_NORMAL;

// The nice value a thread had before it entered background mode, given back when it leaves.
thread_local int t_niceBeforeBackground = 0;

bool ApplyPriority(DWORD tid, int priority)
{
    sched_param param{};
    param.sched_priority = 0;
    if (priority == THREAD_MODE_BACKGROUND_BEGIN) {
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
        t_niceBeforeBackground = errno == 0 ? nice : 0;
        if (::sched_setscheduler(static_cast<pid_t>(tid), SCHED_OTHER, &param) != 0)
            return false;
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), StartNicePlus(kNiceBackgroundStep));
        SetSlice(tid, 0);   // a long job's thread runs by the scheduler's own slice
        return true;
    }
    const bool idle = priority <= THREAD_PRIORITY_IDLE;
    const bool niceStep = !idle || MayLowerNice();
    const int policy = niceStep ? SCHED_OTHER : SCHED_BATCH;
    if (::sched_setscheduler(static_cast<pid_t>(tid), policy, &param) != 0)
        return false;
    // Lower priorities mean a higher nice value. Going back down (idle to normal) is refused
    // without privileges: the thread then keeps the value it has.
    if (niceStep) {
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
        if (errno == 0 && nice != NiceFor(priority))
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), NiceFor(priority));
    }
    SetSlice(tid, kWaitedForSliceNs, uint32_t(policy));
    if (tid == CurrentThreadId())
        t_ownPriority = priority;
    return true;
}

// The process's processors: those it was started with, until SetProcessAffinityMask sets
// others. Kept here because the kernel knows only threads' sets, and the main thread's own
// set may be narrower than the process's.
std::mutex g_processSetLock;
cpu_set_t StartSet()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    ::sched_getaffinity(0, sizeof(set), &set);
    return set;
}
cpu_set_t g_processSet = StartSet();   // read while the process starts, on its first thread

cpu_set_t ProcessSet()
{
    std::lock_guard guard(g_processSetLock);
    return g_processSet;
}

cpu_set_t MaskToSet(DWORD_PTR mask, bool& empty)
{
    const cpu_set_t allowed = ProcessSet();
    cpu_set_t set;
    CPU_ZERO(&set);
    empty = true;
    for (unsigned cpu = 0; cpu < sizeof(DWORD_PTR) * 8; ++cpu) {
        if ((mask >> cpu) & 1u) {
            if (cpu < CPU_SETSIZE && CPU_ISSET(cpu, &allowed)) {
                CPU_SET(cpu, &set);
                empty = false;
            }
        }
    }
    return set;
}

DWORD_PTR SetToMask(const cpu_set_t& set)
{
    DWORD_PTR mask = 0;
    for (unsigned cpu = 0; cpu < sizeof(DWORD_PTR) * 8 && cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set))
            mask |= DWORD_PTR(1) << cpu;
    return mask;
}

}  // namespace

// ---- threads -----------------------------------------------------------------------------

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE routine, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId)
{
    if (!routine) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = std::make_shared<ThreadObject>();
    object->suspendCount = (creationFlags & CREATE_SUSPENDED) ? 1 : 0;
    ThreadReaper::Instance();  // its thread exists before any thread can end
    // The new thread waits for `lock` before it runs the routine, so `thread` is set before
    // the thread can hand itself to the reaper.
    std::unique_lock creator(object->lock);
    try {
        object->thread = std::thread([object, routine, parameter] {
            {
                std::unique_lock guard(object->lock);
                object->tid = CurrentThreadId();
                object->changed.notify_all();
                object->changed.wait(guard, [&] { return object->suspendCount == 0; });
            }
            const DWORD code = routine(parameter);
            {
                std::lock_guard guard(object->lock);
                object->routineResult = code;
            }
            ThreadReaper::Instance().Hand(object);
        });
    } catch (const std::system_error&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The identifier is known once the new thread has published it.
    object->changed.wait(creator, [&] { return object->tid != 0; });
    creator.unlock();
    if (threadId)
        *threadId = object->tid;
    return AddHandle(object);
}

HANDLE GetCurrentThread()
{
    return kCurrentThreadPseudo;
}

HANDLE GetCurrentProcess()
{
    return kCurrentProcessPseudo;
}

DWORD GetCurrentThreadId()
{
    return CurrentThreadId();
}

DWORD GetCurrentProcessId()
{
    return static_cast<DWORD>(::getpid());
}

BOOL IsProcessRunning(DWORD processId)
{
    if (processId == 0 || processId > DWORD(INT32_MAX))
        return FALSE;
    // A process of another user answers EPERM: it runs all the same.
    return ::kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode)
{
    auto object = FindAs<ThreadObject>(thread);
    if (!object || !exitCode)
        return FALSE;
    std::lock_guard guard(object->lock);
    *exitCode = object->exitCode;
    return TRUE;
}

BOOL SetThreadPriority(HANDLE thread, int priority)
{
    DWORD tid = 0;
    auto object = ThreadFor(thread, tid);
    if (thread != kCurrentThreadPseudo && !object)
        return FALSE;
    if (priority == THREAD_MODE_BACKGROUND_BEGIN || priority == THREAD_MODE_BACKGROUND_END) {
        if (thread != kCurrentThreadPseudo) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (priority == THREAD_MODE_BACKGROUND_BEGIN)
            return ApplyPriority(tid, priority) ? TRUE : FALSE;
        // Back to the ordinary class and the nice value from before background mode (an
        // unprivileged thread may not lower it: it then keeps the background one).
        sched_param param{};
        if (::sched_setscheduler(static_cast<pid_t>(tid), SCHED_OTHER, &param) != 0)
            return FALSE;
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), t_niceBeforeBackground);
        return TRUE;
    }
    if (object) {
        std::lock_guard guard(object->lock);
        object->priority = priority;
        if (object->finished)  // its id may already belong to another thread
            return TRUE;
        ApplyPriority(tid, priority);
        return TRUE;
    }
    ApplyPriority(tid, priority);
    return TRUE;
}

int GetThreadPriority(HANDLE thread)
{
    DWORD tid = 0;
    auto object = ThreadFor(thread, tid);
    if (object) {
        std::lock_guard guard(object->lock);
        return object->priority;
    }
    if (thread != kCurrentThreadPseudo)
        return THREAD_PRIORITY_ERROR_RETURN;
    // The scheduler's view of the calling thread: idle priority and background mode raise its
    // nice value above the start one (idle may be the batch class instead); below that, the
    // priority it gave itself.
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(CurrentThreadId()));
    if (errno != 0)
        return THREAD_PRIORITY_NORMAL;
    if (nice > g_startNice || ::sched_getscheduler(0) == SCHED_BATCH)
        return THREAD_PRIORITY_IDLE;
    return t_ownPriority;
}

DWORD_PTR SetThreadAffinityMask(HANDLE thread, DWORD_PTR mask)
{
    DWORD tid = 0;
    auto object = ThreadFor(thread, tid);
    if (thread != kCurrentThreadPseudo && !object)
        return 0;
    bool empty = true;
    cpu_set_t set = MaskToSet(mask, empty);
    if (empty) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::unique_lock<std::mutex> guard;
    if (object) {
        guard = std::unique_lock(object->lock);
        if (object->finished) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
    }
    cpu_set_t previous;
    CPU_ZERO(&previous);
    ::sched_getaffinity(static_cast<pid_t>(tid), sizeof(previous), &previous);
    if (::sched_setaffinity(static_cast<pid_t>(tid), sizeof(set), &set) != 0) {
        SetLastErrorFromErrno(errno);
        return 0;
    }
    const DWORD_PTR old = SetToMask(previous);
    return old ? old : 1;
}

BOOL SetProcessAffinityMask(HANDLE process, DWORD_PTR mask)
{
    if (process != kCurrentProcessPseudo) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    bool empty = true;
    cpu_set_t set = MaskToSet(mask, empty);
    if (empty) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    {
        std::lock_guard guard(g_processSetLock);
        g_processSet = set;
    }
    // Every thread of the process; threads created later inherit their creator's set.
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return ::sched_setaffinity(0, sizeof(set), &set) == 0;
    while (dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        ::sched_setaffinity(static_cast<pid_t>(std::atoi(entry->d_name)), sizeof(set), &set);
    }
    ::closedir(tasks);
    return TRUE;
}

BOOL GetProcessAffinityMask(HANDLE process, DWORD_PTR* processMask, DWORD_PTR* systemMask)
{
    if (process != kCurrentProcessPseudo || !processMask || !systemMask) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *processMask = SetToMask(ProcessSet());
    const long online = ::sysconf(_SC_NPROCESSORS_CONF);
    *systemMask = online >= long(sizeof(DWORD_PTR) * 8) ? ~DWORD_PTR(0) : (DWORD_PTR(1) << online) - 1;
    return TRUE;
}

DWORD SetThreadIdealProcessor(HANDLE thread, DWORD processor)
{
    DWORD tid = 0;
    auto object = ThreadFor(thread, tid);
    if (!object)
        return thread == kCurrentThreadPseudo ? 0 : DWORD(-1);
    std::lock_guard guard(object->lock);
    const DWORD previous = object->idealProcessor;
    object->idealProcessor = processor;
    return previous;
}

DWORD SuspendThread(HANDLE thread)
{
    auto object = FindAs<ThreadObject>(thread);
    if (!object)
        return DWORD(-1);
    std::lock_guard guard(object->lock);
    return object->suspendCount++;
}

DWORD ResumeThread(HANDLE thread)
{
    auto object = FindAs<ThreadObject>(thread);
    if (!object)
        return DWORD(-1);
    std::lock_guard guard(object->lock);
    const DWORD previous = object->suspendCount;
    if (object->suspendCount > 0 && --object->suspendCount == 0)
        object->changed.notify_all();
    return previous;
}

// ---- mutexes -----------------------------------------------------------------------------

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name)
{
    auto object = std::make_shared<MutexObject>();
    return CreateNamed(object, name, [&] {
        bool heldElsewhere = false;
        if (name && IsProcessSharedName(name))
            object->lockFile = TakeLockFile(name, heldElsewhere);
        if (heldElsewhere)
            return false;
        if (initialOwner)
            object->TryAcquire();
        return true;
    });
}

HANDLE OpenMutexA(DWORD, BOOL, LPCSTR name)
{
    return OpenNamed<MutexObject>(name);
}

BOOL ReleaseMutex(HANDLE mutex)
{
    auto object = FindAs<MutexObject>(mutex);
    if (!object)
        return FALSE;
    std::lock_guard guard(object->lock);
    if (object->owner != CurrentThreadId() || object->count == 0) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    if (--object->count == 0)
        object->ReleasedByOwner();
    return TRUE;
}

BOOL MutexHeldByCallingThread(HANDLE mutex)
{
    auto object = FindAs<MutexObject>(mutex);
    if (!object)
        return FALSE;
    std::lock_guard guard(object->lock);
    return object->owner == CurrentThreadId() && object->count > 0;
}

// ---- events ------------------------------------------------------------------------------

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name)
{
    auto object = std::make_shared<EventObject>();
    object->manualReset = manualReset != FALSE;
    object->signalled = initialState != FALSE;
    return CreateNamed(object, name, [] { return true; });
}

HANDLE OpenEventA(DWORD, BOOL, LPCSTR name)
{
    return OpenNamed<EventObject>(name);
}

BOOL SetEvent(HANDLE event)
{
    auto object = FindAs<EventObject>(event);
    if (!object)
        return FALSE;
    std::lock_guard guard(object->lock);
    object->signalled = true;
    object->changed.notify_all();
    return TRUE;
}

BOOL ResetEvent(HANDLE event)
{
    auto object = FindAs<EventObject>(event);
    if (!object)
        return FALSE;
    std::lock_guard guard(object->lock);
    object->signalled = false;
    return TRUE;
}
