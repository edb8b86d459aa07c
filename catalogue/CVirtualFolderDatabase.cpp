/*
 * Keeps named folders and their images in an SQLite file of its own: rows in folder, and rows in
 * folderdata that refer to them by folder_id. The constructor builds the file's path and ensures
 * the tables; later operations run on a connection opened for the call or, in GetImage and
 * ListFolders, on the caller's. ListFolders reads the image count stored in folder.anzahl instead
 * of counting, so code that adds or removes folderdata rows has to bring that column up to date.
 * Duplicate removal compares the path digests stored with the images, not their pixels.
 */
#include "catalogue/CVirtualFolderDatabase.h"

#include "catalogue/CScopedConnection.h"

#include "catalogue/SqlLikePattern.h"

#include "core/AsciiText.h"
#include "core/CMd5.h"
#include "core/CObjectList.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "core/CInt64Range.h"

#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Run in this order at each construction, so every statement must tolerate that its object exists,
// and a table must come before its indexes. A column added here does not reach a table that
// already exists. AUTOINCREMENT gives rising ids that are not reused, which lets RemoveDuplicates
// take the lowest id as the oldest image.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS folder ("
    "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT default 1,"
    "foldername text NOT NULL default '',"
    "comment    text NOT NULL default '',"
    "aktiviert  INTEGER NOT NULL default 1,"
    "anzahl     INTEGER NOT NULL default 0,"
    "datum date default '0000-00-00')",
    "CREATE TABLE IF NOT EXISTS folderdata ("
    "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT default 1,"
    "folder_id INTEGER NOT NULL default 0,"
    "filename text NOT NULL default '',"
    "hash     varchar(64) NOT NULL default '',"
    "breite  INTEGER NOT NULL default 0,"
    "hoehe   INTEGER NOT NULL default 0,"
    "orig_breite  INTEGER NOT NULL default 0,"
    "orig_hoehe   INTEGER NOT NULL default 0,"
    "rotation INTEGER NOT NULL default 0,"
    "algo INTEGER NOT NULL default 0,"
    "datum datetime default '0000-00-00 00:00:00',"
    "imagedata blob default 'xxx')",
    "CREATE INDEX IF NOT EXISTS idx_folder_foldername ON folder ( foldername )",
    "CREATE INDEX IF NOT EXISTS idx_folderdata_folder_id ON folderdata ( folder_id )",
    "CREATE INDEX IF NOT EXISTS idx_folderdata_filename ON folderdata ( filename )",
    "CREATE INDEX IF NOT EXISTS idx_folderdata_hash ON folderdata ( hash )",
};

// Guards names that become part of the SQL text, where a bound parameter is not possible. The
// ranges are spelled out so that the locale has no say: "use_2" passes, "a b" and "a;b" do not,
// nor does null or an empty name.
bool IsIdentifier(const char* name)
{
    if (!name || !*name)
        return false;
    for (const char* p = name; *p; ++p)
        if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '_'))
            return false;
    return true;
}
}


CVirtualFolderDatabase::CVirtualFolderDatabase(CStringObject* folder)
{
    std::string text = folder && folder->CStr() ? folder->CStr() : "";
    // The text was copied above, so the object can go now. "pics" gives "pics/virtualfolder.db",
    // and "pics/" gives the same without a second slash.
    delete folder;
    if (!text.empty() && text.back() != '/')
        text += '/';   // an empty folder names the working folder
    text += kFileName;
    path = new CStringObject(text.c_str());
    CreateSchema();
}

CVirtualFolderDatabase::~CVirtualFolderDatabase()
{
    delete path;
}

const char* CVirtualFolderDatabase::FilePath() const
{
    return path->CStr();
}

bool CVirtualFolderDatabase::CreateSchema()
{
    if (Open(new CStringObject(path->CStr()), nullptr) == SQLITE_OK) {
        for (const char* statement : kSchema)
            ExecText(statement, nullptr);
        SetVersion("misc", "version", 1);
    }
    // Runs after a failed open too, since SQLite may leave a handle that still has to be closed.
    Close(nullptr);
    return true;
}

