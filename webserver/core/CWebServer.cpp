/*
 * Runs the web server as a small state machine. StartListening binds the socket and, like
 * StopListening and Rebind, sets a state that the thread in Run acts on. Run polls loop 0 itself,
 * while the other loops have threads of their own. Connections wait in the ring between
 * QueueConnection and TakeConnection, and ReturnConnection hands one back to the loop it names. A
 * further thread flushes the user manager and the view counts during a run. The state, the
 * sessions and the ring each have their own lock.
 */
#include "webserver/core/CWebServer.h"

#include "core/ApplicationGlobals.h"
#include "core/BusCodes.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "platform/KernelSockets.h"
#include "webserver/CUserManager.h"
#include "webserver/core/CHttpConnection.h"
#include "webserver/core/CHttpConnectionLoop.h"
#include "webserver/core/CHttpRequest.h"
#include "webserver/core/CSelfSignedCertificate.h"

#include <openssl/ssl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

// The gate raises 0 places to 1: 8 workers give 4 places, 1 worker gives 1. The quota needs
// this->maxConnections, since the bare name is the parameter, which may be zero or negative.
CWebServer::CWebServer(int32_t workerCount, int32_t maxConnections)
    : previewDecodes(workerCount / 2), workerCount(workerCount), maxConnections(maxConnections > 0 ? maxConnections : 1),
      quota(static_cast<size_t>(this->maxConnections))
{
    for (int32_t i = 0; i < kLoops; ++i)
        loops.push_back(std::make_unique<CHttpConnectionLoop>(*this, quota, i));
    WSADATA data;
    WSAStartup(MAKEWORD(1, 1), &data);   // also keeps a send to a closed peer from raising SIGPIPE
    if (g_controler)
        g_controler->AddListener(this);
}

// The threads end before anything they use is taken down. The views are flushed after the workers
// that count them are gone, so the last ones are included.
CWebServer::~CWebServer()
{
    CheckStoppedByDerived(typeid(CWebServer));
    StopThreads();
    DrainSockets();
    loops.clear();
    CloseListenSocket();
    previewViews.Flush(catalogue);
    FreeTls();
    WSACleanup();
}

void CWebServer::StopThreads()
{
    if (g_controler)
        g_controler->RemoveListener(this);
    Kill(INFINITE);
    StopLoops();
    StopWorkers();
}

bool CWebServer::HandleMessage(int32_t code, BusWord word1, BusWord, BusWord)
{
    if (code != bus::kWebUsersChanged)
        return false;
    if (word1 == 1 && userManager)
        userManager->Reload();
    return true;
}

// Each part before Start adds only what is not there yet, so a second call doubles no worker or
// loop thread. Loop threads begin at index 1, because Run polls loop 0.
void CWebServer::StartThread()
{
    for (int32_t i = static_cast<int32_t>(workers.size()); i < workerCount; ++i) {
        workers.push_back(std::make_unique<CHttpRequest>(this));
        workers.back()->Start();
    }
    loopsStopping = false;
    for (size_t i = loopThreads.size() + 1; i < loops.size(); ++i) {
        loopThreads.emplace_back([this, loop = loops[i].get()] {
            while (!loopsStopping.load()) {
                // Outside a run the loop takes no new connection.
                const int listening = state.load() == kRunning ? listenSocket.load() : -1;
                loop->Poll(listening, -1);
            }
            loop->CloseAll();
        });
    }
    if (!flushThread.joinable()) {
        flushThread = std::thread([this] {
            std::unique_lock lock(stateLock);
            while (!loopsStopping.load()) {
                // Asleep until a run starts; a stop writes what is left itself.
                stateChanged.wait(lock, [this] { return loopsStopping.load() || state.load() == kRunning; });
                // True only when stopping; otherwise a pass follows every 50 ms, and FlushIfDue
                // decides whether there is something to write.
                if (stateChanged.wait_for(lock, std::chrono::milliseconds(50), [this] { return loopsStopping.load(); }))
                    break;
                if (state.load() != kRunning)
                    continue;
                // SetState and StopLoops need this lock, so it is not held while the flushes
                // write.
                lock.unlock();
                if (userManager)
                    userManager->FlushIfDue();
                previewViews.FlushIfDue(catalogue);
                lock.lock();
            }
        });
    }
    Start();
}

void CWebServer::StopLoops()
{
    {
        std::lock_guard guard(stateLock);
        // Set under the lock: the flush thread could otherwise test the flag, miss the notify and
        // go back to sleep.
        loopsStopping = true;
    }
    stateChanged.notify_all();
    // A loop thread looks at the flag only between polls, so it is woken before the join.
    for (auto& loop : loops)
        loop->Wake();
    for (std::thread& thread : loopThreads)
        thread.join();
    loopThreads.clear();
    if (flushThread.joinable())
        flushThread.join();
}

