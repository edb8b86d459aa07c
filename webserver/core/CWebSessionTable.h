// The server's sessions: 256 slots. Only a successful login makes one (a login under way holds
// a signed server token instead, see CServerToken), so no client takes a slot without knowing a
// password. A new session takes a free slot or, when all are taken, the slot of the session
// unused for longest (sessions that are not logged in go first). A session ends when unused
// for the time-out or, however busy, after its lifetime. Used by the request workers under the
// table's own lock (see CWebServer).
#pragma once

#include "webserver/core/CWebSession.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

class CWebSessionTable
{
public:
    static constexpr int32_t kSlots = 256;
    static constexpr int64_t kDefaultTimeout = 2 * 3600;    // unused
    static constexpr int64_t kDefaultLifetime = 12 * 3600;  // in all

    CWebSessionTable() = default;
    CWebSessionTable(const CWebSessionTable&) = delete;
    CWebSessionTable& operator=(const CWebSessionTable&) = delete;
    virtual ~CWebSessionTable() = default;

    // The session of that id (without regard to case), or null; null for a null or empty id.
    CWebSession* FindSession(const char* id) const;
    CWebSession* FindOrCreate(const char* id);
    // A new session with that id (or a generated one for null) in a free or reclaimed slot.
    CWebSession* CreateSession(const char* id);
    // Past its time-out or its lifetime.
    bool IsExpired(const CWebSession& session, time_t now = std::time(nullptr)) const;
    // Ends every session logged in to that account (its user id text); how many.
    int32_t RemoveSessionsOf(const char* userId);
    // Empties the slot holding exactly this session and deletes it; false when not held.
    bool RemoveSession(CWebSession* session);
    // Deletes every expired session; true when one was deleted.
    bool ExpireSessions(time_t now = std::time(nullptr));
    void SetTimeout(int64_t seconds) { timeout = seconds; }
    int64_t GetTimeout() const { return timeout; }
    void SetLifetime(int64_t seconds) { lifetime = seconds; }
    int32_t Count() const;

private:
    std::unique_ptr<CWebSession> sessionSlots[kSlots];
    int64_t timeout = kDefaultTimeout;
    int64_t lifetime = kDefaultLifetime;
};
