// Metadata rows: moving an ImageInfo record into and out of the exifiptc (and
// vfolderexifiptc) row of an image. Texts are bound as they are, numbers as numbers.
#include "catalogue/CMainCatalog.h"

#include "core/CStringObject.h"
#include "imaging/ImageInfo.h"

#include <sqlite3.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// When the store writes a column.
enum class Group { Base, Iptc, Gps, ReadOnly };

// Moves the metadata of one image between an ImageInfo record and its database row, driven by
// static column lists instead of hand-written statements. Each list builds its SQL and also
// supplies the values, so placeholders and fields stay in step as long as both sides walk the same
// list. FieldArg turns a record field into a bound value, SetField turns a column text back into a
// field, and both find the field through FieldOf. Files and virtual images share the code, and
// NamesFor picks the table, key column and keyword list type. Keywords also live in link tables,
// which are rewritten after the row and read back after it.
struct Column
{
    // Serves as both the SQL column name and the ImageInfo field name, so a rename must happen in
    // both places. The field lookup is case-sensitive even though SQLite's column names are not.
    const char* name;
    // Columns in the Iptc group are left out of a store made without IPTC data, so an update then
    // keeps the IPTC texts already in the row.
    Group group;
};

// Store order: the Exif group, the IPTC group, then GPS, urgency and IsExif.
constexpr Column kStoreColumns[] = {
    {"version", Group::Base}, {"datum", Group::Base}, {"cameramake", Group::Base}, {"cameramodel", Group::Base},
    {"orig_breite", Group::Base}, {"orig_hoehe", Group::Base}, {"orientation", Group::Base},
    {"iscolor", Group::Base}, {"process", Group::Base}, {"flashused", Group::Base}, {"FocalLength", Group::Base},
    {"ExposureTime", Group::Base}, {"ApertureFNumber", Group::Base}, {"Distance", Group::Base},
    {"CCDWidth", Group::Base}, {"ExposureBias", Group::Base}, {"Whitebalance", Group::Base},
    {"MeteringMode", Group::Base}, {"ExposureProgram", Group::Base}, {"ISOequivalent", Group::Base},
    {"CompressionLevel", Group::Base}, {"FocalplaneXRes", Group::Base}, {"FocalplaneYRes", Group::Base},
    {"FocalplaneUnits", Group::Base}, {"Xresolution", Group::Base}, {"Yresolution", Group::Base},
    {"ResolutionUnit", Group::Base}, {"Brightness", Group::Base}, {"comments", Group::Base},
    {"jpgformat", Group::Base}, {"copyrightflag", Group::Base}, {"colorspace", Group::Base},
    {"software", Group::Base},
    {"object_name", Group::Iptc}, {"author_creator", Group::Iptc}, {"copyright_notice", Group::Iptc},
    {"caption_abstract", Group::Iptc}, {"writer_editor", Group::Iptc}, {"headline", Group::Iptc},
    {"special_instructions", Group::Iptc}, {"author_title", Group::Iptc}, {"credit_provider", Group::Iptc},
    {"source", Group::Iptc}, {"date_created", Group::Iptc}, {"city", Group::Iptc}, {"state_province", Group::Iptc},
    {"country", Group::Iptc}, {"original_transmission_reference", Group::Iptc}, {"category", Group::Iptc},
    {"supplemental_categories", Group::Iptc}, {"keywords", Group::Iptc}, {"edit_status", Group::Iptc},
    {"fixture_identifier", Group::Iptc}, {"content_location_name", Group::Iptc}, {"contact", Group::Iptc},
    {"GpsInfoPresent", Group::Gps}, {"GpsLat", Group::Gps}, {"GpsLong", Group::Gps}, {"GpsAlt", Group::Gps},
    {"urgency", Group::Base}, {"IsExif", Group::Base},
};

