// Views of stored previews that a view counts itself and writes to the catalogue later, when
// no step of a person waits: counting in the load is a write, which waits for the write lock
// that an import holds for its batches. Belongs to one thread.
#pragma once

#include "catalogue/CScopedConnection.h"

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

class CMainCatalog;

class CUncountedViews
{
public:
    // One more view of the preview of a file or (isVirtual) a virtual-folder picture.
    void Add(bool isVirtual, int64_t id) { ++views[{isVirtual, id}]; }
    // Adds the counted views to the catalogue's counts on the holder's kept connection (opened
    // only when there is something to write, see KeepOpen); what cannot be written stays for
    // the next call.
    void Write(CMainCatalog* catalogue, std::optional<CScopedConnection<CMainCatalog>>& kept);
    // Nothing waits to be written: the holder need not come back for it.
    bool Empty() const { return views.empty(); }

private:
    std::map<std::pair<bool, int64_t>, int64_t> views;   // (virtual, id) -> views not yet written
};
