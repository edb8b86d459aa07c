// Files that are no regular files, named like pictures: a FIFO and a listening socket. A
// reader that opens a FIFO for reading waits for a writer, so a run that meets one is run
// under a guard that opens the FIFO's other ends once a limit has passed, until the run
// returns: a hang then ends as a failure instead of holding the test.
#pragma once

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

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

// Runs `run` on a thread of its own and waits for its end. Past `limit` the FIFO's reading and
// writing ends are opened and closed again and again until `run` returns, which frees an
// opening that waits for the other end. True when `run` returned within the limit.
inline bool RunFreeingFifo(const std::function<void()>& run, const std::string& fifo,
                           std::chrono::seconds limit = std::chrono::minutes(3))
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        run();
        done = true;
    });
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool inTime = done;
    while (!done) {
        for (const int flags : {O_RDONLY, O_WRONLY})
            if (const int other = ::open(fifo.c_str(), flags | O_NONBLOCK | O_CLOEXEC); other >= 0)
                ::close(other);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    worker.join();
    return inTime;
}

}  // namespace special_files
