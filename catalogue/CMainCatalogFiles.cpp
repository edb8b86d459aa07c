// Media, folders and files; thumbnails and rotation; rating, colour label and file times.
#include "catalogue/CMainCatalog.h"

#include "catalogue/CatalogTreeNode.h"
#include "core/CMd5.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CImageRecord.h"
#include "platform/KernelFiles.h"
#include "platform/KernelSync.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
void CopyBounded(char* target, size_t capacity, const char* source)
{
    std::snprintf(target, capacity, "%s", source ? source : "");
}

// The calendar date (UTC, no time-zone conversion) of a 64-bit file time.
std::string FileTimeDate(int64_t ticks)
{
    FILETIME time{uint32_t(uint64_t(ticks)), uint32_t(uint64_t(ticks) >> 32)};
    SYSTEMTIME date{};
    if (!FileTimeToSystemTime(&time, &date))
        return "0000-00-00";
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.wYear, date.wMonth, date.wDay);
    return text;
}

int64_t TimeOf(const FILETIME& time)
{
    return CMainCatalog::FileTimeValue(time.dwLowDateTime, time.dwHighDateTime);
}
}

bool CMainCatalog::HashPath(const CStringObject* path, char out[33])
{
    if (!path || !path->CStr() || path->Length() == 0)
        return false;
    CMd5 md5;
    std::snprintf(out, 33, "%s", md5.HexDigest(path->CStr()));
    return true;
}

int64_t CMainCatalog::FileTimeValue(uint32_t low, uint32_t high)
{
    return int64_t((uint64_t(high) << 32) | low);
}

MediumKey CMainCatalog::AddMedium(CStringObject* rootPath, DbConnection* conn)
{
    std::unique_ptr<CStringObject> path(rootPath);
    if (!rootPath || !rootPath->CStr())
        return 0;
    std::unique_ptr<CStringObject> now(NowText(true));
    if (auto id = QueryInt64("SELECT id FROM medien WHERE foldername=?", {rootPath->CStr()}, conn))
        return *id;
    if (Query("INSERT INTO medien (foldername,datum) VALUES (?,?)", {rootPath->CStr(), now->CStr()}, conn) !=
        SQLITE_OK)
        return 0;
    return LastInsertRowId(conn);
}

FolderKey CMainCatalog::AddFolder(MediumKey medium, int32_t depth, CStringObject* folderPath, DbConnection* conn)
{
    std::unique_ptr<CStringObject> path(folderPath);
    if (!folderPath || !folderPath->CStr())
        return 0;
    const char* text = folderPath->CStr();
    // The folder table has no index on the path, and the import asks for the folder of every
    // file: ids are remembered per connection and checked by id before they are used.
    const std::string level = "folder\x1f" + std::to_string(medium) + '\x1f' + std::to_string(depth);
    const std::string key = level + '\x1f' + text;
    std::optional<int64_t> id = Recall(conn, key);
    if (id && !QueryInt64("SELECT id FROM folder WHERE id=? AND medien_id=? AND foldername=? AND depth=?",
                          {*id, medium, text, depth}, conn)) {
        Remember(conn, key, std::nullopt);
        id.reset();
    }
    if (!id && InWriteTransaction(conn)) {
        // Nobody else writes until the transaction ends: one read of the level's folders
        // answers every later question about it, and a folder not among them is new.
        if (!Recall(conn, level)) {
            ForEachRow("SELECT id,foldername FROM folder WHERE medien_id=? AND depth=?", {medium, depth}, conn,
                       [&](const SqlRowView& row) { Remember(conn, level + '\x1f' + row.Text(1), row.Int64(0)); });
            Remember(conn, level, 1);
            id = Recall(conn, key);
        }
    } else if (!id) {
        id = QueryInt64("SELECT id FROM folder WHERE medien_id=? AND foldername=? AND depth=?", {medium, text, depth},
                        conn);
    }
    if (id) {
        // Only a marked row is written: a rescan of an unchanged medium writes nothing.
        Query("UPDATE folder SET marked_for_deletion=0 WHERE id=? AND marked_for_deletion<>0", {*id}, conn);
        Remember(conn, key, id);
        return *id;
    }
    std::unique_ptr<CStringObject> now(NowText(true));
    if (Query("INSERT INTO folder (medien_id,depth,foldername,datum) VALUES (?,?,?,?)", {medium, depth, text, now->CStr()},
              conn) != SQLITE_OK)
        return 0;
    FolderKey inserted = LastInsertRowId(conn);
    Remember(conn, key, inserted);
    return inserted;
}

