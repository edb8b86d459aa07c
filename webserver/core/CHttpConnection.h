// One accepted connection of the web server, which the connection loop and a worker hold in
// turn: the non-blocking socket and its TLS state, the bytes read and not yet answered, the
// answer still to be written and the deadline of what the connection waits for now. It closes
// its socket when it goes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

class CHttpConnection
{
public:
    using Clock = std::chrono::steady_clock;
    enum class Phase { kHandshake, kReading, kAnswering, kWriting };
    enum class Io { kDone, kWantRead, kWantWrite, kFailed };
    static constexpr int32_t kMaxRequests = 1000;   // answered on one connection, at most

    // Takes the socket over and makes it non-blocking; with a TLS context the connection starts
    // with the handshake.
    CHttpConnection(int socket, bool loopback, std::string peer, SSL_CTX* tlsContext);
    ~CHttpConnection();
    CHttpConnection(const CHttpConnection&) = delete;
    CHttpConnection& operator=(const CHttpConnection&) = delete;

    // Continues the TLS handshake: kDone when it is complete.
    Io Handshake();
    // Reads what has arrived until the socket would block or `capacity` bytes are held:
    // kWantRead, kDone when the buffer is full, kFailed on an error. The peer's end of sending
    // sets PeerClosed and gives kWantRead: what it sent before may still be answered.
    Io Read(size_t capacity);
    // Writes the rest of the answer: kDone when all of it is out.
    Io Write();
    // After a written answer: the next request starts on a fresh output buffer.
    void ClearOutput();

    int Socket() const { return socket; }
    bool IsTls() const { return tls != nullptr; }
    bool IsLoopback() const { return loopback; }
    const std::string& Peer() const { return peer; }
    bool PeerClosed() const { return peerClosed; }
    bool IsValid() const { return socket >= 0 && (!wantsTls || tls); }

    Phase phase = Phase::kReading;
    Clock::time_point deadline;
    std::string input;            // received, not yet answered
    size_t headerLength = 0;      // of the complete request at the front of input
    size_t requestLength = 0;     // its header and body
    std::string output;           // the answer being written
    size_t written = 0;
    bool keepAlive = false;       // after the answer, wait for the next request
    int32_t served = 0;           // requests answered on this connection
    uint32_t generation = 0;      // the server's run it was accepted in
    int32_t loop = 0;             // the connection loop it belongs to
    uint64_t ticket = 0;          // what the connection quota knows it by

private:
    Io TlsResult(int result);

    int socket;
    SSL* tls = nullptr;
    bool wantsTls;
    bool loopback;
    bool peerClosed = false;
    std::string peer;
};
