// IPTC presets: named sets of IPTC and GPS texts that the metadata dialog saves and reuses
// (table iptcpresets). A preset's name identifies it; an add under a known name updates it.
#include "catalogue/CMainCatalog.h"

#include "catalogue/IptcFieldSet.h"
#include "core/AsciiText.h"
#include "core/CPtrList.h"

#include <sqlite3.h>

#include <cstddef>
#include <string>
#include <vector>

namespace
{
struct PresetField
{
    const char* column;
    size_t offset;
    size_t size;
};

#define PRESET_FIELD(name) {#name, offsetof(IptcFieldSet, name), sizeof(IptcFieldSet::name)}
// The texts in the order of the listing's columns (after id and presetname).
const PresetField kListedFields[] = {
    PRESET_FIELD(category), PRESET_FIELD(supplemental_categories), PRESET_FIELD(keywords),
    PRESET_FIELD(special_instructions), PRESET_FIELD(author_creator), PRESET_FIELD(author_title),
    PRESET_FIELD(city), PRESET_FIELD(state_province), PRESET_FIELD(country),
    PRESET_FIELD(original_transmission_reference), PRESET_FIELD(headline), PRESET_FIELD(credit_provider),
    PRESET_FIELD(source), PRESET_FIELD(copyright_notice), PRESET_FIELD(caption_abstract),
    PRESET_FIELD(writer_editor), PRESET_FIELD(edit_status), PRESET_FIELD(fixture_identifier),
    PRESET_FIELD(content_location_name), PRESET_FIELD(contact), PRESET_FIELD(object_name), PRESET_FIELD(GpsLat),
    PRESET_FIELD(GpsLong), PRESET_FIELD(GpsAlt)};
// The texts that an add or update writes, in statement order (the name is not among them).
const PresetField kWrittenFields[] = {
    PRESET_FIELD(object_name), PRESET_FIELD(author_creator), PRESET_FIELD(copyright_notice),
    PRESET_FIELD(caption_abstract), PRESET_FIELD(writer_editor), PRESET_FIELD(headline),
    PRESET_FIELD(special_instructions), PRESET_FIELD(author_title), PRESET_FIELD(credit_provider),
    PRESET_FIELD(source), PRESET_FIELD(city), PRESET_FIELD(state_province), PRESET_FIELD(country),
    PRESET_FIELD(original_transmission_reference), PRESET_FIELD(category), PRESET_FIELD(supplemental_categories),
    PRESET_FIELD(keywords), PRESET_FIELD(edit_status), PRESET_FIELD(fixture_identifier),
    PRESET_FIELD(content_location_name), PRESET_FIELD(GpsLat), PRESET_FIELD(GpsLong), PRESET_FIELD(GpsAlt),
    PRESET_FIELD(contact)};
#undef PRESET_FIELD

char* FieldOf(IptcFieldSet* record, const PresetField& field)
{
    return reinterpret_cast<char*>(record) + field.offset;
}

// A record's text up to its terminator, never beyond its field.
std::string_view TextOf(const IptcFieldSet* record, const PresetField& field)
{
    const char* text = reinterpret_cast<const char*>(record) + field.offset;
    size_t n = 0;
    while (n < field.size && text[n])
        ++n;
    return {text, n};
}
}

int CMainCatalog::ListIptcPresets(DbConnection* conn, CPtrList* list)
{
    std::string sql = "SELECT id,presetname";
    for (const PresetField& field : kListedFields)
        sql += std::string(",") + field.column;
    sql += " from iptcpresets order by lower(presetname)";
    return ForEachRow(sql, {}, conn, [&](const SqlRowView& row) {
        if (!list)
            return;
        auto* record = new IptcFieldSet{};
        record->id = row.Int64(0);
        // A stored text longer than its field is cut at a character boundary.
        ascii::CopyBounded(record->presetname, row.Text(1), sizeof record->presetname - 1);
        int column = 2;
        for (const PresetField& field : kListedFields)
            ascii::CopyBounded(FieldOf(record, field), row.Text(column++), field.size - 1);
        list->Add(record);
    });
}

int CMainCatalog::UpdateIptcPreset(DbConnection* conn, int64_t presetId, const IptcFieldSet* preset)
{
    if (!preset)
        return SQLITE_MISUSE;
    std::string sql = "UPDATE iptcpresets SET ";
    std::vector<SqlArg> args;
    for (const PresetField& field : kWrittenFields) {
        if (!args.empty())
            sql += ",";
        sql += std::string(field.column) + "=?";
        args.emplace_back(TextOf(preset, field));
    }
    sql += " WHERE id=?";
    args.emplace_back(presetId);
    return QueryArgs(sql, args.data(), args.size(), conn);
}

int CMainCatalog::AddIptcPreset(DbConnection* conn, const IptcFieldSet* preset)
{
    if (!preset)
        return SQLITE_MISUSE;
    const PresetField nameField{"presetname", offsetof(IptcFieldSet, presetname),
                                sizeof(IptcFieldSet::presetname)};
    std::string_view name = TextOf(preset, nameField);
    // The name is stored as given, so a later add under the same name always finds it.
    if (const int64_t existing = FindIptcPreset(conn, preset); existing >= 0)
        return UpdateIptcPreset(conn, existing, preset);
    std::string columns = " (presetname";
    std::string values = " VALUES (?";
    std::vector<SqlArg> args{SqlArg(name)};
    for (const PresetField& field : kWrittenFields) {
        columns += std::string(",") + field.column;
        values += ",?";
        args.emplace_back(TextOf(preset, field));
    }
    return QueryArgs("INSERT INTO iptcpresets " + columns + ")" + values + ")", args.data(), args.size(), conn);
}
