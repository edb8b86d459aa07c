// The built-in HTTP and HTTPS server: a listening socket, a listener thread with a small state
// machine (idle, start, running, stop, rebind), a bounded ring of accepted connections, the
// TLS context, the session table and a pool of request workers (CHttpRequest) that answer
// the connections concurrently.
//
// The socket is bound when the server is started (StartListening), on the port chosen then,
// so a failed bind is reported to the caller at once (and can be retried); stopping closes it.
// The ring never overwrites a waiting connection: a connection that finds it full is closed.
// The listener posts 245 (started), 246 (stopped) and 244 (socket closed for a rebind) on the
// bus; 247 with value 1 makes the server reload the web users.
#pragma once

#include "core/CRootObject.h"
#include "core/CThreadBase.h"
#include "webserver/core/CThumbnailMemoryCache.h"
#include "webserver/core/CWebSessionTable.h"
#include "webserver/core/WebServerSettings.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CBoundedCounter;
class CFileTypeRegistry;
class CHttpRequest;
class CMainCatalog;
class CUserManager;
typedef struct ssl_ctx_st SSL_CTX;

class CWebServer : public CRootObject, public CThreadBase
{
public:
    enum State { kIdle = 0, kStart = 1, kRunning = 2, kStop = 3, kRebind = 4 };
    static constexpr int32_t kRingSize = 2048;
    static constexpr int32_t kWorkers = 16;
    static constexpr int32_t kLoadPerConnection = 8;

    explicit CWebServer(int32_t workerCount = kWorkers, int32_t ringSize = kRingSize);
    ~CWebServer() override;

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;

    // Starts the listener thread and the workers; the server stays idle until started.
    void StartThread();
    // Binds the socket on the current port and starts serving: 0, or -2 when the bind failed
    // (GetLastError says why), -1 when the server is not idle.
    int StartListening();
    void StopListening();
    void Rebind();
    void SetPort(uint16_t newPort) { port = newPort; }
    // The port asked for, or the one bound (port 0 asks for a free one).
    uint16_t GetPort() const { return boundPort ? boundPort.load() : port.load(); }
    // "" binds all local addresses; tests bind 127.0.0.1.
    void SetBindAddress(const std::string& address) { bindAddress = address; }
    const std::string& GetLastError() const { return lastError; }

    void SetUserManager(CUserManager* manager) { userManager = manager; }
    CUserManager* GetUserManager() const { return userManager; }
    CWebSessionTable& GetSessionTable() { return sessions; }
    std::mutex& GetSessionLock() { return sessionLock; }
    void SetSessionTimeout(int64_t seconds);
    // Thumbnails served in the last second, shared by the workers; emptied when the server stops.
    CThumbnailMemoryCache& GetThumbnailCache() { return thumbnailCache; }

    // With the switch set, builds the TLS context: 0, -99 TLS off in the settings, -1 no
    // context, -3 certificate, -4 key, -5 key does not match.
    int SetHttps(bool on);
    bool IsHttps() const { return https; }
    int InitTls();
    void FreeTls();
    SSL_CTX* GetTlsContext() const { return tlsContext; }
    // Copies the block and deletes it; false for null.
    bool SetTlsSettings(WebServerSettings* block);
    const WebServerSettings& GetTlsSettings() const { return settings; }

    // What the workers need of the program; set before StartThread.
    void SetCatalogue(CMainCatalog* db) { catalogue = db; }
    CMainCatalog* GetCatalogue() const { return catalogue; }
    void SetFileTypeRegistry(CFileTypeRegistry* registry) { fileTypes = registry; }
    CFileTypeRegistry* GetFileTypeRegistry() const { return fileTypes; }
    void SetDocumentRoot(const std::string& folder) { documentRoot = folder; }
    const std::string& GetDocumentRoot() const { return documentRoot; }
    void SetVersionText(const std::string& text) { versionText = text; }
    const std::string& GetVersionText() const { return versionText; }
    void SetPreviewQuality(int32_t quality) { previewQuality = quality; }
    int32_t GetPreviewQuality() const { return previewQuality; }
    // Read and write time-out of every connection.
    void SetConnectionTimeout(uint32_t milliseconds) { connectionTimeout = milliseconds; }
    uint32_t GetConnectionTimeout() const { return connectionTimeout; }

    bool IsListening() const { return listenSocket.load() >= 0; }
    bool IsRunning() const { return state.load() == kRunning; }
    void SetLoadMeter(CBoundedCounter* meter) { loadMeter = meter; }
    int32_t WaitingConnections();

    // For the workers: the next waiting connection, or -1 after waiting `milliseconds`.
    int TakeSocket(bool* fromLoopback, uint32_t milliseconds);

protected:
    DWORD Run() override;

private:
    struct Waiting
    {
        int socket;
        bool loopback;
    };
    int Bind();
    void CloseListenSocket();
    void AcceptOne();
    void QueueSocket(int socket, bool loopback);
    void DrainSockets();
    void StopWorkers();
    void Post(int32_t code);

    CUserManager* userManager = nullptr;
    CWebSessionTable sessions;
    CThumbnailMemoryCache thumbnailCache;
    std::mutex sessionLock;
    std::atomic<uint16_t> port{80};
    std::atomic<uint16_t> boundPort{0};
    std::string bindAddress;
    std::string lastError;
    std::atomic<int> listenSocket{-1};
    std::atomic<int32_t> state{kIdle};
    CBoundedCounter* loadMeter = nullptr;
    bool https = false;
    SSL_CTX* tlsContext = nullptr;
    WebServerSettings settings{};
    CMainCatalog* catalogue = nullptr;
    CFileTypeRegistry* fileTypes = nullptr;
    std::string documentRoot;
    std::string versionText = "1.0";
    int32_t previewQuality = 70;
    uint32_t connectionTimeout = 10000;

    int32_t workerCount;
    std::vector<std::unique_ptr<CHttpRequest>> workers;
    const size_t ringSize;
    std::deque<Waiting> ring;
    std::atomic<int32_t> waiting{0};   // the ring's size, written under its lock
    std::mutex ringLock;
    std::condition_variable ringSignal;
};
