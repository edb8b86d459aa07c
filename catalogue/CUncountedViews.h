// Views of stored previews that a view counts itself and writes to the catalogue later, when
// no step of a person waits: counting in the load is a write, which waits for the write lock
// that an import holds for its batches. Belongs to one thread.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

class CMainCatalog;
struct DbConnection;

class CUncountedViews
{
public:
    // One more view of the preview of a file or (isVirtual) a virtual-folder picture.
    void Add(bool isVirtual, int64_t id) { ++views[{isVirtual, id}]; }
    bool Empty() const { return views.empty(); }
    // Adds the counted views to the catalogue's counts on the connection; what cannot be
    // written stays for the next call.
    void Write(CMainCatalog* catalogue, DbConnection* conn);

private:
    std::map<std::pair<bool, int64_t>, int64_t> views;   // (virtual, id) -> views not yet written
};
