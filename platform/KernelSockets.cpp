// The Windows Sockets extras on POSIX sockets: start-up, error numbers, closing, mode switches.
#include "platform/KernelSockets.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <climits>
#include <cstring>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Gives socket code Windows Sockets results on top of POSIX calls. Failures travel through errno:
// the wrappers return SOCKET_ERROR and leave the cause there, and WSAGetLastError translates it
// only when asked, so it must be called before another library call overwrites errno. One table
// serves both directions, searched from the top, so the order of its rows decides which errno
// stands for a WSA number that occurs twice. The descriptor-limit functions at the end work on the
// whole process rather than on one socket.
struct ErrorPair {
    int posix;
    int wsa;
};

// errno <-> WSA number. EAGAIN and EWOULDBLOCK are one value on Linux.
constexpr ErrorPair kErrors[] = {
    {EINTR, WSAEINTR},
    {EBADF, WSAENOTSOCK},
    {EACCES, WSAEACCES},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {EAGAIN, WSAEWOULDBLOCK},
    {EINPROGRESS, WSAEWOULDBLOCK},  // a non-blocking connect under way, as Windows reports it
    {EALREADY, WSAEALREADY},
    {ENOTSOCK, WSAENOTSOCK},
    {EDESTADDRREQ, WSAEDESTADDRREQ},
    {EMSGSIZE, WSAEMSGSIZE},
    {EPROTOTYPE, WSAEPROTOTYPE},
    {ENOPROTOOPT, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
    {EOPNOTSUPP, WSAEOPNOTSUPP},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    {EPIPE, WSAESHUTDOWN},
    {ENOBUFS, WSAENOBUFS},
    {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},
    {ESHUTDOWN, WSAESHUTDOWN},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ECONNREFUSED, WSAECONNREFUSED},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
};

// The signal disposition belongs to the whole process, so repeated or concurrent starts set it
// once and later ones leave it alone.
std::once_flag g_ignorePipe;

}  // namespace

int WSAStartup(WORD versionRequested, LPWSADATA data)
{
    if (data == nullptr) return WSAEFAULT;
    // A write to a connection the peer closed must come back as an error, as on Windows,
    // not end the whole program.
    std::call_once(g_ignorePipe, [] { std::signal(SIGPIPE, SIG_IGN); });
    std::memset(data, 0, sizeof(*data));
    const WORD highest = MAKEWORD(2, 2);
    // MAKEWORD keeps the major version in the low byte, so the bytes are swapped before comparing:
    // 1.1 becomes 257, below 514 for 2.2, and is echoed back.
    const int requested = (versionRequested & 0xFF) * 256 + (versionRequested >> 8);
    data->wVersion = requested < 2 * 256 + 2 ? versionRequested : highest;
    data->wHighVersion = highest;
    data->iMaxSockets = 0;
    data->iMaxUdpDg = 0;
    std::snprintf(data->szDescription, sizeof(data->szDescription), "POSIX sockets");
    std::snprintf(data->szSystemStatus, sizeof(data->szSystemStatus), "Running");
    return 0;
}

// Keeps no start count and undoes nothing; SIGPIPE stays ignored afterwards.
int WSACleanup()
{
    return 0;
}

int WSAGetLastError()
{
    const int error = errno;
    if (error == 0) return 0;
    for (const ErrorPair& pair : kErrors)
        if (pair.posix == error) return pair.wsa;
    // For example, errno 2 gives 10002, which WSASetLastError turns back into 2.
    return 10000 + error;  // an errno without a WSA name stays recognisable
}

void WSASetLastError(int error)
{
    if (error == 0) {
        errno = 0;
        return;
    }
    // The first match wins: WSAEWOULDBLOCK is stored as EAGAIN, not EINPROGRESS, and WSAENOTSOCK
    // as EBADF, which still reads back as WSAENOTSOCK.
    for (const ErrorPair& pair : kErrors)
        if (pair.wsa == error) {
            errno = pair.posix;
            return;
        }
    errno = error > 10000 ? error - 10000 : EINVAL;
}

int closesocket(SOCKET s)
{
    if (s < 0) {
        errno = ENOTSOCK;
        return SOCKET_ERROR;
    }
    return ::close(s) == 0 ? 0 : SOCKET_ERROR;
}

int ioctlsocket(SOCKET s, long command, u_long* argument)
{
    if (argument == nullptr) {
        errno = EFAULT;
        return SOCKET_ERROR;
    }
    if (command == static_cast<long>(FIONBIO)) {
        const int flags = ::fcntl(s, F_GETFL);
        if (flags < 0) return SOCKET_ERROR;
        // F_SETFL replaces all the status flags, so the current ones are read first and only
        // O_NONBLOCK changes.
        const int wanted = *argument != 0 ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
        return ::fcntl(s, F_SETFL, wanted) == 0 ? 0 : SOCKET_ERROR;
    }
    if (command == static_cast<long>(FIONREAD)) {
        // The system call writes an int, while u_long may be wider, so the count goes through a
        // local.
        int ready = 0;
        if (::ioctl(s, FIONREAD, &ready) != 0) return SOCKET_ERROR;
        *argument = static_cast<u_long>(ready);
        return 0;
    }
    errno = EINVAL;
    return SOCKET_ERROR;
}

int SetSocketTimeout(SOCKET s, DWORD milliseconds)
{
    timeval limit{};
    limit.tv_sec = static_cast<time_t>(milliseconds / 1000);
    // The remainder keeps tv_usec below one million: 1500 ms becomes 1 s and 500000 µs.
    limit.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
    if (::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit)) != 0) return SOCKET_ERROR;
    // If this call fails, the receive time-out set above stays in force.
    if (::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit)) != 0) return SOCKET_ERROR;
    return 0;
}

long RaiseOpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return -1;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        // On refusal the old limit is kept and returned.
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    // A plain cast of RLIM_INFINITY could come out as -1, the failure result.
    return limit.rlim_cur == RLIM_INFINITY ? LONG_MAX : static_cast<long>(limit.rlim_cur);
}

long FreeFileDescriptors()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    long open = 0;
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(folder))
            if (entry->d_name[0] != '.')
                ++open;
        ::closedir(folder);
        // With 10 descriptors open the listing shows 11, so one is taken off; under a limit of
        // 1024 the result is 1014.
        --open;   // the folder's own descriptor
    }
    const long soft = limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > LONG_MAX ? LONG_MAX
                                                                                     : static_cast<long>(limit.rlim_cur);
    // More descriptors can be open than a limit lowered later allows; the answer is then 0, not
    // negative.
    return soft > open ? soft - open : 0;
}
