// A catalogue connection of the e-mail dialog's own, opened for one step and closed when it
// goes; with `transaction` it begins on opening and commits on closing unless RollBack was
// called.
#pragma once

#include "catalogue/CMainCatalog.h"

struct MailCatalogueConnection
{
    MailCatalogueConnection(CMainCatalog* catalogue, bool transaction = false) : catalogue(catalogue)
    {
        record.collector = &collector;
        record.beginOnOpen = transaction;
        record.commitOnClose = transaction;
        opened = catalogue != nullptr && catalogue->OpenConnection(&record) == 0;
    }
    ~MailCatalogueConnection()
    {
        if (catalogue != nullptr) catalogue->CloseConnection(&record);
    }
    MailCatalogueConnection(const MailCatalogueConnection&) = delete;
    MailCatalogueConnection& operator=(const MailCatalogueConnection&) = delete;

    void RollBack()
    {
        record.commitOnClose = 0;
        record.rollbackOnClose = 1;
    }
    DbConnection* get() { return &record; }
    explicit operator bool() const { return opened; }

    CMainCatalog* catalogue;
    DbConnection record{};
    CRowCollector collector{&record};
    bool opened = false;
};
