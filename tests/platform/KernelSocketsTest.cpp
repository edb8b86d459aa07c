// Sockets of the kernel half over IPv4 and IPv6 loopback: blocking and non-blocking use,
// select, time-outs, the WSA error numbers and a closed peer.
#include "platform/KernelSockets.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Runs the socket calls over real loopback connections, once for each address family given as the
// test parameter. Listen fills listener and bound; Connect builds on it and fills client and
// server, so a test calls one or the other first. TearDown closes whatever handle is still set,
// which is why a test that closes one itself puts INVALID_SOCKET back. Two tests stand outside the
// fixture: one checks start-up versions and error numbers, the other changes the open-file limit
// of the whole process and restores it.
class KernelSockets : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 0), &data), 0);
        EXPECT_EQ(data.wVersion, MAKEWORD(2, 0));
    }
    void TearDown() override
    {
        // Also runs after a failed ASSERT, so a test may stop half way; handles not yet filled
        // still hold INVALID_SOCKET and are skipped.
        for (SOCKET s : {client, server, listener})
            if (s != INVALID_SOCKET) closesocket(s);
        WSACleanup();
    }

    // A listener on the loopback address of the family, on a port the system picks.
    void Listen()
    {
        const int family = GetParam();
        listener = socket(family, SOCK_STREAM, 0);
        ASSERT_NE(listener, INVALID_SOCKET);
        sockaddr_storage address{};
        socklen_t length = 0;
        if (family == AF_INET) {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
            v4->sin_family = AF_INET;
            v4->sin_addr.s_addr = inet_addr("127.0.0.1");
            // Port 0 asks the system for a free port. The IPv6 branch gets the same from the
            // zeroed address.
            v4->sin_port = htons(0);
            length = sizeof(sockaddr_in);
        } else {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
            v6->sin6_family = AF_INET6;
            v6->sin6_addr = in6addr_loopback;
            length = sizeof(sockaddr_in6);
        }
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
        ASSERT_EQ(listen(listener, 5), 0);
        // Reads back the port that was picked. boundLength goes in as the size of the storage and
        // comes out as the size of this family's address, the length later connect and bind calls
        // pass on.
        ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &boundLength), 0);
    }

    // Connects through the host name lookup, as the mailer does, and accepts.
    void Connect()
    {
        Listen();
        const int family = GetParam();
        const char* host = family == AF_INET ? "127.0.0.1" : "::1";
        const int port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&bound)->sin_port
                                                 : reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        ASSERT_EQ(getaddrinfo(host, std::to_string(port).c_str(), &hints, &found), 0);
        client = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
        ASSERT_NE(client, INVALID_SOCKET);
        // The listener's queue completes the connection before accept is called, so one thread can
        // play both ends without blocking.
        ASSERT_EQ(connect(client, found->ai_addr, found->ai_addrlen), 0);
        // Freed only now, because ai_addr points into this list.
        freeaddrinfo(found);
        server = accept(listener, nullptr, nullptr);
        ASSERT_NE(server, INVALID_SOCKET);
    }

    SOCKET listener = INVALID_SOCKET;
    SOCKET client = INVALID_SOCKET;
    SOCKET server = INVALID_SOCKET;
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof(bound);
};

TEST_P(KernelSockets, BlockingExchangeBothWays)
{
    Connect();
    const char hello[] = "EHLO loopback\r\n";
    // The terminating zero stays out: the array has 16 bytes, 15 are sent. The zeroed buffer ends
    // the string on the receiving side.
    ASSERT_EQ(send(client, hello, sizeof(hello) - 1, 0), static_cast<ssize_t>(sizeof(hello) - 1));
    char buffer[64] = {};
    ASSERT_EQ(recv(server, buffer, sizeof(buffer), 0), static_cast<ssize_t>(sizeof(hello) - 1));
    EXPECT_STREQ(buffer, hello);

    ASSERT_EQ(send(server, "250 OK\r\n", 8, 0), 8);
    // Without this the 8 bytes of the reply would be followed by "pback\r\n", the rest of the
    // 15-byte greeting.
    std::memset(buffer, 0, sizeof(buffer));
    ASSERT_EQ(recv(client, buffer, sizeof(buffer), 0), 8);
    EXPECT_STREQ(buffer, "250 OK\r\n");

    // An orderly close reads as 0 bytes on the other side.
    ASSERT_EQ(shutdown(server, SD_SEND), 0);
    EXPECT_EQ(recv(client, buffer, sizeof(buffer), 0), 0);
}

