// A connection of its own on the category database for one scope: opened at construction,
// closed (and committed, when a transaction was asked for) at the end. Worker threads use it
// so that they never share the database's own handle.
#pragma once

#include "patterns/CCategoryDatabase.h"

class CCategorySession
{
public:
    CCategorySession(CCategoryDatabase* database, bool transaction) : database(database), collector(&conn)
    {
        conn.collector = &collector;
        conn.beginOnOpen = transaction ? 1 : 0;
        conn.commitOnClose = transaction ? 1 : 0;
        ok = database && database->OpenSession(&conn) == 0;
    }
    ~CCategorySession()
    {
        if (database)
            database->CloseSession(&conn);
    }
    CCategorySession(const CCategorySession&) = delete;
    CCategorySession& operator=(const CCategorySession&) = delete;
    DbConnection* Get() { return &conn; }
    bool ok = false;

private:
    CCategoryDatabase* database;
    DbConnection conn{};
    CRowCollector collector;
};
