/*
 * Keeps the grabber's address list and its ignore list in two SQLite tables, urls and ignoredurls.
 * Work reaches the database in two ways: methods given no connection take ownLock, open the
 * object's own handle, run their statements and close it again, while methods given a DbConnection
 * use that one and leave opening, locking and transactions to the caller. In calls to Query,
 * ExecText and ForEachRow a null connection means the own handle. Row ids start at 1, so an id of
 * 0 stands for "no row" throughout. Ignored rows are also cached in the object, and that cache is
 * replaced by the next load.
 */
#include "grabber/CUrlDatabase.h"

#include "core/CObjectList.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "platform/KernelSync.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Runs at every construction, but IF NOT EXISTS leaves an existing table as it is: a column added
// here does not reach databases already on disk. The id is SQLite's rowid, which is why
// LastInsertRowId yields it. Nothing makes urlname unique, so a caller that wants no duplicates
// asks FindUrl first.
constexpr const char* kCreateUrls =
    "CREATE TABLE IF NOT EXISTS urls ("
    "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT default 0,"
    "grabbedImages INTEGER NOT NULL default 0,"
    "urlname text NOT NULL default '',"
    "aktiviert INTEGER NOT NULL default 1,"
    "reserved1 INTEGER NOT NULL default 0,"
    "reserved2 INTEGER NOT NULL default 0,"
    "reserved3 INTEGER NOT NULL default 0,"
    "reserved4 INTEGER NOT NULL default 0,"
    "scandatum date default '0000-00-00',"
    "autoAdded INTEGER NOT NULL default 0,"
    "crc INTEGER NOT NULL default 0)";

// InsertIgnored names only urlname, so the other columns need their defaults: a new entry starts
// switched on with numignored at 0.
constexpr const char* kCreateIgnored =
    "CREATE TABLE IF NOT EXISTS ignoredurls ("
    "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT default 0,"
    "urlname text NOT NULL default '',"
    "aktiviert INTEGER NOT NULL default 1,"
    "numignored INTEGER NOT NULL default 0,"
    "reserved1 INTEGER NOT NULL default 0,"
    "reserved2 INTEGER NOT NULL default 0,"
    "reserved3 INTEGER NOT NULL default 0,"
    "reserved4 INTEGER NOT NULL default 0)";

// Leaves out aktiviert, so a new row takes the column default 1 and is active; SeedDefaults needs
// a second statement to switch its rows off. The order of the columns must match the argument
// lists in InsertUrl and InsertUrlChecked.
constexpr const char* kInsertUrl =
    "INSERT INTO urls (urlname,grabbedImages,reserved1,reserved2,reserved3,reserved4,scandatum,autoAdded,crc) "
    "VALUES (?,?,?,?,?,?,?,?,?)";

// The start addresses a new list gets: the project's own web site, switched off.
constexpr const char* kDefaultAddresses[] = {"https://www.tovix.org/", "https://tovix.org/"};

// Pads with zeros, so 2024, 3, 7 becomes "2024-03-07", and three zeros give "0000-00-00", the same
// text as the column default. LoadUrls reads this form back.
std::string DateText(int year, int month, int day)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

// Copies at most size - 1 bytes and always ends the text: with a size of 8, a source of 10
// characters gives 7 and the zero byte. A null source gives an empty text. The size must be at
// least 1, since size - 1 is unsigned and would wrap.
void CopyCut(char* target, size_t size, const char* source)
{
    size_t length = source ? std::min(std::strlen(source), size - 1) : 0;
    if (length)
        std::memcpy(target, source, length);
    target[length] = '\0';
}


}  // namespace

// Takes over the folder string and deletes it once its text is copied. An empty folder gets no
// slash, which would otherwise turn the file name into a path at the root. The tables must exist
// before SeedDefaults counts and inserts.
CUrlDatabase::CUrlDatabase(CStringObject* folder)
{
    path = folder && folder->CStr() ? folder->CStr() : "";
    delete folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += kFileName;
    CreateSchema();
    SeedDefaults();
}

CUrlDatabase::~CUrlDatabase()
{
    FreeIgnoredRows();
    Close(nullptr);
}

// The caller holds ownLock and, after true, must call Close(nullptr) itself. After a failed open
// the handle is closed here, because SQLite may hand one out even then.
bool CUrlDatabase::OpenOwn()
{
    if (Open(new CStringObject(path.c_str()), nullptr) != SQLITE_OK) {
        Close(nullptr);
        return false;
    }
    return handle != nullptr;
}