// The loops with threads are all asked first and waited for afterwards, so that they close side by
// side. Loop 0 is closed directly, so this has to run on the thread that polls it. The bound by
// loopThreads leaves out loops without a running thread, which could not answer.
void CWebServer::CloseAllConnections()
{
    // Counted afresh first: what a worker still holds then releases nothing when it comes back.
    quota.Reset();
    for (size_t i = 1; i < loops.size() && i <= loopThreads.size(); ++i)
        loops[i]->RequestCloseAll();
    loops[0]->CloseAll();
    for (size_t i = 1; i < loops.size() && i <= loopThreads.size(); ++i)
        loops[i]->WaitClosed(2000);
}

void CWebServer::StopWorkers()
{
    for (auto& worker : workers)
        worker->Kill(INFINITE);
    workers.clear();
}

void CWebServer::SetSessionTimeout(int64_t seconds)
{
    std::lock_guard guard(sessionLock);
    sessions.SetTimeout(seconds);
}

void CWebServer::EndSessionsOf(int64_t accountId)
{
    std::lock_guard guard(sessionLock);
    sessions.RemoveSessionsOf(std::to_string(accountId).c_str());
}

// Returns 0 with the socket in listenSocket, or -2 with the reason in lastError. errno is turned
// into text before closesocket, which may change it.
int CWebServer::Bind()
{
    const int s = static_cast<int>(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (s < 0) {
        lastError = std::strerror(errno);
        return -2;
    }
    int reuse = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (!bindAddress.empty() && ::inet_pton(AF_INET, bindAddress.c_str(), &address.sin_addr) != 1) {
        lastError = "invalid address " + bindAddress;
        closesocket(s);
        return -2;
    }
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(s, SOMAXCONN) != 0) {
        lastError = std::strerror(errno);
        closesocket(s);
        return -2;
    }
    socklen_t length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    // Read back from the socket, because port 0 lets the system choose one.
    boundPort = ntohs(address.sin_port);
    lastError.clear();
    listenSocket = s;
    return 0;
}

void CWebServer::CloseListenSocket()
{
    // The exchange gives the descriptor to one caller only, so it is not closed twice.
    const int s = listenSocket.exchange(-1);
    if (s >= 0)
        closesocket(s);
    boundPort = 0;
}

int CWebServer::StartListening()
{
    // Run closes the socket and sets kIdle before it posts that the server stopped, so whoever
    // gets that message passes this test and may start again at once.
    if (state.load() != kIdle || listenSocket.load() >= 0)
        return -1;
    if (Bind() != 0)
        return -2;
    // Each connection is a descriptor: the run holds no more than the open-file limit leaves
    // beside the program's own files, so accepting never runs out of descriptors.
    const long room = FreeFileDescriptors() - kReservedFiles;
    // With a maximum of 1000 and room for 300, the run holds 300; with no room left it still gets
    // 1.
    quota.SetCapacity(static_cast<size_t>(std::clamp<long>(room, 1, maxConnections)));
    SetState(kStart);
    return 0;
}

void CWebServer::StopListening()
{
    SetState(kStop);
}

void CWebServer::Rebind()
{
    SetState(kRebind);
}

// The lock keeps the flush thread from missing the change between its test and its wait; the loops
// are woken so that their threads read the new state.
void CWebServer::SetState(int32_t next)
{
    {
        std::lock_guard guard(stateLock);
        state = next;
    }
    stateChanged.notify_all();
    for (auto& loop : loops)
        loop->Wake();
}

// Run may be in a poll of loop 0 without a time limit and looks at the stop request only after it.
void CWebServer::OnStop()
{
    if (!loops.empty())
        loops[0]->Wake();
}

void CWebServer::Post(int32_t code)
{
    if (g_controler)
        g_controler->Post(code, 0, 0, 0);
}

DWORD CWebServer::Run()
{
    while (!IsStopRequested()) {
        switch (state.load()) {
        case kStart:
            CloseAllConnections();
            DrainSockets();
            SetState(kRunning);
            Post(bus::kWebServerRunning);
            break;
        case kRunning:
            // In passes while it runs: the load meter follows the connections of every loop.
            loops[0]->Poll(listenSocket.load(), 20);
            if (loadMeter)
                loadMeter->Set(std::min(100, WaitingConnections() * kLoadPerConnection));
            break;
        case kStop:
        case kRebind: {
            // Kept now, because SetState(kIdle) overwrites the state before Post needs it. A
            // rebind differs from a stop only in that message: nothing here binds again.
            const bool rebind = state.load() == kRebind;
            CloseAllConnections();
            DrainSockets();
            CloseListenSocket();
            thumbnailCache.Clear();
            previewCache.Clear();
            if (userManager)
                userManager->Flush();
            previewViews.Flush(catalogue);
            SetState(kIdle);
            Post(rebind ? bus::kWebServerRebind : bus::kWebServerStopped);
            break;
        }
        default:
            if (loadMeter)
                loadMeter->Set(0);
            loops[0]->Poll(-1, -1);   // closes what the workers give back after a stop
        }
    }
    return 0;
}

