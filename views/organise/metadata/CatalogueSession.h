// One catalogue connection for one piece of work: opened on construction with the given
// transaction flags, closed (committing or rolling back as the flags say) on destruction.
#pragma once

#include "catalogue/CMainCatalog.h"
#include "catalogue/CSqliteDatabase.h"

class CatalogueSession
{
public:
    CatalogueSession(CMainCatalog* catalogue, bool transaction) : catalogue(catalogue)
    {
        connection.beginOnOpen = transaction ? 1 : 0;
        connection.commitOnClose = transaction ? 1 : 0;
        connection.collector = new CRowCollector(&connection);
        open = catalogue != nullptr && catalogue->OpenConnection(&connection) == 0;
    }
    ~CatalogueSession()
    {
        if (catalogue != nullptr)
            catalogue->CloseConnection(&connection);
        delete connection.collector;
    }
    CatalogueSession(const CatalogueSession&) = delete;
    CatalogueSession& operator=(const CatalogueSession&) = delete;

    bool IsOpen() const { return open; }
    DbConnection* Get() { return &connection; }

private:
    CMainCatalog* catalogue;
    DbConnection connection{};
    bool open = false;
};
