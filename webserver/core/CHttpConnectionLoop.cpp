#include "webserver/core/CHttpConnectionLoop.h"

#include "platform/KernelSockets.h"
#include "webserver/core/CHttpRequestFrame.h"
#include "webserver/core/CWebServer.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>
#include <optional>
#include <vector>

namespace
{
// The client's address as text (the per-address key) and whether it is this machine.
std::string PeerAddress(const sockaddr_storage& peer, bool* loopback)
{
    char text[INET6_ADDRSTRLEN] = "";
    *loopback = false;
    if (peer.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&peer);
        *loopback = (ntohl(in->sin_addr.s_addr) >> 24) == 127;
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    } else if (peer.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&peer);
        *loopback = IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr) ||
                    (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr) && in6->sin6_addr.s6_addr[12] == 127);
        ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    }
    return text;
}

constexpr size_t kInputCapacity = CHttpRequestFrame::kMaxHeader + CHttpRequestFrame::kMaxBody;
// How long the listener rests after the process ran out of descriptors, unless a connection
// closes sooner.
constexpr auto kAcceptPause = std::chrono::milliseconds(250);

int OpenSpare()
{
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}
}

CHttpConnectionLoop::CHttpConnectionLoop(CWebServer& server, CConnectionQuota& quota, int32_t index)
    : server(server), quota(quota), index(index), answerer(&server)
{
    poller = ::epoll_create1(EPOLL_CLOEXEC);
    wakeUp = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = wakeUp;
    ::epoll_ctl(poller, EPOLL_CTL_ADD, wakeUp, &event);
    spare = OpenSpare();
}

CHttpConnectionLoop::~CHttpConnectionLoop()
{
    CloseAll();
    TakeReturned();
    if (spare >= 0)
        ::close(spare);
    if (wakeUp >= 0)
        ::close(wakeUp);
    if (poller >= 0)
        ::close(poller);
}

void CHttpConnectionLoop::Poll(int listenSocket, int milliseconds)
{
    CloseIfAsked();
    if (acceptPaused && CHttpConnection::Clock::now() >= acceptPausedUntil)
        acceptPaused = false;
    if (listenSocket != watchedListen && listenSocket >= 0 && !acceptPaused) {
        // Every loop watches the socket; one of them is woken for each new connection.
        epoll_event event{};
        event.events = EPOLLIN | EPOLLEXCLUSIVE;
        event.data.fd = listenSocket;
        ::epoll_ctl(poller, EPOLL_CTL_ADD, listenSocket, &event);
        watchedListen = listenSocket;
    }
    epoll_event events[64];
    const int ready = ::epoll_wait(poller, events, 64, milliseconds < 0 ? UntilNextDeadline() : milliseconds);
    for (int i = 0; i < ready; ++i) {
        const int fd = events[i].data.fd;
        if (fd == wakeUp) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t ignored = ::read(wakeUp, &count, sizeof count);
        } else if (fd == listenSocket) {
            Accept(listenSocket);
        } else if (auto found = held.find(fd); found != held.end()) {
            Advance(found->second.get());
        }
    }
    TakeReturned();
    CloseExpired();
    CloseIfAsked();
}

void CHttpConnectionLoop::Accept(int listenSocket)
{
    for (;;) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int client =
            ::accept4(listenSocket, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) {
            if (errno == EMFILE || errno == ENFILE)
                PauseAccepting(listenSocket);
            return;   // none waiting, or out of descriptors
        }
        bool loopback = false;
        std::string address = PeerAddress(peer, &loopback);
        // Full, in all or for this address: the surplus connection is refused, none open is lost.
        uint32_t generation = 0;
        CConnectionQuota::Place place{index, client, 0}, makeRoom;
        if (!quota.Take(address, &place, &generation, &makeRoom)) {
            closesocket(client);
            continue;
        }
        if (makeRoom.loop == index)
            CloseChosen(makeRoom);
        else if (makeRoom.loop >= 0)
            server.CloseToMakeRoom(makeRoom);
        auto connection = std::make_unique<CHttpConnection>(client, loopback, std::move(address),
                                                            server.IsHttps() ? server.GetTlsContext() : nullptr);
        connection->generation = generation;
        connection->ticket = place.ticket;
        connection->loop = index;
        connection->deadline = CHttpConnection::Clock::now() + std::chrono::milliseconds(server.GetConnectionTimeout());
        CHttpConnection* raw = connection.get();
        held[client] = std::move(connection);
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = client;
        ::epoll_ctl(poller, EPOLL_CTL_ADD, client, &event);
        if (!raw->IsValid())
            Close(raw);
        else
            Advance(raw);   // a client that writes at once saves a pass
        // One a pass: the socket stays ready while more wait, so the next pass, here or in
        // another loop, takes the next one and the loops share a burst of new connections.
        return;
    }
}

