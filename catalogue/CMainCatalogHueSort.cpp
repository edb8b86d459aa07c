// The colour features of the hue search: which files still need them, storing and reading one
// file's features, and the image lists of the files that have them.
#include "catalogue/CMainCatalog.h"
#include "catalogue/HueSortFeatures.h"
#include "core/CPtrList.h"
#include "imaging/CImageRecord.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>

namespace
{
// The first eight columns every hue list selects: file id, medium id, file name, rotation,
// effectsAvailable, orig_breite, orig_hoehe, folder id. Rows without a file name are skipped.
CImageRecord* NewHueRecord(const SqlRowView& row, int32_t tag)
{
    if (row.IsNull(2) || !*row.Text(2))
        return nullptr;
    // The caller owns the new record until it adds it to its list; both callers do so at once or,
    // on a null result, add nothing.
    auto* record = new CImageRecord;
    record->sourceKind = tag;
    record->fileId = row.Int64(0);
    record->mediumId = row.Int64(1);
    std::snprintf(record->filename, sizeof record->filename, "%s", row.Text(2));   // a longer name is cut
    record->rotation = row.Int(3);
    record->effectsAvailable = row.Int(4);
    record->origWidth = row.Int(5);
    record->origHeight = row.Int(6);
    record->folderId = row.Int64(7);
    return record;
}
}

// A file qualifies when both its sizes are at least 16 and "huesort" has no row for it; 16 by 15
// is left out, and so is a size that is NULL. "not in" matches nothing once its subquery yields a
// NULL, so fk_files_id must not be NULL in any row.
int CMainCatalog::ListFilesWithoutHueData(DbConnection* conn, CPtrList* list)
{
    return ForEachRow("SELECT id,filename FROM files f where f.breite>=16 and f.hoehe>=16 and "
                      "f.id not in ( select fk_files_id from huesort );",
                      {}, conn, [&](const SqlRowView& row) {
                          if (!list)
                              return;
                          auto* ref = new HueFileRef;
                          // Clearing by memset holds only while HueFileRef is a plain struct; a
                          // member with a constructor, such as a std::string, would be destroyed
                          // by it.
                          std::memset(ref, 0, sizeof *ref);
                          ref->fileId = row.Int64(0);
                          std::snprintf(ref->fileName, sizeof ref->fileName, "%s", row.Text(1));
                          list->Add(ref);
                      });
}

// A plain insert that looks for no earlier row; ListFilesWithoutHueData names the files that have
// none. Columns, placeholders and arguments run in step: key, list type, ten hues, ten brightness
// values. Index 9 of each array goes to the "rect_alle" column.
int CMainCatalog::StoreHueData(DbConnection* conn, FileKey file, const HueSortFeatures* f)
{
    if (!f)
        return SQLITE_MISUSE;
    return Query("INSERT INTO huesort (fk_files_id,typeoflist, rect_0_hue,rect_1_hue,rect_2_hue,rect_3_hue,"
                 "rect_4_hue,rect_5_hue,rect_6_hue,rect_7_hue,rect_8_hue,rect_alle_hue, rect_0_bright,"
                 "rect_1_bright,rect_2_bright,rect_3_bright,rect_4_bright,rect_5_bright,rect_6_bright,"
                 "rect_7_bright,rect_8_bright,rect_alle_bright) VALUES (?,?, ?,?,?,?,?,?,?,?,?,?, "
                 "?,?,?,?,?,?,?,?,?,?)",
                 {file, f->listType, f->hue[0], f->hue[1], f->hue[2], f->hue[3], f->hue[4], f->hue[5], f->hue[6],
                  f->hue[7], f->hue[8], f->hue[9], f->brightness[0], f->brightness[1], f->brightness[2],
                  f->brightness[3], f->brightness[4], f->brightness[5], f->brightness[6], f->brightness[7],
                  f->brightness[8], f->brightness[9]},
                 conn);
}

// Returns 0 when a row was found, 1 when the file has none, and otherwise the query's code. A
// caller that passes out must provide 20 elements; without it the call only tells whether the row
// exists.
int CMainCatalog::LoadHueData(DbConnection* conn, FileKey file, int32_t* out)
{
    const int rc = Query("select id, rect_0_hue,rect_1_hue,rect_2_hue,rect_3_hue,rect_4_hue,rect_5_hue,rect_6_hue,"
                         "rect_7_hue,rect_8_hue,rect_alle_hue, rect_0_bright,rect_1_bright,rect_2_bright,"
                         "rect_3_bright,rect_4_bright,rect_5_bright,rect_6_bright,rect_7_bright,rect_8_bright,"
                         "rect_alle_bright from huesort where fk_files_id=? limit 1;",
                         {file}, conn);
    if (rc != SQLITE_OK)
        return rc;
    if (RowCount(conn) != 1)
        return 1;
    DbRowBlock* row = NextRow(true, conn);
    // Column 0 is the row id, hence k + 1: out[0] to out[9] take the hues with rect_alle_hue last,
    // and out[10] to out[19] the brightness values in the same order.
    if (out)
        for (int k = 0; k < 20; ++k)
            out[k] = row->Int(k + 1);
    return 0;
}

// The join leaves out files without features. The records carry only the common columns; hue and
// brightness are not read here.
int CMainCatalog::ListHueSortedImages(DbConnection* conn, CPtrList* list)
{
    return ForEachRow("SELECT f.id,medien_id,filename,rotation,effectsAvailable,orig_breite,orig_hoehe,folder_id "
                      "FROM files f, huesort h where f.id = h.fk_files_id order by lower(filename);",
                      {}, conn, [&](const SqlRowView& row) {
                          if (CImageRecord* record = list ? NewHueRecord(row, 0) : nullptr)
                              list->Add(record);
                      });
}

int CMainCatalog::QueryHueSortImages(DbConnection* conn, CPtrList* list, const char* sql, int32_t tag)
{
    if (!sql || !*sql)
        return SQLITE_MISUSE;
    // One statement only (anything after the first is not run), read as rows.
    return ForEachRow(sql, {}, conn, [&](const SqlRowView& row) {
        // 26 is 8 common columns, 9 hues and 9 brightness values, so the caller's select must
        // deliver them in that order. A narrower row is passed over without an error.
        if (row.ColumnCount() < 26 || !list)
            return;
        CImageRecord* record = NewHueRecord(row, tag);
        if (!record)
            return;
        for (int k = 0; k < 9; ++k) {
            // Hues lie in columns 8 to 16 and brightness in 17 to 25; k = 8 reads columns 16 and
            // 25, the last that the width check above covers.
            record->hue[k] = row.Int(8 + k);
            record->brightness[k] = row.Int(17 + k);
        }
        list->Add(record);
    });
}
