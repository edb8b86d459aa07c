// Files that are no regular files, named like pictures: a FIFO and a listening socket. A
// reader that opens a FIFO for reading waits for a writer, so a run that meets one is run
// under a guard that opens the FIFO's other ends once a limit has passed, until the run
// returns: a hang then ends as a failure instead of holding the test.
#pragma once

#include <atomic>
#include <chrono>
#include <csignal>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace special_files {

inline bool MakeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

// A UNIX socket bound at a path for as long as the object lives; the file stays behind.
class BoundSocket
{
public:
    explicit BoundSocket(const std::filesystem::path& path) : fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        // Bound by its name in its folder: a scratch path may be longer than a socket address.
        const std::filesystem::path before = std::filesystem::current_path();
        std::filesystem::current_path(path.parent_path());
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string name = path.filename().string();
        bound = fd >= 0 && name.size() < sizeof address.sun_path;
        if (bound) {
            std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
            bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        }
        std::filesystem::current_path(before);
    }
    ~BoundSocket()
    {
        if (fd >= 0)
            ::close(fd);
    }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;
    bool IsBound() const { return bound; }

private:
    int fd = -1;
    bool bound = false;
};

// From `limit` after its making until it goes, opens the FIFO's reading and writing ends and
// closes them again, every 20 ms: that frees an opening of the FIFO that waits for its other end.
class FifoFreer
{
public:
    explicit FifoFreer(std::string fifo, std::chrono::seconds limit = std::chrono::minutes(3))
        : fifo(std::move(fifo)), end(std::chrono::steady_clock::now() + limit), thread([this] { Run(); })
    {
    }
    ~FifoFreer()
    {
        {
            std::lock_guard guard(lock);
            stopping = true;
        }
        wake.notify_all();
        thread.join();
    }
    FifoFreer(const FifoFreer&) = delete;
    FifoFreer& operator=(const FifoFreer&) = delete;
    // Whether the limit passed: something waited for the FIFO's other end.
    bool Freed() const { return freed; }

private:
    void Run()
    {
        std::unique_lock held(lock);
        if (wake.wait_until(held, end, [this] { return stopping; }))
            return;
        freed = true;
        // A writer freed so meets a FIFO without a reader: its write then fails instead of
        // ending the test program.
        std::signal(SIGPIPE, SIG_IGN);
        while (!wake.wait_for(held, std::chrono::milliseconds(20), [this] { return stopping; }))
            for (const int flags : {O_RDONLY, O_WRONLY})
                if (const int other = ::open(fifo.c_str(), flags | O_NONBLOCK | O_CLOEXEC); other >= 0)
                    ::close(other);
    }

    const std::string fifo;
    const std::chrono::steady_clock::time_point end;
    std::mutex lock;
    std::condition_variable wake;
    bool stopping = false;
    std::atomic<bool> freed{false};
    std::thread thread;
};

// Runs `run` under a FifoFreer: true when it returned within the limit.
inline bool RunFreeingFifo(const std::function<void()>& run, const std::string& fifo,
                           std::chrono::seconds limit = std::chrono::minutes(3))
{
    FifoFreer freer(fifo, limit);
    run();
    return !freer.Freed();
}

}  // namespace special_files
