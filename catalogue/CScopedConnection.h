// A connection of one's own on one of the program's SQLite files (the catalogue, the virtual
// folders, the URL list, the categories) for one piece of work: opened with its row collector
// at construction, closed when it goes out of scope. With `transaction` the open begins a
// transaction that the close commits (RollBack makes it roll back instead), so the work's rows
// arrive together.
//
// Database is any class with OpenConnection(DbConnection*) and CloseConnection(DbConnection*)
// that open and close by the record's flags. The close runs whenever there is a database,
// also after a failed open: an open whose BEGIN failed leaves a handle that must still go.
#pragma once

#include "catalogue/CSqliteDatabase.h"

#include <sqlite3.h>

#include <optional>

template <class Database>
class CScopedConnection
{
public:
    explicit CScopedConnection(Database* database, bool transaction = false) : database(database)
    {
        record.collector = &collector;
        record.beginOnOpen = transaction ? 1 : 0;
        record.commitOnClose = transaction ? 1 : 0;
        openResult = database ? database->OpenConnection(&record) : SQLITE_MISUSE;
        open = openResult == SQLITE_OK;
    }
    ~CScopedConnection() { Close(); }
    CScopedConnection(const CScopedConnection&) = delete;
    CScopedConnection& operator=(const CScopedConnection&) = delete;

    // The open connection, or null when it could not be opened (or is closed already).
    DbConnection* get() { return open ? &record : nullptr; }
    bool IsOpen() const { return open; }
    explicit operator bool() const { return open; }
    // What the open answered: SQLITE_OK, or the error code (SQLITE_MISUSE without a database).
    int OpenResult() const { return openResult; }

    // Begins a transaction on the open connection, which the close then commits: for work that
    // reads first and writes afterwards on the same connection.
    int Begin() { return BeginBy([](Database* d, DbConnection* c) { return d->BeginTransaction(c); }); }

    // Begins a read transaction (CSqliteDatabase::BeginReadTransaction), which the close ends:
    // for a run of reads that should see one state of the file.
    int BeginReading() { return BeginBy([](Database* d, DbConnection* c) { return d->BeginReadTransaction(c); }); }

    // Ends the transaction begun by Begin or BeginReading now, as the close would (committing
    // or rolling back as set), and keeps the connection open; SQLITE_OK without one.
    int EndTransaction()
    {
        if (!open)
            return SQLITE_OK;
        int rc = SQLITE_OK;
        if (record.commitOnClose)
            rc = database->CommitTransaction(&record);
        else if (record.rollbackOnClose)
            rc = database->RollbackTransaction(&record);
        record.commitOnClose = 0;
        record.rollbackOnClose = 0;
        return rc;
    }

    // The close rolls the transaction back instead of committing it.
    void RollBack()
    {
        record.commitOnClose = 0;
        record.rollbackOnClose = 1;
    }

    // Closes before the scope ends (committing or rolling back as set) and answers what the
    // close said; 0 when there was nothing to close.
    int Close()
    {
        Database* closing = database;
        database = nullptr;
        open = false;
        return closing ? closing->CloseConnection(&record) : 0;
    }

private:
    template <class BeginStatement>
    int BeginBy(BeginStatement begin)
    {
        if (!open)
            return SQLITE_MISUSE;
        const int rc = begin(database, &record);
        if (rc == SQLITE_OK)
            record.commitOnClose = 1;
        return rc;
    }

    Database* database;
    DbConnection record{};
    CRowCollector collector{&record};
    int openResult = SQLITE_MISUSE;
    bool open = false;
};

// A connection a worker keeps over many pieces of work (opening one reads the file's schema,
// which can take as long as the work itself): opened at its first use and again after a
// failed open. Null when it cannot be opened. The worker closes it (kept.reset()) on its own
// thread. Between transactions an open connection holds no lock and no snapshot.
template <class Database>
CScopedConnection<Database>* KeepOpen(std::optional<CScopedConnection<Database>>& kept, Database* database)
{
    if (!kept || !*kept) {
        kept.reset();
        kept.emplace(database);
    }
    return *kept ? &*kept : nullptr;
}
