// Virtual folders of the catalogue: hand-made collections of image files (tables vfolder and
// vfolderdata), with their images' previews, metadata rows and keyword links (typeoflist 1).
#include "catalogue/CMainCatalog.h"

#include "catalogue/VirtualFolderEntry.h"
#include "core/AsciiText.h"
#include "core/CObjectList.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CImageRecord.h"

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Marks what belongs to virtual folders: it selects their keyword links on deletion and is the
// sourceKind of their image records.
constexpr int32_t kVirtualListTag = 1;

// Copies the text out before the object from NowText is deleted; an empty string stands for no
// text.
std::string Now(CSqliteDatabase& db)
{
    std::unique_ptr<CStringObject> now(db.NowText(true));
    return now && now->CStr() ? now->CStr() : "";
}
}

// Fills the list with newly allocated entries, sorted by name without regard to case. If the query
// fails halfway, the entries read so far stay in the list and no index is built.
int CMainCatalog::ListVirtualFolders(int32_t* count, CPtrList* list, DbConnection* conn)
{
    if (count)
        *count = 0;
    int32_t rows = 0;
    int rc = ForEachRow("SELECT id,num,aktiviert,foldername FROM vfolder order by lower(foldername)", {}, conn,
                        [&](const SqlRowView& row) {
                            ++rows;
                            if (!list)
                                return;
                            // The braces initialise the whole entry, so a field not filled below
                            // holds no leftover memory.
                            auto* entry = new VirtualFolderEntry{};
                            entry->id = row.Int64(0);
                            entry->num = row.Int(1);
                            entry->aktiviert = row.Int(2);
                            ascii::CopyBounded(entry->foldername, row.Text(3), sizeof entry->foldername - 1);
                            list->Add(entry);
                            if (count)
                                ++*count;
                        });
    // The index is built once, after the last row, rather than kept up to date with every added
    // entry.
    if (rc == SQLITE_OK && rows > 0 && list) {
        list->SetIndexed(true);
        list->BuildIndex();
    }
    return rc;
}

// Takes over name and deletes it on every return. Without a text nothing is written and
// SQLITE_MISUSE comes back.
int CMainCatalog::AddVirtualFolder(DbConnection* conn, CStringObject* name)
{
    std::unique_ptr<CStringObject> owned(name);
    if (!name || !name->CStr())
        return SQLITE_MISUSE;
    // The temporary string from Now lives until Query has returned.
    return Query("INSERT INTO vfolder (foldername,datum) VALUES (?,?)", {name->CStr(), Now(*this)}, conn);
}

// Takes over name in the same way as AddVirtualFolder; the folder's images refer to its id and are
// not affected.
int CMainCatalog::RenameVirtualFolder(DbConnection* conn, VirtualFolderKey folder, CStringObject* name)
{
    std::unique_ptr<CStringObject> owned(name);
    if (!name || !name->CStr())
        return SQLITE_MISUSE;
    return Query("UPDATE vfolder SET foldername=? WHERE id=?", {name->CStr(), folder}, conn);
}

// Removes the folder, then what hangs on its images, and the image rows last. Previews and
// metadata rows know only the image's id, so once the vfolderdata rows were gone they could no
// longer be found through the folder.
int CMainCatalog::DeleteVirtualFolder(DbConnection* conn, VirtualFolderKey folder)
{
    int rc = Query("DELETE FROM vfolder WHERE id=?", {folder}, conn);
    if (rc != SQLITE_OK)
        return rc;
    std::vector<int64_t> images;
    // The ids are collected first, so the loop below deletes from a finished list and not from
    // inside a running select.
    rc = ReadKeysBySql(conn, "SELECT id FROM vfolderdata where vfolder_id=?", {folder}, images);
    if (rc != SQLITE_OK)
        return rc;
    for (int64_t image : images) {
        Query("DELETE FROM vfolderpreviewimage WHERE vfolderdata_id=?", {image}, conn);
        Query("DELETE FROM vfolderexifiptc WHERE vfolderdata_id=?", {image}, conn);
        DeleteImageKeywordLinks(conn, image, kVirtualListTag);
    }
    return Query("DELETE FROM vfolderdata WHERE vfolder_id=?", {folder}, conn);
}

// Adds one row per path and returns the id of the last insert that worked, or -1 if none did: with
// three paths of which the third fails, it is the second's id. The list of paths is not deleted
// here.
int64_t CMainCatalog::AddVirtualImage(DbConnection* conn, VirtualFolderKey folder, CObjectList* paths)
{
    int64_t result = -1;
    if (paths && paths->Count() > 0) {
        // Taken once, so all images of one call carry the same time.
        const std::string now = Now(*this);
        int32_t value = 0, extra = 0;
        for (CRootObject* item = paths->IterateWithValue(true, &value, &extra); item;
             item = paths->IterateWithValue(false, &value, &extra)) {
            auto* path = static_cast<CStringObject*>(item);
            // Room for 32 characters and the closing zero. It is declared inside the loop so that
            // each path starts with an empty digest.
            char digest[33] = "";
            HashPath(path, digest);
            if (Query("INSERT INTO vfolderdata (vfolder_id,filename,datum,hash) VALUES (?,?,?,?)",
                      {folder, path->CStr() ? path->CStr() : "", now, digest}, conn) == SQLITE_OK)
                result = LastInsertRowId(conn);
        }
    }
    // Recounted once after all inserts, which also covers a call where some of them failed.
    UpdateVirtualFolderCount(conn, folder);
    return result;
}

