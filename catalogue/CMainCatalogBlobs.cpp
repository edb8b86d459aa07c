// Thumbnail and preview reads and stores described by an ImageBlobRequest, and the
// neighbouring operations on the same rows: adjustment values, rotations, clearing every
// preview, the count of virtual-folder pictures and the path of a file.
#include "catalogue/CMainCatalog.h"

#include "catalogue/ImageBlobRequest.h"
#include "core/CStringObject.h"
#include "imaging/ImageAdjustments.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// The tables whose imagedata a request may read; anything else is refused.
bool IsPictureTable(const char* table)
{
    // The name must match one of these four exactly, including case. SQLite has no bound
    // parameters for table names, so the name is compared with a fixed list before ReadRequestBlob
    // passes it on.
    static const char* const kTables[] = {"files", "vfolderdata", "previewimage", "vfolderpreviewimage"};
    for (const char* name : kTables)
        if (std::strcmp(table, name) == 0)
            return true;
    return false;
}

// The seven stored adjustment values in select order.
int32_t* AdjustmentField(ImageAdjustments* a, int k)
{
    // The order here is a contract with the queries: k counts from the first adjustment column. In
    // the two SELECTs of LoadAdjustments and LoadVirtualAdjustments the column named contrast
    // therefore fills hue, and contrast2 fills contrast. Reordering either side alone would swap
    // values silently. k must stay within 0 to 6, as nothing checks it.
    int32_t* fields[7] = {&a->brightness, &a->hue, &a->saturation, &a->contrast, &a->red, &a->green, &a->blue};
    return fields[k];
}

// Runs the request's statement with its identifier bound; the code lands in `result`.
int RunRequestSql(CMainCatalog& catalog, ImageBlobRequest* request)
{
    // The text sits in a fixed array inside the request; terminating its last byte keeps the
    // string_view below from running past the array.
    request->sql[sizeof request->sql - 1] = '\0';
    std::string_view sql(request->sql);
    // A question mark anywhere in the text, even inside a quoted literal, makes the id the one
    // bound value. Statements without one run with no values at all.
    const bool hasParameter = sql.find('?') != std::string_view::npos;
    request->result = hasParameter ? catalog.Query(sql, {request->id}, request->conn)
                                   : catalog.Query(sql, {}, request->conn);
    // A failed statement reports 0 rows, so callers that test rowCount do not see the count of an
    // earlier run.
    request->rowCount = request->result == SQLITE_OK ? catalog.RowCount(request->conn) : 0;
    return request->result;
}

// Reads the request's table's imagedata of row `id` into `data` / `dataSize`.
void ReadRequestBlob(CMainCatalog& catalog, ImageBlobRequest* request)
{
    request->blobSize = 0;
    request->data = nullptr;
    request->table[sizeof request->table - 1] = '\0';
    // A refused table leaves data null and blobSize 0, with SQLITE_MISUSE in result, so the caller
    // returns null without a read.
    if (!IsPictureTable(request->table)) {
        request->result = SQLITE_MISUSE;
        return;
    }
    request->result = catalog.ReadBlob(request->table, "imagedata", request->id,
                                       &request->blobSize, &request->data, request->conn);
    // When the read yields no data, dataSize keeps the value it had before; blobSize is the field
    // that was reset.
    if (request->data)
        request->dataSize = request->blobSize;
}

struct RotationNames
{
    // Binds the rotation first and the image id second; the order of the values in the Query calls
    // must match.
    const char* set;
    const char* get;
};

RotationNames PreviewRotation(bool isVirtual)
{
    // Preview rows are found by the image they belong to, not by their own id, so callers pass the
    // same image id here as to ImageRotation.
    return isVirtual ? RotationNames{"UPDATE vfolderpreviewimage SET rotation=? WHERE vfolderdata_id=?",
                                     "select rotation from vfolderpreviewimage where vfolderdata_id=?"}
                     : RotationNames{"UPDATE previewimage SET rotation=? WHERE files_id=?",
                                     "select rotation from previewimage where files_id=?"};
}

RotationNames ImageRotation(bool isVirtual)
{
    return isVirtual ? RotationNames{"UPDATE vfolderdata SET rotation=? WHERE id=?",
                                     "select rotation from vfolderdata where id=?"}
                     : RotationNames{"UPDATE files SET rotation=? WHERE id=?", "select rotation from files where id=?"};
}
}