// Runs one statement in a transaction of its own and returns that statement's result, or
// SQLITE_CANTOPEN when the file does not open. It takes ownLock and closes the handle at the end,
// so it must not be called from a method that is still using the own handle.
int CUrlDatabase::RunOwn(std::string_view sql, std::initializer_list<SqlArg> args)
{
    std::lock_guard lock(ownLock);
    if (!OpenOwn())
        return SQLITE_CANTOPEN;
    BeginTransaction(nullptr);
    int rc = QueryArgs(sql, args.begin(), args.size(), nullptr);
    // Must come before Close: SQLite rolls back a transaction that is still open when its
    // connection closes.
    CommitTransaction(nullptr);
    Close(nullptr);
    return rc;
}

void CUrlDatabase::CreateSchema()
{
    std::lock_guard lock(ownLock);
    if (!OpenOwn())
        return;
    ExecText(kCreateUrls, nullptr);
    ExecText(kCreateIgnored, nullptr);
    CreateIndexes();
    SetVersion("misc", "version", 1);
    Close(nullptr);
}

// Works on the own handle that CreateSchema has open. The index on urls serves the exact search in
// FindUrl and the sorting in LoadUrls.
void CUrlDatabase::CreateIndexes()
{
    ExecText("CREATE INDEX IF NOT EXISTS index_urlname ON urls ( urlname )", nullptr);
    ExecText("CREATE INDEX IF NOT EXISTS index_ignoredurlname ON ignoredurls ( urlname )", nullptr);
}

void CUrlDatabase::SeedDefaults()
{
    // A list the person has emptied is seeded again at the next construction. CountUrls also gives
    // 0 when the file cannot be opened; the first insert then fails and ends the loop.
    if (CountUrls() != 0)
        return;
    // Switched off: nothing is fetched from an address the person did not choose.
    for (const char* address : kDefaultAddresses)
        if (!InsertUrl(address, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0) ||
            RunOwn("UPDATE urls SET aktiviert=0 WHERE urlname=?", {address}) != SQLITE_OK)
            break;
}

bool CUrlDatabase::InsertUrl(const char* address, int32_t grabbedImages, int32_t reserved1, int32_t reserved2,
                             int32_t reserved3, int32_t reserved4, uint8_t day, uint8_t month, uint16_t year,
                             uint8_t autoAdded, int32_t crc)
{
    if (!address)
        return false;
    std::lock_guard lock(ownLock);
    if (!OpenOwn())
        return false;
    BeginTransaction(nullptr);
    const std::string date = DateText(year, month, day);
    int rc = Query(kInsertUrl,
                   {address, grabbedImages, reserved1, reserved2, reserved3, reserved4, date, int(autoAdded), crc},
                   nullptr);
    // The id belongs to the connection, so it is read before Close.
    const int64_t id = rc == SQLITE_OK ? LastInsertRowId(nullptr) : 0;
    CommitTransaction(nullptr);
    Close(nullptr);
    return id != 0;
}

// Inserts without looking for an existing row of the same address. It begins no transaction, so a
// caller can put many inserts into one.
bool CUrlDatabase::InsertUrlChecked(DbConnection* conn, const char* address, int32_t grabbedImages, int32_t reserved1,
                                    int32_t reserved2, int32_t reserved3, int32_t reserved4, uint8_t day,
                                    uint8_t month, uint16_t year, uint8_t autoAdded, int32_t crc)
{
    if (!address || !conn)
        return false;
    const std::string date = DateText(year, month, day);
    int rc = Query(kInsertUrl,
                   {address, grabbedImages, reserved1, reserved2, reserved3, reserved4, date, int(autoAdded), crc},
                   conn);
    FreeRows(conn);
    // The result code is tested first: on a connection that stays open, the last row id may still
    // be that of an earlier insert.
    return rc == SQLITE_OK && LastInsertRowId(conn) != 0;
}

// A database that cannot be opened counts as 0, just like an empty table.
int32_t CUrlDatabase::CountUrls()
{
    std::lock_guard lock(ownLock);
    if (!OpenOwn())
        return 0;
    const std::optional<int64_t> n = QueryInt64("SELECT COUNT(id) FROM urls", {}, nullptr);
    Close(nullptr);
    return n ? int32_t(std::min<int64_t>(*n, INT32_MAX)) : 0;
}

UrlRecord* CUrlDatabase::GetUrlRow(int32_t) { return nullptr; }

bool CUrlDatabase::FindUrl(const char* address, DbConnection* conn)
{
    if (!address || !conn)
        return false;
    const std::optional<int64_t> id = QueryInt64("SELECT id,urlname FROM urls WHERE urlname=?", {address}, conn);
    return id && *id != 0;
}

