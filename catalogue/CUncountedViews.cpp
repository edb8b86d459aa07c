/*
 * Passes the collected view totals to the catalogue one entry at a time, erasing an entry only
 * after its write returns SQLITE_OK, so a failed one is kept for the next call.
 */
#include "catalogue/CUncountedViews.h"

#include "catalogue/CMainCatalog.h"


void CUncountedViews::Write(CMainCatalog* catalogue, std::optional<CScopedConnection<CMainCatalog>>& kept)
{
    if (views.empty() || !catalogue) return;
    auto* connection = KeepOpen(kept, catalogue);
    if (!connection) return;
    DbConnection* conn = connection->get();
    for (auto view = views.begin(); view != views.end();) {
        const auto [isVirtual, id] = view->first;
        if (catalogue->AddPreviewViewsIn(isVirtual, id, view->second, conn) == SQLITE_OK)
            view = views.erase(view);
        else
            ++view;
    }
}
