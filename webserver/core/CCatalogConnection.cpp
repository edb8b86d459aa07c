/*
 * Holds one catalogue connection for the length of a scope; a null catalogue or a failed open
 * leaves it closed, and the destructor then closes nothing.
 */
#include "webserver/core/CCatalogConnection.h"

CCatalogConnection::CCatalogConnection(CMainCatalog* catalogue, bool transaction) : catalogue(catalogue)
{
    if (!catalogue)
        return;
    record.beginOnOpen = transaction;
    record.commitOnClose = transaction;
    collector = std::make_unique<CRowCollector>(&record);
    record.collector = collector.get();
    open = catalogue->OpenConnection(&record) == 0;
}

CCatalogConnection::~CCatalogConnection()
{
    if (open)
        catalogue->CloseConnection(&record);
}