FileKey CMainCatalog::AddFile(MediumKey medium, FolderKey folder, CStringObject* filePath, int32_t depth,
                              const WIN32_FIND_DATAA* findData, DbConnection* conn, bool* changed, bool* existed)
{
    std::unique_ptr<CStringObject> path(filePath);
    char digest[33];
    if (!filePath || !HashPath(filePath, digest))
        return 0;
    // The digest is the selective key: the unary plus keeps the planner on idx_files_hash
    // instead of walking every file of the folder.
    FileKey id = 0;
    int64_t storedWriteTime = 0;
    ForEachRow("SELECT id,lastwritetime FROM files WHERE +medien_id=? and +folder_id=? and hash=?",
               {medium, folder, digest}, conn, [&](const SqlRowView& row) {
                   if (id == 0) {
                       id = row.Int64(0);
                       storedWriteTime = row.Int64(1);
                   }
               });
    if (id != 0) {
        // Without find data there is nothing to compare: the file is read again.
        bool differs = !findData || storedWriteTime != TimeOf(findData->ftLastWriteTime);
        if (changed)
            *changed = differs;
        if (existed)
            *existed = true;
        Query("UPDATE files SET marked_for_deletion=0 WHERE id=?", {id}, conn);
        return id;
    }
    std::unique_ptr<CStringObject> now(NowText(true));
    int rc;
    if (findData) {
        std::string writeDate = FileTimeDate(TimeOf(findData->ftLastWriteTime));
        rc = Query("INSERT INTO files (medien_id,folder_id,filename,depth,hash,datum,creationtime,lastaccesstime,"
                   "lastwritetime,marked_for_deletion,lastwritedatum) VALUES (?,?,?,?,?,?,?,?,?,0,?)",
                   {medium, folder, filePath->CStr(), depth, digest, now->CStr(), TimeOf(findData->ftCreationTime),
                    TimeOf(findData->ftLastAccessTime), TimeOf(findData->ftLastWriteTime), writeDate},
                   conn);
    } else {
        rc = Query("INSERT INTO files (medien_id,folder_id,filename,depth,hash,datum,marked_for_deletion) "
                   "VALUES (?,?,?,?,?,?,0)",
                   {medium, folder, filePath->CStr(), depth, digest, now->CStr()}, conn);
    }
    if (changed)
        *changed = true;
    return rc == SQLITE_OK ? LastInsertRowId(conn) : 0;
}

int CMainCatalog::MarkMediumForRescan(MediumKey medium, DbConnection* conn)
{
    Query("UPDATE folder SET marked_for_deletion=1 WHERE medien_id=?", {medium}, conn);
    int rc = Query("UPDATE files SET marked_for_deletion=1 WHERE medien_id=?", {medium}, conn);
    return rc != SQLITE_OK ? rc : TotalChanges(conn);
}

void CMainCatalog::InvalidateDayOfFile(FileKey file, DbConnection* conn, bool insertMissingDay)
{
    if (Query("SELECT datum FROM exifiptc WHERE files_id=?", {file}, conn) != SQLITE_OK || RowCount(conn) != 1)
        return;
    std::string day = NextRow(true, conn)->Text(0);
    if (day.size() < 10)
        return;
    day.resize(10);
    if (insertMissingDay)
        RecountDay(day.c_str(), -1, conn);
    else
        Query("UPDATE datumsort_numimages SET numimages=-1 WHERE datum=?", {day}, conn);
}

void CMainCatalog::DeleteFileKeywordLinks(FileKey file, DbConnection* conn)
{
    std::vector<int64_t> links;
    if (ReadKeysBySql(conn,
                      "select ef.id from exifkeywords e, exifkeywords_files ef where e.typeoflist=0 and "
                      "e.id=ef.exifkeywords_id and files_id=?;",
                      {file}, links) != SQLITE_OK)
        return;
    for (int64_t link : links)
        if (link > 0)
            Query("delete from exifkeywords_files where id=?", {link}, conn);
}

void CMainCatalog::PurgeMarkedEntries(MediumKey medium, DbConnection* conn)
{
    Query("DELETE FROM folder WHERE marked_for_deletion=1 AND medien_id=?", {medium}, conn);
    std::vector<int64_t> files;
    if (ReadKeysBySql(conn, "SELECT id FROM files WHERE marked_for_deletion=1 AND medien_id=?", {medium}, files) !=
        SQLITE_OK)
        return;
    for (FileKey file : files) {
        InvalidateDayOfFile(file, conn, false);
        DeleteFileKeywordLinks(file, conn);
        Query("DELETE FROM exifiptc WHERE files_id=?", {file}, conn);
        Query("DELETE FROM files WHERE id=?", {file}, conn);
        Query("DELETE FROM huesort WHERE fk_files_id=?", {file}, conn);
    }
}