uint8_t* CMainCatalog::LoadThumbnailForRequest(ImageBlobRequest* request)
{
    if (!request)
        return nullptr;
    // Cleared before the statement runs, so an early return does not leave an earlier picture's
    // pointer in the request.
    request->data = nullptr;
    if (RunRequestSql(*this, request) != SQLITE_OK || request->rowCount <= 0)
        return nullptr;
    request->row = NextRow(true, request->conn);
    if (!request->row)
        return nullptr;
    request->width = request->row->Int(0);
    request->height = request->row->Int(1);
    request->algo = request->row->Int(2);
    // The query's fourth column replaces the requested id, because ReadRequestBlob looks the
    // picture up by request->id. The caller finds the new id in the request afterwards.
    request->id = request->row->Int64(3);
    // One short side is enough: a 12 x 200 thumbnail gets algo 1, a 16 x 16 one keeps the stored
    // value.
    if (request->width < 16 || request->height < 16)
        request->algo = 1;   // small thumbnails are raw rows, whatever the row says
    ReadRequestBlob(*this, request);
    return request->data;
}

uint8_t* CMainCatalog::LoadPreviewForRequest(ImageBlobRequest* request, ImageAdjustments* adjustments)
{
    if (!request)
        return nullptr;
    request->data = nullptr;
    // Exactly one row is required, unlike the thumbnail read, which takes the first of several.
    if (RunRequestSql(*this, request) != SQLITE_OK || request->rowCount != 1)
        return nullptr;
    request->row = NextRow(true, request->conn);
    // Kept because the next line overwrites the id. With image 40 and preview row 7, the blob is
    // read from row 7 and the view is counted for image 40.
    const int64_t image = request->id;
    request->id = request->row->Int64(0);
    request->width = request->row->Int(1);
    request->height = request->row->Int(2);
    request->algo = request->row->Int(3);
    if (adjustments) {
        // Columns 4 to 10 hold the seven adjustments, column 11 the preview quality. They are
        // filled in before the size test, so a row without a usable size still delivers its
        // adjustments.
        for (int k = 0; k < 7; ++k)
            *AdjustmentField(adjustments, k) = request->row->Int(4 + k);
        adjustments->previewQuality = request->row->Int(11);
        ClampAdjustments(adjustments);
    }
    request->blobSize = 0;
    if (request->width <= 0 || request->height <= 0)
        return nullptr;
    ReadRequestBlob(*this, request);
    if (request->uncounted)
        return request->data;
    // The view is counted on the requested image, never on the preview row's own id.
    const bool isVirtual = std::strcmp(request->table, "vfolderpreviewimage") == 0;
    std::snprintf(request->scratchSql, sizeof request->scratchSql, "%s",
                  isVirtual ? "UPDATE vfolderpreviewimage SET viewed=viewed+1 WHERE vfolderdata_id=?"
                            : "UPDATE previewimage SET viewed=viewed+1 WHERE files_id=?");
    // From here result holds the code of the counter update, replacing that of the blob read;
    // uncounted requests keep the read's code.
    request->result = Query(request->scratchSql, {image}, request->conn);
    return request->data;
}

int CMainCatalog::QueryIntForRequest(ImageBlobRequest* request)
{
    if (!request)
        return SQLITE_MISUSE;
    // An empty result and a failed statement both leave 0 here; the returned code tells them
    // apart.
    request->intResult = 0;
    if (RunRequestSql(*this, request) == SQLITE_OK && request->rowCount > 0) {
        request->row = NextRow(true, request->conn);
        request->intResult = request->row->Int(0);
    }
    return request->result;
}

int CMainCatalog::StoreRequestedPreview(bool isVirtual, ImageBlobRequest* request)
{
    if (!request)
        return SQLITE_MISUSE;
    CStringObject* name = request->fileName;
    // Clearing the field leaves the local pointer as the one handed to StorePreviewIn, so the
    // request no longer refers to the name after the call.
    request->fileName = nullptr;   // taken over here
    request->previewRowId = 0;
    // Looked up before the store, so previewRowId names a row that already existed and stays 0
    // when there was none.
    if (auto row = QueryInt64(isVirtual ? "SELECT id FROM vfolderpreviewimage WHERE vfolderdata_id=?"
                                        : "SELECT id FROM previewimage WHERE files_id=?",
                              {request->id}, request->conn))
        request->previewRowId = *row;
    request->result = StorePreviewIn(isVirtual, request->id, request->conn, request->data, request->dataSize,
                                     request->width, request->height, request->algo, request->quality, name);
    return request->result;
}

int CMainCatalog::StorePreviewForRequest(ImageBlobRequest* request)
{
    return StoreRequestedPreview(false, request);
}

int CMainCatalog::StoreVirtualPreviewForRequest(ImageBlobRequest* request)
{
    return StoreRequestedPreview(true, request);
}