int CVirtualFolderDatabase::OpenConnection(DbConnection* conn)
{
    return OpenByFlags(path->CStr(), conn);
}

int CVirtualFolderDatabase::CloseConnection(DbConnection* conn)
{
    return CloseByFlags(conn);
}

bool CVirtualFolderDatabase::PathHash(const CStringObject* text, char out[33])
{
    // On false, out is left untouched, so a caller that goes on regardless must have initialised
    // it.
    if (!text || !text->CStr() || !text->CStr()[0])
        return false;
    CMd5 md5;
    std::memcpy(out, md5.HexDigest(text->CStr()), 32);
    out[32] = '\0';
    return true;
}

void CVirtualFolderDatabase::DeleteImage(VirtualFolderImage* image)
{
    if (!image)
        return;
    delete[] image->data;
    delete image->fileName;
    delete image;
}

int CVirtualFolderDatabase::Recount(int64_t folderId, DbConnection* conn)
{
    // COUNT yields a row even for a folder without images, so such a folder stores 0. An empty
    // optional therefore means the query failed, and the old count is kept.
    std::optional<int64_t> count = QueryInt64("SELECT COUNT(id) FROM folderdata WHERE folder_id=?", {folderId}, conn);
    if (!count)
        return SQLITE_ERROR;
    return Query("UPDATE folder SET anzahl=? WHERE id=?", {*count, folderId}, conn);
}

int64_t CVirtualFolderDatabase::AddFolder(CStringObject* name, CStringObject* comment, bool manage)
{
    // Ownership is taken before the first check so that every early return frees both texts.
    std::unique_ptr<CStringObject> ownedName(name), ownedComment(comment);
    if (!name || !name->CStr())
        return -1;
    CScopedConnection conn(manage ? this : nullptr, true);
    if (!conn.IsOpen())
        return -1;
    std::unique_ptr<CStringObject> now(NowText(true));
    // Without a comment the column is left out of the statement, so that its default applies; the
    // column is NOT NULL and would refuse a bound null.
    int rc = comment && comment->CStr()
                 ? Query("INSERT INTO folder (foldername,comment,datum) VALUES (?,?,?)",
                         {name->CStr(), comment->CStr(), now->CStr()}, conn.get())
                 : Query("INSERT INTO folder (foldername,datum) VALUES (?,?)", {name->CStr(), now->CStr()}, conn.get());
    // SQLite keeps the last row id per connection, so it must be asked on the connection that did
    // the insert.
    return rc == SQLITE_OK ? LastInsertRowId(conn.get()) : -1;
}

bool CVirtualFolderDatabase::RenameFolder(int64_t folderId, CStringObject* name, bool manage)
{
    std::unique_ptr<CStringObject> owned(name);
    CScopedConnection conn(manage ? this : nullptr, true);
    if (!conn.IsOpen() || !name || !name->CStr())
        return true;
    // An id that matches no folder changes no row and still counts as success, so the answer is
    // false then too.
    return Query("UPDATE folder SET foldername=? WHERE id=?", {name->CStr(), folderId}, conn.get()) != SQLITE_OK;
}

bool CVirtualFolderDatabase::DeleteFolder(int64_t folderId, bool manage)
{
    CScopedConnection conn(manage ? this : nullptr, true);
    if (!conn.IsOpen())
        return true;
    // Both deletes run whatever the first one returns, and a failure of either makes the answer
    // true. No recount is needed, because the row that holds the count goes as well.
    int images = Query("DELETE FROM folderdata WHERE folder_id=?", {folderId}, conn.get());
    int folder = Query("DELETE FROM folder WHERE id=?", {folderId}, conn.get());
    return images != SQLITE_OK || folder != SQLITE_OK;
}

