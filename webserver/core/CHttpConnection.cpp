/*
 * Moves bytes between a non-blocking socket, plain or TLS, and the input and output buffers. Each
 * step goes as far as it can and then reports whether it is done, has failed, or must be called
 * again once the socket is readable or writable. With TLS, Handshake has to finish before Read and
 * Write are of use.
 */
#include "webserver/core/CHttpConnection.h"

#include "platform/KernelSockets.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

CHttpConnection::CHttpConnection(int socket, bool loopback, std::string peer, SSL_CTX* tlsContext)
    : socket(socket), wantsTls(tlsContext != nullptr), loopback(loopback), peer(std::move(peer))
{
    if (socket < 0)
        return;
    ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK);
    int noDelay = 1;   // answers are written whole; nothing gains from waiting to coalesce
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    if (tlsContext) {
        tls = SSL_new(tlsContext);
        if (tls && SSL_set_fd(tls, socket) != 1) {
            SSL_free(tls);
            tls = nullptr;
        }
        // Set even when the TLS object could not be made: Handshake then fails, and the connection
        // does not fall back to plain text.
        phase = Phase::kHandshake;
    }
}

CHttpConnection::~CHttpConnection()
{
    if (tls) {
        if (phase != Phase::kHandshake)
            SSL_shutdown(tls);   // one try: the socket does not wait
        SSL_free(tls);
        ERR_clear_error();
    }
    if (socket >= 0)
        closesocket(socket);
}

CHttpConnection::Io CHttpConnection::TlsResult(int result)
{
    switch (SSL_get_error(tls, result)) {
    case SSL_ERROR_WANT_READ:
        return Io::kWantRead;
    case SSL_ERROR_WANT_WRITE:
        return Io::kWantWrite;
    default:
        ERR_clear_error();   // the queue is per thread; a stale entry would confuse the next call
        return Io::kFailed;
    }
}

CHttpConnection::Io CHttpConnection::Handshake()
{
    if (!tls)
        return Io::kFailed;
    // Called again after each want-read or want-write; OpenSSL carries on from where the handshake
    // stopped.
    const int result = SSL_accept(tls);
    if (result == 1) {
        phase = Phase::kReading;
        return Io::kDone;
    }
    return TlsResult(result);
}

CHttpConnection::Io CHttpConnection::Read(size_t capacity)
{
    char chunk[16384];
    // Done means that the input has reached the capacity, not that a request is complete. With
    // less data the loop ends in kWantRead, and what has arrived stays in input. For a capacity of
    // 20000 the first pass asks for 16384 bytes and, if it gets them all, the second for 3616.
    while (input.size() < capacity) {
        const size_t wanted = std::min(sizeof chunk, capacity - input.size());
        if (tls) {
            size_t got = 0;
            const int result = SSL_read_ex(tls, chunk, wanted, &got);
            if (result == 1) {
                input.append(chunk, got);
                continue;
            }
            const int error = SSL_get_error(tls, result);
            if (error == SSL_ERROR_ZERO_RETURN || error == SSL_ERROR_SYSCALL) {
                // The peer stopped sending (with or without close_notify).
                ERR_clear_error();
                peerClosed = true;
                // The end of the stream is no failure, since input may still hold a whole request;
                // callers must look at peerClosed, or they would wait for data that never comes.
                return Io::kWantRead;
            }
            return TlsResult(result);
        }
        const long got = static_cast<long>(::recv(socket, chunk, wanted, 0));
        if (got > 0) {
            input.append(chunk, static_cast<size_t>(got));
            continue;
        }
        if (got == 0) {
            peerClosed = true;
            return Io::kWantRead;
        }
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? Io::kWantRead : Io::kFailed;
    }
    return Io::kDone;
}

CHttpConnection::Io CHttpConnection::Write()
{
    while (written < output.size()) {
        // A partial write resumes here on the next call. Output must stay unchanged until then,
        // because OpenSSL expects a repeated write to bring the same data.
        const char* data = output.data() + written;
        const size_t size = output.size() - written;
        if (tls) {
            size_t sent = 0;
            const int result = SSL_write_ex(tls, data, size, &sent);
            if (result != 1)
                return TlsResult(result);
            written += sent;
            continue;
        }
        // Without MSG_NOSIGNAL, sending to a peer that has gone would raise SIGPIPE, which by
        // default ends the process.
        const long sent = static_cast<long>(::send(socket, data, size, MSG_NOSIGNAL));
        if (sent > 0) {
            written += static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        return sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? Io::kWantWrite : Io::kFailed;
    }
    return Io::kDone;
}

void CHttpConnection::ClearOutput()
{
    // A big answer's buffer is let go; a small one is kept for the next answer.
    constexpr size_t kKeptCapacity = 256 * 1024;
    // clear() alone keeps the capacity, so swapping with an empty string is what frees the memory.
    if (output.capacity() > kKeptCapacity)
        std::string().swap(output);
    output.clear();
    written = 0;
}
