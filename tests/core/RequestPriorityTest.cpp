// A view's worker at idle priority serves a person's request at the user interface's priority
// and goes back to idle afterwards, as the scheduler reports it (/proc), with and without the
// right to lower a nice value; a foreground pool's task follows the request it was submitted
// for, a background pool's (the import's readers) stays in background mode.
#include "core/CRequestPriority.h"
#include "core/CWorkerPool.h"
#include "platform/Kernel.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
// How the scheduler runs a thread.
struct Level {
    int policy = -1;
    int nice = -100;
    bool operator==(const Level&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Level& level)
{
    const char* name = level.policy == SCHED_OTHER ? "ordinary" : level.policy == SCHED_BATCH ? "batch" : "other";
    return out << name << " class at nice " << level.nice;
}

// The calling thread's level from /proc (fields 19 and 41 of its stat line).
Level OwnLevel()
{
    std::ifstream file("/proc/thread-self/stat");
    const std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::istringstream fields(line.substr(line.rfind(')') + 2));   // from field 3 on
    std::vector<std::string> values{std::istream_iterator<std::string>(fields), {}};
    if (values.size() < 39)
        return {};
    return {std::stoi(values[38]), std::stoi(values[16])};
}

const int kStartNice = ::getpriority(PRIO_PROCESS, 0);

// What a view's worker goes through: idle, a request (with a pool task for it), idle again.
struct Walk {
    Level idle, serving, nested, afterwards, taskInRequest, taskOutside, backgroundTaskInRequest;
};

Walk WalkAWorker()
{
    Walk walk;
    std::thread worker([&walk] {
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);
        walk.idle = OwnLevel();
        CWorkerPool decoders(1);   // made on the worker: its thread starts at idle as well
        CWorkerPool readers(1, CWorkerPool::Work::Background);
        {
            CRequestPriority::Scope serving;
            walk.serving = OwnLevel();
            {
                CRequestPriority::Scope nested;
            }
            walk.nested = OwnLevel();   // an inner scope's end keeps the request's level
            decoders.WaitFor(decoders.Submit([&walk] { walk.taskInRequest = OwnLevel(); }));
            readers.WaitFor(readers.Submit([&walk] { walk.backgroundTaskInRequest = OwnLevel(); }));
        }
        walk.afterwards = OwnLevel();
        decoders.WaitFor(decoders.Submit([&walk] { walk.taskOutside = OwnLevel(); }));
    });
    worker.join();
    return walk;
}

bool MayLowerNice()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NICE, &limit) == 0 && (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= rlim_t(20 - kStartNice)))
        return true;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    return ::syscall(SYS_capget, &header, data) == 0 && (data[0].effective & CAP_TO_MASK(CAP_SYS_NICE)) != 0;
}

// As an ordinary desktop user: no CAP_SYS_NICE, a nice limit of 0.
void DropTheRightToLowerNice()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) == 0) {
        data[0].effective &= ~CAP_TO_MASK(CAP_SYS_NICE);
        ::syscall(SYS_capset, &header, data);
    }
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_NICE, &none);
}

// The walk in a child process (so that dropping a right stays there), handed back by pipe.
Walk WalkInAChild(bool dropRight)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        if (dropRight)
            DropTheRightToLowerNice();
        const Walk walk = WalkAWorker();
        const bool written = ::write(channel[1], &walk, sizeof walk) == ssize_t(sizeof walk);
        ::_exit(written ? 0 : 1);
    }
    ::close(channel[1]);
    Walk walk;
    const bool read = child > 0 && ::read(channel[0], &walk, sizeof walk) == ssize_t(sizeof walk);
    ::close(channel[0]);
    int status = 0;
    if (child > 0)
        ::waitpid(child, &status, 0);
    return read ? walk : Walk{};
}

struct Case {
    const char* name;
    bool dropRight;
    Level idle;   // a thread must be able to leave it
};

TEST(CRequestPriority, AWorkerServesARequestAtTheUserInterfacesLevelAndGoesBackToIdle)
{
    if (kStartNice >= 19)
        GTEST_SKIP() << "started at the lowest nice value: no level below it";
    const Level request{SCHED_OTHER, kStartNice};
    const std::array cases{
        // Idle is a nice step where a thread may come back from it...
        Case{"may lower a nice value", false, {SCHED_OTHER, kStartNice + 1}},
        // ...else the batch class at the start value, which it leaves without privileges.
        Case{"may not lower a nice value", true, {SCHED_BATCH, kStartNice}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.dropRight && !MayLowerNice())
            continue;   // this user cannot have the right: the other case is what it gets
        const Walk walk = WalkInAChild(c.dropRight);
        EXPECT_EQ(walk.idle, c.idle);
        EXPECT_EQ(walk.serving, request);
        EXPECT_EQ(walk.nested, request);
        EXPECT_EQ(walk.taskInRequest, request);
        EXPECT_EQ(walk.afterwards, c.idle);
        EXPECT_EQ(walk.taskOutside, c.idle);
        EXPECT_EQ(walk.backgroundTaskInRequest, (Level{SCHED_OTHER, std::min(kStartNice + 7, 19)}));
    }
}

// The user interface's thread (lowest priority, already at the start value) is left as it is.
TEST(CRequestPriority, AThreadAtTheUserInterfacesLevelStaysThere)
{
    std::thread ui([] {
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
        {
            CRequestPriority::Scope serving;
            EXPECT_TRUE(CRequestPriority::IsServing());
            EXPECT_EQ(OwnLevel(), (Level{SCHED_OTHER, kStartNice}));
        }
        EXPECT_FALSE(CRequestPriority::IsServing());
        EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_LOWEST);
    });
    ui.join();
}
}   // namespace