bool CVirtualFolderDatabase::DeleteAll(bool manage)
{
    CScopedConnection conn(manage ? this : nullptr, true);
    if (!conn.IsOpen())
        return true;
    int images = Query("DELETE FROM folderdata", {}, conn.get());
    int folders = Query("DELETE FROM folder", {}, conn.get());
    return images != SQLITE_OK || folders != SQLITE_OK;
}

bool CVirtualFolderDatabase::ClearFolder(int64_t folderId, bool manage)
{
    CScopedConnection conn(manage ? this : nullptr, true);
    if (!conn.IsOpen())
        return true;
    int rc = Query("DELETE FROM folderdata WHERE folder_id=?", {folderId}, conn.get());
    // No rows are left to count, so 0 is written directly. The folder itself stays, and the result
    // reports only the delete above.
    Query("UPDATE folder SET anzahl=0 WHERE id=?", {folderId}, conn.get());
    return rc != SQLITE_OK;
}

int64_t CVirtualFolderDatabase::AddImage(int64_t folderId, const uint8_t* data, int32_t size, CStringObject* imagePath,
                                         int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height,
                                         int32_t, int32_t, int32_t algo, bool manage)
{
    std::unique_ptr<CStringObject> owned(imagePath);
    if (!imagePath || !imagePath->CStr())
        return 0;
    CScopedConnection conn(manage ? this : nullptr, true);
    if (!conn.IsOpen())
        return 0;
    // Starts as an empty text because PathHash writes nothing for an empty path, and the array is
    // bound below either way.
    char hash[33] = "";
    PathHash(imagePath, hash);
    std::unique_ptr<CStringObject> now(NowText(true));
    // The sizes are bound in another order than the parameters come in: breite and hoehe take the
    // thumbnail's, the orig_ columns the source's. A 4000 x 3000 picture with a 160 x 120
    // thumbnail stores 160, 120, 4000, 3000. The image data is left to a second step, which needs
    // the id of this row.
    if (Query("INSERT INTO folderdata (folder_id,filename,hash,breite,hoehe,orig_breite,orig_hoehe,algo,datum) "
              "VALUES (?,?,?,?,?,?,?,?,?)",
              {folderId, imagePath->CStr(), hash, width, height, sourceWidth, sourceHeight, algo, now->CStr()},
              conn.get()) != SQLITE_OK)
        return 0;
    int64_t id = LastInsertRowId(conn.get());
    if (id <= 0)
        return 0;
    // The image and its thumbnail are committed together; the count follows outside the
    // transaction.
    if (data && size > 0)
        WriteBlobById("UPDATE folderdata SET imagedata = ?1 WHERE id=?2", size, data, id, conn.get());
    if (CommitTransaction(conn.get()) != SQLITE_OK)
        return 0;
    // The transaction has just been committed, so closing the connection must not commit once
    // more.
    conn.get()->commitOnClose = 0;
    Recount(folderId, conn.get());
    return id;
}

bool CVirtualFolderDatabase::RemoveImage(int64_t folderId, int64_t imageId, void*, bool manage)
{
    CScopedConnection conn(manage ? this : nullptr, true);
    if (!conn.IsOpen())
        return true;
    // The row is found by the image id alone; folderId only selects the folder to recount. A
    // caller has to pass the folder the image is in, or that folder's stored count goes stale.
    if (Query("DELETE FROM folderdata WHERE id=?", {imageId}, conn.get()) != SQLITE_OK)
        return true;
    Recount(folderId, conn.get());   // its failure is not reported
    return false;
}