// Load order of the 61 columns that fill a record.
constexpr const char* kLoadColumns[] = {
    "version", "cameramake", "cameramodel", "datum", "orig_breite", "orig_hoehe", "orientation", "iscolor",
    "process", "flashused", "FocalLength", "ExposureTime", "ApertureFNumber", "Distance", "CCDWidth",
    "ExposureBias", "Whitebalance", "MeteringMode", "ExposureProgram", "ISOequivalent", "CompressionLevel",
    "FocalplaneXRes", "FocalplaneYRes", "FocalplaneUnits", "Xresolution", "Yresolution", "ResolutionUnit",
    "Brightness", "comments", "jpgformat", "IsExif", "object_name", "author_creator", "copyright_notice",
    "caption_abstract", "writer_editor", "headline", "special_instructions", "author_title", "credit_provider",
    "source", "date_created", "city", "state_province", "country", "original_transmission_reference", "category",
    "supplemental_categories", "keywords", "urgency", "copyrightflag", "colorspace", "software", "edit_status",
    "fixture_identifier", "content_location_name", "contact", "GpsInfoPresent", "GpsLat", "GpsLong", "GpsAlt",
};
// LoadMetadataFrom reads result column k into the field kLoadColumns[k], and the select is built
// from the same list. Reordering is therefore harmless, while adding or dropping a column has to
// be matched here.
static_assert(std::size(kLoadColumns) == 61);

// The edited texts that the edit update writes back (date_created is not among them).
constexpr const char* kEditedTexts[] = {
    "object_name", "caption_abstract", "copyright_notice", "author_creator", "writer_editor", "headline",
    "special_instructions", "author_title", "credit_provider", "source", "city", "state_province", "country",
    "original_transmission_reference", "category", "supplemental_categories", "keywords", "urgency", "edit_status",
    "fixture_identifier", "content_location_name", "contact", "GpsLat", "GpsLong", "GpsAlt", "datum",
};
static_assert(std::size(kEditedTexts) == 26);

// Searches the record's field table by exact name. A name that is not there ends the process, so a
// misspelt list entry shows up at the first lookup instead of writing to a wrong offset.
const ImageInfoField& FindField(const char* column)
{
    for (const ImageInfoField& field : kImageInfoFields)
        if (std::strcmp(field.name, column) == 0)
            return field;
    std::abort();   // every listed column names a field of the record
}

// The record field of a column, looked up once per column text (the column lists are static).
const ImageInfoField& FieldOf(const char* column)
{
    // Pairs the address of a list text with its field, so that a lookup needs no string
    // comparison.
    struct Entry { const char* column; const ImageInfoField* field; };
    // Built on the first call and only read afterwards. C++ runs the initialiser of a local static
    // once, even when several threads arrive together.
    static const std::vector<Entry> resolved = [] {
        std::vector<Entry> all;
        auto add = [&all](const char* name) { all.push_back({name, &FindField(name)}); };
        // All three lists are added because equal literals in different lists may have different
        // addresses. If they do share one, the repeated entry points to the same field.
        for (const Column& c : kStoreColumns)
            add(c.name);
        for (const char* name : kLoadColumns)
            add(name);
        for (const char* name : kEditedTexts)
            add(name);
        return all;
    }();
    for (const Entry& entry : resolved)
        if (entry.column == column)   // the same static texts: compare addresses first
            return *entry.field;
    // A text from outside the lists, such as a caller's own buffer, has an unknown address and is
    // looked up by its content.
    return FindField(column);
}

// A float goes in as the decimal number "%14.8f" gives, so that the stored value is the
// one the catalogue has always written (2.8f is stored as 2.79999995).
double StoredFloat(float value)
{
    // to_chars and from_chars give the same correctly rounded texts and values as the
    // formatted print and strtod, without the locale and format parsing of each call.
    char text[64];
    // The longest finite float needs 39 digits before the point, plus a sign, the point and 8
    // decimals: 49 characters, which fit in 64. to_chars writes no terminator, so the end pointer
    // is what limits the parse below.
    const char* end = std::to_chars(text, text + sizeof text, double(value), std::chars_format::fixed, 8).ptr;
    double stored = 0;
    std::from_chars(text, end, stored);
    return stored;
}

