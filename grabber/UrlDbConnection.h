// A DbConnection for the URL database on the caller's stack, with its row collector; with
// `transaction` set the open begins a transaction and the close commits it.
#pragma once

#include "catalogue/CSqliteDatabase.h"

struct UrlDbConnection
{
    explicit UrlDbConnection(bool transaction)
    {
        record.beginOnOpen = transaction;
        record.commitOnClose = transaction;
        record.collector = &collector;
    }
    UrlDbConnection(const UrlDbConnection&) = delete;
    UrlDbConnection& operator=(const UrlDbConnection&) = delete;

    DbConnection record{};
    CRowCollector collector{&record};
};
