// Stored previews and the seven adjustment values kept with them.
#include "catalogue/CMainCatalog.h"

#include "core/CStringObject.h"
#include "imaging/ImageAdjustments.h"

#include <sqlite3.h>

#include <memory>

namespace
{
// The stored values with their columns, in column order.
int32_t* StoredValue(ImageAdjustments* a, int k)
{
    // Two columns have names that differ from their fields: index 1 is hue, kept in the column
    // contrast, and index 3 is contrast, kept in contrast2. The callers count k from 0 to 6; the
    // index is not checked here.
    int32_t* values[7] = {&a->brightness, &a->hue, &a->saturation, &a->contrast, &a->red, &a->green, &a->blue};
    return values[k];
}

// One set of names and statements per preview table. Both sets take their parameters in the same
// order, so the methods below bind one argument list whichever table is meant. The sets are filled
// by position: a new member needs its text at the same place in both.
struct PreviewNames
{
    const char* select;
    // Columns 0 to 3 are those of the short select; 4 to 10 are the seven values and 11 the
    // quality. LoadPreviewFrom reads them by these numbers.
    const char* selectWithAdjustments;
    const char* table;
    const char* viewed;
    const char* findRow;
    // Leaves the seven adjustment columns alone, so storing a new picture keeps the user's values.
    // insertRow starts them at 50 instead.
    const char* updateRow;
    const char* insertRow;
    // Numbered parameters: ?1 is the picture data, ?2 the key of the image that owns the row.
    const char* writeBlob;
    const char* deleteRow;
    const char* clearEffects;
    const char* updateAdjustments;
    const char* insertAdjustments;
    const char* setEffects;
    const char* length;
    const char* addViews;
};

const PreviewNames kFileNames = {
    "SELECT id,breite,hoehe,algo FROM previewimage WHERE files_id=?",
    "SELECT id,breite,hoehe,algo,brightness,contrast,saturation,contrast2,red,green,blue,quality FROM previewimage "
    "WHERE files_id=?",
    "previewimage",
    "UPDATE previewimage SET viewed=viewed+1 WHERE files_id=?",
    "SELECT id FROM previewimage WHERE files_id=?",
    "update previewimage set files_id=?,breite=?,hoehe=?,algo=?,quality=?,filename=?,datum=? where id=?",
    "INSERT INTO previewimage (files_id,breite,hoehe,algo,quality,filename,brightness,contrast,saturation,contrast2,"
    "red,green,blue,datum) VALUES (?,?,?,?,?,?,50,50,50,50,50,50,50,?)",
    "UPDATE previewimage SET imagedata = ?1 WHERE files_id=?2",
    "DELETE FROM previewimage WHERE files_id=?",
    "update files set effectsAvailable=0 where id=?",
    "UPDATE previewimage SET brightness=?,contrast=?,saturation=?,contrast2=?,red=?,green=?,blue=? WHERE files_id=?",
    "insert into previewimage (files_id,brightness,contrast,saturation,contrast2,red,green,blue) VALUES "
    "(?,?,?,?,?,?,?,?)",
    "update files set effectsAvailable=? where id=?",
    "SELECT length(imagedata) FROM previewimage WHERE files_id=?",
    "UPDATE previewimage SET viewed=viewed+? WHERE files_id=?",
};

const PreviewNames kVirtualNames = {
    "SELECT id,breite,hoehe,algo FROM vfolderpreviewimage WHERE vfolderdata_id=?",
    "SELECT id,breite,hoehe,algo,brightness,contrast,saturation,contrast2,red,green,blue,quality FROM "
    "vfolderpreviewimage WHERE vfolderdata_id=?",
    "vfolderpreviewimage",
    "UPDATE vfolderpreviewimage SET viewed=viewed+1 WHERE vfolderdata_id=?",
    "SELECT id FROM vfolderpreviewimage WHERE vfolderdata_id=?",
    "update vfolderpreviewimage set vfolderdata_id=?,breite=?,hoehe=?,algo=?,quality=?,filename=?,datum=? where id=?",
    "INSERT INTO vfolderpreviewimage (vfolderdata_id,breite,hoehe,algo,quality,filename,brightness,contrast,"
    "saturation,contrast2,red,green,blue,datum) VALUES (?,?,?,?,?,?,50,50,50,50,50,50,50,?)",
    "UPDATE vfolderpreviewimage SET imagedata = ?1 WHERE vfolderdata_id=?2",
    "DELETE FROM vfolderpreviewimage WHERE vfolderdata_id=?",
    "update vfolderdata set effectsAvailable=0 where id=?",
    "UPDATE vfolderpreviewimage SET brightness=?,contrast=?,saturation=?,contrast2=?,red=?,green=?,blue=? WHERE "
    "vfolderdata_id=?",
    "insert into vfolderpreviewimage (vfolderdata_id,brightness,contrast,saturation,contrast2,red,green,blue) VALUES "
    "(?,?,?,?,?,?,?,?)",
    "update vfolderdata set effectsAvailable=? where id=?",
    "SELECT length(imagedata) FROM vfolderpreviewimage WHERE vfolderdata_id=?",
    "UPDATE vfolderpreviewimage SET viewed=viewed+? WHERE vfolderdata_id=?",
};

// Both sets are constants of the whole program run, so the reference stays valid for as long as a
// caller needs it.
const PreviewNames& NamesFor(bool isVirtual) { return isVirtual ? kVirtualNames : kFileNames; }
}