// One record field as a bound value; texts point into the record (or into `scratch`).
SqlArg FieldArg(const ImageInfo* info, const char* column, char* scratch)
{
    // The field table gives the offset, size and kind, so the value is reached by byte offset from
    // the start of the record.
    const ImageInfoField& field = FieldOf(column);
    const char* base = reinterpret_cast<const char*>(info) + field.offset;
    // urgency is a single character in the record, without a terminator of its own. It goes
    // through `scratch` to become a text of length 1, or of length 0 when the character is zero.
    // The caller must keep `scratch` alive until the statement has run.
    if (std::strcmp(column, "urgency") == 0) {
        scratch[0] = *base;
        scratch[1] = '\0';
        return SqlArg(std::string_view(scratch, *base ? 1 : 0));
    }
    switch (field.kind) {
    // The length stops at size - 1, so a text that fills its whole area without a terminator is
    // still read within bounds. The view points into the record, which must not change before the
    // statement has run.
    case ImageInfoFieldKind::Text: return SqlArg(std::string_view(base, strnlen(base, field.size - 1)));
    case ImageInfoFieldKind::Int32: {
        // memcpy reads the number without relying on the alignment or the type of the bytes at
        // that offset.
        int32_t v;
        std::memcpy(&v, base, sizeof v);
        return SqlArg(v);
    }
    case ImageInfoFieldKind::Int16: {
        // For example, the bits 0xFFFF are stored as 65535 and not as -1. SetField narrows 65535
        // back to the same bits.
        uint16_t v;   // the colour space is written zero-extended
        std::memcpy(&v, base, sizeof v);
        return SqlArg(int32_t(v));
    }
    case ImageInfoFieldKind::Byte: return SqlArg(int32_t(*base != 0 ? 1 : 0));   // IsExif
    case ImageInfoFieldKind::Float: {
        float v;
        std::memcpy(&v, base, sizeof v);
        return SqlArg(StoredFloat(v));
    }
    }
    return SqlArg();
}

// The reverse of FieldArg: parses a column's text according to the kind of the field. Text that is
// not a number gives 0 for the number kinds, because atoi and strtod return 0 when nothing can be
// parsed.
void SetField(ImageInfo* info, const char* column, const char* text)
{
    const ImageInfoField& field = FieldOf(column);
    char* base = reinterpret_cast<char*>(info) + field.offset;
    // Only the first character is kept. An empty text puts the terminator there, which FieldArg
    // writes back as an empty text.
    if (std::strcmp(column, "urgency") == 0) {
        *base = text[0];
        return;
    }
    switch (field.kind) {
    case ImageInfoFieldKind::Text:
        // A stored text longer than its area is cut to fit.
        std::snprintf(base, field.size, "%s", text);
        break;
    case ImageInfoFieldKind::Int32: {
        int32_t v = int32_t(std::atoi(text));
        std::memcpy(base, &v, sizeof v);
        break;
    }
    case ImageInfoFieldKind::Int16: {
        // Goes through uint16_t so that values above 32767 keep their bits: 65535 becomes 0xFFFF,
        // which FieldArg reads as 65535 again.
        auto v = int16_t(uint16_t(std::atoi(text)));
        std::memcpy(base, &v, sizeof v);
        break;
    }
    // Only a text that reads as 1 sets the flag, and 1 is also what FieldArg writes for every
    // nonzero byte.
    case ImageInfoFieldKind::Byte: *base = std::atoi(text) == 1 ? 1 : 0; break;
    case ImageInfoFieldKind::Float: {
        auto v = float(std::strtod(text, nullptr));
        std::memcpy(base, &v, sizeof v);
        break;
    }
    }
}

// What differs between a file and a virtual image in the statements and the keyword links.
struct TableNames
{
    const char* table;
    // The column that holds the image's id. It is not the row's own id.
    const char* key;
    // Kept with each keyword link. File ids and virtual image ids share the files_id column of the
    // link table, so file 7 and virtual image 7 are told apart only by this value.
    int32_t typeOfList;
};

TableNames NamesFor(bool isVirtual)
{
    return isVirtual ? TableNames{"vfolderexifiptc", "vfolderdata_id", 1} : TableNames{"exifiptc", "files_id", 0};
}

