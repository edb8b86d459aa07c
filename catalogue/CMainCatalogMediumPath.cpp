// Moving a medium: every stored path under the medium's root (the medium, its folders, its
// files with their path digests and the file names kept with their previews) is rewritten to
// a new root.
#include "catalogue/CMainCatalog.h"
#include "catalogue/CatalogTreeNode.h"
#include "core/CBoundedCounter.h"
#include "core/CStringObject.h"

#include <sqlite3.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// A root without its trailing separators ("/" stays "/").
std::string TrimRoot(std::string root)
{
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root;
}

// The path moved from `oldRoot` to `newRoot`, or nothing when it does not lie under the old
// root ("/photos" is not a parent of "/photos2/a").
std::optional<std::string> MovedPath(const std::string& path, const std::string& oldRoot, const std::string& newRoot)
{
    if (path == oldRoot)
        return newRoot;
    const bool rootIsSlash = oldRoot == "/";
    if (path.compare(0, oldRoot.size(), oldRoot) != 0 || (!rootIsSlash && path[oldRoot.size()] != '/'))
        return std::nullopt;
    std::string rest = path.substr(oldRoot.size());
    while (!rest.empty() && rest.front() == '/')
        rest.erase(0, 1);
    if (rest.empty())
        return newRoot;
    return newRoot.back() == '/' ? newRoot + rest : newRoot + "/" + rest;
}

using Rows = std::vector<std::pair<int64_t, std::string>>;
}

int CMainCatalog::ChangeMediumPath(DbConnection* conn, const CatalogTreeNode* medium, CStringObject* newRoot,
                                   CBoundedCounter* progress, CBoundedCounter* cancel, bool write)
{
    std::unique_ptr<CStringObject> rootText(newRoot);
    if (!rootText || !rootText->CStr() || !*rootText->CStr() || !medium)
        return 0;
    const std::string target = TrimRoot(rootText->CStr());
    // The stored root is the one the paths were made with (the node's copy may be cut).
    Rows stored;
    int rc = ForEachRow("SELECT id,foldername FROM medien WHERE id=?", {medium->mediumId}, conn,
                        [&](const SqlRowView& row) { stored.emplace_back(row.Int64(0), row.Text(1)); });
    if (rc != SQLITE_OK)
        return rc;
    if (stored.empty() || stored.front().second.empty())
        return SQLITE_NOTFOUND;
    const std::string source = TrimRoot(stored.front().second);

    // One savepoint around the whole move, inside the caller's transaction or on its own:
    // a cancelled or failed move is undone completely.
    rc = ExecText("SAVEPOINT medium_move", conn);
    if (rc != SQLITE_OK)
        return rc;
    auto undo = [&](int result) {
        ExecText("ROLLBACK TO medium_move", conn);
        ExecText("RELEASE medium_move", conn);
        return result;
    };
    int last = 0;
    if (write) {
        last = Query("UPDATE medien SET foldername=? WHERE id=?", {target, medium->mediumId}, conn);
        if (last != SQLITE_OK)
            return undo(last);
    }
    // Walks the rows of one table: progress per row, cancel check per row, the update when
    // writing. False when the walk ended early (the result is then in `last`).
    auto walk = [&](const char* select, auto&& update) {
        Rows rows;
        const int listed = ForEachRow(select, {medium->mediumId}, conn,
                                      [&](const SqlRowView& row) { rows.emplace_back(row.Int64(0), row.Text(1)); });
        if (listed != SQLITE_OK) {
            last = listed;
            return false;
        }
        if (progress) {
            progress->Set(0);
            progress->SetUpper(int32_t(rows.size()));
        }
        for (size_t j = 0; j < rows.size(); ++j) {
            if (progress)
                progress->Set(int32_t(j));
            if (cancel && cancel->Get() != 0) {
                last = -1;
                return false;
            }
            const std::optional<std::string> moved = MovedPath(rows[j].second, source, target);
            if (!moved || !write)
                continue;
            last = update(rows[j].first, *moved);
            if (last != SQLITE_OK)
                return false;
        }
        return true;
    };
    const bool foldersDone =
        walk("SELECT id,foldername FROM folder where medien_id=?", [&](int64_t id, const std::string& path) {
            return Query("UPDATE folder SET foldername=? WHERE id=?", {path, id}, conn);
        });
    const bool filesDone =
        foldersDone && walk("SELECT id,filename FROM files where medien_id=?", [&](int64_t id, const std::string& path) {
            char digest[33];
            const CStringObject pathText(path.c_str());
            if (!HashPath(&pathText, digest))
                return int(SQLITE_MISUSE);
            int result = Query("UPDATE files SET filename=?, hash=? WHERE id=?", {path, digest, id}, conn);
            if (result == SQLITE_OK)
                result = Query("UPDATE previewimage SET filename=? WHERE files_id=?", {path, id}, conn);
            return result;
        });
    if (!filesDone)
        return undo(last);
    ExecText("RELEASE medium_move", conn);
    return last;
}
