/*
 * Carries a dialogue of commands and numbered replies over one TCP socket, plain at first and
 * encrypted once StartTls has succeeded. Connect must come first; from then on SendAll and
 * ReadReply choose between TLS and the bare socket by whether ssl is set. Received bytes gather in
 * pending, from which ReadReply takes whole lines, leaving the surplus for the next call. The
 * socket is blocking with a timeout for writes, and non-blocking under a deadline for the
 * handshake and for reads. Failures leave their reason in lastError.
 */
#include "mail/CMailConnection.h"

#include "platform/KernelSockets.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace {

bool IsIpAddress(const std::string& host)
{
    // 16 bytes hold an IPv6 address, the larger of the two kinds.
    unsigned char scratch[16];
    return inet_pton(AF_INET, host.c_str(), scratch) == 1 || inet_pton(AF_INET6, host.c_str(), scratch) == 1;
}

std::string OpenSslError()
{
    const unsigned long code = ERR_get_error();
    // The queue is emptied so that a later failure does not report an error left over from this
    // one.
    ERR_clear_error();
    if (code == 0) return "connection closed";
    char text[256];
    ERR_error_string_n(code, text, sizeof(text));
    return text;
}

// connect() with a limit: non-blocking, then wait until the socket is writable.
bool ConnectWithin(SOCKET s, const sockaddr* address, socklen_t length, uint32_t milliseconds)
{
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
    if (connect(s, address, length) != 0) {
        // "Would block" means that the connection is still being set up; another error is final.
        if (WSAGetLastError() != WSAEWOULDBLOCK) return false;
        // poll, not select: a descriptor past 1,023 (the open-file limit is raised) fits no fd_set.
        pollfd writable{s, POLLOUT, 0};
        if (poll(&writable, 1, static_cast<int>(milliseconds)) != 1) return false;
        // A socket also becomes writable when the attempt has failed, so the outcome has to be
        // read from SO_ERROR.
        int error = 0;
        socklen_t size = sizeof(error);
        if (getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return false;
    }
    u_long off = 0;
    // Blocking again, as SendAll expects. After a failure the mode is left as it is, because
    // Connect closes that socket.
    return ioctlsocket(s, FIONBIO, &off) == 0;
}

// Makes the socket non-blocking for a scope, then blocking again: waits inside are the poll's,
// bounded by a deadline.
class NonBlocking {
public:
    explicit NonBlocking(SOCKET s) : s(s)
    {
        u_long on = 1;
        ioctlsocket(s, FIONBIO, &on);
    }
    ~NonBlocking()
    {
        u_long off = 0;
        ioctlsocket(s, FIONBIO, &off);
    }
    // A copy's destructor would make the socket blocking while the first object still counts on
    // the opposite.
    NonBlocking(const NonBlocking&) = delete;
    NonBlocking& operator=(const NonBlocking&) = delete;

private:
    SOCKET s;
};

// Waits until the socket is ready for `events` or the deadline has passed: false then.
bool WaitUntil(SOCKET s, short events, std::chrono::steady_clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd ready{s, events, 0};
    // An error from poll (-1) counts as ready too: the caller then repeats its socket call, which
    // reports the real state, and the deadline still ends the loop.
    return left > 0 && poll(&ready, 1, static_cast<int>(left)) != 0;
}

}  // namespace

CMailConnection::CMailConnection() = default;

CMailConnection::~CMailConnection()
{
    Close();
}

bool CMailConnection::Fail(const std::string& why)
{
    // Returning false lets callers record the reason and leave in one statement.
    lastError = why;
    return false;
}

bool CMailConnection::Connect(const std::string& host, int port)
{
    // Drops an earlier connection with its TLS state and unread bytes, and sets socket to invalid,
    // which the last line relies on.
    Close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (host.empty() || getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return Fail("host not found");
    // The addresses are tried in the order found until one answers. Each has the full timeout, so
    // three silent addresses can take three times as long.
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        SOCKET s = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (s == INVALID_SOCKET) continue;
        if (ConnectWithin(s, a->ai_addr, a->ai_addrlen, timeout) && SetSocketTimeout(s, timeout) == 0) {
            socket = s;
            break;
        }
        closesocket(s);
    }
    freeaddrinfo(found);
    return socket != INVALID_SOCKET || Fail("connection refused or timed out");
}

