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

// The keyword rules of the counting (CMainCatalogFilterValues.cpp) in SQL, each beside its twin:
// a text splits at every comma (KeywordTally::AddText), each part loses the blanks Trim takes
// off (space, tab, line feed, carriage return: kBlanks), a blank part names nothing, and
// keywords compare in lower case as LowerAscii makes it (SQLite's lower() without ICU changes
// A to Z only, as LowerAscii does).

// Whether a metadata row's keyword text names any keyword: some part is not blank.
std::string NamesKeywords(const std::string& row)
{
    return "length(trim(" + row + ".keywords,' ,'||char(9,10,13)))>0";
}

// The blanks Trim takes off each keyword (" \t\r\n").
constexpr const char* kBlanks = "' '||char(9,10,13)";

// A keyword text as a JSON array of its comma-separated parts (SQL cannot split a text in a
// trigger otherwise); a text that still makes no valid array (other control characters) gives
// none, and its scope's keywords are counted again (KeywordTextsUnsplit).
std::string KeywordArray(const std::string& text)
{
    return R"('["'||replace(replace(replace(replace(replace(replace(CAST()" + text +
           R"( AS TEXT),'\','\\'),'"','\"'),char(9),'\t'),char(10),'\n'),char(13),'\r'),',','","')||'"]')";
}

std::string KeywordPartsOf(const std::string& text)
{
    const std::string array = KeywordArray(text);
    return "json_each(CASE WHEN json_valid(" + array + ") THEN " + array + " ELSE '[]' END)";
}

// The keywords of the metadata rows `rows` (a select of r, the row id, and x, the keyword
// text): per row each keyword once (kw, in lower case), spelt and placed as first met in it.
std::string KeywordsOfRows(const std::string& rows)
{
    const std::string part = std::string("trim(j.value,") + kBlanks + ")";
    return "SELECT t.r AS r,lower(" + part + ") AS kw," + part + " AS spelling,min(j.key) AS part FROM (" + rows +
           ") t," + KeywordPartsOf("t.x") + " j WHERE length(" + part + ")>0 GROUP BY t.r,kw";
}

// Whether any of the rows' keyword texts cannot be split by SQL.
std::string KeywordTextsUnsplit(const std::string& rows)
{
    return "EXISTS (SELECT 1 FROM (" + rows + ") t WHERE NOT json_valid(" + KeywordArray("t.x") + "))";
}

std::string KeywordsKept(const char* mode, const std::string& scope)
{
    return std::string("EXISTS (SELECT 1 FROM filtercount_field WHERE mode=") + mode + " AND scope=" + scope +
           " AND field='keywords' AND filled=1)";
}

// The first row of the scope whose text names the kept keyword, through the rows that name it.
std::string FirstMention(const char* mode, const std::string& scope)
{
    return std::string("(SELECT min(m.metadatarow) FROM filtercount_mention m WHERE m.mode=") + mode +
           " AND m.scope=" + scope + " AND m.keyword=filtercount_keyword.keyword)";
}

// The keyword texts of metadata rows that come into the scope: each keyword counts one more
// mention, the row joins those that name it, and a row met before the keyword's first becomes
// its first (spelling and place).
std::string AddKeywordTexts(const MetadataTable& t, const std::string& scope, const std::string& rows)
{
    const std::string first = "(mentions=0 OR firstrow IS NULL OR excluded.firstrow<firstrow)";
    return std::string("INSERT OR IGNORE INTO filtercount_mention (mode,scope,keyword,metadatarow) SELECT ") +
           t.pictures.mode + "," + scope + ",p.kw,p.r FROM (" + KeywordsOfRows(rows) + ") p WHERE " +
           KeywordsKept(t.pictures.mode, scope) +
           "; INSERT INTO filtercount_keyword (mode,scope,keyword,spelling,firstrow,firstpart,mentions,"
           "links) SELECT " +
           t.pictures.mode + "," + scope + ",p.kw,p.spelling,p.r,p.part,1,0 FROM (" + KeywordsOfRows(rows) +
           ") p WHERE " + KeywordsKept(t.pictures.mode, scope) +
           " ON CONFLICT (mode,scope,keyword) DO UPDATE SET mentions=mentions+1,spelling=CASE WHEN " + first +
           " THEN excluded.spelling ELSE spelling END,firstpart=CASE WHEN " + first +
           " THEN excluded.firstpart ELSE firstpart END,firstrow=CASE WHEN " + first +
           " THEN excluded.firstrow ELSE firstrow END;";
}