// Changes the value in place and returns the same pointer: 130 becomes 100, -5 becomes 0, and null
// is passed through.
int32_t* CMainCatalog::ClampPercent(int32_t* value)
{
    if (value) {
        if (*value > 100)
            *value = 100;
        if (*value < 0)
            *value = 0;
    }
    return value;
}

// Holds the seven values within 0 to 100. The quality has only a lower limit: 0 becomes 1, while
// 250 would stay.
void CMainCatalog::ClampAdjustments(ImageAdjustments* adjustments)
{
    if (!adjustments)
        return;
    for (int k = 0; k < 7; ++k)
        ClampPercent(StoredValue(adjustments, k));
    if (adjustments->previewQuality < 1)
        adjustments->previewQuality = 1;
}

// The length is set to 0 first, so an image without a preview row reports 0 together with
// SQLITE_OK; only the return code tells a failed query from that case.
int CMainCatalog::GetPreviewDataLength(int64_t image, DbConnection* conn, bool isVirtual, int32_t* length)
{
    if (length)
        *length = 0;
    int rc = Query(NamesFor(isVirtual).length, {image}, conn);
    if (rc == SQLITE_OK && RowCount(conn) > 0 && length)
        *length = NextRow(true, conn)->Int(0);
    return rc;
}

// Returns the picture data, or null when there is no single row, its size is not positive or the
// blob gives no buffer. Width, height, algo and adjustments are filled before the size is checked,
// so a row that holds adjustments but no picture still delivers them with a null result. The
// buffer is not freed here.
uint8_t* CMainCatalog::LoadPreviewFrom(bool isVirtual, int64_t id, DbConnection* conn, int32_t* size, int32_t* width,
                                       int32_t* height, int32_t* algo, ImageAdjustments* adjustments, bool countView)
{
    const PreviewNames& names = NamesFor(isVirtual);
    // The long select is used only when adjustments are wanted, since only then are columns 4 to
    // 11 read.
    if (Query(adjustments ? names.selectWithAdjustments : names.select, {id}, conn) != SQLITE_OK ||
        RowCount(conn) != 1)
        return nullptr;
    DbRowBlock* row = NextRow(true, conn);
    // The blob is read by the row's own id, which differs from the image's key in the parameter
    // id.
    int64_t rowId = row->Int64(0);
    int32_t w = row->Int(1), h = row->Int(2);
    if (width)
        *width = w;
    if (height)
        *height = h;
    if (algo)
        *algo = row->Int(3);
    if (adjustments) {
        // Column 4 + k belongs to value k: brightness (k = 0) is column 4 and blue (k = 6) is
        // column 10, which leaves 11 for the quality.
        for (int k = 0; k < 7; ++k)
            *StoredValue(adjustments, k) = row->Int(4 + k);
        adjustments->previewQuality = row->Int(11);
        // Only the caller's copy is limited; a stored 130 is handed out as 100 and stays 130 in
        // the table.
        ClampAdjustments(adjustments);
    }
    if (w <= 0 || h <= 0)
        return nullptr;
    uint8_t* buffer = nullptr;
    int32_t length = 0;
    ReadBlob(names.table, "imagedata", rowId, &length, &buffer, conn);
    // Without a buffer the caller's size stays as it was, so the result must be tested before size
    // is used.
    if (buffer && size)
        *size = length;
    // The result of the count is ignored: a failed update does not cost the caller the picture.
    if (countView)
        Query(names.viewed, {id}, conn);
    return buffer;
}