bool CMailConnection::StartTls(const std::string& host)
{
    if (socket == INVALID_SOCKET) return Fail("not connected");
    context = SSL_CTX_new(TLS_client_method());
    if (context == nullptr) return Fail(OpenSslError());
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    // With this mode the handshake itself fails when the certificate does not verify.
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    // A named authority file replaces the system's default authorities; it is not added to them.
    const bool authorities = authorityFile.empty()
                                 ? SSL_CTX_set_default_verify_paths(context) == 1
                                 : SSL_CTX_load_verify_locations(context, authorityFile.c_str(), nullptr) == 1;
    if (!authorities) return Fail("certificate authorities not readable");
    ssl = SSL_new(context);
    if (ssl == nullptr) return Fail(OpenSslError());
    X509_VERIFY_PARAM* check = SSL_get0_param(ssl);
    // An address is matched against the certificate's IP entries and no server name is sent, since
    // that extension carries host names only.
    if (IsIpAddress(host)) {
        if (X509_VERIFY_PARAM_set1_ip_asc(check, host.c_str()) != 1) return Fail("bad address");
    } else {
        // Tells the server which name is wanted, so that one serving several names can choose the
        // fitting certificate; the name is checked separately below.
        SSL_set_tlsext_host_name(ssl, host.c_str());
        // A star may not stand for just a part of a name's label.
        X509_VERIFY_PARAM_set_hostflags(check, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        if (SSL_set1_host(ssl, host.c_str()) != 1) return Fail("bad host name");
    }
    // OpenSSL does not take over the descriptor here, so Close still has to close the socket
    // itself.
    SSL_set_fd(ssl, socket);
    if (!HandshakeWithin(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout))) {
        // Read before ssl is freed. A certificate error is the most telling reason, then the
        // timeout noted by HandshakeWithin, and only then OpenSSL's own error.
        const long verified = SSL_get_verify_result(ssl);
        std::string why = verified != X509_V_OK ? X509_verify_cert_error_string(verified)
                          : lastError.empty()     ? OpenSslError()
                                                  : lastError;
        SSL_free(ssl);
        // Null again so that Close does not free it a second time.
        ssl = nullptr;
        return Fail("TLS: " + why);
    }
    // Nothing the server sent before the handshake may count as a reply inside TLS.
    pending.clear();
    return true;
}

bool CMailConnection::HandshakeWithin(std::chrono::steady_clock::time_point deadline)
{
    // Non-blocking, like a reply: the handshake as a whole ends at the deadline, however
    // slowly the server drips its bytes.
    lastError.clear();
    const NonBlocking nonBlocking(socket);
    for (;;) {
        // Repeated calls carry the same handshake on from where it stopped.
        const int result = SSL_connect(ssl);
        if (result == 1) return true;
        const int error = SSL_get_error(ssl, result);
        // lastError stays empty here, which makes StartTls look for the reason elsewhere.
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) return false;
        if (!WaitUntil(socket, error == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN, deadline)) {
            lastError = "no handshake in time";
            return false;
        }
    }
}

void CMailConnection::Close()
{
    // TLS is ended while the socket is still open, because the closing notice is sent through it.
    // Each handle is reset, so a repeated call does nothing.
    if (ssl != nullptr) {
        SSL_shutdown(ssl);
        SSL_free(ssl);
        ssl = nullptr;
    }
    if (context != nullptr) {
        SSL_CTX_free(context);
        context = nullptr;
    }
    if (socket != INVALID_SOCKET) {
        closesocket(socket);
        socket = INVALID_SOCKET;
    }
    pending.clear();
}

