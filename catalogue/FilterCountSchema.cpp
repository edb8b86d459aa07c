#include "catalogue/FilterCountSchema.h"

#include "catalogue/CatalogFieldNames.h"

namespace
{
// A scope's pictures: its files or virtual-folder rows, keyed by the scope's column.
struct PictureTable
{
    const char* table;
    const char* scopeColumn;
    const char* mode;
};

// A scope's metadata rows: the scope of a row is found through its picture.
struct MetadataTable
{
    const char* table;
    const char* pictureKey;
    PictureTable pictures;
};

constexpr PictureTable kFiles{"files", "folder_id", "0"};
constexpr PictureTable kVirtualImages{"vfolderdata", "vfolder_id", "1"};
constexpr MetadataTable kMetadataTables[] = {{"exifiptc", "files_id", kFiles},
                                             {"vfolderexifiptc", "vfolderdata_id", kVirtualImages}};

// The scope of the metadata row `row` ("new" or "old").
std::string ScopeOf(const MetadataTable& t, const char* row)
{
    return std::string("(SELECT ") + t.pictures.scopeColumn + " FROM " + t.pictures.table + " WHERE id=" + row + "." +
           t.pictureKey + ")";
}

// The kept value of `fieldColumn` for the metadata row `row` ("new", "old" or an alias): the
// column itself, the day of the date; the keywords and file types are no column of the row and
// are never carried over from it (NULL).
std::string ValueOf(const char* row, const char* fieldColumn = "field")
{
    std::string value = std::string("CASE ") + fieldColumn;
    for (std::string_view field : CatalogFieldNames::FilterFields()) {
        if (field == "keywords" || field == "dateityp")
            continue;
        const std::string column = std::string(row) + "." + std::string(field);
        value += " WHEN '" + std::string(field) + "' THEN " +
                 (field == "datum" ? "substr(" + column + ",1,10)" : column);
    }
    return value + " END";
}

// The file type of a name as the counting gives it (its text after the last dot, or the whole
// name without one, of its first 259 bytes, in upper case; none for a name under three bytes),
// in plain SQL: the triggers run on every connection, the program's functions are not on all.
std::string FileTypeOf(const std::string& name)
{
    const std::string bytes = "length(CAST(" + name + " AS BLOB))";
    const std::string head =
        "(CASE WHEN " + bytes + ">259 THEN CAST(substr(CAST(" + name + " AS BLOB),1,259) AS TEXT) ELSE " + name + " END)";
    return "(CASE WHEN typeof(" + name + ")<>'text' OR " + bytes + "<3 THEN NULL ELSE upper(substr(" + head +
           ",length(rtrim(" + head + ",replace(" + head + ",'.','')))+1)) END)";
}

// Whether a metadata row's keyword text names any keyword (the counting splits it at commas
// and leaves out blank parts).
std::string NamesKeywords(const std::string& row)
{
    return "length(trim(" + row + ".keywords,' ,'||char(9,10,13)))>0";
}

// The marks of the scope that a change to the row drops: those of a filling (its counts may
// have missed the change) and, when `keywordsChanged` holds, the keywords'.
std::string DropMarks(const MetadataTable& t, const char* row, const std::string& keywordsChanged)
{
    return std::string("DELETE FROM filtercount_field WHERE mode=") + t.pictures.mode + " AND scope=" +
           ScopeOf(t, row) + " AND (filled=0 OR (field='keywords' AND (" + keywordsChanged + ")));";
}

std::string AddRow(const MetadataTable& t, const char* row)
{
    return std::string("INSERT INTO filtercount (mode,scope,field,value,numimages) SELECT mode,scope,field,v,1 FROM "
                       "(SELECT mode,scope,field,") +
           ValueOf(row) + " AS v FROM filtercount_field WHERE mode=" + t.pictures.mode + " AND scope=" +
           ScopeOf(t, row) +
           " AND filled=1) WHERE v IS NOT NULL ON CONFLICT (mode,scope,field,value) DO UPDATE SET "
           "numimages=numimages+1;";
}

// Each kept field's value of the row counts one less, found by its key (a scope keeps thousands
// of values). A value whose count comes to 0 stays until the field is counted again; it is
// never shown.
std::string RemoveRow(const MetadataTable& t, const char* row)
{
    return std::string("UPDATE filtercount SET numimages=numimages-1 FROM (SELECT mode AS m,scope AS s,field AS f,") +
           ValueOf(row) + " AS v FROM filtercount_field WHERE mode=" + t.pictures.mode + " AND scope=" +
           ScopeOf(t, row) +
           " AND filled=1) AS k WHERE filtercount.mode=k.m AND filtercount.scope=k.s AND filtercount.field=k.f AND "
           "filtercount.value=k.v;";
}

std::string Trigger(const std::string& name, const std::string& head, const std::string& body)
{
    return "CREATE TRIGGER IF NOT EXISTS " + name + " " + head + " BEGIN " + body + " END";
}

void AddMetadataTriggers(std::vector<FilterCountSchema::Statement>& out, const MetadataTable& t)
{
    const std::string prefix = std::string("filtercount_") + t.table;
    out.push_back({prefix + "_insert", Trigger(prefix + "_insert", std::string("AFTER INSERT ON ") + t.table,
                                               DropMarks(t, "new", NamesKeywords("new")) + " " + AddRow(t, "new"))});
    out.push_back({prefix + "_delete", Trigger(prefix + "_delete", std::string("AFTER DELETE ON ") + t.table,
                                               DropMarks(t, "old", NamesKeywords("old")) + " " + RemoveRow(t, "old"))});
    // Only a change of a filter column or of the picture a row belongs to touches the counts.
    std::string changed = std::string("old.") + t.pictureKey + " IS NOT new." + t.pictureKey;
    for (std::string_view field : CatalogFieldNames::FilterFields())
        if (field != "dateityp")
            changed += " OR old." + std::string(field) + " IS NOT new." + std::string(field);
    const std::string keywordsChanged = std::string("old.keywords IS NOT new.keywords OR old.") + t.pictureKey +
                                        " IS NOT new." + t.pictureKey;
    out.push_back({prefix + "_update",
                   Trigger(prefix + "_update", std::string("AFTER UPDATE ON ") + t.table + " WHEN " + changed,
                           DropMarks(t, "old", keywordsChanged) + " " + DropMarks(t, "new", keywordsChanged) + " " +
                               RemoveRow(t, "old") + " " + AddRow(t, "new"))});
}

// The kept values that the picture `row` ("new" or "old") gives its scope: its file type and
// each kept column of its metadata row (a picture counts its metadata only while both rows
// exist, whichever comes or goes first), as (mode, scope, field, v).
std::string PictureValues(const MetadataTable& t, const char* row)
{
    const PictureTable& p = t.pictures;
    const std::string kept = std::string("k.mode=") + p.mode + " AND k.scope=" + row + "." + p.scopeColumn +
                              " AND k.filled=1";
    return std::string("SELECT k.mode AS m,k.scope AS s,k.field AS f,") + ValueOf("e", "k.field") +
           " AS v FROM filtercount_field k JOIN " + t.table + " e ON e." + t.pictureKey + "=" + row + ".id WHERE " +
           kept + " UNION ALL SELECT k.mode,k.scope,k.field," + FileTypeOf(std::string(row) + ".filename") +
           " FROM filtercount_field k WHERE " + kept + " AND k.field='dateityp'";
}

std::string AddPicture(const MetadataTable& t, const char* row)
{
    return "INSERT INTO filtercount (mode,scope,field,value,numimages) SELECT m,s,f,v,1 FROM (" +
           PictureValues(t, row) +
           ") WHERE v IS NOT NULL ON CONFLICT (mode,scope,field,value) DO UPDATE SET numimages=numimages+1;";
}

std::string RemovePicture(const MetadataTable& t, const char* row)
{
    return "UPDATE filtercount SET numimages=numimages-k.n FROM (SELECT m,s,f,v,count(*) AS n FROM (" +
           PictureValues(t, row) +
           ") WHERE v IS NOT NULL GROUP BY m,s,f,v) AS k WHERE filtercount.mode=k.m AND filtercount.scope=k.s AND "
           "filtercount.field=k.f AND filtercount.value=k.v;";
}

// Whether a picture among `ids` has keywords: links of its scope's keyword list, or a metadata
// text that names one.
std::string HasKeywords(const MetadataTable& t, const std::string& ids)
{
    return std::string("(EXISTS (SELECT 1 FROM exifkeywords_files l JOIN exifkeywords w ON w.id=l.exifkeywords_id "
                       "WHERE l.files_id IN (") +
           ids + ") AND w.typeoflist=" + t.pictures.mode + ") OR EXISTS (SELECT 1 FROM " + t.table + " e WHERE e." +
           t.pictureKey + " IN (" + ids + ") AND " + NamesKeywords("e") + "))";
}

// The marks of the picture's scope that its coming or going drops: those of a filling and,
// when it has keywords, the keywords' (which keyword a scope meets first may change).
std::string DropPictureMarks(const MetadataTable& t, const char* row)
{
    return std::string("DELETE FROM filtercount_field WHERE mode=") + t.pictures.mode + " AND scope=" + row + "." +
           t.pictures.scopeColumn + " AND (filled=0 OR (field='keywords' AND " +
           HasKeywords(t, std::string(row) + ".id") + "));";
}

// A picture that comes, goes, moves or is renamed carries its file type and its metadata row
// into or out of its scope's kept counts.
void AddPictureTriggers(std::vector<FilterCountSchema::Statement>& out, const MetadataTable& t)
{
    const PictureTable& p = t.pictures;
    const std::string prefix = std::string("filtercount_") + p.table;
    out.push_back({prefix + "_insert", Trigger(prefix + "_insert", std::string("AFTER INSERT ON ") + p.table,
                                               DropPictureMarks(t, "new") + " " + AddPicture(t, "new"))});
    out.push_back({prefix + "_delete", Trigger(prefix + "_delete", std::string("AFTER DELETE ON ") + p.table,
                                               DropPictureMarks(t, "old") + " " + RemovePicture(t, "old"))});
    // A rename keeps the picture's place: only a filling's marks and the file type change.
    const std::string column = p.scopeColumn;
    const std::string moved = std::string("old.id IS NOT new.id OR old.") + column + " IS NOT new." + column;
    const std::string dropMoved = "DELETE FROM filtercount_field WHERE mode=" + std::string(p.mode) +
                                  " AND scope IN (old." + column + ",new." + column + ") AND filled=0;";
    out.push_back(
        {prefix + "_update",
         Trigger(prefix + "_update",
                 std::string("AFTER UPDATE OF id,") + column + ",filename ON " + p.table + " WHEN " + moved +
                     " OR old.filename IS NOT new.filename",
                 dropMoved + " DELETE FROM filtercount_field WHERE field='keywords' AND (" + moved +
                     ") AND mode=" + p.mode + " AND scope IN (old." + column + ",new." + column + ") AND " +
                     HasKeywords(t, "old.id,new.id") + "; " + RemovePicture(t, "old") + " " + AddPicture(t, "new"))});
}

// The number of metadata rows of the picture `id`.
std::string MetadataRowsOf(const MetadataTable& t, const std::string& id)
{
    return std::string("(SELECT count(*) FROM ") + t.table + " WHERE " + t.pictureKey + "=" + id + ")";
}

// A scope's number of pictures without exactly one metadata row follows, once known, every
// picture and metadata row that comes, goes or moves.
void AddMetadataMatchTriggers(std::vector<FilterCountSchema::Statement>& out, const MetadataTable& t)
{
    const PictureTable& p = t.pictures;
    // The picture `row` ("new" or "old") added to (+) or taken from (-) its scope's number.
    auto picture = [&](const char* row, const char* sign) {
        const std::string id = std::string(row) + ".id";
        return std::string("UPDATE filtercount_unmatched SET unmatched=unmatched") + sign + "(" +
               MetadataRowsOf(t, id) + "<>1) WHERE mode=" + p.mode + " AND scope=" + row + "." + p.scopeColumn +
               ";";
    };
    // A metadata row of the picture `key` added (its number of rows now `rows`, before one less)
    // or removed (before one more).
    auto metadata = [&](const std::string& key, const char* before) {
        const std::string rows = MetadataRowsOf(t, key);
        return std::string("UPDATE filtercount_unmatched SET unmatched=unmatched+(") + rows + "<>1)-(" + rows +
               before + "<>1) WHERE mode=" + p.mode + " AND scope=(SELECT " + p.scopeColumn + " FROM " + p.table +
               " WHERE id=" + key + ");";
    };
    const std::string prefix = std::string("filtercount_unmatched_");
    const std::string column = p.scopeColumn;
    out.push_back({prefix + p.table + "_insert",
                   Trigger(prefix + p.table + "_insert", std::string("AFTER INSERT ON ") + p.table, picture("new", "+"))});
    out.push_back({prefix + p.table + "_delete",
                   Trigger(prefix + p.table + "_delete", std::string("AFTER DELETE ON ") + p.table, picture("old", "-"))});
    out.push_back({prefix + p.table + "_update",
                   Trigger(prefix + p.table + "_update",
                           std::string("AFTER UPDATE OF id,") + column + " ON " + p.table + " WHEN old.id IS NOT new.id OR old." +
                               column + " IS NOT new." + column,
                           picture("old", "-") + " " + picture("new", "+"))});
    const std::string key = t.pictureKey;
    out.push_back({prefix + t.table + "_insert", Trigger(prefix + t.table + "_insert",
                                                         std::string("AFTER INSERT ON ") + t.table,
                                                         metadata("new." + key, "-1"))});
    out.push_back({prefix + t.table + "_delete", Trigger(prefix + t.table + "_delete",
                                                         std::string("AFTER DELETE ON ") + t.table,
                                                         metadata("old." + key, "+1"))});
    out.push_back({prefix + t.table + "_update",
                   Trigger(prefix + t.table + "_update",
                           "AFTER UPDATE OF " + key + " ON " + t.table + " WHEN old." + key + " IS NOT new." + key,
                           metadata("old." + key, "+1") + " " + metadata("new." + key, "-1"))});
}

// A keyword link names a catalogue file or a virtual-folder row; both scopes it may belong to
// make their keywords again.
void AddKeywordTriggers(std::vector<FilterCountSchema::Statement>& out)
{
    auto forgetLink = [](const char* row) {
        return std::string("DELETE FROM filtercount_field WHERE field='keywords' AND ((mode=0 AND scope=(SELECT "
                           "folder_id FROM files WHERE id=") +
               row + ".files_id)) OR (mode=1 AND scope=(SELECT vfolder_id FROM vfolderdata WHERE id=" + row +
               ".files_id)));";
    };
    out.push_back({"filtercount_exifkeywords_files_insert",
                   Trigger("filtercount_exifkeywords_files_insert", "AFTER INSERT ON exifkeywords_files",
                           forgetLink("new"))});
    out.push_back({"filtercount_exifkeywords_files_delete",
                   Trigger("filtercount_exifkeywords_files_delete", "AFTER DELETE ON exifkeywords_files",
                           forgetLink("old"))});
    out.push_back({"filtercount_exifkeywords_files_update",
                   Trigger("filtercount_exifkeywords_files_update", "AFTER UPDATE ON exifkeywords_files",
                           forgetLink("old") + " " + forgetLink("new"))});
    // A keyword renamed or removed may be any scope's.
    out.push_back({"filtercount_exifkeywords_update",
                   Trigger("filtercount_exifkeywords_update", "AFTER UPDATE ON exifkeywords",
                           "DELETE FROM filtercount_field WHERE field='keywords';")});
    out.push_back({"filtercount_exifkeywords_delete",
                   Trigger("filtercount_exifkeywords_delete", "AFTER DELETE ON exifkeywords",
                           "DELETE FROM filtercount_field WHERE field='keywords';")});
}

std::vector<FilterCountSchema::Statement> Make()
{
    std::vector<FilterCountSchema::Statement> out = {
        {"filtercount_field", "CREATE TABLE IF NOT EXISTS filtercount_field (mode INTEGER NOT NULL,"
                              "scope INTEGER NOT NULL,field text NOT NULL,filled INTEGER NOT NULL default 0,"
                              "PRIMARY KEY (mode,scope,field)) WITHOUT ROWID"},
        // The value keeps the storage class it was read with (no type), as the lists tell
        // numbers from texts.
        {"filtercount", "CREATE TABLE IF NOT EXISTS filtercount (mode INTEGER NOT NULL,scope INTEGER NOT NULL,"
                        "field text NOT NULL,value NOT NULL,numimages INTEGER NOT NULL default 0,"
                        "position INTEGER NOT NULL default 0,PRIMARY KEY (mode,scope,field,value)) WITHOUT ROWID"},
        // A folder's or virtual folder's number of pictures without exactly one metadata row,
        // once counted: where it is 0, the scope's list needs no metadata to know its pictures.
        {"filtercount_unmatched", "CREATE TABLE IF NOT EXISTS filtercount_unmatched (mode INTEGER NOT NULL,"
                                  "scope INTEGER NOT NULL,unmatched INTEGER NOT NULL,PRIMARY KEY (mode,scope)) "
                                  "WITHOUT ROWID"},
    };
    for (const MetadataTable& t : kMetadataTables)
        AddMetadataTriggers(out, t);
    for (const MetadataTable& t : kMetadataTables)
        AddPictureTriggers(out, t);
    for (const MetadataTable& t : kMetadataTables)
        AddMetadataMatchTriggers(out, t);
    AddKeywordTriggers(out);
    return out;
}
}

namespace FilterCountSchema
{
const std::vector<Statement>& Statements()
{
    static const std::vector<Statement> statements = Make();
    return statements;
}

bool IsTrigger(const Statement& statement)
{
    return statement.sql.starts_with("CREATE TRIGGER ");
}
}