uint8_t* CMainCatalog::LoadPreview(FileKey file, DbConnection* conn, int32_t* size, int32_t* width, int32_t* height,
                                   int32_t* algo, ImageAdjustments* adjustments)
{
    return LoadPreviewFrom(false, file, conn, size, width, height, algo, adjustments, true);
}

// For either table, and without touching viewed; views can be added afterwards as a number through
// AddPreviewViewsIn.
uint8_t* CMainCatalog::LoadPreviewUncounted(bool isVirtual, int64_t id, DbConnection* conn, int32_t* size,
                                            int32_t* width, int32_t* height, int32_t* algo,
                                            ImageAdjustments* adjustments)
{
    return LoadPreviewFrom(isVirtual, id, conn, size, width, height, algo, adjustments, false);
}

uint8_t* CMainCatalog::LoadVirtualPreview(VirtualImageKey image, DbConnection* conn, int32_t* size, int32_t* width,
                                          int32_t* height, int32_t* algo, ImageAdjustments* adjustments)
{
    return LoadPreviewFrom(true, image, conn, size, width, height, algo, adjustments, true);
}

// Updates the image's preview row or inserts one, then writes the picture data in a second
// statement. Takes over filePath and deletes it on every return.
int CMainCatalog::StorePreviewIn(bool isVirtual, int64_t id, DbConnection* conn, const uint8_t* data, int32_t size,
                                 int32_t width, int32_t height, int32_t algo, int32_t quality, CStringObject* filePath)
{
    const PreviewNames& names = NamesFor(isVirtual);
    std::unique_ptr<CStringObject> path(filePath);
    std::unique_ptr<CStringObject> today(NowText(false));
    // Points into filePath's own text, which stays valid because path holds the object until the
    // method ends. A missing path is stored as an empty text.
    const char* pathText = filePath && filePath->CStr() ? filePath->CStr() : "";
    // Without data only the row's other columns are written: an existing picture stays in place,
    // and a pending file stays pending.
    const bool withData = data && size > 0;
    int rc = Query(names.findRow, {id}, conn);
    // 0 stands for "no single row found" and leads to the insert below.
    int64_t rowId = (rc == SQLITE_OK && RowCount(conn) == 1) ? NextRow(true, conn)->Int64(0) : 0;
    if (rowId > 0) {
        rc = Query(names.updateRow, {id, width, height, algo, quality, pathText, today->CStr(), rowId}, conn);
        if (rc != SQLITE_OK || !withData)
            return rc;
    } else {
        rc = Query(names.insertRow, {id, width, height, algo, quality, pathText, today->CStr()}, conn);
        if (!withData)
            return rc;
    }
    // The data is addressed by the image's key, so a freshly inserted row needs no lookup of its
    // new id.
    rc = WriteBlobById(names.writeBlob, size, data, id, conn);
    // Only table files has its pending mark cleared here, and only once the data is written; after
    // a failed write the file stays pending. From here on the return code is that of this update.
    if (rc == SQLITE_OK && !isVirtual)
        rc = Query("UPDATE files SET pending=0 WHERE id=?", {id}, conn);
    return rc;
}