bool CMainCatalog::DeleteMedium(MediumKey medium, DbConnection* conn)
{
    if (!conn)
        return false;
    if (Query("DELETE FROM medien WHERE id=?", {medium}, conn) != SQLITE_OK)
        return true;
    Query("DELETE FROM folder WHERE medien_id=?", {medium}, conn);
    std::vector<int64_t> files;
    if (ReadKeysBySql(conn, "SELECT id FROM files WHERE medien_id=?", {medium}, files) != SQLITE_OK)
        return true;
    for (FileKey file : files) {
        InvalidateDayOfFile(file, conn, true);
        Query("DELETE FROM exifiptc WHERE files_id=?", {file}, conn);
        Query("DELETE FROM previewimage WHERE files_id=?", {file}, conn);
        Query("DELETE FROM files WHERE id=?", {file}, conn);
        DeleteFileKeywordLinks(file, conn);
    }
    return true;
}

int CMainCatalog::RecountDay(const char* dayText, int64_t count, DbConnection* conn)
{
    if (!dayText)
        return SQLITE_MISUSE;
    std::string day(dayText, strnlen(dayText, 10));
    int rc = Query("select id from datumsort_numimages where datum=?", {day}, conn);
    if (rc != SQLITE_OK)
        return rc;
    if (RowCount(conn) > 0)
        return Query("update datumsort_numimages set numimages=? where id=?", {count, NextRow(true, conn)->Int64(0)},
                     conn);
    return Query("insert into datumsort_numimages (numimages,datum) values (?,?)", {count, day}, conn);
}

int CMainCatalog::UpdateFolderImageCounts(MediumKey medium, DbConnection* conn)
{
    // One statement stores every folder's count of files; a count that stays is not written.
    return Query("UPDATE folder SET numimages=(SELECT count(id) FROM files WHERE medien_id=?1 AND "
                 "folder_id=folder.id) WHERE medien_id=?1 AND numimages IS NOT (SELECT count(id) FROM files "
                 "WHERE medien_id=?1 AND folder_id=folder.id)",
                 {medium}, conn);
}

int32_t CMainCatalog::GetFolderDepthRange(MediumKey medium, int32_t* minimumDepth, DbConnection* conn)
{
    if (Query("SELECT MAX(depth), MIN(depth) FROM folder where medien_id=?", {medium}, conn) != SQLITE_OK ||
        RowCount(conn) != 1)
        return 0;
    DbRowBlock* row = NextRow(true, conn);
    if (minimumDepth)
        *minimumDepth = row->Int(1);
    return row->Int(0);
}

namespace
{
CatalogTreeNode* NewNode()
{
    auto* node = new CatalogTreeNode;
    std::memset(node, 0, sizeof *node);
    return node;
}
}

CPtrList* CMainCatalog::ListMedia(DbConnection* conn, bool includeInactive)
{
    return ListMediaSorted(conn, includeInactive, false);
}

CPtrList* CMainCatalog::ListMediaSorted(DbConnection* conn, bool includeInactive, bool byDate)
{
    auto* list = new CPtrList(true);
    const char* sql = byDate ? "SELECT id,foldername,aktiviert from medien order by datum desc, lower(foldername);"
                             : "SELECT id,foldername,aktiviert from medien order by lower(foldername);";
    if (Query(sql, {}, conn) != SQLITE_OK)
        return list;
    int32_t n = RowCount(conn);
    for (int32_t i = 0; i < n; ++i) {
        DbRowBlock* row = NextRow(i == 0, conn);
        if (!includeInactive && row->Int(2) == 0)
            continue;
        CatalogTreeNode* node = NewNode();
        CopyBounded(node->name, sizeof node->name, row->Text(1));
        node->mediumId = row->Int64(0);
        node->active = row->Int(2);
        list->Add(node);
    }
    return list;
}

