// The two scopes every operation of the category database works in: the own handle (opened
// for the operation, or the one the caller opened with Open) and a write transaction (begun
// for the operation, or the caller's that is already running, which it then joins).
#pragma once

#include "patterns/CCategoryDatabase.h"

class CCategoryDatabase::OwnHandle
{
public:
    // With `open` false the caller must have opened the own handle.
    explicit OwnHandle(CCategoryDatabase& db, bool open = true) : db(db)
    {
        if (db.handle)
            ok = true;
        else if (open)
            ok = opened = db.Open() == 0;
    }
    ~OwnHandle()
    {
        if (opened)
            db.Close();
    }
    OwnHandle(const OwnHandle&) = delete;
    OwnHandle& operator=(const OwnHandle&) = delete;
    bool ok = false;

private:
    CCategoryDatabase& db;
    bool opened = false;
};

class CCategoryDatabase::WriteScope
{
public:
    WriteScope(CCategoryDatabase& db, DbConnection* conn) : db(db), conn(conn)
    {
        if (db.InWriteTransaction(conn))
            ok = true;
        else
            ok = began = db.BeginTransaction(conn) == 0;
    }
    // True when the work is committed (or left to the caller's transaction).
    bool Commit()
    {
        if (!began)
            return ok;
        began = false;
        return db.CommitTransaction(conn) == 0;
    }
    ~WriteScope()
    {
        if (began)
            db.RollbackTransaction(conn);
    }
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;
    bool ok = false;

private:
    CCategoryDatabase& db;
    DbConnection* conn;
    bool began = false;
};
