// A catalogue connection for the length of one scope: opened by the constructor (optionally
// in a transaction that the close commits), closed by the destructor.
#pragma once

#include "catalogue/CMainCatalog.h"

#include <memory>

class CCatalogConnection
{
public:
    CCatalogConnection(CMainCatalog* catalogue, bool transaction);
    ~CCatalogConnection();
    CCatalogConnection(const CCatalogConnection&) = delete;
    CCatalogConnection& operator=(const CCatalogConnection&) = delete;

    bool IsOpen() const { return open; }
    DbConnection* Get() { return &record; }

private:
    CMainCatalog* catalogue;
    DbConnection record{};
    std::unique_ptr<CRowCollector> collector;
    bool open = false;
};