int CMainCatalog::SetVirtualOriginalSizeForRequest(ImageBlobRequest* request)
{
    if (!request)
        return SQLITE_MISUSE;
    // Width and height are taken as the original picture's size here, and the id is that of the
    // vfolderdata row itself.
    request->result = Query("UPDATE vfolderdata SET orig_breite=?,orig_hoehe=? WHERE id=?",
                            {request->width, request->height, request->id}, request->conn);
    return request->result;
}

namespace
{
bool LoadAdjustmentsFrom(CMainCatalog& catalog, const char* sql, int64_t id, DbConnection* conn,
                         ImageAdjustments* adjustments)
{
    // On false the adjustments are untouched; no row and duplicate rows both count as failure.
    if (!adjustments || catalog.Query(sql, {id}, conn) != SQLITE_OK || catalog.RowCount(conn) != 1)
        return false;
    DbRowBlock* row = catalog.NextRow(true, conn);
    // Column 0 is the row id, so the values start at column 1. They are stored as read, without
    // ClampAdjustments, and previewQuality is not set.
    for (int k = 0; k < 7; ++k)
        *AdjustmentField(adjustments, k) = row->Int(1 + k);
    return true;
}
}

bool CMainCatalog::LoadAdjustments(FileKey file, DbConnection* conn, ImageAdjustments* adjustments)
{
    return LoadAdjustmentsFrom(*this,
                               "SELECT id,brightness,contrast,saturation,contrast2,red,green,blue FROM previewimage "
                               "WHERE files_id=?",
                               file, conn, adjustments);
}

bool CMainCatalog::LoadVirtualAdjustments(VirtualImageKey image, DbConnection* conn, ImageAdjustments* adjustments)
{
    return LoadAdjustmentsFrom(*this,
                               "SELECT id,brightness,contrast,saturation,contrast2,red,green,blue FROM "
                               "vfolderpreviewimage WHERE vfolderdata_id=?",
                               image, conn, adjustments);
}

int CMainCatalog::SetPreviewRotation(DbConnection* conn, int64_t image, int32_t rotation, bool isVirtual)
{
    return Query(PreviewRotation(isVirtual).set, {rotation, image}, conn);
}

int32_t CMainCatalog::GetPreviewRotation(DbConnection* conn, int64_t image, bool isVirtual)
{
    // A missing row, duplicate rows and a failed query all read as 0, the same as a stored
    // rotation of 0.
    if (Query(PreviewRotation(isVirtual).get, {image}, conn) != SQLITE_OK || RowCount(conn) != 1)
        return 0;
    return NextRow(true, conn)->Int(0);
}

int CMainCatalog::SetImageRotation(DbConnection* conn, int64_t image, int32_t rotation, bool isVirtual)
{
    return Query(ImageRotation(isVirtual).set, {rotation, image}, conn);
}

int32_t CMainCatalog::GetImageRotation(DbConnection* conn, int64_t image, bool isVirtual)
{
    if (Query(ImageRotation(isVirtual).get, {image}, conn) != SQLITE_OK || RowCount(conn) != 1)
        return 0;
    return NextRow(true, conn)->Int(0);
}

int64_t CMainCatalog::CountVirtualImages(DbConnection* conn)
{
    // A failed count also comes back as 0.
    return QueryInt64("select count(id) from vfolderdata", {}, conn).value_or(0);
}

int CMainCatalog::ClearAllPreviews(DbConnection* conn, bool files, bool virtualFolders)
{
    int rc = SQLITE_OK;
    // The rows stay, with their rotation, adjustments and view counts; just the picture data and
    // the date are reset. With both flags false nothing runs and SQLITE_OK is returned.
    if (files)
        rc = Query("update previewimage set imagedata='', datum='0000-00-00'", {}, conn);
    if (virtualFolders)
        rc = Query("update vfolderpreviewimage set imagedata='', datum='0000-00-00'", {}, conn);
    return rc;
}

bool CMainCatalog::GetFilePath(FileKey file, DbConnection* conn, CStringObject* path)
{
    if (Query("SELECT id,filename FROM files WHERE id=?", {file}, conn) != SQLITE_OK || RowCount(conn) < 1)
        return false;
    DbRowBlock* row = NextRow(true, conn);
    // A row whose filename is null counts as no path. The test comes before Text(1), and path is
    // left unchanged on each false return.
    if (!row->column[1] || !row->column[1]->CStr())
        return false;
    // With a null path the call still tells whether the file has a stored name.
    if (path)
        path->Assign(row->Text(1));
    return true;
}
