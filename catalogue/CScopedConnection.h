// A catalogue connection of one's own for one piece of work: opened with its row collector at
// construction, closed when it goes out of scope. With `transaction` the open begins a
// transaction that the close commits, so the work's rows arrive together.
#pragma once

#include "catalogue/CMainCatalog.h"

class CScopedConnection
{
public:
    explicit CScopedConnection(CMainCatalog* catalogue, bool transaction = false)
        : catalogue(catalogue), collector(&record)
    {
        record.collector = &collector;
        record.beginOnOpen = transaction ? 1 : 0;
        record.commitOnClose = transaction ? 1 : 0;
        open = catalogue && catalogue->OpenConnection(&record) == 0;
    }
    ~CScopedConnection()
    {
        if (catalogue) catalogue->CloseConnection(&record);
    }
    CScopedConnection(const CScopedConnection&) = delete;
    CScopedConnection& operator=(const CScopedConnection&) = delete;

    // The open connection, or null when it could not be opened.
    DbConnection* get() { return open ? &record : nullptr; }

private:
    CMainCatalog* catalogue;
    DbConnection record{};
    CRowCollector collector;
    bool open = false;
};