// The store's statements, built once from the column list: [virtual][iptc][update].
const std::string& StoreSql(bool isVirtual, bool withIptc, bool update)
{
    // Eight statements, pushed with the update flag changing fastest, then IPTC, then virtual. The
    // index in the return line depends on this nesting.
    static const std::vector<std::string> statements = [] {
        std::vector<std::string> all;
        for (int v = 0; v < 2; ++v)
            for (int iptc = 0; iptc < 2; ++iptc)
                for (int upd = 0; upd < 2; ++upd) {
                    TableNames names = NamesFor(v == 1);
                    std::string sql;
                    if (upd) {
                        sql = std::string("UPDATE ") + names.table + " SET ";
                        for (const Column& c : kStoreColumns)
                            if (c.group != Group::Iptc || iptc)
                                sql += std::string(c.name) + "=?,";
                        // A store clears the modified mark, while the edit statement sets it to 1.
                        // The key comes last here, so the id is bound after the fields.
                        sql += "modified=0 WHERE " + std::string(names.key) + "=?";
                    } else {
                        // The key comes first in an insert, so the id is bound before the fields.
                        // modified is not named and takes the table's default.
                        std::string columns = names.key, values = "?";
                        for (const Column& c : kStoreColumns)
                            if (c.group != Group::Iptc || iptc) {
                                columns += std::string(",") + c.name;
                                values += ",?";
                            }
                        sql = std::string("INSERT INTO ") + names.table + " (" + columns + ") VALUES (" + values + ")";
                    }
                    all.push_back(sql);
                }
        return all;
    }();
    // For example, a virtual image with IPTC and no update gives 4 + 2 + 0 = 6, the seventh
    // statement pushed.
    return statements[size_t((isVirtual ? 4 : 0) + (withIptc ? 2 : 0) + (update ? 1 : 0))];
}

// Selects the columns in kLoadColumns order, with the image's id as the only bound value.
std::string LoadSql(bool isVirtual)
{
    std::string sql = "SELECT ";
    for (size_t i = 0; i < std::size(kLoadColumns); ++i)
        sql += std::string(i ? "," : "") + kLoadColumns[i];
    sql += std::string(" FROM ") + NamesFor(isVirtual).table + " WHERE " + NamesFor(isVirtual).key + "=?";
    return sql;
}

// Starts with modified=1, so every column after it can simply be added with a leading comma. The
// values follow in the order of kEditedTexts, then the two flags, then the key.
std::string EditSql(bool isVirtual)
{
    std::string sql = std::string("UPDATE ") + NamesFor(isVirtual).table + " SET modified=1";
    for (const char* column : kEditedTexts)
        sql += std::string(", ") + column + "=?";
    sql += std::string(",copyrightflag=?,GpsInfoPresent=? WHERE ") + NamesFor(isVirtual).key + "=?";
    return sql;
}

// Runs a statement whose values are the given values, the record's fields of the columns in
// order, then the trailing values.
int RunWithFields(CSqliteDatabase& db, DbConnection* conn, const std::string& sql, const ImageInfo* info,
                  const std::vector<const char*>& columns, std::initializer_list<SqlArg> before,
                  std::initializer_list<SqlArg> after)
{
    // Holds the urgency character and its terminator until the statement has run. One buffer is
    // enough because urgency occurs once in each column list; a second use would overwrite the
    // first.
    char urgency[2] = {};
    std::vector<SqlArg> args(before);
    args.reserve(args.size() + columns.size() + after.size());
    for (const char* column : columns)
        args.push_back(FieldArg(info, column, urgency));
    args.insert(args.end(), after.begin(), after.end());
    return db.QueryArgs(sql, args.data(), args.size(), conn);
}
}