TEST_P(KernelSockets, SelectReportsReadinessWithinItsTimeout)
{
    Listen();
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(listener, &readable);
    // Seconds and microseconds: 20 ms. The check below asks for 15, which leaves room for timer
    // rounding.
    timeval wait{0, 20000};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(select(listener + 1, &readable, nullptr, nullptr, &wait), 0);
    const auto waited = std::chrono::steady_clock::now() - start;
    // A time-out never ends early; how late a busy machine lets it end is not this test's concern.
    EXPECT_GE(waited, std::chrono::milliseconds(15));

    // A pending connection makes the listener readable, and accept takes it.
    client = socket(GetParam(), SOCK_STREAM, 0);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&bound), boundLength), 0);
    // select overwrites the set with what is ready, so after the time-out the listener is no
    // longer in it and must be added again.
    FD_ZERO(&readable);
    FD_SET(listener, &readable);
    timeval longer{60, 0};   // returns as soon as the connection is there
    ASSERT_EQ(select(listener + 1, &readable, nullptr, nullptr, &longer), 1);
    EXPECT_TRUE(FD_ISSET(listener, &readable));
    server = accept(listener, nullptr, nullptr);
    EXPECT_NE(server, INVALID_SOCKET);
}

TEST_P(KernelSockets, NonBlockingReceiveAndAccept)
{
    Connect();
    u_long on = 1;
    ASSERT_EQ(ioctlsocket(server, FIONBIO, &on), 0);
    char buffer[16];
    EXPECT_EQ(recv(server, buffer, sizeof(buffer), 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

    // Connect has already accepted the only connection, so the queue is empty here.
    ASSERT_EQ(ioctlsocket(listener, FIONBIO, &on), 0);
    EXPECT_EQ(accept(listener, nullptr, nullptr), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

    ASSERT_EQ(send(client, "abc", 3, 0), 3);
    u_long ready = 0;
    for (int i = 0; i < 12000 && ready == 0; ++i) {   // a minute at most: only ends a hang
        // A finished send does not mean the bytes have arrived. FIONREAD tells how many wait
        // without taking them, so the 3 bytes are still there for the recv below.
        ASSERT_EQ(ioctlsocket(server, FIONREAD, &ready), 0);
        if (ready == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(ready, 3u);

    // Back to blocking: the call waits for data again (the time-out ends the wait).
    u_long off = 0;
    ASSERT_EQ(ioctlsocket(server, FIONBIO, &off), 0);
    // Takes the waiting bytes, so that the next recv finds nothing and really has to wait.
    ASSERT_EQ(recv(server, buffer, sizeof(buffer), 0), 3);
    ASSERT_EQ(SetSocketTimeout(server, 50), 0);
    EXPECT_EQ(recv(server, buffer, sizeof(buffer), 0), SOCKET_ERROR);
}

TEST_P(KernelSockets, ReceiveTimeoutEndsASilentWait)
{
    Connect();
    ASSERT_EQ(SetSocketTimeout(client, 150), 0);
    char buffer[16];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(recv(client, buffer, sizeof(buffer), 0), SOCKET_ERROR);
    const auto waited = std::chrono::steady_clock::now() - start;
    // An expired time-out gives the same number as a non-blocking call without data; only the time
    // waited tells them apart.
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    EXPECT_GE(waited, std::chrono::milliseconds(120));   // never early; late is the machine's business
}

TEST_P(KernelSockets, SendToAClosedPeerFailsInsteadOfEndingTheProgram)
{
    Connect();
    closesocket(server);
    server = INVALID_SOCKET;
    std::string block(65536, 'x');
    int result = 0;
    // The first sends may still succeed, since the client learns of the close only when the peer's
    // reset comes back. The loop goes on until one fails, 50 blocks (3,276,800 bytes) at most.
    for (int i = 0; i < 50 && result != SOCKET_ERROR; ++i)
        result = static_cast<int>(send(client, block.data(), block.size(), 0));
    EXPECT_EQ(result, SOCKET_ERROR);
    const int error = WSAGetLastError();
    // Timing decides which one appears: the reset itself, or a send on a connection already known
    // to be over.
    EXPECT_TRUE(error == WSAECONNRESET || error == WSAESHUTDOWN) << error;
}

TEST_P(KernelSockets, RefusedConnectionAndPortInUse)
{
    Listen();
    // A second bind to the same port fails with the port in use.
    SOCKET second = socket(GetParam(), SOCK_STREAM, 0);
    EXPECT_EQ(bind(second, reinterpret_cast<sockaddr*>(&bound), boundLength), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE);
    // Once the listener is gone, its port refuses connections.
    closesocket(listener);
    // Keeps TearDown from closing the same handle a second time.
    listener = INVALID_SOCKET;
    // The failed bind left this socket unbound, so it can still be used to connect.
    EXPECT_EQ(connect(second, reinterpret_cast<sockaddr*>(&bound), boundLength), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
    closesocket(second);
}

INSTANTIATE_TEST_SUITE_P(Loopback, KernelSockets, ::testing::Values(AF_INET, AF_INET6),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == AF_INET ? "IPv4" : "IPv6");
                         });

TEST(KernelSocketsErrors, WindowsOnlyCallsAndErrorNumbers)
{
    EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), nullptr), WSAEFAULT);
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(1, 1));
    // The version granted follows the request, 1.1, while the highest one supported is reported as
    // 2.2 regardless.
    EXPECT_EQ(data.wHighVersion, MAKEWORD(2, 2));

    EXPECT_EQ(closesocket(INVALID_SOCKET), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    u_long value = 0;
    EXPECT_EQ(ioctlsocket(INVALID_SOCKET, FIONBIO, &value), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);

    for (int code : {0, WSAETIMEDOUT, WSAECONNREFUSED, WSAEWOULDBLOCK}) {
        WSASetLastError(code);
        EXPECT_EQ(WSAGetLastError(), code);
    }

    // A name that cannot exist does not resolve.
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    EXPECT_NE(getaddrinfo("no-such-host.invalid", "25", &hints, &found), 0);
    WSACleanup();
}

}  // namespace

