/*
 * Chooses the connection for a keyed read by the calling thread, either the worker's kept one or a
 * scoped one, and has the catalogue hand the records to the caller's callback.
 */
#include "views/browse/grid/CPageReader.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CPreviewSource.h"
#include "catalogue/CScopedConnection.h"
#include "ui/CVisibleCellsWorker.h"

CPageReader::CPageReader(CMainCatalog* catalogue, CPreviewSource& workerSource, const CVisibleCellsWorker& worker)
    : catalogue(catalogue), workerSource(workerSource), worker(worker)
{
}

void CPageReader::Read(int32_t kind, const std::vector<int64_t>& keys, const std::function<void(CImageRecord*)>& found)
{
    if (!catalogue) return;
    if (worker.OnWorkerThread()) {
        // Without a kept connection the worker's read ends with nothing found.
        if (DbConnection* connection = workerSource.KeptConnection())
            catalogue->ReadImagesByKey(connection, kind, keys, found);
        return;
    }
    CScopedConnection connection(catalogue);
    if (connection) catalogue->ReadImagesByKey(connection.get(), kind, keys, found);
}