// The keyword texts of metadata rows that leave a kept scope: each keyword counts one mention
// less and the rows leave those that name it; a keyword whose first row left is first met next
// in the first row that still names it (an index seek, however far on that row is).
std::string RemoveKeywordTexts(const MetadataTable& t, const std::string& scope, const std::string& rows)
{
    const std::string keptScope = KeywordsKept(t.pictures.mode, scope);
    const std::string kept = std::string("filtercount_keyword.mode=") + t.pictures.mode +
                             " AND filtercount_keyword.scope=" + scope + " AND " + keptScope;
    const std::string keyword = "filtercount_keyword.keyword";
    const std::string part = std::string("trim(j.value,") + kBlanks + ")";
    // Both by key: a join in UPDATE ... FROM costs an import row several times more, and the
    // keywords whose first row left are found through the first-row index only when asked for
    // by a select of their own (else every keyword of the scope is read).
    const std::string named = "(" + KeywordsOfRows(rows) + ")";
    return "UPDATE filtercount_keyword SET mentions=mentions-(SELECT count(*) FROM " + named + " p WHERE p.kw=" +
           keyword + ") WHERE " + kept + " AND " + keyword + " IN (SELECT kw FROM " + named +
           "); DELETE FROM filtercount_mention WHERE mode=" + t.pictures.mode + " AND scope=" + scope + " AND " +
           keptScope + " AND keyword IN (SELECT kw FROM " + named + ") AND metadatarow IN (SELECT r FROM (" + rows +
           ")); UPDATE filtercount_keyword SET (firstrow,firstpart,spelling)=(SELECT e.rowid,min(j.key)," + part +
           " FROM " + t.table + " e," + KeywordPartsOf("e.keywords") + " j WHERE e.rowid=" +
           FirstMention(t.pictures.mode, scope) + " AND lower(" + part + ")=" + keyword + ") WHERE " + kept +
           " AND mentions>0 AND " + keyword + " IN (SELECT f.keyword FROM filtercount_keyword f WHERE f.mode=" +
           t.pictures.mode + " AND f.scope=" + scope + " AND f.firstrow IN (SELECT r FROM (" + rows + ")));";
}

// The links of the picture `id` to keywords of its scope's list, per keyword in lower case, as
// (kw, n).
std::string LinksOfPicture(const MetadataTable& t, const std::string& id, const std::string& when)
{
    return std::string("SELECT lower(w.keyword) AS kw,count(*) AS n FROM exifkeywords_files l JOIN exifkeywords w ON "
                       "w.id=l.exifkeywords_id WHERE l.files_id=") +
           id + " AND w.typeoflist=" + t.pictures.mode + " AND w.id>=0 AND (" + when + ") GROUP BY kw";
}

std::string AddPictureLinks(const MetadataTable& t, const std::string& scope, const std::string& id,
                            const std::string& when)
{
    return std::string("INSERT INTO filtercount_keyword (mode,scope,keyword,links) SELECT ") + t.pictures.mode + "," +
           scope + ",kw,n FROM (" + LinksOfPicture(t, id, when) + ") WHERE " + KeywordsKept(t.pictures.mode, scope) +
           " ON CONFLICT (mode,scope,keyword) DO UPDATE SET links=links+excluded.links;";
}

std::string RemovePictureLinks(const MetadataTable& t, const std::string& scope, const std::string& id,
                               const std::string& when)
{
    return "UPDATE filtercount_keyword SET links=links-k.n FROM (" +
           LinksOfPicture(t, id, "(" + when + ") AND " + KeywordsKept(t.pictures.mode, scope)) +
           ") AS k WHERE filtercount_keyword.mode=" + t.pictures.mode + " AND filtercount_keyword.scope=" + scope +
           " AND filtercount_keyword.keyword=k.kw;";
}

// The metadata row `row` ("new" or "old") as a select of its keyword text, when `when` holds.
std::string TextOfRow(const char* row, const std::string& when)
{
    return std::string("SELECT ") + row + ".rowid AS r," + row + ".keywords AS x WHERE " + when;
}

// The metadata rows of the picture `row` ("new" or "old") as a select of their keyword texts.
std::string TextsOfPicture(const MetadataTable& t, const char* row, const std::string& when)
{
    return std::string("SELECT e.rowid AS r,e.keywords AS x FROM ") + t.table + " e WHERE e." + t.pictureKey + "=" +
           row + ".id AND (" + when + ")";
}