void CHttpConnectionLoop::PauseAccepting(int listenSocket)
{
    // The spare descriptor makes room for one accept: the newcomer is told at once instead of
    // waiting in the backlog, and the listener, still ready, is not watched for a while.
    if (spare < 0)
        spare = OpenSpare();
    if (spare >= 0) {
        ::close(spare);
        const int newcomer = ::accept4(listenSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (newcomer >= 0)
            ::close(newcomer);
        spare = OpenSpare();
    }
    ::epoll_ctl(poller, EPOLL_CTL_DEL, listenSocket, nullptr);
    watchedListen = -1;
    acceptPaused = true;
    acceptPausedUntil = CHttpConnection::Clock::now() + kAcceptPause;
}

void CHttpConnectionLoop::Watch(CHttpConnection* connection, uint32_t events)
{
    epoll_event event{};
    event.events = events;
    event.data.fd = connection->Socket();
    ::epoll_ctl(poller, EPOLL_CTL_MOD, connection->Socket(), &event);
}

void CHttpConnectionLoop::Advance(CHttpConnection* connection)
{
    using Io = CHttpConnection::Io;
    // Each step either moves the connection to its next phase (and the loop goes on with it)
    // or leaves it waiting, at a worker or closed: then the loop ends without touching it.
    for (;;) {
        switch (connection->phase) {
        case CHttpConnection::Phase::kHandshake: {
            const Io result = connection->Handshake();
            if (result == Io::kFailed) {
                Close(connection);
                return;
            }
            if (result != Io::kDone) {
                Watch(connection, result == Io::kWantWrite ? EPOLLOUT : EPOLLIN);
                return;
            }
            break;   // read-ahead may already hold the first request: read on without waiting
        }
        case CHttpConnection::Phase::kReading:
            if (!ReadRequest(connection))
                return;
            break;
        case CHttpConnection::Phase::kWriting: {
            const Io result = connection->Write();
            if (result == Io::kDone) {
                if (!FinishAnswer(connection))
                    return;
                break;   // a pipelined request may be here already
            }
            if (result == Io::kFailed) {
                Close(connection);
                return;
            }
            // A peer that takes nothing for a whole time-out is given up.
            connection->deadline =
                CHttpConnection::Clock::now() + std::chrono::milliseconds(server.GetConnectionTimeout());
            Watch(connection, result == Io::kWantRead ? EPOLLIN : EPOLLOUT);
            return;
        }
        case CHttpConnection::Phase::kAnswering:
            return;
        }
    }
}

bool CHttpConnectionLoop::ReadRequest(CHttpConnection* connection)
{
    using Io = CHttpConnection::Io;
    const Io result = connection->Read(kInputCapacity);
    if (result == Io::kFailed) {
        Close(connection);
        return false;
    }
    size_t headerLength = 0, requestLength = 0;
    switch (CHttpRequestFrame::Measure(connection->input, &headerLength, &requestLength)) {
    case CHttpRequestFrame::Result::kComplete: {
        connection->headerLength = headerLength;
        connection->requestLength = requestLength;
        if (!quota.Busy(connection->generation, connection->ticket)) {
            Close(connection);   // chosen to make room for a newcomer meanwhile
            return false;
        }
        connection->phase = CHttpConnection::Phase::kAnswering;
        // What is in memory is answered here: no hand-over to a worker and back.
        if (answerer.Answer(*connection, true)) {
            if (connection->output.empty()) {
                Close(connection);   // refused unanswered
                return false;
            }
            connection->phase = CHttpConnection::Phase::kWriting;
            return true;
        }
        const int fd = connection->Socket();
        ::epoll_ctl(poller, EPOLL_CTL_DEL, fd, nullptr);
        auto found = held.find(fd);
        std::unique_ptr<CHttpConnection> owned = std::move(found->second);
        held.erase(found);
        server.QueueConnection(std::move(owned));
        return false;
    }
    case CHttpRequestFrame::Result::kInvalid:
        Refuse(connection, "400 Bad Request");
        return true;
    // Too large: answered and closed, without reading further.
    case CHttpRequestFrame::Result::kRequestLineTooLong:
        Refuse(connection, "414 URI Too Long");
        return true;
    case CHttpRequestFrame::Result::kHeaderTooLarge:
        Refuse(connection, "431 Request Header Fields Too Large");
        return true;
    case CHttpRequestFrame::Result::kBodyTooLarge:
        Refuse(connection, "413 Content Too Large");
        return true;
    case CHttpRequestFrame::Result::kIncomplete:
        break;
    }
    if (connection->PeerClosed() || result == Io::kDone) {
        Close(connection);   // ended, or filled the buffer, before the request was whole
        return false;
    }
    Watch(connection, result == Io::kWantWrite ? EPOLLOUT : EPOLLIN);
    return false;
}

void CHttpConnectionLoop::Refuse(CHttpConnection* connection, const char* status)
{
    connection->ClearOutput();
    connection->output = std::string("HTTP/1.1 ") + status +
                         "\r\nContent-Type: text/plain\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    connection->keepAlive = false;
    connection->input.clear();
    connection->phase = CHttpConnection::Phase::kWriting;
}

bool CHttpConnectionLoop::FinishAnswer(CHttpConnection* connection)
{
    ++connection->served;
    if (!connection->keepAlive || connection->PeerClosed() || connection->served >= CHttpConnection::kMaxRequests) {
        Close(connection);
        return false;
    }
    connection->ClearOutput();
    connection->phase = CHttpConnection::Phase::kReading;
    quota.Idle(connection->generation, connection->ticket);
    connection->deadline = CHttpConnection::Clock::now() + std::chrono::milliseconds(server.GetConnectionTimeout());
    return true;
}

void CHttpConnectionLoop::Close(CHttpConnection* connection)
{
    const int fd = connection->Socket();
    ::epoll_ctl(poller, EPOLL_CTL_DEL, fd, nullptr);
    auto found = held.find(fd);
    if (found == held.end())
        return;
    std::unique_ptr<CHttpConnection> owned = std::move(found->second);
    held.erase(found);
    Release(std::move(owned));
}

void CHttpConnectionLoop::Release(std::unique_ptr<CHttpConnection> connection)
{
    quota.Release(connection->generation, connection->ticket);
    connection.reset();
    acceptPaused = false;   // a descriptor is free again
}

void CHttpConnectionLoop::Return(std::unique_ptr<CHttpConnection> connection)
{
    {
        std::lock_guard guard(returnedLock);
        returned.push_back(std::move(connection));
    }
    Wake();
}

void CHttpConnectionLoop::Wake()
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wakeUp, &one, sizeof one);
}