TEST(KernelSocketsLimits, TheOpenFileLimitIsRaisedToTheHardOneAndWhatIsLeftCounted)
{
    rlimit saved{};
    ASSERT_EQ(0, ::getrlimit(RLIMIT_NOFILE, &saved));
    rlimit lowered = saved;
    // Only the soft limit drops, since an unprivileged process could not raise a lowered hard
    // limit again. The known ceiling of 512 bounds the count checked below.
    lowered.rlim_cur = std::min<rlim_t>(saved.rlim_max, 512);
    ASSERT_EQ(0, ::setrlimit(RLIMIT_NOFILE, &lowered));
    const long left = FreeFileDescriptors();
    EXPECT_GT(left, 0);
    EXPECT_LT(left, 512);
    const int one = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // One more open descriptor must lower the count by exactly one.
    EXPECT_EQ(left - 1, FreeFileDescriptors());
    ::close(one);

    const long raised = RaiseOpenFileLimit();
    rlimit now{};
    ::getrlimit(RLIMIT_NOFILE, &now);
    EXPECT_EQ(now.rlim_max, now.rlim_cur);
    EXPECT_EQ(static_cast<long>(now.rlim_cur), raised);
    EXPECT_GT(FreeFileDescriptors(), left);
    ::setrlimit(RLIMIT_NOFILE, &saved);
}