bool CMailConnection::SendAll(const std::string& data)
{
    if (socket == INVALID_SOCKET) return Fail("not connected");
    size_t done = 0;
    while (done < data.size()) {
        // At most 1 MiB per call, so the length fits the int that SSL_write takes.
        const size_t chunk = std::min<size_t>(data.size() - done, 1 << 20);
        long sent = 0;
        if (ssl != nullptr) {
            sent = SSL_write(ssl, data.data() + done, static_cast<int>(chunk));
            if (sent <= 0) return Fail("TLS write: " + OpenSslError());
        } else {
            sent = send(socket, data.data() + done, chunk, 0);
            if (sent == SOCKET_ERROR) {
                // Nothing was sent, so the same piece is tried again.
                if (WSAGetLastError() == WSAEINTR) continue;
                // On this blocking socket "would block" means that the send timeout has run out.
                return Fail(WSAGetLastError() == WSAEWOULDBLOCK ? "write timed out" : "write failed");
            }
        }
        // A call may take fewer bytes than offered; the next round goes on behind them.
        done += static_cast<size_t>(sent);
    }
    return true;
}

bool CMailConnection::ReadMore(std::chrono::steady_clock::time_point deadline)
{
    // Non-blocking while reading: the wait is the poll's, bounded by what is left of the
    // deadline, so a server dripping one byte at a time cannot stretch the reply.
    const NonBlocking nonBlocking(socket);
    char buffer[4096];
    for (;;) {
        short wanted = POLLIN;
        if (ssl != nullptr) {
            // Read before waiting: OpenSSL may already hold decrypted bytes, and then poll could
            // wait for data that has long arrived.
            const int got = SSL_read(ssl, buffer, sizeof(buffer));
            if (got > 0) {
                pending.append(buffer, static_cast<size_t>(got));
                return true;
            }
            const int error = SSL_get_error(ssl, got);
            // TLS may have to send something of its own before it can read on.
            if (error == SSL_ERROR_WANT_WRITE) {
                wanted = POLLOUT;
            } else if (error != SSL_ERROR_WANT_READ) {
                // Left in the queue, the error could be mistaken for the cause of a later call's
                // failure.
                ERR_clear_error();
                return Fail(error == SSL_ERROR_ZERO_RETURN ? "connection closed" : "TLS read failed");
            }
        } else {
            const long got = recv(socket, buffer, sizeof(buffer), 0);
            if (got > 0) {
                pending.append(buffer, static_cast<size_t>(got));
                return true;
            }
            if (got == 0) return Fail("connection closed");
            if (WSAGetLastError() != WSAEWOULDBLOCK && WSAGetLastError() != WSAEINTR) return Fail("read failed");
        }
        if (!WaitUntil(socket, wanted, deadline)) return Fail("no answer in time");
    }
}

// Returns the three-digit code of the last line, or -1 with the reason in lastError. "250-SIZE"
// followed by "250 OK" gives 250 and both lines in text, joined by a line feed.
int CMailConnection::ReadReply(std::string* text)
{
    if (text != nullptr) text->clear();
    if (socket == INVALID_SOCKET) {
        Fail("not connected");
        return -1;
    }
    size_t taken = 0;  // reply bytes consumed so far
    // One deadline for the whole reply, however its bytes arrive.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    for (;;) {
        // One read may bring several lines, so pending is searched before more is fetched.
        const size_t end = pending.find('\n');
        if (end == std::string::npos) {
            // The unfinished line counts too, otherwise a line that never ends would grow without
            // limit.
            if (pending.size() + taken > kMaxReply) {
                Fail("reply too long");
                return -1;
            }
            if (!ReadMore(deadline)) return -1;
            continue;
        }
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        taken += end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (taken > kMaxReply) {
            Fail("reply too long");
            return -1;
        }
        // Three digits are made certain here, so the std::stoi below cannot throw.
        if (line.size() < 3 || !std::isdigit(static_cast<unsigned char>(line[0])) ||
            !std::isdigit(static_cast<unsigned char>(line[1])) || !std::isdigit(static_cast<unsigned char>(line[2])) ||
            (line.size() > 3 && line[3] != ' ' && line[3] != '-')) {
            Fail("not a reply: " + line.substr(0, 80));
            return -1;
        }
        if (text != nullptr) {
            if (!text->empty()) text->push_back('\n');
            text->append(line);
        }
        // A hyphen after the code announces another line; a blank or nothing at all ends the
        // reply.
        if (line.size() == 3 || line[3] == ' ') return std::stoi(line.substr(0, 3));
    }
}
