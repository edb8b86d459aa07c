// Reads the records of a page of a grid's keys from the catalogue (what CPictureList's reader
// does for the grid, the strip and the search results).
//
// Opening a connection reads the catalogue's whole schema, often more than the page itself:
// the grid's worker, which reads the pages while a person scrolls, reads them on the connection
// it keeps for its thumbnails (its CPreviewSource's, closed as the worker's last step). A read
// on any other thread (a click or a menu's copies on the user-interface thread) opens a
// connection of its own, as before: a connection serves the one thread that opened it. Between
// screens the kept connection holds no transaction, so it neither holds a snapshot nor keeps a
// checkpoint back.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class CImageRecord;
class CMainCatalog;
class CPreviewSource;
class CVisibleCellsWorker;

class CPageReader
{
public:
    // The source is the worker's, and outlives the reader.
    CPageReader(CMainCatalog* catalogue, CPreviewSource& workerSource, const CVisibleCellsWorker& worker);
    CPageReader(const CPageReader&) = delete;
    CPageReader& operator=(const CPageReader&) = delete;

    // The records of the keys of a list's kind (0 catalogue files, 1 virtual-folder images),
    // each handed to found; keys not found give nothing.
    void Read(int32_t kind, const std::vector<int64_t>& keys, const std::function<void(CImageRecord*)>& found);

private:
    CMainCatalog* const catalogue;
    CPreviewSource& workerSource;
    const CVisibleCellsWorker& worker;
};
