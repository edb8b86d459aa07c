// The server's sessions: 32 slots. A new session takes a free slot or, when all are taken,
// the slot of the session unused for longest (sessions that are not logged in go first), so
// clients that never send their cookie back cannot lock browsers out. Used by the request
// workers under the table's own lock (see CWebServer).
#pragma once

#include "webserver/core/CWebSession.h"

#include <cstdint>
#include <ctime>
#include <memory>

class CWebSessionTable
{
public:
    static constexpr int32_t kSlots = 32;
    static constexpr int64_t kDefaultTimeout = 108000;   // 30 hours

    CWebSessionTable() = default;
    CWebSessionTable(const CWebSessionTable&) = delete;
    CWebSessionTable& operator=(const CWebSessionTable&) = delete;
    virtual ~CWebSessionTable() = default;

    // The session of that id (without regard to case), or null; null for a null or empty id.
    CWebSession* FindSession(const char* id) const;
    CWebSession* FindOrCreate(const char* id);
    // A new session with that id (or a generated one for null) in a free or reclaimed slot.
    CWebSession* CreateSession(const char* id);
    // Empties the slot holding exactly this session and deletes it; false when not held.
    bool RemoveSession(CWebSession* session);
    // Deletes every expired session; true when one was deleted.
    bool ExpireSessions(time_t now = std::time(nullptr));
    void SetTimeout(int64_t seconds) { timeout = seconds; }
    int64_t GetTimeout() const { return timeout; }
    int32_t Count() const;

private:
    std::unique_ptr<CWebSession> sessionSlots[kSlots];
    int64_t timeout = kDefaultTimeout;
};