// Both updates share one transaction, so other connections see them together. An id that is not in
// the table leaves every address switched off.
void CUrlDatabase::ActivateOnly(int32_t id)
{
    std::lock_guard lock(ownLock);
    if (!OpenOwn())
        return;
    BeginTransaction(nullptr);
    Query("UPDATE urls SET aktiviert=0 WHERE id != ?", {id}, nullptr);
    Query("UPDATE urls SET aktiviert=1 WHERE id = ?", {id}, nullptr);
    CommitTransaction(nullptr);
    Close(nullptr);
}

void CUrlDatabase::ResetGrabbedCounts() { RunOwn("UPDATE urls SET grabbedImages=0", {}); }
void CUrlDatabase::ResetGrabbedCount(int32_t id) { RunOwn("UPDATE urls SET grabbedImages=0 WHERE id=?", {id}); }
void CUrlDatabase::ResetReserved1() { RunOwn("UPDATE urls SET reserved1=0", {}); }
void CUrlDatabase::ResetReserved1ForId(int32_t id) { RunOwn("UPDATE urls SET reserved1=0 WHERE id=?", {id}); }
void CUrlDatabase::DeleteAutoAdded() { RunOwn("DELETE FROM urls WHERE autoAdded=1", {}); }
// 0 is the column default and also what ClearAutoAdded writes, so passing 0 deletes all rows
// without a value of their own.
void CUrlDatabase::DeleteByCrc(int32_t crc) { RunOwn("DELETE FROM urls WHERE crc=?", {crc}); }
// Turns a found address into an ordinary one: DeleteAutoAdded no longer removes it, nor does
// DeleteByCrc with its former value.
void CUrlDatabase::ClearAutoAdded(int32_t id) { RunOwn("UPDATE urls SET autoAdded=0,crc=0 WHERE id=?", {id}); }

// Appends a new UrlRecord per row to the target, sorted by address, and does not clear the target
// first. The return value is 0 in every case, and with an empty table or no target the count is
// left unwritten, so the caller sets it beforehand.
int CUrlDatabase::LoadUrls(int32_t* count, CPtrList* target, DbConnection* conn)
{
    // Counts on the own handle, which CountUrls opens and closes under ownLock; this has to be
    // over before the method locks and opens for itself.
    int32_t n = CountUrls();
    if (n <= 0 || !target)
        return 0;
    n = std::min(n, kMaxRows);
    std::unique_lock lock(ownLock, std::defer_lock);
    if (!conn)
        lock.lock();   // without a connection the rows are read on the own handle
    if (!conn && !OpenOwn())
        return 0;
    if (count)
        *count = n;
    int32_t taken = 0;
    ForEachRow("SELECT id,grabbedImages,urlname,aktiviert,reserved1,reserved2,reserved3,reserved4,scandatum,"
               "autoAdded,crc FROM urls order by urlname",
               {}, conn, [&](const SqlRowView& row) {
                   // The callback cannot stop the iteration, so rows past the limit, or added
                   // since the count, are passed over.
                   if (taken >= n)
                       return;
                   auto* record = new UrlRecord{};
                   record->id = row.Int(0);
                   record->grabbedImages = row.Int(1);
                   CopyCut(record->urlname, sizeof record->urlname, row.Text(2));
                   record->aktiviert = uint8_t(row.Int(3));
                   record->reserved1 = row.Int64(4);
                   record->reserved2 = row.Int(5);
                   record->reserved3 = row.Int(6);
                   record->reserved4 = row.Int(7);
                   const char* date = row.Text(8);
                   int year = 0, month = 0, day = 0;
                   // "2024-03-07" gives 2024, 3 and 7; a text that does not yield three numbers
                   // leaves the date at zero. The field widths cap the year at 9999 and month and
                   // day at 99, which fit the narrower members.
                   if (std::sscanf(date, "%4d-%2d-%2d", &year, &month, &day) == 3) {
                       record->scanYear = int16_t(year);
                       record->scanMonth = uint8_t(month);
                       record->scanDay = uint8_t(day);
                   }
                   record->autoAdded = row.Int(9);
                   record->crc = row.Int(10);
                   target->Add(record);
                   ++taken;
               });
    if (!conn)
        Close(nullptr);
    return 0;
}

int CUrlDatabase::DeleteUrl(DbConnection* conn, int64_t id)
{
    // Passing null on to Query would select the own handle, which is neither locked nor opened
    // here.
    if (!conn)
        return SQLITE_MISUSE;
    return Query("DELETE FROM urls WHERE id=?", {id}, conn);
}

