// XMP/IPTC assignment presets: which XMP property feeds which field.
#include "catalogue/CMainCatalog.h"

#include "catalogue/XmpIptcPresetEntry.h"
#include "core/CPtrList.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Lists, loads, copies, renames, edits and deletes the presets, which are spread over two tables
// joined by the preset id. xmpiptc_assignments holds the name and the deleteable flag, and
// xmpiptc_assignments_entry holds one text per field. Such a text is a flag character followed by
// the path, and loading splits it while updating writes the caller's texts as given. Loading
// requires exactly one entry row for the preset.
int CMainCatalog::ListXmpIptcPresets(DbConnection* conn, CPtrList* target)
{
    int rc = Query("select id, presetname, deleteable from xmpiptc_assignments order by presetname;", {}, conn);
    if (rc != SQLITE_OK || !target)
        return rc;
    int32_t n = RowCount(conn);
    for (int32_t i = 0; i < n; ++i) {
        DbRowBlock* row = NextRow(i == 0, conn);
        // A preset whose name is NULL is left out, so the list can end up shorter than the row
        // count.
        if (!row->column[1])
            continue;
        // The list receives the raw pointer, and nothing here frees it afterwards.
        auto* info = new XmpIptcPresetInfo;
        std::memset(info, 0, sizeof *info);
        info->presetId = row->Int64(0);
        info->deleteable = row->Int(2);
        std::snprintf(info->name, sizeof info->name, "%s", row->Text(1));   // a longer name is cut
        target->Add(info);
    }
    return rc;
}

// Adds one entry to the list when the preset has exactly one entry row. With no row or several,
// the result is still SQLITE_OK and the list is unchanged, so a caller has to look at the list as
// well.
int CMainCatalog::LoadXmpIptcPreset(DbConnection* conn, int64_t presetId, CPtrList* target)
{
    int rc = Query("select id,state_province,content_location_name,contact,writer_editor,"
                   "headline,country,original_transmission_reference,city,source,credit_provider,author_title,"
                   "special_instructions,category,supplemental_categories,software,copyright,keywords,fotograf,"
                   "bezeichnung,bildbeschreibung,GpsLat,GpsLong from xmpiptc_assignments_entry where "
                   "fk_id_xmpiptc_assignments=?;",
                   {presetId}, conn);
    if (rc != SQLITE_OK || RowCount(conn) != 1 || !target)
        return rc;
    DbRowBlock* row = NextRow(true, conn);
    auto* entry = new XmpIptcPresetEntry;
    std::memset(entry, 0, sizeof *entry);
    entry->entryId = row->Int64(0);
    entry->presetId = presetId;
    for (int i = 0; i < XmpIptcPresetEntry::kFieldCount; ++i) {
        // Column 0 is the entry id, so field i is in column i + 1. A NULL column keeps the zeroed
        // state: flag 0 and an empty path.
        if (!row->column[i + 1])
            continue;
        const char* text = row->Text(i + 1);
        // An empty stored text loads as an empty path with flag 0; a longer path is cut.
        entry->isList[i] = text[0] == '1' ? 1 : 0;
        // The first character is dropped whatever it is: "1dc:subject" gives flag 1 and the path
        // "dc:subject".
        std::snprintf(entry->path[i], XmpIptcPresetEntry::kPathSize, "%s", text[0] ? text + 1 : "");
    }
    target->Add(entry);
    target->SetIndexed(true);
    target->BuildIndex();
    return rc;
}

// Leaves `name` untouched unless exactly one preset is found, so the caller should fill it
// beforehand. A longer name is cut to the capacity, including the terminator.
int CMainCatalog::GetXmpIptcPresetName(DbConnection* conn, int64_t presetId, char* name, size_t capacity)
{
    int rc = Query("select presetname from xmpiptc_assignments where id=?;", {presetId}, conn);
    if (rc == SQLITE_OK && RowCount(conn) == 1 && name && capacity > 0)
        std::snprintf(name, capacity, "%s", NextRow(true, conn)->Text(0));
    return rc;
}

int CMainCatalog::CopyXmpIptcPreset(DbConnection* conn, int64_t presetId, int64_t* newPresetId, const char* suffix)
{
    // Set to 0 first, so the caller sees 0 whenever no copy was made.
    if (newPresetId)
        *newPresetId = 0;
    int rc = Query("select presetname from xmpiptc_assignments where id=?", {presetId}, conn);
    if (rc != SQLITE_OK || RowCount(conn) != 1)
        return rc;
    // "Basic" with the suffix "copy" becomes "Basic (copy)", and a null suffix gives "Basic ()".
    std::string name = std::string(NextRow(true, conn)->Text(0)) + " (" + (suffix ? suffix : "") + ")";
    if (Query("insert into xmpiptc_assignments (presetname, deleteable) values (?, 1);", {name}, conn) != SQLITE_OK)
        return rc;
    // Must be read before the entry row is inserted, because that insert changes the connection's
    // last row id.
    int64_t id = LastInsertRowId(conn);
    if (newPresetId)
        *newPresetId = id;
    // The copy's entry row starts with every field's default path.
    if (id > 0)
        Query("insert into xmpiptc_assignments_entry (fk_id_xmpiptc_assignments) values (?);", {id}, conn);
    return rc;
}

int CMainCatalog::DeleteXmpIptcPreset(DbConnection* conn, int64_t presetId)
{
    int rc = Query("delete from xmpiptc_assignments where id=?;", {presetId}, conn);
    // The entry row is deleted only after the preset row. An unknown id deletes nothing and still
    // gives SQLITE_OK.
    if (rc == SQLITE_OK)
        rc = Query("delete from xmpiptc_assignments_entry where fk_id_xmpiptc_assignments=?;", {presetId}, conn);
    return rc;
}

// The order is shared with the select in LoadXmpIptcPreset and with the caller's `values`, so
// position i means the same field in all three.
const char* const CMainCatalog::kXmpIptcEntryColumns[22] = {
    "state_province", "content_location_name", "contact", "writer_editor", "headline", "country",
    "original_transmission_reference", "city", "source", "credit_provider", "author_title", "special_instructions",
    "category", "supplemental_categories", "software", "copyright", "keywords", "fotograf", "bezeichnung",
    "bildbeschreibung", "GpsLat", "GpsLong"};

// `values` must point to at least kFieldCount strings in the order of kXmpIptcEntryColumns, each
// with its leading flag character. Every column is overwritten, so unchanged fields have to be
// passed too.
int CMainCatalog::UpdateXmpIptcPresetEntry(DbConnection* conn, int64_t presetId, const std::string* values)
{
    if (!values)
        return SQLITE_MISUSE;
    std::string sql = "update xmpiptc_assignments_entry set ";
    std::vector<SqlArg> args;
    for (int i = 0; i < XmpIptcPresetEntry::kFieldCount; ++i) {
        sql += std::string(i ? "," : "") + kXmpIptcEntryColumns[i] + "=?";
        args.emplace_back(values[i]);
    }
    sql += " where fk_id_xmpiptc_assignments=?;";
    // Bound last, to match the placeholder in the where clause.
    args.emplace_back(presetId);
    return QueryArgs(sql, args.data(), args.size(), conn);
}

// A null name is passed as an empty string. Only the name row changes, and the field paths stay as
// they are.
int CMainCatalog::RenameXmpIptcPreset(DbConnection* conn, int64_t presetId, const char* name)
{
    return Query("update xmpiptc_assignments set presetname=? where id=?;", {std::string(name ? name : ""), presetId},
                 conn);
}