void CWebServer::QueueConnection(std::unique_ptr<CHttpConnection> connection)
{
    std::lock_guard guard(ringLock);
    ring.push_back(std::move(connection));
    ringSignal.notify_one();
}

void CWebServer::WakeTakers()
{
    // Under the lock: a worker between its look at the stop and its wait would miss the wake.
    std::lock_guard guard(ringLock);
    ringSignal.notify_all();
}

void CWebServer::DrainSockets()
{
    std::lock_guard guard(ringLock);
    ring.clear();
}

int32_t CWebServer::WaitingConnections()
{
    return quota.Open();
}

// Null only when a stop is requested and the ring is empty: connections still queued are handed
// out even after the request.
std::unique_ptr<CHttpConnection> CWebServer::TakeConnection(const CThreadBase& taker)
{
    std::unique_lock guard(ringLock);
    ringSignal.wait(guard, [&] { return !ring.empty() || taker.IsStopRequested(); });
    if (ring.empty())
        return nullptr;
    std::unique_ptr<CHttpConnection> next = std::move(ring.front());
    ring.pop_front();
    return next;
}

void CWebServer::ReturnConnection(std::unique_ptr<CHttpConnection> connection)
{
    // A negative loop number becomes a huge index in the cast, so one comparison rejects it too;
    // the connection then goes with its pointer.
    const auto index = static_cast<size_t>(connection->loop);
    if (index < loops.size())
        loops[index]->Return(std::move(connection));
}

void CWebServer::CloseToMakeRoom(const CConnectionQuota::Place& place)
{
    const auto index = static_cast<size_t>(place.loop);
    if (index < loops.size())
        loops[index]->CloseToMakeRoom(place);
}

// Takes the block over and deletes it, so it must come from new. The TLS context sees the settings
// only at the next InitTls.
bool CWebServer::SetTlsSettings(WebServerSettings* block)
{
    if (!block)
        return false;
    settings = *block;
    delete block;
    return true;
}

int CWebServer::SetHttps(bool on)
{
    https = on;
    return on ? InitTls() : 0;
}

// Builds a new context from the settings. 0 is success; -99 means TLS is off in the settings, -1
// no context or ciphers, -3 no usable certificate, -4 no usable key, -5 a key that does not match
// the certificate.
int CWebServer::InitTls()
{
    if (!settings.tlsOn)
        return -99;
    FreeTls();
    tlsContext = SSL_CTX_new(TLS_server_method());
    if (!tlsContext)
        return -1;
    SSL_CTX_set_min_proto_version(tlsContext, TLS1_2_VERSION);
    // TLS 1.2 with forward secrecy and AEAD ciphers only (TLS 1.3's suites all are): no CBC,
    // no SHA-1 MACs. The view's choice names the key length of the old CBC suites: "AES256"
    // keeps the AEAD suites with 256-bit keys only, otherwise AES-128-GCM comes first.
    const bool strong = std::strstr(settings.cipherList, "AES256") != nullptr;
    const char* const tls12 = strong ? "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
                                       "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305"
                                     : "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
                                       "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
                                       "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";
    const char* const tls13 = strong ? "TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256"
                                     : "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256";
    if (SSL_CTX_set_cipher_list(tlsContext, tls12) != 1 || SSL_CTX_set_ciphersuites(tlsContext, tls13) != 1)
        return -1;
    // A request's record header and body in one read instead of two.
    SSL_CTX_set_read_ahead(tlsContext, 1);
    // Sockets are non-blocking: an answer goes out in as many writes as the peer allows.
    SSL_CTX_set_mode(tlsContext, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    const char* certificate = settings.certificateFile;
    const char* key = settings.keyFile[0] ? settings.keyFile : settings.certificateFile;
    struct stat info {};
    // Create writes key and certificate into one file, so it is called only when both settings
    // name the same missing one. If it fails, the load below returns -3.
    if (certificate[0] && ::stat(certificate, &info) != 0 && std::strcmp(certificate, key) == 0)
        CSelfSignedCertificate::Create(certificate);
    if (!certificate[0] || SSL_CTX_use_certificate_chain_file(tlsContext, certificate) < 1)
        return -3;
    // OpenSSL's default callback takes this pointer as the pass phrase, so it is set before the
    // key is read and withdrawn after.
    SSL_CTX_set_default_passwd_cb_userdata(tlsContext, settings.passPhrase);
    if (SSL_CTX_use_PrivateKey_file(tlsContext, key, SSL_FILETYPE_PEM) < 1)
        return -4;
    SSL_CTX_set_default_passwd_cb_userdata(tlsContext, nullptr);
    if (SSL_CTX_check_private_key(tlsContext) != 1)
        return -5;
    return 0;
}

void CWebServer::FreeTls()
{
    if (tlsContext)
        SSL_CTX_free(tlsContext);
    // Null makes a second call harmless: InitTls and the destructor both come here.
    tlsContext = nullptr;
}