int CMainCatalog::StorePreview(FileKey file, DbConnection* conn, const uint8_t* data, int32_t size, int32_t width,
                               int32_t height, int32_t algo, int32_t quality, CStringObject* filePath)
{
    return StorePreviewIn(false, file, conn, data, size, width, height, algo, quality, filePath);
}

int CMainCatalog::StoreVirtualPreview(VirtualImageKey image, DbConnection* conn, const uint8_t* data, int32_t size,
                                      int32_t width, int32_t height, int32_t algo, int32_t quality,
                                      CStringObject* filePath)
{
    return StorePreviewIn(true, image, conn, data, size, width, height, algo, quality, filePath);
}

// The adjustments are columns of the deleted row, so the file's effects mark is reset along with
// it. The return code is that of the second statement.
int CMainCatalog::DeletePreview(FileKey file, DbConnection* conn)
{
    Query(kFileNames.deleteRow, {file}, conn);
    return Query(kFileNames.clearEffects, {file}, conn);
}

int CMainCatalog::AddPreviewViews(FileKey file, int64_t views, DbConnection* conn)
{
    return AddPreviewViewsIn(false, file, views, conn);
}

// Adds a whole number of views in one update. An image without a preview row is left without one.
int CMainCatalog::AddPreviewViewsIn(bool isVirtual, int64_t id, int64_t views, DbConnection* conn)
{
    return Query(NamesFor(isVirtual).addViews, {views, id}, conn);
}

int CMainCatalog::DeleteVirtualPreview(VirtualImageKey image, DbConnection* conn)
{
    Query(kVirtualNames.deleteRow, {image}, conn);
    return Query(kVirtualNames.clearEffects, {image}, conn);
}

// Returns the number of rows written, not an SQLite code: 0 means nothing was stored. The values
// go in as given; the limits are applied when they are loaded.
int CMainCatalog::StoreAdjustmentsIn(bool isVirtual, DbConnection* conn, int64_t id, ImageAdjustments* adjustments)
{
    if (!adjustments)
        return 0;
    const PreviewNames& names = NamesFor(isVirtual);
    ImageAdjustments& a = *adjustments;
    int result = 0;
    if (Query(names.updateAdjustments, {a.brightness, a.hue, a.saturation, a.contrast, a.red, a.green, a.blue, id},
              conn) == SQLITE_OK)
        result = Changes(conn);
    // No row was updated, so the image has no preview row yet and gets one without a picture.
    // SQLite counts a matched row as changed even when its values stay the same, so saving equal
    // values again does not lead here.
    if (result == 0 &&
        Query(names.insertAdjustments, {id, a.brightness, a.hue, a.saturation, a.contrast, a.red, a.green, a.blue},
              conn) == SQLITE_OK &&
        LastInsertRowId(conn) > 0)
        result = 1;
    // 50 is the neutral value that insertRow also starts with. Seven times 50 gives 0; a single
    // red of 60 gives 1.
    int32_t effects = 0;
    if (result != 0)
        for (int k = 0; k < 7; ++k)
            if (*StoredValue(adjustments, k) != 50)
                effects = 1;
    Query(names.setEffects, {effects, id}, conn);
    // The caller's object carries the same mark as was sent to the table.
    a.effectsStored = effects;
    return result;
}

int CMainCatalog::StoreAdjustments(DbConnection* conn, FileKey file, ImageAdjustments* adjustments)
{
    return StoreAdjustmentsIn(false, conn, file, adjustments);
}

int CMainCatalog::StoreVirtualAdjustments(DbConnection* conn, VirtualImageKey image, ImageAdjustments* adjustments)
{
    return StoreAdjustmentsIn(true, conn, image, adjustments);
}
