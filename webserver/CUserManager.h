// The web-user accounts as the request workers see them: a copy of the catalogue's webuser
// rows (name, bytes served, id, activated), rebuilt by Reload when an account changes (bus
// message 247 with value 1). The catalogue keeps only salted password hashes, so a login is
// verified against the catalogue itself. Every access to the list takes the manager's lock:
// the user-interface thread reloads while workers look names up.
#pragma once

#include "core/CRootObject.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CMainCatalog;
class CPtrList;

class CUserManager : public CRootObject
{
public:
    CUserManager() = default;
    ~CUserManager() override = default;

    void SetDatabase(CMainCatalog* catalogue);
    // The account of exactly that name (case-sensitive): true when found, with the texts and
    // flag copied to the outputs that are given.
    bool GetUser(const char* name, std::string* bytesServed, std::string* idText, int32_t* active) const;
    // The bytes-served text of the account, or "" when there is none.
    std::string GetBytesServedText(const char* name) const;
    // Replaces the in-memory bytes-served text; true when the account exists.
    bool SetUserValues(const char* name, const char* bytesServed);
    // The id of the active account of that name whose stored hash verifies the password; -1
    // when there is none.
    int64_t VerifyLogin(const char* name, const char* password) const;
    // Rows of the catalogue (WebUserEntry, owned list), or null when it cannot be opened.
    CPtrList* QueryUsers() const;
    // False when the catalogue gave nothing: the list is then empty (nobody can log in).
    bool Reload();
    // The catalogue's result (0 = done); 1 when the lock (200 ms) or the connection failed.
    int AddBytesServed(int64_t id, int64_t bytes);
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

    CMainCatalog* catalogue = nullptr;
    std::vector<Entry> users;
    mutable std::timed_mutex lock;
};
