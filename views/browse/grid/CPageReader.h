// Reads the records of a page of a grid's keys from the catalogue (what CPictureList's reader
// does for the grid, the strip and the search results).
//
// Opening a connection reads the catalogue's whole schema, often more than the page itself:
// the grid's worker, which reads the pages while a person scrolls, keeps its connection from
// page to page and closes it on its own thread as its last step (Close). A read on any other
// thread (a click or a menu's copies on the user-interface thread) opens a connection of its
// own, as before: a connection serves the one thread that opened it. Between reads the kept
// connection holds no transaction, so it neither holds a snapshot nor keeps a checkpoint back.
#pragma once

#include "catalogue/CScopedConnection.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class CImageRecord;
class CMainCatalog;
class CVisibleCellsWorker;

class CPageReader
{
public:
    CPageReader(CMainCatalog* catalogue, const CVisibleCellsWorker& worker);
    CPageReader(const CPageReader&) = delete;
    CPageReader& operator=(const CPageReader&) = delete;
    // The worker has ended by then and closed the connection.
    ~CPageReader();

    // The records of the keys of a list's kind (0 catalogue files, 1 virtual-folder images),
    // each handed to found; keys not found give nothing.
    void Read(int32_t kind, const std::vector<int64_t>& keys, const std::function<void(CImageRecord*)>& found);
    // The worker's last step: closes its kept connection.
    void Close();

private:
    CMainCatalog* const catalogue;
    const CVisibleCellsWorker& worker;
    std::optional<CScopedConnection<CMainCatalog>> kept;   // the worker's, only on its thread
};