// Updates the image's metadata row when there is one and inserts it otherwise, then rebuilds the
// keyword links if IPTC data is included. For a file, the image size in the files row is brought
// up to date first, and an error there ends the store before the metadata is touched.
int CMainCatalog::StoreMetadataIn(bool isVirtual, int64_t id, DbConnection* conn, const ImageInfo* info, bool withIptc)
{
    if (!info)
        return SQLITE_MISUSE;
    TableNames names = NamesFor(isVirtual);
    int result = SQLITE_OK;
    if (!isVirtual) {
        // Unchanged sizes leave the row alone: it holds the thumbnail, and an update rewrites
        // all of it (an import has just written these sizes with the thumbnail).
        result = Query("UPDATE files SET orig_breite=?1,orig_hoehe=?2 WHERE id=?3 AND "
                       "(orig_breite IS NOT ?1 OR orig_hoehe IS NOT ?2)",
                       {info->orig_breite, info->orig_hoehe, id}, conn);
        if (result != SQLITE_OK)
            return result;
    }
    // A failed select counts as a missing row: the store inserts.
    int64_t rowId = QueryInt64(isVirtual ? "SELECT id FROM vfolderexifiptc WHERE vfolderdata_id=?"
                                         : "SELECT id FROM exifiptc WHERE files_id=?",
                               {id}, conn)
                        .value_or(-1);

    // Must filter the columns exactly as StoreSql does. Otherwise the number or the order of the
    // values no longer matches the placeholders.
    std::vector<const char*> columns;
    for (const Column& c : kStoreColumns)
        if (c.group != Group::Iptc || withIptc)
            columns.push_back(c.name);
    // -1 stands for no row. The id goes before the fields for an insert and after them for an
    // update, as the two statements expect.
    if (rowId == -1)
        RunWithFields(*this, conn, StoreSql(isVirtual, withIptc, false), info, columns, {SqlArg(id)}, {});
    else
        RunWithFields(*this, conn, StoreSql(isVirtual, withIptc, true), info, columns, {}, {SqlArg(id)});

    // The keyword links follow the keyword text; without the IPTC group neither changes.
    if (withIptc) {
        // The old links go first, so keywords that are no longer in the text do not remain beside
        // the new ones.
        DeleteImageKeywordLinks(conn, id, names.typeOfList);
        // The copy is bounded by the size of the array and gets a terminator, even if the record's
        // text has none.
        AddImageKeywordText(conn, id, std::string(info->keywords, strnlen(info->keywords, sizeof info->keywords)).c_str(),
                            names.typeOfList);
    }
    return isVirtual ? SQLITE_OK : result;
}

// Stores under the file's id in exifiptc, with keyword links of list type 0.
int CMainCatalog::StoreMetadata(FileKey file, DbConnection* conn, const ImageInfo* info, bool withIptc)
{
    return StoreMetadataIn(false, file, conn, info, withIptc);
}

int CMainCatalog::StoreVirtualMetadata(VirtualImageKey image, DbConnection* conn, const ImageInfo* info, bool withIptc)
{
    StoreMetadataIn(true, image, conn, info, withIptc);
    return SQLITE_OK;
}

// Fills the record in up to three steps: the metadata row, the image size if the row lacks it, and
// the linked keywords. Only a null record, a failed first query or a missing row gives false. The
// later lookups merely improve the record and leave the result true.
bool CMainCatalog::LoadMetadataFrom(bool isVirtual, int64_t id, DbConnection* conn, ImageInfo* info)
{
    static const std::string kLoad[2] = {LoadSql(false), LoadSql(true)};
    if (!info || Query(kLoad[isVirtual ? 1 : 0], {id}, conn) != SQLITE_OK || RowCount(conn) < 1)
        return false;
    // The fields are copied into the record before the next query runs on this connection, because
    // RowCount and NextRow work on the connection's current result.
    DbRowBlock* row = NextRow(true, conn);
    for (size_t k = 0; k < std::size(kLoadColumns); ++k)
        SetField(info, kLoadColumns[k], row->Text(int(k)));
    // One missing side is enough to replace both, so width and height come from the same source.
    // With 0 x 3000 in the metadata row, both numbers are taken from the image's own row.
    if (info->orig_breite == 0 || info->orig_hoehe == 0) {
        if (Query(isVirtual ? "select orig_breite,orig_hoehe from vfolderdata where id=? limit 1"
                            : "select orig_breite,orig_hoehe from files where id=? limit 1",
                  {id}, conn) == SQLITE_OK &&
            RowCount(conn) > 0) {
            DbRowBlock* size = NextRow(true, conn);
            info->orig_breite = size->Int(0);
            info->orig_hoehe = size->Int(1);
        }
    }
    const int32_t typeOfList = NamesFor(isVirtual).typeOfList;
    // Linked keywords take precedence over the keywords text of the metadata row. Without links,
    // the text loaded above stays. Ordering by the link id keeps the order in which the links were
    // created.
    if (Query("select keyword from exifkeywords e, exifkeywords_files f where e.id=f.exifkeywords_id and "
              "typeoflist=? and files_id=? order by f.id;",
              {typeOfList, id}, conn) == SQLITE_OK &&
        RowCount(conn) > 0) {
        std::string joined;
        int32_t n = RowCount(conn);
        for (int32_t i = 0; i < n; ++i) {
            const char* keyword = NextRow(i == 0, conn)->Text(0);
            // Empty keywords are skipped before the separator is added, so "sea", "" and "sun"
            // become "sea, sun".
            if (!*keyword)
                continue;
            if (!joined.empty())
                joined += ", ";
            joined += keyword;
        }
        // Limits the list to 32766 bytes, which may cut the last keyword. The bounded print below
        // also keeps to the size of the record's array.
        if (joined.size() > 32766)
            joined.resize(32766);
        std::snprintf(info->keywords, sizeof info->keywords, "%s", joined.c_str());
    }
    return true;
}

