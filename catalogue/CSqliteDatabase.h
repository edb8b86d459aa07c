// Base of every database file: one SQLite handle of its own, statements whose result rows
// are kept as text in a chain of row blocks, transactions, whole-blob reads and writes, a
// progress handler and the small name/value settings table.
//
// Almost every operation takes a DbConnection as its last argument; a null connection means
// the object's own handle and own rows. Each worker thread brings its own connection and uses
// it on that thread only, so a connection runs without SQLite's per-connection mutex.
//
// Outside values never become part of SQL text: Query() binds them as parameters. Its
// statements are prepared once per connection and kept until the connection is closed, so
// that the hot paths (adding files, storing metadata and thumbnails, listing folders) do not
// compile their SQL again for every row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;
class CStringObject;
class CRowCollector;
class CStatementCache;

// One result row: up to 64 column texts in select order (SQL NULL as the text "NULL"),
// entries beyond the row's column count null, then the link to the next row.
struct DbRowBlock
{
    static constexpr int kMaxColumns = 64;
    CStringObject* column[kMaxColumns];
    DbRowBlock* next;

    // The text of column k, or "" when the row has no such column.
    const char* Text(int k) const;
    int32_t Int(int k) const;      // decimal text read as 32 bits ("NULL" reads as 0)
    int64_t Int64(int k) const;
    double Real(int k) const;
};

// The caller-owned connection record. A caller zeroes it, sets the transaction flags, creates
// its collector (new CRowCollector(&record)), opens it through the catalogue, works, closes it
// and deletes the collector.
struct DbConnection
{
    sqlite3* handle;
    int32_t rowCount;
    char* errorText;
    DbRowBlock* firstRow;
    DbRowBlock* lastRow;
    DbRowBlock* cursorRow;
    uint8_t beginOnOpen;       // the open starts a transaction
    uint8_t commitOnClose;     // the close commits
    uint8_t rollbackOnClose;   // the close rolls back (only when commitOnClose is clear)
    uint8_t manageInOperation; // read by the virtual-folder database only
    CRowCollector* collector;
    CStatementCache* statements;   // prepared statements of this handle; freed by Close
};

// The row sink of one connection: SQLite's row callback reaches the connection through it.
class CRowCollector
{
public:
    explicit CRowCollector(DbConnection* connection);
    virtual ~CRowCollector();

    // Appends one row to the connection's chain and counts it. Returns 0 (continue).
    int Collect(int columnCount, const char* const* values);

    DbConnection* connection;
};

// A value bound to one "?" of a statement.
struct SqlArg
{
    enum class Kind { Null, Int, Real, Text, Blob };
    Kind kind = Kind::Null;
    int64_t i = 0;
    double r = 0;
    const void* data = nullptr;   // text or blob bytes, not copied (must outlive the call)
    int64_t size = 0;

    SqlArg() = default;
    SqlArg(int v) : kind(Kind::Int), i(v) {}
    SqlArg(int64_t v) : kind(Kind::Int), i(v) {}
    SqlArg(double v) : kind(Kind::Real), r(v) {}
    SqlArg(const char* text) : kind(text ? Kind::Text : Kind::Null), data(text), size(-1) {}
    SqlArg(std::string_view text) : kind(Kind::Text), data(text.data()), size(int64_t(text.size())) {}
    SqlArg(const std::string& text) : SqlArg(std::string_view(text)) {}
    static SqlArg Blob(const void* bytes, int64_t length);
};

// The current row of a statement being stepped; valid only inside the row callback.
class SqlRowView
{
public:
    explicit SqlRowView(sqlite3_stmt* statement) : statement(statement) {}
    int ColumnCount() const;
    bool IsNull(int k) const;
    const char* Text(int k) const;   // "" for NULL
    int32_t Int(int k) const;
    int64_t Int64(int k) const;
    double Real(int k) const;
    int Type(int k) const;                  // SQLITE_INTEGER ... SQLITE_NULL
    std::string_view TextView(int k) const; // the text with its length; empty for NULL

private:
    sqlite3_stmt* statement;
};

class CSqliteDatabase
{
public:
    CSqliteDatabase();
    CSqliteDatabase(const CSqliteDatabase&) = delete;
    CSqliteDatabase& operator=(const CSqliteDatabase&) = delete;

    // --- virtual operations, in slot order (derived classes keep these nine first) ---
    virtual ~CSqliteDatabase();
    virtual int32_t TotalChanges(DbConnection* conn);
    virtual int OnRow(int columnCount, char** values, char** names);
    virtual CStringObject* NowText(bool withTime);
    virtual bool CountUseAndVacuum(const char* table, int interval);
    virtual bool SetVersion(const char* table, const char* name, int value);
    virtual int SetProgressHandler(int steps, CSqliteDatabase* listener, DbConnection* conn);
    virtual int ShouldInterrupt();
    virtual int32_t Changes(DbConnection* conn);

