// The built-in HTTP and HTTPS server: a listening socket, a listener thread with a small state
// machine (idle, start, running, stop, rebind) that runs the first connection loop (the others
// run on threads of their own and take connections from the same socket), a queue of
// complete requests, the TLS context, the session table and a pool of request workers
// (CHttpRequest) that answer the requests concurrently.
//
// The socket is bound when the server is started (StartListening), on the port chosen then,
// so a failed bind is reported to the caller at once (and can be retried); stopping closes it.
// At most `maxConnections` connections are open, and fewer when the open-file limit leaves
// less (kReservedFiles stay for the program's own files): one that finds the server full is
// closed, none open is lost.
// The listener posts 245 (started), 246 (stopped) and 244 (socket closed for a rebind) on the
// bus; 247 with value 1 makes the server reload the web users.
#pragma once

#include "core/CRootObject.h"
#include "core/CThreadBase.h"
#include "webserver/core/CConnectionQuota.h"
#include "webserver/core/CLoginThrottle.h"
#include "webserver/core/CPreviewDecodeGate.h"
#include "webserver/core/CPreviewViewCounter.h"
#include "webserver/core/CServerToken.h"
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
#include <thread>
#include <vector>

class CBoundedCounter;
class CFileTypeRegistry;
class CHttpConnection;
class CHttpConnectionLoop;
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
    // Connection loops: the listener thread runs the first, each other one a thread of its own.
    static constexpr int32_t kLoops = 4;
    // Descriptors a run leaves free for the program's own files (catalogue, pictures, threads).
    static constexpr int32_t kReservedFiles = 256;

    explicit CWebServer(int32_t workerCount = kWorkers, int32_t maxConnections = kRingSize);
    // Ends the threads (StopThreads) and closes what is left.
    ~CWebServer() override;

    // Leaves the bus and ends every thread of the server (the listener, the connection loops,
    // the flushing thread and the request workers), waiting for each; the server serves nothing
    // afterwards. A class derived from the server calls it first in its own destructor: the
    // threads run its overrides, which are gone once this base's destructor runs.
    void StopThreads();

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
    // Ends the sessions logged in to that account (after its password changed).
    void EndSessionsOf(int64_t accountId);
    CLoginThrottle& GetLoginThrottle() { return loginThrottle; }
    const CServerToken& GetServerTokens() const { return serverTokens; }
    // Thumbnails served in the last second, shared by the workers; emptied when the server stops.
    CThumbnailMemoryCache& GetThumbnailCache() { return thumbnailCache; }
    // The same for full-size pictures.
    CThumbnailMemoryCache& GetPreviewCache() { return previewCache; }
    // Views of full-size pictures, written to the catalogue once a second and at a stop.
    CPreviewViewCounter& GetPreviewViews() { return previewViews; }
    // Previews being made on request: one a session, at most half the workers in all.
    CPreviewDecodeGate& GetPreviewDecodes() { return previewDecodes; }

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
    // JPEG quality of a preview made on request; the program's server follows its quality level.
    virtual int32_t GetPreviewQuality() const { return 70; }
    // The deadline of every request, from its start to the end of its body (the TLS handshake
    // included), and how long writing an answer waits for a peer that takes nothing.
    void SetConnectionTimeout(uint32_t milliseconds) { connectionTimeout = milliseconds; }
    uint32_t GetConnectionTimeout() const { return connectionTimeout; }

    bool IsListening() const { return listenSocket.load() >= 0; }
    bool IsRunning() const { return state.load() == kRunning; }
    void SetLoadMeter(CBoundedCounter* meter) { loadMeter = meter; }
    // Open connections, those at the workers included.
    int32_t WaitingConnections();
    // How many connections this run holds at most.
    int32_t ConnectionCapacity() const { return static_cast<int32_t>(quota.Capacity()); }

    // From the connection loop: a connection whose request is complete, for the workers.
    void QueueConnection(std::unique_ptr<CHttpConnection> connection);
    // For the workers: the next complete request; waits until one is queued or `taker`'s stop
    // is requested (null then).
    std::unique_ptr<CHttpConnection> TakeConnection(const CThreadBase& taker);
    // Wakes the workers waiting in TakeConnection, so that one asked to stop sees it.
    void WakeTakers();
    // From a worker: the answered connection goes back to the loop (which writes what is left).
    void ReturnConnection(std::unique_ptr<CHttpConnection> connection);
    // From a connection loop: the loop holding the idle connection at `place` closes it.
    void CloseToMakeRoom(const CConnectionQuota::Place& place);

protected:
    DWORD Run() override;
    void OnStop() override;

private:
    // Changes the listener's state and wakes every loop and the flushing thread: they wait
    // for that, not in passes.
    void SetState(int32_t next);
    int Bind();
    void CloseListenSocket();
    void DrainSockets();
    void StopWorkers();
    // Stops the connection loops' own threads.
    void StopLoops();
    // Every loop closes its connections, each on its own thread; the counts start afresh.
    void CloseAllConnections();
    void Post(int32_t code);

    CUserManager* userManager = nullptr;
    CWebSessionTable sessions;
    CLoginThrottle loginThrottle;
    CServerToken serverTokens;
    CThumbnailMemoryCache thumbnailCache;
    CThumbnailMemoryCache previewCache;
    CPreviewViewCounter previewViews;
    CPreviewDecodeGate previewDecodes;
    std::mutex sessionLock;
    std::atomic<uint16_t> port{80};
    std::atomic<uint16_t> boundPort{0};
    std::string bindAddress;
    std::string lastError;
    std::atomic<int> listenSocket{-1};
    std::atomic<int32_t> state{kIdle};
    CBoundedCounter* loadMeter = nullptr;
    std::atomic<bool> https{false};   // read by the connection loops
    SSL_CTX* tlsContext = nullptr;
    WebServerSettings settings{};
    CMainCatalog* catalogue = nullptr;
    CFileTypeRegistry* fileTypes = nullptr;
    std::string documentRoot;
    std::string versionText = "1.0";
    uint32_t connectionTimeout = 10000;

    int32_t workerCount;
    int32_t maxConnections;
    std::vector<std::unique_ptr<CHttpRequest>> workers;
    CConnectionQuota quota;
    std::vector<std::unique_ptr<CHttpConnectionLoop>> loops;
    std::vector<std::thread> loopThreads;
    // Writes the served bytes and picture views to the catalogue while the server runs: a
    // commit waits for the disk, which no connection loop may do.
    std::thread flushThread;
    std::atomic<bool> loopsStopping{false};
    std::mutex stateLock;                 // state and loopsStopping change under it for stateChanged
    std::condition_variable stateChanged;
    std::deque<std::unique_ptr<CHttpConnection>> ring;
    std::mutex ringLock;
    std::condition_variable ringSignal;
};
