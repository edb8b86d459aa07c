// The web-user accounts as the request workers see them: a copy of the catalogue's webuser
// rows (name, bytes served, id, activated), rebuilt by Reload when an account changes (bus
// bus::kWebUsersChanged with value 1). The catalogue keeps only salted password hashes, so a login is
// verified against the catalogue itself. Every access to the list takes the manager's lock:
// the user-interface thread reloads while workers look names up.
#pragma once

#include "core/CRootObject.h"
#include "core/CTimedMutex.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CMainCatalog;
class CPtrList;

class CUserManager : public CRootObject
{
public:
    CUserManager() = default;
    ~CUserManager() override;

    void SetDatabase(CMainCatalog* catalogue);
    // The account of exactly that name (case-sensitive): true when found, with the texts and
    // flag copied to the outputs that are given.
    bool GetUser(const char* name, std::string* bytesServed, std::string* idText, int32_t* active) const;
    // The bytes-served text of the account, or "" when there is none.
    std::string GetBytesServedText(const char* name) const;
    // Replaces the in-memory bytes-served text; true when the account exists.
    bool SetUserValues(const char* name, const char* bytesServed);
    // The id of the active account of that name whose stored hash verifies the password; -1
    // when there is none, found as slowly as a real check so names cannot be told by time.
    int64_t VerifyLogin(const char* name, const char* password) const;
    // Passwords hashed by VerifyLogin so far, unknown names included: what guessing costs.
    uint64_t GetPasswordChecks() const { return passwordChecks.load(); }
    // Rows of the catalogue (WebUserEntry, owned list), or null when it cannot be opened.
    CPtrList* QueryUsers() const;
    // False when the catalogue gave nothing: the list is then empty (nobody can log in).
    bool Reload();
    // Adds to the account's pending count: 0, or 1 when the lock was busy for 200 ms (the
    // count is then dropped). Pending counts reach the catalogue in one transaction at most a
    // second later (FlushIfDue), at Flush, Reload and destruction: one write per request
    // would hold every image request up for a commit.
    int AddBytesServed(int64_t id, int64_t bytes);
    // Writes the pending counts: the catalogue's result (0 = done), 1 when it cannot be opened
    // (the counts stay pending).
    int Flush();
    // Flush when the oldest pending count waits for a second or more.
    void FlushIfDue();
    int DeleteUser(int64_t id);
    int32_t Count() const;

private:
    struct Entry
    {
        std::string name;
        std::string bytesServed;
        std::string idText;
        int32_t active = 0;
    };
    const Entry* Find(const char* name) const;
    int FlushLocked(std::unique_lock<CTimedMutex>& guard);

    CMainCatalog* catalogue = nullptr;
    std::vector<Entry> users;
    std::map<int64_t, int64_t> pendingBytes;   // account id -> bytes not yet written
    std::chrono::steady_clock::time_point pendingSince;
    mutable CTimedMutex lock;
    mutable std::atomic<uint64_t> passwordChecks{0};
};
