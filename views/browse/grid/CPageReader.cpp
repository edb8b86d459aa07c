#include "views/browse/grid/CPageReader.h"

#include "catalogue/CMainCatalog.h"
#include "ui/CVisibleCellsWorker.h"

#include <cassert>

CPageReader::CPageReader(CMainCatalog* catalogue, const CVisibleCellsWorker& worker)
    : catalogue(catalogue), worker(worker)
{
}

CPageReader::~CPageReader()
{
    assert(!kept && "the worker closes its connection before it ends");
    kept.reset();
}

void CPageReader::Read(int32_t kind, const std::vector<int64_t>& keys, const std::function<void(CImageRecord*)>& found)
{
    if (!catalogue) return;
    if (worker.OnWorkerThread()) {
        if (auto* connection = KeepOpen(kept, catalogue)) catalogue->ReadImagesByKey(connection->get(), kind, keys, found);
        return;
    }
    CScopedConnection connection(catalogue);
    if (connection) catalogue->ReadImagesByKey(connection.get(), kind, keys, found);
}

void CPageReader::Close()
{
    assert((!kept || worker.OnWorkerThread()) && "closed by the thread that opened it");
    kept.reset();
}
