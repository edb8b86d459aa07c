// The server's sessions: 256 slots. Only a successful login makes one (a login under way holds
// a signed server token instead, see CServerToken), so no client takes a slot without knowing a
// password. An account holds at most kPerAccount sessions and an address kPerAddress: a login
// past its account's share takes that account's own session unused for longest, one past its
// address's share the oldest of the account holding the most there, so that however often one
// account logs in, it only ever pushes out its own sessions. Otherwise a new session takes a
// free slot or, when all are taken (only when more than kSlots / kPerAccount accounts are logged
// in), a slot of the account holding the most (sessions that are not logged in go first, then
// the one unused for longest). A session ends when unused for the time-out or, however busy,
// after its lifetime. Used by the request workers under the table's own lock (see CWebServer).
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
    static constexpr int32_t kPerAccount = 8;    // a person's browsers and devices
    static constexpr int32_t kPerAddress = 32;   // a household or office behind one address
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
    // A new session logged in ("loggedin") to the account (its user id text, kept as the value
    // "userid") from that address, in a slot chosen by the shares above.
    CWebSession* CreateLogin(const std::string& userId, const std::string& address);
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
    // The slot a new session of that account at that address takes (empty: no account, no
    // address).
    int32_t ChooseSlot(const std::string& userId, const std::string& address) const;
    // The held slot unused for longest among the sessions that `matches`; -1 when none does.
    template <typename Match>
    int32_t Oldest(Match matches) const;
    // The account holding the most sessions (at `address` when it is not empty).
    std::string BusiestAccount(const std::string& address) const;
    CWebSession* Occupy(int32_t slot, const char* id);

    std::unique_ptr<CWebSession> sessionSlots[kSlots];
    int64_t timeout = kDefaultTimeout;
    int64_t lifetime = kDefaultLifetime;
};
