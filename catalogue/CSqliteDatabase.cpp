/*
 * Wraps SQLite handles so that the rest of the program can run SQL, collect result rows, and read
 * and write blobs through either the object's own handle or a caller's DbConnection. Open sets up
 * the handle together with a statement cache, and Close tears both down with the collected rows.
 * Bound statements go through StepRows, which takes them from the cache, binds, steps and resets;
 * QueryArgs adds a callback that copies the rows into a linked chain, while ForEachRow passes them
 * straight on. Plain text goes through sqlite3_exec and its callbacks into the same kind of chain.
 * Running a new Exec or Query frees the previous chain, so row pointers must not be kept across
 * calls on the same connection.
 */
#include "catalogue/CSqliteDatabase.h"

#include "catalogue/CatalogSqlFunctions.h"
#include "catalogue/CWriteTurns.h"
#include "core/CStringObject.h"
#include "core/LocalTimestamp.h"
#include "platform/KernelFiles.h"
#include "platform/KernelSync.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <filesystem>
#include <string>
#include <unordered_map>

// The prepared statements of one handle, by SQL text. They are reset after each use and
// finalized before the handle closes.
// Looked up by the caller's text without making a string of it.
struct TextHash
{
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// Owns the statements of one handle and must be destroyed before that handle is closed. The
// remembered ids share its lifetime, so a reopened connection starts with none.
class CStatementCache
{
public:
    explicit CStatementCache(sqlite3* db) : db(db) {}
    ~CStatementCache()
    {
        for (auto& entry : statements)
            sqlite3_finalize(entry.second);
    }