CPtrList* CMainCatalog::FolderNodes(std::string_view sql, std::initializer_list<SqlArg> args, MediumKey medium,
                                     bool withColor, DbConnection* conn)
{
    auto* list = new CPtrList(true);
    if (Query(sql, args, conn) != SQLITE_OK)
        return list;
    int32_t n = RowCount(conn);
    for (int32_t i = 0; i < n; ++i) {
        DbRowBlock* row = NextRow(i == 0, conn);
        CatalogTreeNode* node = NewNode();
        CopyBounded(node->name, sizeof node->name, row->Text(1));
        node->mediumId = medium;
        node->folderId = row->Int64(0);
        node->depth = row->Int(2);
        node->expanded = row->Int(3);
        node->color = withColor ? row->Int(4) : 0;
        node->imageCount = row->Int64(withColor ? 5 : 4);
        list->Add(node);
    }
    return list;
}

CPtrList* CMainCatalog::ListFolders(MediumKey medium, DbConnection* conn)
{
    CPtrList* list = FolderNodes("SELECT id,foldername,depth,aufgeklappt,numimages from folder where medien_id=? "
                                 "order by lower(foldername),depth",
                                 {medium}, medium, false, conn);
    list->SetIndexed(true);
    list->BuildIndex();
    return list;
}

CPtrList* CMainCatalog::ListFoldersAtDepth(MediumKey medium, int32_t depth, DbConnection* conn)
{
    return FolderNodes("SELECT id,foldername,depth,aufgeklappt,color,numimages from folder where medien_id=? and "
                       "depth=? order by lower(foldername),depth",
                       {medium, depth}, medium, true, conn);
}

bool CMainCatalog::ListFolderImages(FolderKey folder, DbConnection* conn, CPtrList* list, CImageRecordFilter* filter)
{
    int32_t rows = 0;
    int rc = ForEachRow(
        "SELECT id,medien_id,filename,rotation,effectsAvailable,orig_breite,orig_hoehe from files where folder_id=? "
        "order by lower(filename)",
        {folder}, conn, [&](const SqlRowView& row) {
            ++rows;
            if (row.IsNull(2) || !list)
                return;
            auto* record = new CImageRecord;
            // A longer path is cut at the field; such a record cannot be opened by its name.
            CopyBounded(record->filename, sizeof record->filename, row.Text(2));
            record->fileId = row.Int64(0);
            record->mediumId = row.Int64(1);
            record->folderId = folder;
            record->rotation = row.Int(3);
            record->effectsAvailable = row.Int(4);
            record->origWidth = row.Int(5);
            record->origHeight = row.Int(6);
            record->keywordsLength = -1;   // the grid asks for keywords, rating and label later
            if (filter && !filter->Accept(record)) {
                delete record;
                return;
            }
            list->Add(record);
        });
    return rc == SQLITE_OK && rows > 0;
}

bool CMainCatalog::ListFolderImageKeys(FolderKey folder, DbConnection* conn, std::vector<int64_t>& keys)
{
    // A file without a name is left out, as ListFolderImages leaves it out.
    return ReadKeysBySql(conn,
                         "SELECT id from files where folder_id=? and filename is not null order by lower(filename)",
                         {folder}, keys) == SQLITE_OK &&
           !keys.empty();
}

int32_t CMainCatalog::CountImages(DbConnection* conn, bool isVirtual)
{
    if (Query(isVirtual ? "select count(*) FROM vfolderdata;" : "select count(*) FROM files;", {}, conn) !=
            SQLITE_OK ||
        RowCount(conn) != 1)
        return 0;
    return NextRow(true, conn)->Int(0);
}

int64_t CMainCatalog::CountFiles(DbConnection* conn)
{
    DbRowBlock* row = QueryFirstRow("select count(id) from files", {}, conn);
    return row ? row->Int64(0) : 0;
}

int64_t CMainCatalog::SumFolderImageCounts(DbConnection* conn)
{
    return QueryInt64("select coalesce(sum(numimages),0) from folder", {}, conn).value_or(0);
}

int CMainCatalog::ToggleFolderExpanded(FolderKey folder, DbConnection* conn)
{
    if (Query("UPDATE folder SET aufgeklappt=abs(1-aufgeklappt) WHERE id=?", {folder}, conn) != SQLITE_OK)
        return 0;
    return TotalChanges(conn);
}

int CMainCatalog::ToggleMediumActive(MediumKey medium, DbConnection* conn)
{
    if (Query("UPDATE medien SET aktiviert=abs(1-aktiviert) WHERE id=?", {medium}, conn) != SQLITE_OK)
        return 0;
    return TotalChanges(conn);
}

