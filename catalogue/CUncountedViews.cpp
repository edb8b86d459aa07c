#include "catalogue/CUncountedViews.h"

#include "catalogue/CMainCatalog.h"

#include <sqlite3.h>

void CUncountedViews::Write(CMainCatalog* catalogue, DbConnection* conn)
{
    if (!catalogue || !conn) return;
    for (auto view = views.begin(); view != views.end();) {
        const auto [isVirtual, id] = view->first;
        if (catalogue->AddPreviewViewsIn(isVirtual, id, view->second, conn) == SQLITE_OK)
            view = views.erase(view);
        else
            ++view;
    }
}
