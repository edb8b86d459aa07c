// The server's sessions: 256 slots. Only a login makes one (its server token first), so the
// requests of anonymous clients take no slot. A new session takes a free slot or, when all
// are taken, the slot of the session unused for longest (sessions that are not logged in go
// first). A login under way (a token not yet used to log in) is an unused slot: one client
// address holds at most four, and fewer as the table fills (one when it is full), its own
// oldest making room for its next. A full table gives back the oldest unused slot of the
// address holding the most, as long as that address holds more than the asking one would:
// fewer addresses than slots cannot push a login under way out. A session ends when
// unused for the time-out or, however busy, after its lifetime. Used by the request workers
// under the table's own lock (see CWebServer).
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
    static constexpr int32_t kPendingPerOwner = 4;
    static constexpr int64_t kDefaultTimeout = 2 * 3600;    // unused
    static constexpr int64_t kDefaultLifetime = 12 * 3600;  // in all

    CWebSessionTable() = default;
    CWebSessionTable(const CWebSessionTable&) = delete;
    CWebSessionTable& operator=(const CWebSessionTable&) = delete;
    virtual ~CWebSessionTable() = default;

    // The session of that id (without regard to case), or null; null for a null or empty id.
    CWebSession* FindSession(const char* id) const;
    CWebSession* FindOrCreate(const char* id);
    // A new session with that id (or a generated one for null) in a free or reclaimed slot,
    // asked for by the client at `owner` ("" when not known).
    CWebSession* CreateSession(const char* id, const std::string& owner = {});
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
    // How many unused slots an address may hold with `used` slots taken.
    static int32_t PendingShare(int32_t used);
    // The slot a new session of `owner` takes, when its own share or a full table decides.
    int32_t ChooseForOwner(const std::string& owner) const;

    std::unique_ptr<CWebSession> sessionSlots[kSlots];
    int64_t timeout = kDefaultTimeout;
    int64_t lifetime = kDefaultLifetime;
};