// Counts the rows anew instead of adding to the old number, so it may be called repeatedly and
// corrects a num that has drifted.
int CMainCatalog::UpdateVirtualFolderCount(DbConnection* conn, VirtualFolderKey folder)
{
    std::optional<int64_t> count = QueryInt64("SELECT COUNT(id) FROM vfolderdata WHERE vfolder_id=?", {folder}, conn);
    // COUNT gives a row even for an empty folder, which then gets num 0; no value therefore means
    // that the query failed.
    if (!count)
        return SQLITE_ERROR;
    return Query("UPDATE vfolder SET num=? WHERE id=?", {*count, folder}, conn);
}

// Takes over path. Returns the new image's id, or -1 when the path has no text or the insert
// fails. The folder's num is not recounted here; that takes a call of UpdateVirtualFolderCount.
int64_t CMainCatalog::AddVirtualImageWithThumbnail(DbConnection* conn, VirtualFolderKey folder, CStringObject* path,
                                                   int32_t width, int32_t height, int32_t algo, const uint8_t* data,
                                                   int32_t size)
{
    std::unique_ptr<CStringObject> owned(path);
    if (!path || !path->CStr())
        return -1;
    char digest[33] = "";
    HashPath(path, digest);
    if (Query("INSERT INTO vfolderdata (vfolder_id,filename,datum,hash,breite,hoehe,algo) VALUES (?,?,?,?,?,?,?);",
              {folder, path->CStr(), Now(*this), digest, width, height, algo}, conn) != SQLITE_OK)
        return -1;
    // Read directly after the insert, before another statement on this connection can change it.
    int64_t id = LastInsertRowId(conn);
    // A failed thumbnail write leaves the image without one; the image itself stays.
    if (data && size > 0)
        WriteBlobById("UPDATE vfolderdata SET imagedata = ?1 WHERE id=?2", size, data, id, conn);
    return id;
}

int CMainCatalog::ListVirtualFolderImages(DbConnection* conn, VirtualFolderKey folder, CPtrList* list)
{
    int32_t rows = 0;
    int rc = ForEachRow(
        "SELECT id,filename,rotation,effectsAvailable,orig_breite,orig_hoehe FROM vfolderdata WHERE vfolder_id=? "
        "order by lower(filename)",
        {folder}, conn, [&](const SqlRowView& row) {
            ++rows;
            if (!list)
                return;
            auto* record = new CImageRecord;
            // A longer path is cut at the field; such a record cannot be opened by its name.
            ascii::CopyBounded(record->filename, row.Text(1), sizeof record->filename - 1);
            // Holds the image's own id in vfolderdata, not the id of the folder it was listed
            // from.
            record->folderId = row.Int64(0);
            record->rotation = row.Int(2);
            record->effectsAvailable = row.Int(3);
            record->sourceKind = kVirtualListTag;
            record->origWidth = row.Int(4);
            record->origHeight = row.Int(5);
            list->Add(record);
        });
    if (rc == SQLITE_OK && rows > 0 && list) {
        list->SetIndexed(true);
        list->BuildIndex();
    }
    return rc;
}

// Sorts as ListVirtualFolderImages does, so keys and records come in the same order as long as no
// two names are equal apart from case.
int CMainCatalog::ListVirtualFolderImageKeys(DbConnection* conn, VirtualFolderKey folder, std::vector<int64_t>& keys)
{
    return ReadKeysBySql(conn, "SELECT id FROM vfolderdata WHERE vfolder_id=? order by lower(filename)", {folder},
                         keys);
}

// The size of the original image, kept apart from breite and hoehe, which are written together
// with the thumbnail.
int CMainCatalog::SetVirtualOriginalSize(VirtualImageKey image, DbConnection* conn, int32_t width, int32_t height)
{
    return Query("UPDATE vfolderdata SET orig_breite=?,orig_hoehe=? WHERE id=?", {width, height, image}, conn);
}

// Dependent rows go first, the image row last. The folder's num is not recounted here; a caller
// that wants to do so must ask GetVirtualFolderOfImage before the deletion, as that needs the row.
int CMainCatalog::DeleteVirtualImage(DbConnection* conn, VirtualImageKey image)
{
    Query("DELETE FROM vfolderpreviewimage WHERE vfolderdata_id=?", {image}, conn);
    Query("DELETE FROM vfolderexifiptc WHERE vfolderdata_id=?", {image}, conn);
    return Query("DELETE FROM vfolderdata WHERE id=?", {image}, conn);
}

// -1 stands both for an unknown image and for a failed query.
VirtualFolderKey CMainCatalog::GetVirtualFolderOfImage(DbConnection* conn, VirtualImageKey image)
{
    return QueryInt64("select vfolder_id from vfolderdata where id=?", {image}, conn).value_or(-1);
}

// The folders are read completely before the first update, so no select on vfolder is running
// while its rows change. A folder whose count fails is passed over and the others still get
// theirs.
void CMainCatalog::UpdateAllVirtualFolderCounts(DbConnection* conn)
{
    CPtrList folders(true);
    int32_t count = 0;
    if (ListVirtualFolders(&count, &folders, conn) != SQLITE_OK)
        return;
    for (int32_t i = 0; i < folders.Count(); ++i)
        UpdateVirtualFolderCount(conn, static_cast<VirtualFolderEntry*>(folders.GetAt(i))->id);
}

// Compares the whole path without regard to case; SQLite's built-in lower folds ASCII letters
// only. An empty path gives false without a query, and a failed query gives false as well.
bool CMainCatalog::VirtualFolderContainsFile(DbConnection* conn, VirtualFolderKey folder, const CStringObject* path)
{
    if (!path || !path->CStr() || !path->CStr()[0])
        return false;
    return QueryInt64("select 1 from vfolderdata where vfolder_id=? and lower(filename)=lower(?) limit 1",
                      {folder, path->CStr()}, conn)
        .has_value();
}
