// A catalogue connection of one's own for one piece of work (no transaction): opened with its
// row collector at construction, closed when it goes out of scope.
#pragma once

#include "catalogue/CMainCatalog.h"

class CScopedConnection
{
public:
    explicit CScopedConnection(CMainCatalog* catalogue) : catalogue(catalogue), collector(&record)
    {
        record.collector = &collector;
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
