// The metadata dialog's IPTC field update (only the ticked fields) and its preset lookups.
#include "catalogue/CMainCatalog.h"
#include "catalogue/IptcFieldSet.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

// The position in this array is the field number n that also indexes editFlags and the kFields
// table in FieldText. The three must keep the same order, or a ticked field's text lands in
// another column.
const char* const CMainCatalog::kIptcUpdateColumns[24] = {
    "object_name",       "caption_abstract", "copyright_notice", "author_creator",
    "writer_editor",     "headline",         "special_instructions", "author_title",
    "credit_provider",   "source",           "city",             "state_province",
    "country",           "original_transmission_reference", "category", "supplemental_categories",
    "keywords",          "edit_status",      "fixture_identifier", "content_location_name",
    "contact",           "GpsLat",           "GpsLong",          "GpsAlt"};

namespace
{
// Position of "keywords" in kIptcUpdateColumns; it moves if a field is inserted before it.
constexpr int kKeywordsField = 16;
// Position of GpsLat. Every field from here to the end counts as GPS, so another kind of field
// must not be appended after GpsAlt.
constexpr int kFirstGpsField = 21;

// The text of field n of the set, read within its field.
std::string FieldText(const IptcFieldSet& set, int n)
{
    struct Field
    {
        size_t offset;
        size_t size;
    };
#define IPTC_FIELD(name) Field{offsetof(IptcFieldSet, name), sizeof(IptcFieldSet::name)}
    static const Field kFields[24] = {
        IPTC_FIELD(object_name),     IPTC_FIELD(caption_abstract),
        IPTC_FIELD(copyright_notice), IPTC_FIELD(author_creator),
        IPTC_FIELD(writer_editor),   IPTC_FIELD(headline),
        IPTC_FIELD(special_instructions), IPTC_FIELD(author_title),
        IPTC_FIELD(credit_provider), IPTC_FIELD(source),
        IPTC_FIELD(city),            IPTC_FIELD(state_province),
        IPTC_FIELD(country),         IPTC_FIELD(original_transmission_reference),
        IPTC_FIELD(category),        IPTC_FIELD(supplemental_categories),
        IPTC_FIELD(keywords),        IPTC_FIELD(edit_status),
        IPTC_FIELD(fixture_identifier), IPTC_FIELD(content_location_name),
        IPTC_FIELD(contact),         IPTC_FIELD(GpsLat),
        IPTC_FIELD(GpsLong),         IPTC_FIELD(GpsAlt)};
#undef IPTC_FIELD
    const char* text = reinterpret_cast<const char*>(&set) + kFields[n].offset;
    // A text that fills its field without a terminator is taken at full field size. The index n is
    // not checked and must be 0 to 23.
    return std::string(text, strnlen(text, kFields[n].size));
}

// The metadata tables the update may write, with their key columns and list types.
bool IsMetadataTable(const char* table, const char* idColumn)
{
    // Table and column names cannot be bound as parameters and go into the statement as text, so
    // only these two fixed pairs pass. A mixed pair, such as "exifiptc" with "vfolderdata_id", is
    // refused.
    return table && idColumn &&
           ((std::strcmp(table, "exifiptc") == 0 && std::strcmp(idColumn, "files_id") == 0) ||
            (std::strcmp(table, "vfolderexifiptc") == 0 && std::strcmp(idColumn, "vfolderdata_id") == 0));
}
}

int CMainCatalog::DeleteIptcPreset(DbConnection* conn, int64_t presetId)
{
    return Query("DELETE FROM iptcpresets WHERE id=?", {presetId}, conn);
}

// Returns the lowest id that carries the name, or -1. AddIptcPreset takes any result from 0 up as
// the preset to update.
int64_t CMainCatalog::FindIptcPreset(DbConnection* conn, const IptcFieldSet* set)
{
    if (!set)
        return -1;
    const std::string name(set->presetname, strnlen(set->presetname, sizeof set->presetname));
    const std::optional<int64_t> id = QueryInt64("SELECT id FROM iptcpresets WHERE presetname=? order by id", {name}, conn);
    return id ? *id : -1;
}

// Ticks on city and GpsLat, with a latitude given, build "UPDATE exifiptc SET modified=1, city=?,
// GpsLat=?, GpsInfoPresent=1 WHERE files_id=?", bound to the two texts and the id. typeOfList must
// fit the table, 0 for "exifiptc" and nonzero for "vfolderexifiptc", because the keyword step
// picks its table by it.
int CMainCatalog::UpdateMetadataFieldsInTable(DbConnection* conn, const char* table, const char* idColumn, int64_t id,
                                              const IptcFieldSet* set, int32_t typeOfList, uint8_t* changed)
{
    if (!set || !IsMetadataTable(table, idColumn))
        return SQLITE_MISUSE;
    // The fixed first assignment lets each later one start with a comma, and keeps the statement
    // valid when nothing is ticked.
    std::string sql = std::string("UPDATE ") + table + " SET modified=1";
    std::vector<std::string> values;
    bool gpsTicked = false;
    for (int n = 0; n < IptcFieldSet::kEditFlagCount; ++n) {
        if (!set->editFlags[n])
            continue;
        sql += std::string(", ") + kIptcUpdateColumns[n] + "=?";
        values.push_back(FieldText(*set, n));
        gpsTicked = gpsTicked || n >= kFirstGpsField;
    }
    // The GPS flag follows the GPS texts, and only when a GPS field is written.
    if (gpsTicked) {
        // All three texts count here, ticked or not: an emptied GpsAlt still gives 1 if the set
        // holds a latitude.
        const bool present = set->GpsLat[0] || set->GpsLong[0] || set->GpsAlt[0];
        sql += present ? ", GpsInfoPresent=1" : ", GpsInfoPresent=0";
    }
    sql += std::string(" WHERE ") + idColumn + "=?";
    std::vector<SqlArg> args(values.begin(), values.end());
    // The id comes last because its placeholder stands in the WHERE clause, after those of the
    // fields.
    args.emplace_back(id);
    const int rc = QueryArgs(sql, args.data(), args.size(), conn);
    if (rc != SQLITE_OK || !set->editFlags[kKeywordsField])
        return rc;
    // Rebuilds the keyword links and then writes the keywords column once more, now as the split
    // list without repeats, in place of the raw text stored above.
    return ReplaceImageKeywords(conn, typeOfList, id, FieldText(*set, kKeywordsField).c_str(), changed);
}
