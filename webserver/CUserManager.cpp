/*
 * Keeps an in-memory list of accounts and a map of served bytes not yet written, both guarded by
 * one lock. Lookups copy values out under that lock; catalogue work copies the catalogue pointer
 * under it and then runs on its own connection with the lock released. Served bytes gather per
 * account id and go out in batches through FlushLocked, which Flush, FlushIfDue, Reload and the
 * destructor lead to.
 */
#include "webserver/CUserManager.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/WebUserEntry.h"
#include "core/CPtrList.h"
#include "core/CPasswordHash.h"
#include "catalogue/CScopedConnection.h"

#include <chrono>
#include <cstring>
#include <memory>

void CUserManager::SetDatabase(CMainCatalog* newCatalogue)
{
    std::lock_guard guard(lock);
    catalogue = newCatalogue;
}

// The caller must hold the lock, also while it uses the result: the pointer leads into the list,
// which Reload replaces. A null or empty name finds nothing.
const CUserManager::Entry* CUserManager::Find(const char* name) const
{
    if (!name || !*name)
        return nullptr;
    for (const Entry& entry : users)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

bool CUserManager::GetUser(const char* name, std::string* bytesServed, std::string* idText, int32_t* active) const
{
    std::lock_guard guard(lock);
    const Entry* entry = Find(name);
    if (!entry)
        return false;
    if (bytesServed)
        *bytesServed = entry->bytesServed;
    if (idText)
        *idText = entry->idText;
    if (active)
        *active = entry->active;
    return true;
}

std::string CUserManager::GetBytesServedText(const char* name) const
{
    std::lock_guard guard(lock);
    const Entry* entry = Find(name);
    return entry ? entry->bytesServed : std::string();
}

bool CUserManager::SetUserValues(const char* name, const char* bytesServed)
{
    std::lock_guard guard(lock);
    auto* entry = const_cast<Entry*>(Find(name));
    if (!entry)
        return false;
    if (bytesServed)
        entry->bytesServed = bytesServed;
    return true;
}

int64_t CUserManager::VerifyLogin(const char* name, const char* password) const
{
    CMainCatalog* db;
    int64_t id = -1;
    {
        std::lock_guard guard(lock);
        const Entry* entry = Find(name);
        // The id text was made by std::to_string in Reload, so it parses back to the same number.
        if (entry && entry->active == 1 && password && *password)
            id = std::stoll(entry->idText);
        db = catalogue;
    }
    ++passwordChecks;
    if (id < 0) {
        // As slow as a real check, so the answer's time does not tell which names exist.
        static const std::string dummy = CPasswordHash::Hash("no such account");
        // The result is dropped because only the time spent matters; the login fails whatever it
        // says.
        CPasswordHash::Verify(password ? password : "", dummy.c_str());
        return -1;
    }
    CScopedConnection conn(db);
    if (!conn.IsOpen())
        return -1;
    // The id must match the one taken from the list: if the name meanwhile belongs to another
    // account in the catalogue, the login fails.
    return db->VerifyWebUserPassword(conn.get(), name, password) == id ? id : -1;
}

CPtrList* CUserManager::QueryUsers() const
{
    CMainCatalog* db;
    {
        std::lock_guard guard(lock);
        db = catalogue;
    }
    CScopedConnection conn(db);
    if (!conn.IsOpen())
        return nullptr;
    auto list = std::make_unique<CPtrList>(true);
    db->ListWebUsers(conn.get(), list.get());
    return list.release();
}

CUserManager::~CUserManager()
{
    // A catalogue that was set must still be usable here, since the last pending counts are
    // written through it.
    Flush();
}

bool CUserManager::Reload()
{
    // Flushing comes first so that the rows read next can already include the pending counts.
    Flush();
    std::unique_ptr<CPtrList> rows(QueryUsers());
    std::vector<Entry> fresh;
    if (rows) {
        for (auto* row = static_cast<WebUserEntry*>(rows->Iterate(true)); row;
             row = static_cast<WebUserEntry*>(rows->Iterate(false)))
            fresh.push_back({row->accountName, std::to_string(row->bytesServed), std::to_string(row->id), row->active});
    }
    // Only the replacement is locked, so lookups go on with the old list while the catalogue is
    // read.
    std::lock_guard guard(lock);
    users = std::move(fresh);
    return rows != nullptr;
}

int CUserManager::AddBytesServed(int64_t id, int64_t bytes)
{
    std::unique_lock guard(lock, std::chrono::milliseconds(200));
    if (!guard.owns_lock())
        return 1;   // the count of this request is dropped rather than holding up the worker
    // The clock starts with the first count of a batch and later ones do not push it back: counts
    // added at 0.0 s and 0.9 s are both due at 1.0 s.
    if (pendingBytes.empty())
        pendingSince = std::chrono::steady_clock::now();
    pendingBytes[id] += bytes;
    return 0;
}

int CUserManager::Flush()
{
    std::unique_lock guard(lock);
    return FlushLocked(guard);
}

void CUserManager::FlushIfDue()
{
    std::unique_lock guard(lock);
    if (!pendingBytes.empty() && std::chrono::steady_clock::now() - pendingSince >= std::chrono::seconds(1))
        FlushLocked(guard);
}

// The guard must hold the lock on entry and holds it again on return, but not in between, so
// callers cannot rely on state read before the call.
int CUserManager::FlushLocked(std::unique_lock<CTimedMutex>& guard)
{
    if (pendingBytes.empty())
        return 0;
    // The commit runs without the lock: workers adding counts meanwhile must not wait for it.
    std::map<int64_t, int64_t> writing;
    // Swapping empties the shared map in one step, so a second flush cannot write the same counts
    // and new ones start a batch of their own.
    writing.swap(pendingBytes);
    CMainCatalog* db = catalogue;
    guard.unlock();
    int result = 1;
    bool opened = false;
    {
        CScopedConnection conn(db, true);
        if (conn.IsOpen()) {
            opened = true;
            result = 0;
            // A failing account does not stop the others; the last non-zero code becomes the
            // result.
            for (const auto& [id, bytes] : writing)
                if (const int written = db->AddBytesServed(conn.get(), id, bytes); written != 0)
                    result = written;
        }
    }
    guard.lock();
    if (!opened) {   // the counts stay pending
        if (pendingBytes.empty())
            pendingSince = std::chrono::steady_clock::now();
        // Adding merges with counts that arrived meanwhile: 500 bytes put back onto 200 new ones
        // for the same id give 700.
        for (const auto& [id, bytes] : writing)
            pendingBytes[id] += bytes;
    }
    return result;
}

// The in-memory list is not touched here; it follows at the next Reload.
int CUserManager::DeleteUser(int64_t id)
{
    CMainCatalog* db;
    {
        std::lock_guard guard(lock);
        db = catalogue;
    }
    CScopedConnection conn(db, true);
    if (!conn.IsOpen())
        return 1;
    return db->DeleteWebUser(conn.get(), id);
}

int32_t CUserManager::Count() const
{
    std::lock_guard guard(lock);
    return static_cast<int32_t>(users.size());
}