    // --- the base operations ---
    // Opens the path (taken over and deleted) into the connection; every handle runs in WAL
    // mode with a busy time-out and gets the program's SQL functions.
    int Open(CStringObject* path, DbConnection* conn);
    void Close(DbConnection* conn);
    // A caller's connection on the file at `path`, opened and closed by the record's flags:
    // the open begins a transaction with beginOnOpen; the close commits with commitOnClose,
    // otherwise rolls back with rollbackOnClose. SQLITE_MISUSE without a record. The database
    // classes' OpenConnection and CloseConnection are these.
    int OpenByFlags(const char* path, DbConnection* conn);
    int CloseByFlags(DbConnection* conn);
    // Runs the SQL text (taken over and deleted); every result row lands in the connection's
    // chain (or, on the own handle, goes to sink->OnRow). The text must hold no outside value.
    int Exec(CSqliteDatabase* sink, CStringObject* sql, DbConnection* conn);
    int Exec(CStringObject* sql, DbConnection* conn) { return Exec(this, sql, conn); }
    // Runs one statement with bound arguments through the connection's prepared-statement
    // cache; result rows are collected exactly as Exec collects them.
    int Query(std::string_view sql, std::initializer_list<SqlArg> args, DbConnection* conn)
    {
        return QueryArgs(sql, args.begin(), args.size(), conn);
    }
    int QueryArgs(std::string_view sql, const SqlArg* args, size_t count, DbConnection* conn);
    // The first column of the first row as a number, without collecting rows; nothing when the
    // statement failed or found no row.
    std::optional<int64_t> QueryInt64(std::string_view sql, std::initializer_list<SqlArg> args, DbConnection* conn);
    // The first collected row of a query, or null when it failed or found nothing.
    DbRowBlock* QueryFirstRow(std::string_view sql, std::initializer_list<SqlArg> args, DbConnection* conn);
    // Runs a cached statement and hands each result row to the callback without collecting
    // it (the listing hot paths); the connection's collected rows are left alone.
    template <typename Callback>
    int ForEachRow(std::string_view sql, std::initializer_list<SqlArg> args, DbConnection* conn, Callback&& onRow)
    {
        return StepRows(sql, args.begin(), args.size(), conn,
                        [](void* context, const SqlRowView& row) { (*static_cast<Callback*>(context))(row); },
                        &onRow);
    }
    // The same with an argument array (for statements whose argument count varies).
    template <typename Callback>
    int ForEachRowArgs(std::string_view sql, const SqlArg* args, size_t count, DbConnection* conn, Callback&& onRow)
    {
        return StepRows(sql, args, count, conn,
                        [](void* context, const SqlRowView& row) { (*static_cast<Callback*>(context))(row); },
                        &onRow);
    }
    // Ends the statement the connection is stepping, called from its row callback: the step
    // after it reports SQLITE_INTERRUPT, and the connection's next statement runs as usual.
    void StopStatement(DbConnection* conn);
    int32_t RowCount(DbConnection* conn) const;
    DbRowBlock* NextRow(bool first, DbConnection* conn);
    void FreeRows(DbConnection* conn);
    int BeginTransaction(DbConnection* conn);
    // A transaction for reads only: it takes no lock until its first read, and from then on
    // every read sees the file as it was then, while other connections write. The
    // connection's page cache stays good meanwhile (each read on its own finds the file
    // changed by a busy writer and reads its pages anew). A write in it may fail: reads only.
    int BeginReadTransaction(DbConnection* conn);
    int CommitTransaction(DbConnection* conn);
    int RollbackTransaction(DbConnection* conn);
    int64_t LastInsertRowId(DbConnection* conn);
    // Reads a whole blob into a new buffer (delete[] by the caller); table and column are
    // taken over and deleted.
    int ReadBlob(CStringObject* table, CStringObject* column, int64_t rowId, int32_t* size,
                 uint8_t** buffer, DbConnection* conn);
    // The same with the names only read.
    int ReadBlob(const char* table, const char* column, int64_t rowId, int32_t* size, uint8_t** buffer,
                 DbConnection* conn);
    // Runs the statement (taken over and deleted) with the bytes bound to ?1, repeating while
    // SQLite reports a changed schema. Nothing runs without data.
    int WriteBlob(CStringObject* sql, int32_t size, const void* data, DbConnection* conn);
    // The same with the row key bound to ?2 (the statement is cached like Query's).
    int WriteBlobById(std::string_view sql, int32_t size, const void* data, int64_t id,
                      DbConnection* conn);
    static const char* GetLibraryVersion();
    // Sets SQLite's process-wide options; takes effect only before the library's first use
    // (every database object calls it, and so does whatever opens a handle without one).
    static void PrepareLibrary();
    static int GetLibraryVersionNumber();
    const char* GetErrorText(DbConnection* conn) const;

    // Page size that Open asks for before it switches a new file to WAL (0 = SQLite's own).
    void SetNewFilePageSize(int bytes) { newFilePageSize = bytes; }

    // How long a statement waits for another connection's lock before it reports busy.
    static constexpr int kBusyTimeoutMs = 5000;

protected:
    // A small memory of looked-up ids that lives as long as the connection's handle. What is
    // recalled may be stale (another connection may have changed the row): callers check it.
    std::optional<int64_t> Recall(DbConnection* conn, std::string_view key) const;
    void Remember(DbConnection* conn, std::string_view key, std::optional<int64_t> id);   // none forgets
    // True inside a transaction begun by BeginTransaction, which holds the write lock: no other
    // connection changes the file until it ends.
    bool InWriteTransaction(DbConnection* conn) const;

    sqlite3*& HandleOf(DbConnection* conn) { return conn ? conn->handle : handle; }
    sqlite3* HandleOf(DbConnection* conn) const { return conn ? conn->handle : handle; }
    // Runs one fixed statement (no outside values) and returns its code.
    int ExecText(const char* sql, DbConnection* conn);

    sqlite3* handle = nullptr;
    int32_t rowCount = 0;
    char* errorText = nullptr;
    DbRowBlock* firstRow = nullptr;
    DbRowBlock* lastRow = nullptr;
    DbRowBlock* cursorRow = nullptr;

private:
    int StepRows(std::string_view sql, const SqlArg* args, size_t count, DbConnection* conn,
                 void (*onRow)(void*, const SqlRowView&), void* context);
    void AppendRow(DbConnection* conn, int columnCount, const char* const* values);
    int RunTransactionStatement(const char* sql, DbConnection* conn);

    CStatementCache* ownStatements = nullptr;
    int newFilePageSize = 0;
    friend class CRowCollector;
};
