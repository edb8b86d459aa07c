// A catalogue connection of a batch dialog's worker: one transaction for the run, begun on
// opening and committed when the connection goes (so a stopped run keeps what it stored);
// without `transaction` every write commits at once.
#pragma once

#include "catalogue/CMainCatalog.h"

class CBatchConnection
{
public:
    explicit CBatchConnection(CMainCatalog* catalogue, bool transaction = true) : catalogue(catalogue)
    {
        record.collector = &collector;
        record.beginOnOpen = transaction;
        record.commitOnClose = transaction;
        opened = catalogue != nullptr && catalogue->OpenConnection(&record) == 0;
    }
    ~CBatchConnection()
    {
        if (catalogue != nullptr)
            catalogue->CloseConnection(&record);
    }
    CBatchConnection(const CBatchConnection&) = delete;
    CBatchConnection& operator=(const CBatchConnection&) = delete;

    DbConnection* get() { return &record; }
    explicit operator bool() const { return opened; }

private:
    CMainCatalog* catalogue;
    DbConnection record{};
    CRowCollector collector{&record};
    bool opened = false;
};
