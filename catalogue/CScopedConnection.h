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
    int Begin()
    {
        if (!open)
            return SQLITE_MISUSE;
        const int rc = database->BeginTransaction(&record);
        if (rc == SQLITE_OK)
            record.commitOnClose = 1;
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
    Database* database;
    DbConnection record{};
    CRowCollector collector{&record};
    int openResult = SQLITE_MISUSE;
    bool open = false;
};
