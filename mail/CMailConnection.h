// One TCP connection to a mail server, plain or through TLS, with a time-out on the connect and
// every write, one deadline for the TLS handshake and for each whole reply, and a reader for the server's numbered replies
// (single- and multi-line).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

struct ssl_ctx_st;
struct ssl_st;

class CMailConnection
{
public:
    // Longest reply the reader keeps; a server that sends more is treated as broken.
    static constexpr size_t kMaxReply = 65536;

    CMailConnection();
    CMailConnection(const CMailConnection&) = delete;
    CMailConnection& operator=(const CMailConnection&) = delete;
    ~CMailConnection();

    // Connecting and each write end after this many milliseconds, and so does each whole reply
    // (however many reads it takes).
    void SetTimeout(uint32_t milliseconds) { timeout = milliseconds; }
    // Certificates are checked against the system's authorities, or against this file of
    // authorities when one is set.
    void SetAuthorityFile(const std::string& path) { authorityFile = path; }

    // Looks the host up (IPv4 and IPv6) and connects to the first address that answers.
    bool Connect(const std::string& host, int port);
    // Starts TLS over the open connection, checking the server's certificate chain and that
    // the certificate names `host` (a name or an IP address); the handshake as a whole ends
    // after the time-out, like a reply.
    bool StartTls(const std::string& host);
    bool IsTls() const { return ssl != nullptr; }
    void Close();

    bool SendAll(const std::string& data);
    // Reads one reply: lines "NNN-text" continue it, "NNN text" (or "NNN") ends it. Returns the
    // code of the last line, or -1 when the connection broke, timed out or sent no valid reply.
    // `text` receives the reply's lines (CR LF removed, joined by LF).
    int ReadReply(std::string* text = nullptr);
    // Why the last call failed, in words for the log (never holds data that was sent).
    const std::string& LastError() const { return lastError; }

private:
    bool ReadMore(std::chrono::steady_clock::time_point deadline);
    // Runs the TLS handshake until it completes, fails or the deadline passes (lastError then
    // says so).
    bool HandshakeWithin(std::chrono::steady_clock::time_point deadline);
    bool Fail(const std::string& why);

    int socket = -1;
    ssl_ctx_st* context = nullptr;
    ssl_st* ssl = nullptr;
    uint32_t timeout = 30000;
    std::string authorityFile;
    std::string pending;  // bytes received but not yet taken as reply lines
    std::string lastError;
};