bool CVirtualFolderDatabase::CountUse(const char* table, const char* name, int32_t value)
{
    // The table name becomes SQL text: only a plain identifier is taken.
    if (!IsIdentifier(table) || !name)
        return false;
    if (Open(new CStringObject(path->CStr()), nullptr) != SQLITE_OK) {
        Close(nullptr);
        return false;
    }
    const std::string t = table;
    bool stored = false;
    ExecText(("CREATE TABLE IF NOT EXISTS " + t +
              " (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT default 0,name  varchar(512) NOT NULL default "
              "'xxx',value varchar(512) NOT NULL default 'xxx')")
                 .c_str(),
             nullptr);
    // The first call for a name only creates its row with 0 and answers false, whatever the value.
    // With the row present, a value of 5 is stored and answered with true, while -1 leaves the
    // stored value alone.
    if (Query("SELECT id,value FROM " + t + " where name=?", {name}, nullptr) == SQLITE_OK) {
        if (RowCount(nullptr) == 0) {
            Query("INSERT INTO " + t + " (name,value) VALUES (?, 0)", {name}, nullptr);
        } else if (value != -1) {
            Query("UPDATE " + t + " SET value=? WHERE name=?", {value, name}, nullptr);
            stored = true;
        }
    }
    Close(nullptr);
    return stored;
}

bool CVirtualFolderDatabase::ListImageIds(CPtrList* list, int64_t folderId, const char* nameFilter, bool manage)
{
    if (!list)
        return false;
    CScopedConnection conn(manage ? this : nullptr);
    if (!conn.IsOpen())
        return false;
    int32_t rows = 0;
    // Entries are appended to what the list already holds. The separate counter keeps the result
    // tied to this call's matches, not to the length of the list.
    auto add = [&](const SqlRowView& row) {
        ++rows;
        list->Add(new CInt64Range(row.Int64(0)));
    };
    // The filter is found anywhere in the name, its '%' and '_' taken literally.
    if (nameFilter && nameFilter[0])
        ForEachRow("SELECT id FROM folderdata WHERE folder_id=? AND filename LIKE ? ESCAPE '\\'",
                   {folderId, ContainsLikePattern(nameFilter)}, conn.get(), [&](const SqlRowView& row) { add(row); });
    else
        ForEachRow("SELECT id FROM folderdata WHERE folder_id=?", {folderId}, conn.get(),
                   [&](const SqlRowView& row) { add(row); });
    return rows > 0;
}

bool CVirtualFolderDatabase::ListFileNames(CObjectList* list, int64_t folderId, bool manage)
{
    if (!list)
        return false;
    CScopedConnection conn(manage ? this : nullptr);
    if (!conn.IsOpen())
        return false;
    int32_t rows = 0;
    ForEachRow("SELECT filename FROM folderdata WHERE folder_id=?", {folderId}, conn.get(),
               [&](const SqlRowView& row) {
                   ++rows;
                   // Each name is copied into an object of its own, as the row's text does not
                   // outlive the step to the next row.
                   list->Add(new CStringObject(row.Text(0)), 0, 0);
               });
    return rows > 0;
}

int32_t CVirtualFolderDatabase::CountImages(int64_t folderId, bool manage)
{
    CScopedConnection conn(manage ? this : nullptr);
    if (!conn.IsOpen())
        return 0;
    // A failed query gives 0, as a failed open does, so a caller cannot tell either from an empty
    // folder.
    return int32_t(QueryInt64("SELECT COUNT(id) FROM folderdata WHERE folder_id=?", {folderId}, conn.get()).value_or(0));
}

