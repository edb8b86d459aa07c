// The web server's connection loop, run by the listener thread: accepts connections, does the
// TLS handshakes, reads each request whole and writes the answers' rest, all without blocking,
// so a client that sends or reads slowly costs a socket and a buffer but never a worker. Only a
// complete request (header and body) is answered: here when its answer is in memory (pages,
// pictures served in the last second), else by a worker, whose answer, when it could not
// write it at once, comes back here.
//
// Every request has one deadline from its start (the accept, or the end of the answer before on
// a kept connection) to the end of its body, the TLS handshake included; writing an answer
// ends when the peer takes nothing for as long. Connections are limited in all and per client
// address (CConnectionQuota, shared by the loops): a surplus one is closed at once, and a full
// ring closes an idle connection of an address holding many, maybe in another loop, to make
// room for a newcomer. Should the
// process run out of descriptors all the same, the loop refuses the newcomer with a spare
// descriptor kept for that and stops watching the listener until one of its connections
// closes or a short pause has passed, so it never spins on a socket it cannot accept from.
// A header a proxy could read differently is answered
// 400 and the connection closed; a request line, header or body over its limit is answered
// 414, 431 or 413 and the connection closed.
#pragma once

#include "webserver/core/CConnectionQuota.h"
#include "webserver/core/CHttpConnection.h"
#include "webserver/core/CHttpRequest.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class CConnectionQuota;
class CWebServer;

class CHttpConnectionLoop
{
public:
    static constexpr int32_t kMaxPerAddress = CConnectionQuota::kMaxPerAddress;

    // The server runs several loops, each on its own thread, counting their connections in
    // one `quota`; `index` is this loop's place among them.
    CHttpConnectionLoop(CWebServer& server, CConnectionQuota& quota, int32_t index);
    ~CHttpConnectionLoop();

    // One pass: waits up to `milliseconds` for sockets, then accepts on `listenSocket`, moves
    // every ready connection on and closes those past their deadline. A negative `milliseconds`
    // waits until a socket or Wake calls, or the next deadline or the end of an accept pause:
    // an idle loop then sleeps.
    void Poll(int listenSocket, int milliseconds);
    // From any thread: the loop's wait ends now (what it watches or must do has changed).
    void Wake();
    // Closes every connection the loop holds, on the loop's thread; connections still at a
    // worker are closed when they come back.
    void CloseAll();
    // From another thread: the loop closes all at its next pass; WaitClosed waits for that.
    void RequestCloseAll();
    bool WaitClosed(int milliseconds);
    // From a worker, on its thread: the connection with its answer in the output buffer (empty
    // when the request is closed unanswered).
    void Return(std::unique_ptr<CHttpConnection> connection);
    // From any loop: closes the idle connection at `place`, chosen to make room for a newcomer.
    void CloseToMakeRoom(const CConnectionQuota::Place& place);

private:
    void Accept(int listenSocket);
    void Advance(CHttpConnection* connection);
    // Reads on; true when the request was answered here (the connection now writes), false
    // when it waits for more, went to the workers or was closed.
    bool ReadRequest(CHttpConnection* connection);
    void Refuse(CHttpConnection* connection, const char* status);
    // After an answer was written: true when the connection reads its next request.
    bool FinishAnswer(CHttpConnection* connection);
    void Watch(CHttpConnection* connection, uint32_t events);
    void Close(CHttpConnection* connection);
    void Release(std::unique_ptr<CHttpConnection> connection);
    void TakeReturned();
    void CloseChosen(const CConnectionQuota::Place& place);
    void CloseExpired();
    // Milliseconds until the next deadline or the end of an accept pause; -1 when there is none.
    int UntilNextDeadline() const;
    void CloseIfAsked();
    // Out of descriptors: the waiting newcomer is closed and the listener left alone for now.
    void PauseAccepting(int listenSocket);

    CWebServer& server;
    CConnectionQuota& quota;
    const int32_t index;
    CHttpRequest answerer;        // never started: answers on the loop's thread
    int poller = -1;
    int wakeUp = -1;              // an eventfd the workers' returns signal
    int watchedListen = -1;
    int spare = -1;               // given up to refuse a newcomer when descriptors run out
    bool acceptPaused = false;
    CHttpConnection::Clock::time_point acceptPausedUntil;
    std::unordered_map<int, std::unique_ptr<CHttpConnection>> held;
    std::mutex returnedLock;
    std::deque<std::unique_ptr<CHttpConnection>> returned;
    std::vector<CConnectionQuota::Place> toClose;   // under returnedLock
    std::mutex closeLock;
    std::condition_variable closeDone;
    std::atomic<bool> closeWanted{false};
};