bool CMainCatalog::SetMediumExclusive(MediumKey medium, bool onlyThisOne, DbConnection* conn)
{
    if (onlyThisOne) {
        Query("UPDATE medien SET aktiviert=0", {}, conn);
        return Query("UPDATE medien SET aktiviert=1 WHERE id=?", {medium}, conn) == SQLITE_OK;
    }
    Query("UPDATE medien SET aktiviert=1", {}, conn);
    return Query("UPDATE medien SET aktiviert=0 WHERE id=?", {medium}, conn) == SQLITE_OK;
}

int CMainCatalog::SetFolderColor(FolderKey folder, int32_t color, DbConnection* conn)
{
    return Query("UPDATE folder SET color=? WHERE id=?", {color, folder}, conn);
}

bool CMainCatalog::SetOriginalSize(FileKey file, int32_t width, int32_t height, DbConnection* conn)
{
    return Query("UPDATE files SET orig_breite=?, orig_hoehe=? WHERE id=?", {width, height, file}, conn) == SQLITE_OK;
}

int CMainCatalog::StoreLoadedPicture(FileKey file, DbConnection* conn, int32_t originalWidth, int32_t originalHeight,
                                     int32_t rotation, const uint8_t* data, int32_t size, int32_t width,
                                     int32_t height, int32_t algo, int32_t quality)
{
    // One write of the row: each further UPDATE would rewrite the row with its thumbnail.
    if (!data || size <= 0)
        return Query("UPDATE files SET orig_breite=?,orig_hoehe=?,rotation=? WHERE id=?",
                     {originalWidth, originalHeight, rotation, file}, conn);
    return Query("UPDATE files SET orig_breite=?,orig_hoehe=?,rotation=?,breite=?,hoehe=?,algo=?,quality=?,imagedata=? "
                 "WHERE id=?",
                 {originalWidth, originalHeight, rotation, width, height, algo, quality, SqlArg::Blob(data, size),
                  file},
                 conn);
}

// --- thumbnails and rotation ---

int CMainCatalog::StoreThumbnail(FileKey file, DbConnection* conn, const uint8_t* data, int32_t size, int32_t width,
                                 int32_t height, int32_t algo, int32_t quality)
{
    if (!data) {
        Query("UPDATE files SET breite=?,hoehe=?,algo=?,quality=? WHERE id=?", {width, height, algo, quality, file}, conn);
        return SQLITE_OK;
    }
    // Sizes and bytes in one statement.
    return Query("UPDATE files SET breite=?,hoehe=?,algo=?,quality=?,imagedata=? WHERE id=?",
                 {width, height, algo, quality, SqlArg::Blob(data, size < 0 ? 0 : size), file}, conn);
}

int CMainCatalog::StoreVirtualThumbnail(VirtualImageKey image, DbConnection* conn, const uint8_t* data, int32_t size,
                                        int32_t width, int32_t height, int32_t algo, int32_t)
{
    Query("UPDATE vfolderdata SET breite=?,hoehe=?,algo=? WHERE id=?", {width, height, algo, image}, conn);
    return WriteBlobById("UPDATE vfolderdata SET imagedata = ?1 WHERE id=?2", size, data, image, conn);
}

uint8_t* CMainCatalog::LoadThumbnailFrom(const char* table, int64_t id, DbConnection* conn, int32_t* size,
                                         int32_t* width, int32_t* height, int32_t* algo)
{
    const bool files = std::strcmp(table, "files") == 0;
    if (Query(files ? "SELECT breite,hoehe,algo FROM files WHERE id=?" : "SELECT breite,hoehe,algo FROM vfolderdata WHERE id=?",
              {id}, conn) == SQLITE_OK &&
        RowCount(conn) > 0) {
        DbRowBlock* row = NextRow(true, conn);
        int32_t w = row->Int(0), h = row->Int(1), a = row->Int(2);
        if (w < 16 || h < 16)
            a = 1;   // small thumbnails are stored as raw rows
        if (width)
            *width = w;
        if (height)
            *height = h;
        if (algo)
            *algo = a;
    }
    uint8_t* buffer = nullptr;
    int32_t length = 0;
    ReadBlob(table, "imagedata", id, &length, &buffer, conn);
    if (buffer && size)
        *size = length;
    return buffer;
}

uint8_t* CMainCatalog::LoadThumbnail(FileKey file, DbConnection* conn, int32_t* size, int32_t* width, int32_t* height,
                                     int32_t* algo)
{
    return LoadThumbnailFrom("files", file, conn, size, width, height, algo);
}