VirtualFolderImage* CVirtualFolderDatabase::GetImage(int64_t imageId, bool manage, DbConnection* conn)
{
    if (!conn)
        return nullptr;
    // The connection object belongs to the caller in both modes; manage only decides whether it is
    // opened and closed here. Without manage it must already be open.
    if (manage && OpenConnection(conn) != SQLITE_OK) {
        CloseConnection(conn);
        return nullptr;
    }
    VirtualFolderImage* image = nullptr;
    ForEachRow("SELECT id,filename,breite,hoehe,rotation,algo FROM folderdata WHERE id=?", {imageId}, conn,
               [&](const SqlRowView& row) {
                   // Only the first row is taken; another would overwrite the pointer and leak the
                   // record.
                   if (image)
                       return;
                   image = new VirtualFolderImage{};
                   if (row.Text(1)[0])
                       image->fileName = new CStringObject(row.Text(1));
                   image->width = row.Int(2);
                   image->height = row.Int(3);
                   image->rotation = row.Int(4);
                   image->algo = row.Int(5);
               });
    // The thumbnail is read separately, by row id, once the query is done. If that fails, the
    // record is still returned with data null and size 0, so callers must check data before using
    // it. With no matching row, image stays null and the blob is not tried.
    if (image) {
        int32_t size = 0;
        uint8_t* buffer = nullptr;
        if (ReadBlob("folderdata", "imagedata", imageId, &size, &buffer, conn) ==
                SQLITE_OK &&
            buffer) {
            image->data = buffer;
            image->size = size;
        }
    }
    if (manage)
        CloseConnection(conn);
    return image;
}

int32_t CVirtualFolderDatabase::ListFolders(CPtrList* list, DbConnection* conn)
{
    if (!conn)
        return 0;
    // Read once, so that the open here and the close at the end follow the same decision.
    const bool manage = conn->manageInOperation != 0;
    if (manage && OpenConnection(conn) != SQLITE_OK) {
        CloseConnection(conn);
        return 0;
    }
    int32_t rows = 0;
    if (list) {
        ForEachRow("SELECT id,foldername,anzahl FROM folder", {}, conn, [&](const SqlRowView& row) {
            ++rows;
            auto* record = new VirtualFolderRecord{};
            // Ids are taken as 32-bit numbers, as the folder menus keep them.
            record->folderId = row.Int(0);
            record->imageCount = row.Int(2);
            // The bound is 1023 of the 1024 bytes, which leaves room for the terminating zero.
            ascii::CopyBounded(record->name, row.Text(1), sizeof record->name - 1);
            list->Add(record);
        });
    } else {
        ForEachRow("SELECT id FROM folder", {}, conn, [&](const SqlRowView&) { ++rows; });
    }
    if (manage)
        CloseConnection(conn);
    return rows;
}

bool CVirtualFolderDatabase::Vacuum(bool manage)
{
    CScopedConnection conn(manage ? this : nullptr);
    // SQLite refuses VACUUM inside a transaction, so the connection must not have one open here.
    return conn.IsOpen() && ExecText("VACUUM", conn.get()) == SQLITE_OK;
}

bool CVirtualFolderDatabase::RemoveDuplicates(int64_t folderId, bool manage)
{
    CScopedConnection conn(manage ? this : nullptr);
    if (!conn.IsOpen())
        return false;
    std::vector<int64_t> duplicates;
    // Pairs each image with every older one of the same folder and digest, and takes the newer id.
    // For ids 3, 7 and 9 with one digest the pairs are (3,7), (3,9) and (7,9); DISTINCT leaves 7
    // and 9, so 3 is kept. The ids are collected first, so no row is deleted while the query still
    // reads the table.
    ForEachRow("SELECT DISTINCT b.id FROM folderdata a INNER JOIN folderdata b ON a.hash=b.hash AND b.id >a.id AND "
               "a.folder_id=b.folder_id AND b.folder_id=?",
               {folderId}, conn.get(), [&](const SqlRowView& row) { duplicates.push_back(row.Int64(0)); });
    if (duplicates.empty())
        return false;
    // One transaction around the loop spares a separate commit, with its write to disk, for each
    // deleted image.
    BeginTransaction(conn.get());
    for (int64_t id : duplicates)
        Query("DELETE FROM folderdata WHERE id=?", {id}, conn.get());
    CommitTransaction(conn.get());
    // Counts again from the table instead of subtracting the number of duplicates, so the stored
    // count stays right even if a delete failed.
    Recount(folderId, conn.get());
    return true;
}