bool CMainCatalog::LoadMetadata(FileKey file, DbConnection* conn, ImageInfo* info)
{
    return LoadMetadataFrom(false, file, conn, info);
}

bool CMainCatalog::LoadVirtualMetadata(VirtualImageKey image, DbConnection* conn, ImageInfo* info)
{
    return LoadMetadataFrom(true, image, conn, info);
}

// Writes an edit back: the edited texts, two flags and the modified mark, then the keywords.
// Camera data such as ExposureTime is not touched. The row must exist already, since an update
// that matches no row still succeeds in SQLite; EnsureVirtualMetadataRow creates it for a virtual
// image.
int CMainCatalog::UpdateMetadataFieldsIn(bool isVirtual, DbConnection* conn, int64_t id, const ImageInfo* info,
                                         uint8_t* newKeyword)
{
    static const std::string kEdit[2] = {EditSql(false), EditSql(true)};
    if (!info)
        return SQLITE_MISUSE;
    std::vector<const char*> columns(std::begin(kEditedTexts), std::end(kEditedTexts));
    int rc = RunWithFields(*this, conn, kEdit[isVirtual ? 1 : 0], info, columns, {},
                           {SqlArg(info->copyrightflag), SqlArg(info->GpsInfoPresent), SqlArg(id)});
    // The keyword links are replaced only after the row was written, so a failed update leaves
    // them as they were.
    if (rc != SQLITE_OK)
        return rc;
    std::string keywords(info->keywords, strnlen(info->keywords, sizeof info->keywords));
    return ReplaceImageKeywords(conn, NamesFor(isVirtual).typeOfList, id, keywords.c_str(), newKeyword);
}

int CMainCatalog::UpdateMetadataFields(DbConnection* conn, FileKey file, const ImageInfo* info, uint8_t* newKeyword)
{
    return UpdateMetadataFieldsIn(false, conn, file, info, newKeyword);
}

int CMainCatalog::UpdateVirtualMetadataFields(DbConnection* conn, VirtualImageKey image, const ImageInfo* info,
                                              uint8_t* newKeyword)
{
    return UpdateMetadataFieldsIn(true, conn, image, info, newKeyword);
}

// Inserts a row that holds only the key, with the other columns at their defaults. A row that is
// already there is left unchanged, so repeated calls do not add a second one.
int CMainCatalog::EnsureVirtualMetadataRow(DbConnection* conn, VirtualImageKey image)
{
    if (Query("SELECT id FROM vfolderexifiptc WHERE vfolderdata_id=?", {image}, conn) == SQLITE_OK &&
        RowCount(conn) > 0)
        return SQLITE_OK;
    Query("INSERT INTO vfolderexifiptc (vfolderdata_id) VALUES (?)", {image}, conn);
    return SQLITE_OK;
}

// Replaces the comments text of a file and marks the row as modified. It takes ownership of
// `text`, which is deleted on every return. True means that the statement ran, even if the file
// has no metadata row.
bool CMainCatalog::SetMetadataColumnText(FileKey file, DbConnection* conn, int32_t, CStringObject* text)
{
    std::unique_ptr<CStringObject> owned(text);
    if (!text || !text->CStr())
        return false;
    return Query("UPDATE exifiptc SET comments=?,modified=1 WHERE files_id=?", {text->CStr(), file}, conn) ==
           SQLITE_OK;
}