void CHttpConnectionLoop::CloseToMakeRoom(const CConnectionQuota::Place& place)
{
    {
        std::lock_guard guard(returnedLock);
        toClose.push_back(place);
    }
    Wake();
}

void CHttpConnectionLoop::CloseChosen(const CConnectionQuota::Place& place)
{
    // The socket may be another connection's by now: the ticket tells.
    auto found = held.find(place.socket);
    if (found != held.end() && found->second->ticket == place.ticket)
        Close(found->second.get());
}

void CHttpConnectionLoop::TakeReturned()
{
    std::deque<std::unique_ptr<CHttpConnection>> back;
    std::vector<CConnectionQuota::Place> chosen;
    {
        std::lock_guard guard(returnedLock);
        back.swap(returned);
        chosen.swap(toClose);
    }
    for (const CConnectionQuota::Place& place : chosen)
        CloseChosen(place);
    for (auto& connection : back) {
        if (connection->generation != quota.Generation() || connection->output.empty()) {
            Release(std::move(connection));   // stopped meanwhile, or closed unanswered
            continue;
        }
        const int fd = connection->Socket();
        CHttpConnection* raw = connection.get();
        raw->phase = CHttpConnection::Phase::kWriting;
        held[fd] = std::move(connection);
        epoll_event event{};
        event.events = EPOLLOUT;
        event.data.fd = fd;
        ::epoll_ctl(poller, EPOLL_CTL_ADD, fd, &event);
        Advance(raw);
    }
}

void CHttpConnectionLoop::CloseExpired()
{
    const auto now = CHttpConnection::Clock::now();
    std::vector<CHttpConnection*> expired;
    for (const auto& [fd, connection] : held)
        if (connection->deadline <= now)
            expired.push_back(connection.get());
    for (CHttpConnection* connection : expired)
        Close(connection);
}

int CHttpConnectionLoop::UntilNextDeadline() const
{
    std::optional<CHttpConnection::Clock::time_point> next;
    if (acceptPaused)
        next = acceptPausedUntil;
    for (const auto& [fd, connection] : held)
        if (!next || connection->deadline < *next)
            next = connection->deadline;
    if (!next)
        return -1;
    // Rounded up: a wait that ends a moment before the deadline would only come round again.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - CHttpConnection::Clock::now());
    return static_cast<int>(std::clamp<int64_t>(left.count(), 0, std::numeric_limits<int>::max()));
}

void CHttpConnectionLoop::CloseAll()
{
    // Released one by one: one accepted after the counts started afresh is counted.
    for (auto& [fd, connection] : held) {
        ::epoll_ctl(poller, EPOLL_CTL_DEL, fd, nullptr);
        Release(std::move(connection));
    }
    held.clear();
    if (watchedListen >= 0)
        ::epoll_ctl(poller, EPOLL_CTL_DEL, watchedListen, nullptr);   // fails when it is closed already
    watchedListen = -1;
}

void CHttpConnectionLoop::RequestCloseAll()
{
    closeWanted = true;
    Wake();
}

bool CHttpConnectionLoop::WaitClosed(int milliseconds)
{
    std::unique_lock guard(closeLock);
    return closeDone.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return !closeWanted.load(); });
}

void CHttpConnectionLoop::CloseIfAsked()
{
    if (!closeWanted.load())
        return;
    CloseAll();
    {
        std::lock_guard guard(closeLock);
        closeWanted = false;
    }
    closeDone.notify_all();
}