// The marks of the scope that a change drops: those of a filling (its counts may have missed the
// change) and the keywords' when a keyword text of `texts` cannot be split by SQL.
std::string DropMarks(const MetadataTable& t, const std::string& scope, const std::string& texts)
{
    return std::string("DELETE FROM filtercount_field WHERE mode=") + t.pictures.mode + " AND scope=" + scope +
           " AND (filled=0 OR (field='keywords' AND " + KeywordTextsUnsplit(texts) + "));";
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
    const std::string oldScope = ScopeOf(t, "old");
    const std::string newScope = ScopeOf(t, "new");
    const std::string added = TextOfRow("new", NamesKeywords("new"));
    const std::string removed = TextOfRow("old", NamesKeywords("old"));
    out.push_back({prefix + "_insert", Trigger(prefix + "_insert", std::string("AFTER INSERT ON ") + t.table,
                                               DropMarks(t, newScope, added) + " " + AddRow(t, "new") + " " +
                                                   AddKeywordTexts(t, newScope, added))});
    out.push_back({prefix + "_delete", Trigger(prefix + "_delete", std::string("AFTER DELETE ON ") + t.table,
                                               DropMarks(t, oldScope, removed) + " " + RemoveRow(t, "old") + " " +
                                                   RemoveKeywordTexts(t, oldScope, removed))});
    // Only a change of a filter column or of the picture a row belongs to touches the counts.
    std::string changed = std::string("old.") + t.pictureKey + " IS NOT new." + t.pictureKey;
    for (std::string_view field : CatalogFieldNames::FilterFields())
        if (field != "dateityp")
            changed += " OR old." + std::string(field) + " IS NOT new." + std::string(field);
    const std::string keywordsChanged = std::string("old.keywords IS NOT new.keywords OR old.") + t.pictureKey +
                                        " IS NOT new." + t.pictureKey;
    const std::string removedText = TextOfRow("old", "(" + keywordsChanged + ") AND " + NamesKeywords("old"));
    const std::string addedText = TextOfRow("new", "(" + keywordsChanged + ") AND " + NamesKeywords("new"));
    out.push_back({prefix + "_update",
                   Trigger(prefix + "_update", std::string("AFTER UPDATE ON ") + t.table + " WHEN " + changed,
                           DropMarks(t, oldScope, removedText) + " " + DropMarks(t, newScope, addedText) + " " +
                               RemoveRow(t, "old") + " " + AddRow(t, "new") + " " +
                               RemoveKeywordTexts(t, oldScope, removedText) + " " +
                               AddKeywordTexts(t, newScope, addedText))});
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

// The picture `row` ("new" or "old") carries its keyword texts and links into or out of its
// scope's kept keywords when `when` holds.
std::string AddPictureKeywords(const MetadataTable& t, const char* row, const std::string& when)
{
    const std::string scope = std::string(row) + "." + t.pictures.scopeColumn;
    return AddKeywordTexts(t, scope, TextsOfPicture(t, row, when)) + " " +
           AddPictureLinks(t, scope, std::string(row) + ".id", when);
}

std::string RemovePictureKeywords(const MetadataTable& t, const char* row, const std::string& when)
{
    const std::string scope = std::string(row) + "." + t.pictures.scopeColumn;
    return RemovePictureLinks(t, scope, std::string(row) + ".id", when) + " " +
           RemoveKeywordTexts(t, scope, TextsOfPicture(t, row, when));
}

std::string DropPictureMarks(const MetadataTable& t, const char* row, const std::string& when)
{
    return DropMarks(t, std::string(row) + "." + t.pictures.scopeColumn, TextsOfPicture(t, row, when));
}

// A picture that comes, goes, moves or is renamed carries its file type and its metadata row
// into or out of its scope's kept counts.
void AddPictureTriggers(std::vector<FilterCountSchema::Statement>& out, const MetadataTable& t)
{
    const PictureTable& p = t.pictures;
    const std::string prefix = std::string("filtercount_") + p.table;
    const std::string texts = NamesKeywords("e");
    out.push_back({prefix + "_insert", Trigger(prefix + "_insert", std::string("AFTER INSERT ON ") + p.table,
                                               DropPictureMarks(t, "new", texts) + " " + AddPicture(t, "new") + " " +
                                                   AddPictureKeywords(t, "new", "1"))});
    out.push_back({prefix + "_delete", Trigger(prefix + "_delete", std::string("AFTER DELETE ON ") + p.table,
                                               DropPictureMarks(t, "old", texts) + " " + RemovePicture(t, "old") +
                                                   " " + RemovePictureKeywords(t, "old", "1"))});
    // A rename keeps the picture's place: only a filling's marks and the file type change.
    const std::string column = p.scopeColumn;
    const std::string moved = std::string("old.id IS NOT new.id OR old.") + column + " IS NOT new." + column;
    const std::string movedTexts = "(" + moved + ") AND " + texts;
    out.push_back({prefix + "_update",
                   Trigger(prefix + "_update",
                           std::string("AFTER UPDATE OF id,") + column + ",filename ON " + p.table + " WHEN " + moved +
                               " OR old.filename IS NOT new.filename",
                           DropPictureMarks(t, "old", movedTexts) + " " + DropPictureMarks(t, "new", movedTexts) +
                               " " + RemovePicture(t, "old") + " " + AddPicture(t, "new") + " " +
                               RemovePictureKeywords(t, "old", moved) + " " + AddPictureKeywords(t, "new", moved))});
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

// A keyword link names a catalogue file or a virtual-folder row, as its keyword's list says; it
// counts one more or one less for its keyword in that picture's scope.
void AddKeywordTriggers(std::vector<FilterCountSchema::Statement>& out)
{
    // The link's scope: the folder of a catalogue file, the virtual folder of a virtual image.
    auto scopeOf = [](const char* row) {
        return std::string("(CASE w.typeoflist WHEN 0 THEN (SELECT folder_id FROM files WHERE id=") + row +
               ".files_id) WHEN 1 THEN (SELECT vfolder_id FROM vfolderdata WHERE id=" + row + ".files_id) END)";
    };
    // A filling of either scope the link may belong to may have missed it.
    auto dropFilling = [](const char* row) {
        return std::string("DELETE FROM filtercount_field WHERE field='keywords' AND filled=0 AND ((mode=0 AND "
                           "scope=(SELECT folder_id FROM files WHERE id=") +
               row + ".files_id)) OR (mode=1 AND scope=(SELECT vfolder_id FROM vfolderdata WHERE id=" + row +
               ".files_id)));";
    };
    auto addLink = [&](const char* row) {
        return dropFilling(row) +
               " INSERT INTO filtercount_keyword (mode,scope,keyword,links) SELECT k.mode,k.scope,lower(w.keyword),1 "
               "FROM exifkeywords w JOIN filtercount_field k ON k.mode=w.typeoflist AND k.scope=" +
               scopeOf(row) + " AND k.field='keywords' AND k.filled=1 WHERE w.id=" + row +
               ".exifkeywords_id AND w.id>=0 ON CONFLICT (mode,scope,keyword) DO UPDATE SET links=links+1;";
    };
    auto removeLink = [&](const char* row) {
        return dropFilling(row) + " UPDATE filtercount_keyword SET links=links-1 FROM exifkeywords w JOIN "
                                  "filtercount_field k ON k.mode=w.typeoflist AND k.scope=" +
               scopeOf(row) + " AND k.field='keywords' AND k.filled=1 WHERE w.id=" + row +
               ".exifkeywords_id AND w.id>=0 AND filtercount_keyword.mode=k.mode AND filtercount_keyword.scope=k.scope "
               "AND filtercount_keyword.keyword=lower(w.keyword);";
    };
    out.push_back({"filtercount_exifkeywords_files_insert",
                   Trigger("filtercount_exifkeywords_files_insert", "AFTER INSERT ON exifkeywords_files",
                           addLink("new"))});
    out.push_back({"filtercount_exifkeywords_files_delete",
                   Trigger("filtercount_exifkeywords_files_delete", "AFTER DELETE ON exifkeywords_files",
                           removeLink("old"))});
    out.push_back({"filtercount_exifkeywords_files_update",
                   Trigger("filtercount_exifkeywords_files_update", "AFTER UPDATE ON exifkeywords_files",
                           removeLink("old") + " " + addLink("new"))});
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
        // A kept scope's keywords, in lower case: the number of its metadata rows whose text names
        // the keyword (mentions), the first of them by row id with the keyword's place in its text
        // and its spelling there (as the list shows it), and the keyword's links from the scope's
        // pictures. A keyword only linked (mentions 0) is not listed, but keeps its links.
        {"filtercount_keyword", "CREATE TABLE IF NOT EXISTS filtercount_keyword (mode INTEGER NOT NULL,"
                                "scope INTEGER NOT NULL,keyword text NOT NULL,spelling text,firstrow INTEGER,"
                                "firstpart INTEGER,mentions INTEGER NOT NULL default 0,links INTEGER NOT NULL "
                                "default 0,PRIMARY KEY (mode,scope,keyword)) WITHOUT ROWID"},
        // The rows of a kept scope whose text names each keyword: the next first row of a keyword
        // whose first row goes is the least of them, however far on in the scope.
        {"filtercount_mention", "CREATE TABLE IF NOT EXISTS filtercount_mention (mode INTEGER NOT NULL,"
                                "scope INTEGER NOT NULL,keyword text NOT NULL,metadatarow INTEGER NOT NULL,"
                                "PRIMARY KEY (mode,scope,keyword,metadatarow)) WITHOUT ROWID"},
        // The keywords first met in a text that goes are found by it.
        {"idx_filtercount_keyword_firstrow", "CREATE INDEX IF NOT EXISTS idx_filtercount_keyword_firstrow ON "
                                             "filtercount_keyword (mode,scope,firstrow)"},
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