uint8_t* CMainCatalog::LoadVirtualThumbnail(VirtualImageKey image, DbConnection* conn, int32_t* size, int32_t* width,
                                            int32_t* height, int32_t* algo)
{
    return LoadThumbnailFrom("vfolderdata", image, conn, size, width, height, algo);
}

int32_t CMainCatalog::ApplyRotation(DbConnection* conn, int64_t id, int32_t direction, bool isVirtual)
{
    if (Query(isVirtual ? "SELECT rotation FROM vfolderdata WHERE id=?" : "SELECT rotation FROM files WHERE id=?",
              {id}, conn) != SQLITE_OK ||
        RowCount(conn) != 1)
        return 0;
    int32_t current = NextRow(true, conn)->Int(0);
    int32_t rotation;
    if (direction == 0)
        rotation = 0;
    else if (direction == 1)
        rotation = (current >= 1 && current <= 3) ? (current + 1) % 4 : 1;
    else
        rotation = (current >= 1 && current <= 3) ? current - 1 : 3;
    if (Query(isVirtual ? "UPDATE vfolderdata SET rotation=? WHERE id=?" : "UPDATE files SET rotation=? WHERE id=?",
              {rotation, id}, conn) != SQLITE_OK)
        return rotation;
    // The stored preview no longer matches the picture; its row and adjustments stay.
    Query(isVirtual ? "UPDATE vfolderpreviewimage SET imagedata='' WHERE vfolderdata_id=?"
                    : "UPDATE previewimage SET imagedata='' WHERE files_id=?",
          {id}, conn);
    return rotation;
}

int32_t CMainCatalog::RotateImage(DbConnection* conn, FileKey file, int32_t direction)
{
    return ApplyRotation(conn, file, direction, false);
}

int32_t CMainCatalog::RotateVirtualImage(DbConnection* conn, VirtualImageKey image, int32_t direction)
{
    return ApplyRotation(conn, image, direction, true);
}

int32_t CMainCatalog::SetRotationInTable(DbConnection* conn, const char* table, int64_t id, int32_t rotation)
{
    static const char* const kRotatable[] = {"files", "vfolderdata", "previewimage", "vfolderpreviewimage"};
    for (const char* name : kRotatable)
        if (table && std::strcmp(table, name) == 0) {
            Query(std::string("UPDATE ") + name + " SET rotation=? WHERE id=?", {rotation, id}, conn);
            break;
        }
    return rotation;
}

// --- rating, colour label, file times ---

int32_t CMainCatalog::GetColorLabel(DbConnection* conn, bool isVirtual, int64_t image)
{
    DbRowBlock* row = QueryFirstRow(isVirtual ? "select farblabel from vfolderexifiptc where vfolderdata_id=?;"
                                              : "select farblabel from exifiptc where files_id=?;",
                                    {image}, conn);
    return row ? row->Int(0) : 0;
}

int32_t CMainCatalog::GetRating(DbConnection* conn, bool isVirtual, int64_t image)
{
    DbRowBlock* row = QueryFirstRow(isVirtual ? "select rating from vfolderexifiptc where vfolderdata_id=?;"
                                              : "select rating from exifiptc where files_id=?;",
                                    {image}, conn);
    return row ? row->Int(0) : 0;
}

int CMainCatalog::SetRating(DbConnection* conn, int64_t image, int32_t rating, bool isVirtual)
{
    return Query(isVirtual ? "UPDATE vfolderexifiptc SET rating=? WHERE vfolderdata_id=?"
                           : "UPDATE exifiptc SET rating=? WHERE files_id=?",
                 {rating, image}, conn);
}

int CMainCatalog::SetColorLabel(DbConnection* conn, int64_t image, int32_t colorLabel, bool isVirtual)
{
    return Query(isVirtual ? "UPDATE vfolderexifiptc SET farblabel=? WHERE vfolderdata_id=?"
                           : "UPDATE exifiptc SET farblabel=? WHERE files_id=?",
                 {colorLabel, image}, conn);
}

int CMainCatalog::SetFileTimes(DbConnection* conn, FileKey file, const WIN32_FIND_DATAA* findData)
{
    if (!findData)
        return SQLITE_MISUSE;
    int64_t written = TimeOf(findData->ftLastWriteTime);
    return Query("UPDATE files SET creationtime=?,lastaccesstime=?,lastwritetime=?,lastwritedatum=? WHERE id=?;",
                 {TimeOf(findData->ftCreationTime), TimeOf(findData->ftLastAccessTime), written,
                  FileTimeDate(written), file},
                 conn);
}