bool CUrlDatabase::SetActive(int32_t id, int32_t value)
{
    RunOwn("UPDATE urls SET aktiviert=? WHERE id=?", {value, id});
    return true;
}

bool CUrlDatabase::RenameUrl(DbConnection* conn, int64_t id, const char* address)
{
    if (conn && address)
        Query("UPDATE urls SET urlname=? WHERE id=?", {address, id}, conn);
    return true;
}

// Opens the same file for the caller's connection, which the methods taking a conn then work on;
// CloseConnection is its counterpart.
int CUrlDatabase::OpenConnection(DbConnection* conn)
{
    return OpenByFlags(path.c_str(), conn);
}

int CUrlDatabase::CloseConnection(DbConnection* conn)
{
    return CloseByFlags(conn);
}

int CUrlDatabase::SetActiveAll(DbConnection* conn, int32_t value)
{
    return conn ? Query("UPDATE urls SET aktiviert=?", {value}, conn) : SQLITE_MISUSE;
}

// The order matters. Rows holding 1 and 0 become 2 and 0, then 2 and 1, then 0 and 1; without the
// detour the second update would mix both groups.
int CUrlDatabase::InvertActive(DbConnection* conn)
{
    if (!conn)
        return SQLITE_MISUSE;
    // 2 stands in for the rows that were active while the inactive ones are switched on.
    ExecText("UPDATE urls SET aktiviert=2 WHERE aktiviert=1", conn);
    ExecText("UPDATE urls SET aktiviert=1 WHERE aktiviert=0", conn);
    return ExecText("UPDATE urls SET aktiviert=0 WHERE aktiviert=2", conn);
}

int CUrlDatabase::SetActiveById(int32_t id, int32_t value, DbConnection* conn)
{
    return conn ? Query("UPDATE urls SET aktiviert=? where id=?", {value, id}, conn) : SQLITE_MISUSE;
}

bool CUrlDatabase::FindIgnoredLike(const CStringObject* text)
{
    if (!text || !text->CStr())
        return false;
    std::lock_guard lock(ownLock);
    if (!OpenOwn())
        return false;
    // instr() instead of LIKE: the text is matched as it stands, '%' and '_' included.
    const std::optional<int64_t> id =
        QueryInt64("SELECT id,urlname FROM ignoredurls WHERE instr(urlname, ?) > 0", {text->CStr()}, nullptr);
    Close(nullptr);
    return id && *id != 0;
}

bool CUrlDatabase::RenameIgnored(int32_t id, const char* address, DbConnection* conn)
{
    if (!conn || !address)
        return false;
    return Query("UPDATE ignoredurls SET urlname=? WHERE id=?", {address, id}, conn) == SQLITE_OK;
}

// The array and its records stay the object's property; a later load or the destructor frees them,
// so callers must not delete or keep them.
IgnoredUrlRecord** CUrlDatabase::LoadIgnored(int32_t* count)
{
    int32_t n = CountIgnored();
    if (count)
        *count = std::max(0, std::min(n, kMaxRows));
    if (n <= 0)
        return ignoredRows;
    n = std::min(n, kMaxRows);
    FreeIgnoredRows();
    std::lock_guard lock(ownLock);
    if (!OpenOwn())
        return nullptr;
    // The entries start out null, so slots stay null if fewer rows arrive than were counted.
    ignoredRows = new IgnoredUrlRecord*[n]();
    int rc = ForEachRow("SELECT id,urlname,aktiviert,reserved1,reserved2,reserved3,reserved4,numignored FROM ignoredurls",
                        {}, nullptr, [&](const SqlRowView& row) {
                            // The array has room for n records, and rows may have been added since
                            // the count was taken.
                            if (ignoredCount >= n)
                                return;
                            auto* record = new IgnoredUrlRecord{};
                            record->id = row.Int(0);
                            CopyCut(record->urlname, sizeof record->urlname, row.Text(1));
                            record->aktiviert = row.Int(2);
                            record->reserved1 = row.Int(3);
                            record->reserved2 = row.Int(4);
                            record->reserved3 = row.Int(5);
                            record->reserved4 = row.Int(6);
                            record->numignored = row.Int(7);
                            ignoredRows[ignoredCount++] = record;
                        });
    // A partly read list is dropped whole; this also clears ignoredRows, so null is returned
    // below.
    if (rc != SQLITE_OK && rc != SQLITE_DONE)
        FreeIgnoredRows();
    Close(nullptr);
    return ignoredRows;
}