    // The statement for the text, prepared on first use; null with the code on failure.
    sqlite3_stmt* Get(std::string_view sql, int* rc)
    {
        // The transparent hash and std::equal_to<> let a string_view be looked up here without
        // building a key string.
        auto found = statements.find(sql);
        if (found != statements.end()) {
            *rc = SQLITE_OK;
            return found->second;
        }
        // The length is passed explicitly because a string_view need not end in a zero. SQLite
        // compiles just the first statement of the text, and with no tail pointer anything after
        // it is ignored.
        sqlite3_stmt* stmt = nullptr;
        *rc = sqlite3_prepare_v3(db, sql.data(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        if (*rc != SQLITE_OK || !stmt) {
            // Finalizing a null pointer does nothing, so one path serves both a failed prepare and
            // an empty text. Nothing is stored, so the next call with the same text prepares
            // again.
            sqlite3_finalize(stmt);
            if (*rc == SQLITE_OK)
                *rc = SQLITE_MISUSE;   // an empty statement
            return nullptr;
        }
        // The key is a copy because the caller's text may be gone before the next lookup. From
        // here on the cache owns the statement, and callers must not finalize it.
        statements.emplace(std::string(sql), stmt);
        return stmt;
    }

    sqlite3* db;
    // Ids that operations looked up on this handle, by a key of their own making.
    std::unordered_map<std::string, int64_t, TextHash, std::equal_to<>> remembered;

private:
    std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>> statements;
};

namespace
{
const char kNullText[] = "NULL";

// The settings table is named by the caller; only these names are accepted.
bool IsSettingsTable(const char* table)
{
    // A table name cannot be bound as a parameter and has to be joined into the SQL text, so the
    // exact, case-sensitive match with a fixed name is what keeps other text out of it.
    return table && std::strcmp(table, "misc") == 0;
}

// Callers check the name with IsSettingsTable first. IF NOT EXISTS lets them run this statement on
// every call without harming a table that is already there.
std::string SettingsTableDdl(const char* table)
{
    return std::string("CREATE TABLE IF NOT EXISTS ") + table + " (" +
           "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT default 0," +
           "name  varchar(512) NOT NULL default 'xxx'," + "value varchar(512) NOT NULL default 'xxx')";
}

int CollectorCallback(void* context, int columnCount, char** values, char**)
{
    return static_cast<CRowCollector*>(context)->Collect(columnCount, values);
}

// The context is the sink Exec chose, passed as a CSqliteDatabase pointer, so the cast must name
// that same type. OnRow is virtual, and a derived sink can take the rows itself.
int SinkCallback(void* context, int columnCount, char** values, char** names)
{
    return static_cast<CSqliteDatabase*>(context)->OnRow(columnCount, values, names);
}

// SQLite breaks off the running statement when this returns nonzero. A null listener lets it
// continue.
int ProgressCallback(void* context)
{
    auto* listener = static_cast<CSqliteDatabase*>(context);
    return listener ? listener->ShouldInterrupt() : 0;
}

// Returns a reference to the pointer itself, so that Open, Close and StepRows can replace or clear
// the cache of whichever side is in use.
CStatementCache*& CacheOf(DbConnection* conn, CStatementCache*& own)
{
    return conn ? conn->statements : own;
}
}

// --- DbRowBlock --------------------------------------------------------------------------

const char* DbRowBlock::Text(int k) const
{
    // Covers an index outside 0..63, a column the row does not have and an empty string object
    // alike, so the numeric readers below can parse the result without a check of their own.
    if (k < 0 || k >= kMaxColumns || !column[k] || !column[k]->CStr())
        return "";
    return column[k]->CStr();
}

// Parsing stops at the first character that is not part of the number: "12.7" reads as 12, and
// "NULL" or "" as 0.
int32_t DbRowBlock::Int(int k) const { return int32_t(std::atoi(Text(k))); }
int64_t DbRowBlock::Int64(int k) const { return std::strtoll(Text(k), nullptr, 10); }
double DbRowBlock::Real(int k) const { return std::strtod(Text(k), nullptr); }

// --- CRowCollector -----------------------------------------------------------------------

CRowCollector::CRowCollector(DbConnection* connection) : connection(connection) {}
CRowCollector::~CRowCollector() = default;

namespace
{
// Builds an unlinked row whose texts belong to it until FreeChain deletes them. A null value
// becomes the text "NULL", which separates SQL NULL from an empty string.
DbRowBlock* NewRow(int columnCount, const char* const* values)
{
    // The braces zero the whole block. FreeChain deletes all 64 entries and follows the link, so
    // unused columns and the link must be null.
    auto* row = new DbRowBlock{};
    // A row holds at most 64 columns; no statement of the program selects more.
    int count = columnCount < DbRowBlock::kMaxColumns ? columnCount : DbRowBlock::kMaxColumns;
    for (int k = 0; k < count; ++k)
        row->column[k] = new CStringObject(values[k] ? values[k] : kNullText);
    return row;
}

// Appends at the tail in constant time and keeps select order. A row without columns is linked but
// not counted.
void Link(DbRowBlock*& first, DbRowBlock*& last, int32_t& count, DbRowBlock* row, int columnCount)
{
    if (!first)
        first = row;
    else
        last->next = row;
    last = row;
    if (columnCount > 0)
        ++count;
}

// Deletes the texts, then the rows, and clears both ends so that the next Link starts a new chain.
// Cursors and counts are not touched here and are the callers' business.
void FreeChain(DbRowBlock*& first, DbRowBlock*& last)
{
    DbRowBlock* row = first;
    while (row) {
        // The link is read before the row that holds it is deleted.
        DbRowBlock* next = row->next;
        for (CStringObject* text : row->column)
            delete text;
        delete row;
        row = next;
    }
    first = nullptr;
    last = nullptr;
}
}

int CRowCollector::Collect(int columnCount, const char* const* values)
{
    // A collector without a connection drops the row, and none is allocated for it.
    if (connection)
        Link(connection->firstRow, connection->lastRow, connection->rowCount, NewRow(columnCount, values), columnCount);
    // Any nonzero value would make sqlite3_exec stop with SQLITE_ABORT.
    return 0;
}

// --- CSqliteDatabase ---------------------------------------------------------------------

CSqliteDatabase::CSqliteDatabase()
{
    // Doing this in the constructor puts it ahead of any Open on this object, since SQLite refuses
    // such options once it is initialized.
    PrepareLibrary();
}

// The static local makes the configuration run once per process, however many objects are built,
// and C++ guarantees that even when several threads arrive together.
void CSqliteDatabase::PrepareLibrary()
{
    // Without its memory statistics SQLite takes no process-wide mutex for every allocation
    // and free (the import's writing thread spent a twentieth of its time there); nothing here
    // asks for those statistics or sets a heap limit.
    static const int configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)configured;
}

CSqliteDatabase::~CSqliteDatabase()
{
    // Only the object's own handle is closed here; connections that callers opened through the
    // object remain theirs to close.
    Close(nullptr);
}

int32_t CSqliteDatabase::TotalChanges(DbConnection* conn)
{
    sqlite3* db = HandleOf(conn);
    return db ? sqlite3_total_changes(db) : 0;
}

int CSqliteDatabase::OnRow(int columnCount, char** values, char**)
{
    // Rows land in the own chain of the object serving as sink, which need not be the object that
    // runs the statement.
    AppendRow(nullptr, columnCount, values);
    return 0;
}

CStringObject* CSqliteDatabase::NowText(bool withTime)
{
    // The new string object belongs to the caller.
    return new CStringObject(LocalTimestamp(withTime).c_str());
}

// Counts a use in the 'optim' row and compacts the file once the count exceeds the interval. With
// interval 2, the first call inserts 0, the next two store 1 and 2 and return false, and the
// fourth stores 3, resets it to 0, runs VACUUM and returns true.
bool CSqliteDatabase::CountUseAndVacuum(const char* table, int interval)
{
    if (!IsSettingsTable(table))
        return false;
    ExecText(SettingsTableDdl(table).c_str(), nullptr);
    const std::string select = std::string("SELECT id,value FROM ") + table + " where name='optim'";
    if (Query(select, {}, nullptr) != SQLITE_OK)
        return false;
    if (RowCount(nullptr) == 0) {
        ExecText((std::string("INSERT INTO ") + table + " (name,value) VALUES ('optim', 0)").c_str(), nullptr);
        return false;
    }
    if (ExecText((std::string("UPDATE ") + table + " SET value=value+1 WHERE name='optim'").c_str(), nullptr) !=
        SQLITE_OK)
        return false;
    // The value is read again after the UPDATE, because the rows of the first SELECT were freed
    // when that statement ran.
    if (Query(select, {}, nullptr) != SQLITE_OK || RowCount(nullptr) == 0)
        return false;
    // Column 1 is the value, as the SELECT names id first.
    int count = NextRow(true, nullptr)->Int(1);
    if (count <= interval)
        return false;
    ExecText((std::string("UPDATE ") + table + " SET value=0 WHERE name='optim'").c_str(), nullptr);
    ExecText("VACUUM", nullptr);
    return true;
}

// Returns true only when a stored value existed and differed from the new one. A name stored for
// the first time gives false, as does an unchanged value: with 3 stored, passing 3 returns false
// and passing 4 writes 4 and returns true.
bool CSqliteDatabase::SetVersion(const char* table, const char* name, int value)
{
    if (!IsSettingsTable(table) || !name)
        return false;
    ExecText(SettingsTableDdl(table).c_str(), nullptr);
    if (Query(std::string("SELECT id,value FROM ") + table + " where name=?", {name}, nullptr) != SQLITE_OK)
        return false;
    if (RowCount(nullptr) > 0) {
        DbRowBlock* row = NextRow(true, nullptr);
        // The number is copied out here because the UPDATE below frees the collected rows, and
        // this row with them.
        int stored = row->column[1] ? row->Int(1) : -1;
        if (stored == value)
            return false;
        Query(std::string("UPDATE ") + table + " SET value=? WHERE name=?", {value, name}, nullptr);
        return true;
    }
    Query(std::string("INSERT INTO ") + table + " (name,value) VALUES (?, ?)", {name, value}, nullptr);
    return false;
}

int CSqliteDatabase::SetProgressHandler(int steps, CSqliteDatabase* listener, DbConnection* conn)
{
    sqlite3* db = HandleOf(conn);
    if (!db)
        return 0;
    // A step count below 1 removes the handler. Otherwise SQLite keeps the bare listener pointer,
    // so the listener must outlive the handler's registration.
    if (steps < 1)
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
    else
        sqlite3_progress_handler(db, steps, ProgressCallback, listener);
    return 0;
}

// The base class lets every statement run on; a derived listener returns nonzero to stop one.
int CSqliteDatabase::ShouldInterrupt() { return 0; }

int32_t CSqliteDatabase::Changes(DbConnection* conn)
{
    sqlite3* db = HandleOf(conn);
    return db ? sqlite3_changes(db) : 0;
}

// Whatever the connection had open is closed first, so a null path amounts to a Close. When
// opening fails the handle is left null, and StepRows then answers SQLITE_MISUSE.
int CSqliteDatabase::Open(CStringObject* path, DbConnection* conn)
{
    Close(conn);
    if (!path)
        return SQLITE_OK;
    sqlite3*& db = HandleOf(conn);
    // A database file the program creates is its user's alone (SQLite gives its journal and
    // WAL files the same mode): made empty with mode 0600 first, then opened.
    std::string madeHere;
    if (const char* name = path->CStr(); name && *name && *name != ':') {
        // CREATE_NEW fails when the file already exists, so madeHere is set only for a file this
        // very call created. The cleanup further down depends on that: it must not delete a
        // database that was there before.
        HANDLE created = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_OWNER_ONLY, nullptr);
        if (created != INVALID_HANDLE_VALUE) {
            CloseHandle(created);
            madeHere = name;
        }
    }
    // A caller's connection is used only by the thread that opened it (each thread opens its
    // own), so it goes without SQLite's per-connection mutex, which every call (each column
    // of each row read) would otherwise take and release. The object's own handle keeps it.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | (conn ? SQLITE_OPEN_NOMUTEX : 0);
    int rc = sqlite3_open_v2(path->CStr() ? path->CStr() : "", &db, flags, nullptr);
    // The path may go only now, since the open above still read its text; madeHere holds its own
    // copy for the cleanup.
    delete path;
    if (rc != SQLITE_OK) {
        // A failed open still hands out a handle that is good for nothing but closing.
        sqlite3_close(db);
        db = nullptr;
        return rc;
    }
    // A writer waits for another connection's lock instead of failing at once, and gets its
    // turn between a long writer's transactions.
    CWriteTurns::Install(db, kBusyTimeoutMs);
    if (newFilePageSize > 0) {
        // Only a file without tables takes a new page size; WAL would fix the default first.
        std::string pragma = "PRAGMA page_size=" + std::to_string(newFilePageSize);
        sqlite3_exec(db, pragma.c_str(), nullptr, nullptr, nullptr);
    }
    // The busy handling is already installed, so this switch can wait for a lock. The code is
    // acted on just for a file made by this call; one that existed before stays open in the
    // journal mode it has.
    const int walRc = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (!madeHere.empty()) {
        // Switching a new file to WAL writes its first page. Where even that cannot be written
        // (a full disk) the empty file goes again: left behind, a later start would take it for
        // a database of its own.
        std::error_code error;
        // A failing file_size sets the error, which counts as an unwritten file too.
        if (walRc != SQLITE_OK || std::filesystem::file_size(madeHere, error) == 0 || error) {
            CWriteTurns::Forget(db);
            // The handle is closed before the files are removed, so that SQLite no longer has them
            // open.
            sqlite3_close(db);
            db = nullptr;
            for (const char* suffix : {"", "-wal", "-shm", "-journal"})
                std::filesystem::remove(madeHere + suffix, error);
            return walRc != SQLITE_OK ? walRc : SQLITE_FULL;
        }
    }
    CatalogSqlFunctions::Register(db);
    // Close left this pointer null, so no earlier cache is lost. It is created last, when the open
    // can no longer fail.
    CacheOf(conn, ownStatements) = new CStatementCache(db);
    return rc;
}

// Can be called repeatedly and on a connection that was never opened, provided its record was
// zeroed. Collected rows are freed too, so row pointers taken earlier become invalid.
void CSqliteDatabase::Close(DbConnection* conn)
{
    CStatementCache*& cache = CacheOf(conn, ownStatements);
    // sqlite3_close refuses with SQLITE_BUSY while prepared statements remain, and the handle
    // would stay open.
    delete cache;   // statements go before their handle
    cache = nullptr;
    sqlite3*& db = HandleOf(conn);
    if (db) {
        // The handle must still be valid here, so this comes before the close.
        CWriteTurns::Forget(db);
        sqlite3_close(db);
        db = nullptr;
    }
    FreeRows(conn);
}

int CSqliteDatabase::OpenByFlags(const char* path, DbConnection* conn)
{
    if (!conn)
        return SQLITE_MISUSE;
    int rc = Open(new CStringObject(path), conn);
    // If the transaction cannot begin, its code is returned but the handle stays open, and the
    // caller still has to close the connection.
    if (rc == SQLITE_OK && conn->beginOnOpen)
        rc = BeginTransaction(conn);
    return rc;
}

// The code returned is that of the commit or rollback, but the connection is closed in either
// case. SQLite rolls back a transaction still open at that point, so a failed commit leaves none
// of its changes.
int CSqliteDatabase::CloseByFlags(DbConnection* conn)
{
    if (!conn)
        return SQLITE_MISUSE;
    int rc = SQLITE_OK;
    if (conn->handle) {
        if (conn->commitOnClose)
            rc = CommitTransaction(conn);
        else if (conn->rollbackOnClose)
            rc = RollbackTransaction(conn);
    }
    Close(conn);
    return rc;
}

// The text may hold several statements; the rows of all of them join one chain. The old rows are
// freed even when the SQL is null.
int CSqliteDatabase::Exec(CSqliteDatabase* sink, CStringObject* sql, DbConnection* conn)
{
    FreeRows(conn);
    // Threads share the object with connections of their own: only the own handle's
    // statements touch the object's fields.
    if (conn) {
        conn->rowCount = 0;
        conn->errorText = nullptr;
    } else {
        rowCount = 0;
        errorText = nullptr;
    }
    if (!sql)
        return SQLITE_OK;
    int rc;
    const char* text = sql->CStr() ? sql->CStr() : "";
    if (conn) {
        // Serves connections whose record names no collector. It lives on the stack, which is
        // enough because sqlite3_exec makes all its callbacks before returning.
        CRowCollector fallback(conn);
        CRowCollector* collector = conn->collector ? conn->collector : &fallback;
        rc = sqlite3_exec(conn->handle, text, CollectorCallback, collector, &conn->errorText);
        if (rc != SQLITE_OK) {
            sqlite3_free(conn->errorText);
            conn->errorText = nullptr;
        }
    } else {
        rc = sqlite3_exec(handle, text, SinkCallback, sink ? sink : this, &errorText);
        if (rc != SQLITE_OK) {
            sqlite3_free(errorText);
            errorText = nullptr;
        }
    }
    delete sql;
    return rc;
}

int CSqliteDatabase::ExecText(const char* sql, DbConnection* conn)
{
    return Exec(this, new CStringObject(sql), conn);
}

SqlArg SqlArg::Blob(const void* bytes, int64_t length)
{
    SqlArg arg;
    // A null pointer binds SQL NULL, while a valid pointer with length 0 binds an empty blob.
    arg.kind = bytes ? Kind::Blob : Kind::Null;
    arg.data = bytes;
    arg.size = length;
    return arg;
}

namespace
{
int BindAll(sqlite3_stmt* stmt, const SqlArg* args, size_t count)
{
    // SQLite numbers parameters from 1, so args[0] goes to the first "?".
    int index = 1;
    for (size_t n = 0; n < count; ++n) {
        const SqlArg& arg = args[n];
        int rc = SQLITE_OK;
        switch (arg.kind) {
        case SqlArg::Kind::Null: rc = sqlite3_bind_null(stmt, index); break;
        case SqlArg::Kind::Int: rc = sqlite3_bind_int64(stmt, index, arg.i); break;
        case SqlArg::Kind::Real: rc = sqlite3_bind_double(stmt, index, arg.r); break;
        case SqlArg::Kind::Text:
            // A negative size marks text that ends in a zero, whose length is measured here.
            // SQLITE_STATIC means SQLite keeps the caller's pointer, so the bytes must stay in
            // place until StepRows has cleared the bindings.
            rc = sqlite3_bind_text64(stmt, index, static_cast<const char*>(arg.data),
                                     arg.size < 0 ? std::strlen(static_cast<const char*>(arg.data)) : uint64_t(arg.size),
                                     SQLITE_STATIC, SQLITE_UTF8);
            break;
        case SqlArg::Kind::Blob:
            rc = sqlite3_bind_blob64(stmt, index, arg.data, uint64_t(arg.size), SQLITE_STATIC);
            break;
        }
        if (rc != SQLITE_OK)
            return rc;
        ++index;
    }
    return SQLITE_OK;
}
}

int CSqliteDatabase::QueryArgs(std::string_view sql, const SqlArg* args, size_t count, DbConnection* conn)
{
    FreeRows(conn);
    if (conn) {
        conn->rowCount = 0;
        conn->errorText = nullptr;
    } else {
        rowCount = 0;
        errorText = nullptr;
    }
    struct Target
    {
        CSqliteDatabase* db;
        DbConnection* conn;
    } target{this, conn};
    // The lambda captures nothing because StepRows takes a plain function pointer; object and
    // connection travel in target, which outlives the call as StepRows finishes before returning.
    return StepRows(sql, args, count, conn,
                    [](void* context, const SqlRowView& row) {
                        auto* t = static_cast<Target*>(context);
                        const char* values[DbRowBlock::kMaxColumns];
                        int columns = row.ColumnCount();
                        // Limits the loop to the 64 slots of the values array.
                        int kept = columns < DbRowBlock::kMaxColumns ? columns : DbRowBlock::kMaxColumns;
                        for (int k = 0; k < kept; ++k)
                            values[k] = row.IsNull(k) ? nullptr : row.Text(k);
                        t->db->AppendRow(t->conn, kept, values);
                    },
                    &target);
}

// Finds ids kept since the last transaction statement on this connection, as
// RunTransactionStatement empties the memory each time.
std::optional<int64_t> CSqliteDatabase::Recall(DbConnection* conn, std::string_view key) const
{
    CStatementCache* cache = conn ? conn->statements : ownStatements;
    if (!cache)
        return std::nullopt;
    auto found = cache->remembered.find(key);
    if (found == cache->remembered.end())
        return std::nullopt;
    return found->second;
}

void CSqliteDatabase::Remember(DbConnection* conn, std::string_view key, std::optional<int64_t> id)
{
    CStatementCache* cache = conn ? conn->statements : ownStatements;
    if (!cache)
        return;
    // A later id for the same key replaces the earlier one. An empty optional erases the entry.
    if (id)
        cache->remembered.insert_or_assign(std::string(key), *id);
    else if (auto found = cache->remembered.find(key); found != cache->remembered.end())
        cache->remembered.erase(found);
}

bool CSqliteDatabase::InWriteTransaction(DbConnection* conn) const
{
    sqlite3* db = HandleOf(conn);
    return db && !sqlite3_get_autocommit(db);
}

std::optional<int64_t> CSqliteDatabase::QueryInt64(std::string_view sql, std::initializer_list<SqlArg> args,
                                                   DbConnection* conn)
{
    std::optional<int64_t> value;
    // The statement runs to its end even though just the first row counts, so an error on a later
    // row still yields nothing. A NULL in the first column reads as 0, not as a missing value.
    int rc = ForEachRow(sql, args, conn, [&value](const SqlRowView& row) {
        if (!value)
            value = row.Int64(0);
    });
    if (rc != SQLITE_OK)
        return std::nullopt;
    return value;
}

// The row returned stays part of the connection's chain: the caller must not delete it, and it is
// gone after the next Exec, Query or Close there.
DbRowBlock* CSqliteDatabase::QueryFirstRow(std::string_view sql, std::initializer_list<SqlArg> args,
                                           DbConnection* conn)
{
    if (Query(sql, args, conn) != SQLITE_OK || RowCount(conn) < 1)
        return nullptr;
    return NextRow(true, conn);
}

int SqlRowView::ColumnCount() const { return sqlite3_column_count(statement); }
bool SqlRowView::IsNull(int k) const { return sqlite3_column_type(statement, k) == SQLITE_NULL; }
const char* SqlRowView::Text(int k) const
{
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, k));
    return text ? text : "";
}
// Keeps the low 32 bits of the stored integer, so 4294967297 reads as 1. Int64 is the reader for
// larger values.
int32_t SqlRowView::Int(int k) const { return int32_t(sqlite3_column_int64(statement, k)); }
int64_t SqlRowView::Int64(int k) const { return sqlite3_column_int64(statement, k); }
double SqlRowView::Real(int k) const { return sqlite3_column_double(statement, k); }
int SqlRowView::Type(int k) const { return sqlite3_column_type(statement, k); }
std::string_view SqlRowView::TextView(int k) const
{
    // The text is fetched before its byte count because fetching it may convert the value and
    // change the length. Taking the length from SQLite preserves zero bytes inside the text.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, k));
    return text ? std::string_view(text, size_t(sqlite3_column_bytes(statement, k))) : std::string_view();
}

