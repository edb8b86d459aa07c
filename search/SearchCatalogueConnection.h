// A catalogue connection of the search procedures, opened for one step with its own row
// collector and closed when it goes.
#pragma once

#include "catalogue/CMainCatalog.h"

class SearchCatalogueConnection
{
public:
    explicit SearchCatalogueConnection(CMainCatalog* catalogue) : catalogue(catalogue)
    {
        record.collector = &collector;
        open = catalogue != nullptr && catalogue->OpenConnection(&record) == 0;
    }
    ~SearchCatalogueConnection()
    {
        if (open)
            catalogue->CloseConnection(&record);
    }
    SearchCatalogueConnection(const SearchCatalogueConnection&) = delete;
    SearchCatalogueConnection& operator=(const SearchCatalogueConnection&) = delete;

    bool IsOpen() const { return open; }
    DbConnection* Get() { return &record; }

private:
    CMainCatalog* catalogue;
    DbConnection record{};
    CRowCollector collector{&record};
    bool open = false;
};