IgnoredUrlRecord* CUrlDatabase::GetIgnoredRow(int32_t index)
{
    return ignoredRows && index >= 0 && index < ignoredCount ? ignoredRows[index] : nullptr;
}

bool CUrlDatabase::DeleteIgnored(int32_t id)
{
    RunOwn("DELETE FROM ignoredurls WHERE id=?", {id});
    return true;
}

bool CUrlDatabase::InsertIgnored(CStringObject* address)
{
    // The address is taken over, and this owner frees it on every way out.
    std::unique_ptr<CStringObject> text(address);
    if (!text || !text->CStr())
        return false;
    std::lock_guard lock(ownLock);
    if (!OpenOwn())
        return false;
    BeginTransaction(nullptr);
    int rc = Query("INSERT INTO ignoredurls (urlname) VALUES (?)", {text->CStr()}, nullptr);
    const int64_t id = rc == SQLITE_OK ? LastInsertRowId(nullptr) : 0;
    CommitTransaction(nullptr);
    Close(nullptr);
    return id != 0;
}

bool CUrlDatabase::FreeIgnoredRows()
{
    if (ignoredRows) {
        for (int32_t i = 0; i < ignoredCount; ++i)
            delete ignoredRows[i];
        delete[] ignoredRows;
    }
    // Both are reset together: a second call then does nothing, and LoadIgnored starts filling at
    // index 0 again.
    ignoredRows = nullptr;
    ignoredCount = 0;
    return true;
}

int32_t CUrlDatabase::CountIgnored()
{
    std::lock_guard lock(ownLock);
    if (!OpenOwn())
        return 0;
    const std::optional<int64_t> n = QueryInt64("SELECT COUNT(id) FROM ignoredurls", {}, nullptr);
    Close(nullptr);
    return n ? int32_t(std::min<int64_t>(*n, INT32_MAX)) : 0;
}

// Returns a list in every case, empty without a connection, and the caller owns it. The count
// comes from the own handle, so rows not yet committed on conn are not in it and may fall past the
// limit.
CObjectList* CUrlDatabase::ListIgnored(DbConnection* conn)
{
    auto* list = new CObjectList();
    const int32_t n = std::min(CountIgnored(), kMaxRows);
    if (n <= 0 || !conn)
        return list;
    int32_t taken = 0;
    ForEachRow("SELECT id,urlname FROM ignoredurls", {}, conn, [&](const SqlRowView& row) {
        if (taken >= n)
            return;
        // The text is cut at 2047 bytes, and the row id is stored beside it.
        list->Add(new CStringObject(row.Text(1), int32_t(std::min<size_t>(std::strlen(row.Text(1)), 2047))),
                  row.Int(0), 0);
        ++taken;
    });
    return list;
}

void CUrlDatabase::CountIgnoredHit(DbConnection* conn, int32_t id)
{
    // The addition happens inside SQL, so hits counted through several connections do not
    // overwrite each other.
    if (conn)
        Query("UPDATE ignoredurls SET numignored=numignored+1 WHERE id=?", {id}, conn);
}

// Writes only the two counters and today's date, to the row with the record's id; changes to other
// members of the record are not saved.
void CUrlDatabase::StoreScanResult(const UrlRecord* record)
{
    if (!record)
        return;
    std::lock_guard lock(ownLock);
    if (!OpenOwn())
        return;
    std::unique_ptr<CStringObject> today(NowText(false));
    Query("UPDATE urls SET grabbedImages=?, reserved1=?, scandatum=? WHERE id=?",
          {record->grabbedImages, record->reserved1, today->CStr(), record->id}, nullptr);
    Close(nullptr);
}

// Null means an empty urls table or a database that did not open; a table without automatically
// added addresses gives an empty list. The caller owns the list. Here the count follows the rows
// really added, and there is no kMaxRows limit.
CObjectList* CUrlDatabase::ListAutoAdded(int32_t* count)
{
    if (count)
        *count = 0;
    if (CountUrls() < 1)
        return nullptr;
    std::lock_guard lock(ownLock);
    if (!OpenOwn())
        return nullptr;
    auto* list = new CObjectList();
    ForEachRow("SELECT id,urlname FROM urls WHERE autoAdded=1", {}, nullptr, [&](const SqlRowView& row) {
        list->Add(new CStringObject(row.Text(1), int32_t(std::min<size_t>(std::strlen(row.Text(1)), 4095))),
                  row.Int(0), 0);
        if (count)
            ++*count;
    });
    Close(nullptr);
    return list;
}