// The common path of Query, ForEachRow and ForEachRowArgs. Completion is turned from SQLITE_DONE
// into SQLITE_OK, so callers can test for that one code; anything else is a failure or an
// interruption, possibly after some rows were already delivered.
int CSqliteDatabase::StepRows(std::string_view sql, const SqlArg* args, size_t count, DbConnection* conn,
                              void (*onRow)(void*, const SqlRowView&), void* context)
{
    sqlite3* db = HandleOf(conn);
    CStatementCache*& cache = CacheOf(conn, ownStatements);
    if (!db)
        return SQLITE_MISUSE;
    // Covers a handle that was put into the record without going through Open; Close frees this
    // cache like any other.
    if (!cache)
        cache = new CStatementCache(db);
    int rc;
    sqlite3_stmt* stmt = cache->Get(sql, &rc);
    if (!stmt)
        return rc;
    // A row callback that runs the same statement again gets a statement of its own.
    const bool nested = sqlite3_stmt_busy(stmt);
    if (nested) {
        stmt = nullptr;
        rc = sqlite3_prepare_v2(db, sql.data(), int(sql.size()), &stmt, nullptr);
        if (rc != SQLITE_OK || !stmt) {
            sqlite3_finalize(stmt);
            return rc != SQLITE_OK ? rc : SQLITE_MISUSE;
        }
    }
    rc = BindAll(stmt, args, count);
    if (rc == SQLITE_OK) {
        SqlRowView row(stmt);
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            onRow(context, row);
        if (rc == SQLITE_DONE)
            rc = SQLITE_OK;
    }
    // The extra statement is not in the cache, so it must be finalized here or sqlite3_close would
    // later refuse.
    if (nested) {
        sqlite3_finalize(stmt);
    } else {
        // Without the reset the statement would stay busy and could hold its read lock after a
        // failure or interruption. Clearing the bindings drops the pointers to the caller's bytes,
        // which may not outlive this call.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
    return rc;
}

void CSqliteDatabase::StopStatement(DbConnection* conn)
{
    // The interruption surfaces in StepRows, whose loop ends with SQLITE_INTERRUPT and returns it,
    // so a caller that stops deliberately must expect that code.
    if (sqlite3* db = HandleOf(conn))
        sqlite3_interrupt(db);
}

void CSqliteDatabase::AppendRow(DbConnection* conn, int columnCount, const char* const* values)
{
    DbRowBlock* row = NewRow(columnCount, values);
    if (conn)
        Link(conn->firstRow, conn->lastRow, conn->rowCount, row, columnCount);
    else
        Link(firstRow, lastRow, rowCount, row, columnCount);
}

int32_t CSqliteDatabase::RowCount(DbConnection* conn) const
{
    return conn ? conn->rowCount : rowCount;
}

// Moves the connection's single cursor, or sets it to the first row. Past the last row it returns
// null, and stays there until called with first set.
DbRowBlock* CSqliteDatabase::NextRow(bool first, DbConnection* conn)
{
    DbRowBlock*& cursor = conn ? conn->cursorRow : cursorRow;
    if (first)
        cursor = conn ? conn->firstRow : firstRow;
    else if (cursor)
        cursor = cursor->next;
    return cursor;
}

// The cursor is cleared with the chain so that it cannot point at a deleted row. The count is left
// alone; Exec and QueryArgs zero it separately.
void CSqliteDatabase::FreeRows(DbConnection* conn)
{
    if (conn) {
        FreeChain(conn->firstRow, conn->lastRow);
        conn->cursorRow = nullptr;
    } else {
        FreeChain(firstRow, lastRow);
        cursorRow = nullptr;
    }
}

int CSqliteDatabase::RunTransactionStatement(const char* sql, DbConnection* conn)
{
    // What was remembered may not hold across transaction boundaries (other writers in
    // between, rolled-back rows).
    if (CStatementCache* cache = conn ? conn->statements : ownStatements)
        cache->remembered.clear();
    char** error = conn ? &conn->errorText : &errorText;
    *error = nullptr;
    int rc = sqlite3_exec(HandleOf(conn), sql, nullptr, nullptr, error);
    if (rc != SQLITE_OK) {
        sqlite3_free(*error);
        *error = nullptr;
    }
    return rc;
}

// A write batch takes the write lock when it begins: a deferred transaction that has read
// could otherwise fail at its first write when another connection wrote in between.
int CSqliteDatabase::BeginTransaction(DbConnection* conn) { return RunTransactionStatement("BEGIN IMMEDIATE TRANSACTION", conn); }
int CSqliteDatabase::BeginReadTransaction(DbConnection* conn) { return RunTransactionStatement("BEGIN DEFERRED TRANSACTION", conn); }
int CSqliteDatabase::CommitTransaction(DbConnection* conn) { return RunTransactionStatement("COMMIT TRANSACTION", conn); }
int CSqliteDatabase::RollbackTransaction(DbConnection* conn) { return RunTransactionStatement("ROLLBACK TRANSACTION", conn); }

int64_t CSqliteDatabase::LastInsertRowId(DbConnection* conn)
{
    sqlite3* db = HandleOf(conn);
    return db ? sqlite3_last_insert_rowid(db) : 0;
}

int CSqliteDatabase::ReadBlob(CStringObject* table, CStringObject* column, int64_t rowId, int32_t* size,
                              uint8_t** buffer, DbConnection* conn)
{
    // Takes over both names at once, so they are deleted on every return, and keeps them alive
    // while the other overload reads their text.
    const std::unique_ptr<CStringObject> tableName(table), columnName(column);
    return ReadBlob(table ? table->CStr() : nullptr, column ? column->CStr() : nullptr, rowId, size, buffer, conn);
}

// Returns SQLITE_OK without touching size or buffer when a name is null, and an empty blob leaves
// buffer untouched as well. Callers should therefore set their pointer to null beforehand.
int CSqliteDatabase::ReadBlob(const char* table, const char* column, int64_t rowId, int32_t* size,
                              uint8_t** buffer, DbConnection* conn)
{
    if (!table || !column)
        return SQLITE_OK;
    if (!HandleOf(conn))
        return SQLITE_MISUSE;   // the blob interface does not check for a missing handle
    sqlite3_blob* blob = nullptr;
    int rc = sqlite3_blob_open(HandleOf(conn), "main", table, column, rowId, 0, &blob);
    if (rc != SQLITE_OK) {
        sqlite3_blob_close(blob);
        return rc;
    }
    int bytes = sqlite3_blob_bytes(blob);
    // Set before the bytes are read, so a size can be reported even when the read then fails; the
    // return code decides whether the buffer is valid.
    if (size)
        *size = bytes;
    if (bytes > 0) {
        uint8_t* data = new (std::nothrow) uint8_t[size_t(bytes)];
        if (!data) {
            rc = 1;
        } else {
            rc = sqlite3_blob_read(blob, data, bytes, 0);
            // Ownership passes to the caller only after a complete read; otherwise the bytes are
            // freed here.
            if (rc == SQLITE_OK && buffer)
                *buffer = data;
            else
                delete[] data;
        }
    }
    sqlite3_blob_close(blob);
    return rc;
}

int CSqliteDatabase::WriteBlob(CStringObject* sql, int32_t size, const void* data, DbConnection* conn)
{
    // Takes over the statement object before any check, so the early return deletes it too.
    std::unique_ptr<CStringObject> text(sql);
    if (!sql || !data || !sql->CStr())
        return SQLITE_OK;
    int rc;
    do {
        sqlite3_stmt* stmt = nullptr;
        rc = sqlite3_prepare_v2(HandleOf(conn), sql->CStr(), -1, &stmt, nullptr);
        if (rc != SQLITE_OK || !stmt) {
            sqlite3_finalize(stmt);
            break;
        }
        sqlite3_bind_blob(stmt, 1, data, size, SQLITE_STATIC);
        sqlite3_step(stmt);
        // The step's result need not be examined, because finalizing returns the error of the
        // statement's last run.
        rc = sqlite3_finalize(stmt);
    } while (rc == SQLITE_SCHEMA);
    return rc;
}

int CSqliteDatabase::WriteBlobById(std::string_view sql, int32_t size, const void* data, int64_t id,
                                   DbConnection* conn)
{
    if (!data)
        return SQLITE_OK;
    int rc;
    int attempts = 0;
    do {
        // The list order makes the bytes ?1 and the key ?2. A negative size is raised to 0 because
        // BindAll converts it to an unsigned length, where -1 would become enormous. The statement
        // runs at most eight times in all.
        rc = Query(sql, {SqlArg::Blob(data, size < 0 ? 0 : size), id}, conn);
    } while (rc == SQLITE_SCHEMA && ++attempts < 8);
    return rc;
}

const char* CSqliteDatabase::GetLibraryVersion() { return sqlite3_libversion(); }
int CSqliteDatabase::GetLibraryVersionNumber() { return sqlite3_libversion_number(); }

const char* CSqliteDatabase::GetErrorText(DbConnection* conn) const
{
    return conn ? conn->errorText : errorText;
}
