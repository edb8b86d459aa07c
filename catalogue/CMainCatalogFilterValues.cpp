// The library filter's catalogue work: the images of a scope, the distinct values of one
// metadata field over the scope with the number of images per value, and the image lists and
// rows of queries that the views give as fixed SQL text with bound values.
//
// A scope is selected by a subquery inside each statement, so no list of ids ever becomes
// part of SQL text, and an empty scope finds nothing.
#include "catalogue/CMainCatalog.h"

#include "catalogue/CatalogFieldNames.h"
#include "catalogue/ExifDayRange.h"
#include "catalogue/FilterValueRow.h"
#include "catalogue/IdTextRecord.h"
#include "core/AsciiText.h"
#include "core/CObjectList.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CImageRecord.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
// The tables of a scope mode, its metadata rows as a condition on "e" and the subquery of its
// image ids; both take the scope's arguments (AppendArgs; they point into the scope).
struct Scope
{
    const char* metadataTable;   // exifiptc or vfolderexifiptc
    const char* metadataKey;     // its image column
    const char* fileTable;       // files or vfolderdata
    const char* rows;            // the scope's metadata rows (table alias e)
    const char* ids;
    int32_t keywordList;         // typeoflist of the scope's keyword links
    int64_t scopeId = 0;
    bool byDay = false;
    std::string dayFirst;        // "YYYY:MM:DD" of a day scope
    std::string dayAfter;        // the same with its last character raised

    void AppendArgs(std::vector<SqlArg>& target) const
    {
        if (!byDay) {
            target.emplace_back(scopeId);
            return;
        }
        target.emplace_back(dayFirst);
        target.emplace_back(dayAfter);
        target.emplace_back(dayFirst);
    }
};

Scope ScopeOf(int32_t mode, int64_t scopeId, int32_t day, int32_t month, int32_t year)
{
    if (mode == 0)
        return {"exifiptc", "files_id", "files", "e.files_id in (select id from files where folder_id=?)",
                "select id from files where folder_id=?", 0, scopeId};
    if (mode == 2) {
        // The day's rows are those whose date starts with "YYYY:MM:DD": the range from that
        // text up to the text with its last character raised walks the date index (a day of a
        // few images reads only those), and the prefix test keeps the match exact.
        const ExifDayRange range = ExifDayRange::Of(year, month, day);
        return {"exifiptc", "files_id", "files", "e.datum>=? and e.datum<? and substr(e.datum,1,10)=?",
                "select files_id from exifiptc where datum>=? and datum<? and substr(datum,1,10)=?", 0, scopeId,
                true, range.first, range.after};
    }
    return {"vfolderexifiptc", "vfolderdata_id", "vfolderdata",
            "e.vfolderdata_id in (select id from vfolderdata where vfolder_id=?)",
            "select id from vfolderdata where vfolder_id=?", 1, scopeId};
}

std::string LowerAscii(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; });
    return lower;
}

std::string Trim(std::string_view text)
{
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos)
        return {};
    size_t end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(begin, end - begin + 1));
}

// "dd.mm.yyyy" (as the value lists show a day) as the stored "yyyy:mm:dd".
std::string StoredDay(const char* shown)
{
    std::string text(shown);
    if (text.size() < 10)
        return {};
    return text.substr(6, 4) + ":" + text.substr(3, 2) + ":" + text.substr(0, 2);
}

// A given query text without trailing blanks and semicolons, to be used as a subquery.
std::string_view WithoutTerminator(std::string_view sql)
{
    while (!sql.empty() && (sql.back() == ';' || sql.back() == ' ' || sql.back() == '\n' || sql.back() == '\r' ||
                            sql.back() == '\t'))
        sql.remove_suffix(1);
    return sql;
}

void FillImageRecord(CImageRecord* record, const SqlRowView& row)
{
    // A longer path is cut at the field; such a record cannot be opened by its name.
    ascii::CopyBounded(record->filename, row.Text(2), sizeof record->filename - 1);
    record->rotation = row.Int(3);
    record->effectsAvailable = row.Int(4);
    record->origWidth = row.Int(5);
    record->origHeight = row.Int(6);
}
}

int CMainCatalog::BuildImageIdList(DbConnection* conn, CStringObject* target, int64_t scopeId, int32_t mode,
                                   int32_t day, int32_t month, int32_t year)
{
    if (target)
        target->Assign("");
    const Scope scope = ScopeOf(mode, scopeId, day, month, year);
    std::vector<SqlArg> args;
    scope.AppendArgs(args);
    std::string ids;
    int rc = ForEachRowArgs(scope.ids, args.data(), args.size(), conn, [&](const SqlRowView& row) {
        if (!ids.empty())
            ids += ",";
        ids += std::to_string(row.Int64(0));
    });
    // An empty scope keeps the empty text: it stands for no image at all.
    if (rc == SQLITE_OK && target)
        target->Assign(ids.c_str());
    return rc;
}

int CMainCatalog::ListDistinctFieldValues(DbConnection* conn, int64_t scopeId, int32_t mode, const char* field,
                                          CPtrList* target, int32_t day, int32_t month, int32_t year)
{
    if (!field || !CatalogFieldNames::IsFilterField(field))
        return SQLITE_ERROR;
    const std::string name = field;
    const Scope scope = ScopeOf(mode, scopeId, day, month, year);
    std::vector<SqlArg> args;
    scope.AppendArgs(args);

    if (name == "keywords") {
        // The values are the keywords of the scope's texts, each once, written as first met
        // (the whole text is split, so no keyword is cut). Their counts are left to
        // CountFieldValue: they come from the keyword links, by which the filter selects.
        const std::string sql =
            std::string("select distinct(e.keywords) from ") + scope.metadataTable + " e where " + scope.rows;
        std::set<std::string> seen;   // keywords met so far, in lower case
        int rc = ForEachRowArgs(sql, args.data(), args.size(), conn, [&](const SqlRowView& row) {
            if (row.IsNull(0) || !target)
                return;
            std::string_view text = row.Text(0);
            size_t start = 0;
            while (start <= text.size()) {
                size_t comma = text.find(',', start);
                std::string part = Trim(
                    text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
                if (!part.empty() && seen.insert(LowerAscii(part)).second)
                    target->Add(FilterValueRow::Create(part, part));
                if (comma == std::string_view::npos)
                    break;
                start = comma + 1;
            }
        });
        if (rc == SQLITE_OK && target) {
            target->SetIndexed(true);
            target->BuildIndex();
        }
        return rc;
    }

    // Every other field: one grouped statement over the scope gives each value with its count.
    std::string sql;
    bool ignoreCase = false;
    if (name == "datum") {
        sql = std::string("select substr(e.datum,9,2)||'.'||substr(e.datum,6,2)||'.'||substr(e.datum,1,4),count(*) "
                          "from ") +
              scope.metadataTable + " e where " + scope.rows;
    } else if (name == "dateityp") {
        sql = std::string("select dateityp(f.filename),count(*) from ") + scope.fileTable + " f where f.id in (" +
              scope.ids + ")";
        ignoreCase = true;   // the file types count without regard to case
    } else {
        sql = "select e." + name + ",count(*) from " + scope.metadataTable + " e where " + scope.rows;
    }
    sql += " group by 1";

    // A value once (values of one text but another storage class are one value), and counts
    // summed over the values that compare alike.
    std::map<std::string, FilterValueRow*> rows;
    std::map<std::string, int32_t> counts;
    int rc = ForEachRowArgs(sql, args.data(), args.size(), conn, [&](const SqlRowView& row) {
        if (row.IsNull(0))
            return;
        std::string text(row.Text(0));
        counts[ignoreCase ? LowerAscii(text) : text] += row.Int(1);
        if (target && rows.find(text) == rows.end()) {
            FilterValueRow* value = FilterValueRow::Create(text, text);
            rows.emplace(text, value);
            target->Add(value);
        }
    });
    for (const auto& [text, value] : rows)
        value->count = counts[ignoreCase ? LowerAscii(text) : text];
    if (rc == SQLITE_OK && target) {
        target->SetIndexed(true);
        target->BuildIndex();
    }
    return rc;
}

int CMainCatalog::CountFieldValue(DbConnection* conn, int64_t scopeId, int32_t mode, const char* field,
                                  CPtrList* rows, int32_t day, int32_t month, int32_t year)
{
    if (!rows || rows->Count() == 0)
        return SQLITE_ERROR;
    if (!field || !CatalogFieldNames::IsFilterField(field))
        return SQLITE_ERROR;
    const std::string name = field;
    const Scope scope = ScopeOf(mode, scopeId, day, month, year);
    // One grouped statement gives the count of every value of the scope; each row then takes
    // the count of its whole value (a value absent from the scope counts 0).
    std::vector<SqlArg> args;
    std::string sql;
    bool ignoreCase = false;
    if (name == "datum") {
        sql = std::string("select substr(e.datum,1,10),count(*) from ") + scope.metadataTable + " e where " +
              scope.rows;
    } else if (name == "dateityp") {
        sql = std::string("select dateityp(f.filename),count(*) from ") + scope.fileTable + " f where f.id in (" +
              scope.ids + ")";
        ignoreCase = true;
    } else if (name == "keywords") {
        // The counts come from the keyword index, compared without regard to case.
        sql = std::string("select lower(e.keyword),count(ef.id) from exifkeywords e, exifkeywords_files ef where "
                          "e.typeoflist=? and e.id=ef.exifkeywords_id and ef.files_id in (") +
              scope.ids + ")";
        args.emplace_back(scope.keywordList);
        ignoreCase = true;
    } else {
        sql = "select e." + name + ",count(*) from " + scope.metadataTable + " e where " + scope.rows;
    }
    sql += " group by 1";
    scope.AppendArgs(args);

    std::map<std::string, int32_t> counts;
    int rc = ForEachRowArgs(sql, args.data(), args.size(), conn, [&](const SqlRowView& row) {
        if (row.IsNull(0))
            return;
        std::string key = ignoreCase ? LowerAscii(row.Text(0)) : std::string(row.Text(0));
        counts[key] += row.Int(1);
    });
    rows->SetIndexed(true);
    rows->BuildIndex();
    if (rc != SQLITE_OK)
        return rc;   // the counts stay as they were
    for (int32_t i = 0; i < rows->Count(); ++i) {
        auto* row = static_cast<FilterValueRow*>(rows->GetAt(i));
        std::string key = name == "datum" ? StoredDay(row->displayText) : std::string(row->ValueView());
        if (ignoreCase)
            key = LowerAscii(key);
        auto found = counts.find(key);
        row->count = found == counts.end() ? 0 : found->second;
    }
    return rc;
}

int CMainCatalog::QueryImagesBySql(DbConnection* conn, int64_t parentId, CPtrList* target, int32_t mode,
                                   std::string_view sql, const SqlArgList& args)
{
    int rc = ForEachRowArgs(sql, args.data(), args.size(), conn, [&](const SqlRowView& row) {
        if (row.IsNull(2) || !target)
            return;
        auto* record = new CImageRecord;
        FillImageRecord(record, row);
        record->keywordsLength = row.Int(7);
        record->rating = row.Int(9);
        record->colorLabel = row.Int(10);
        if (mode == 0 || mode == 2) {
            record->mediumId = row.Int64(1);
            record->fileId = row.Int64(0);
            record->folderId = mode == 0 ? parentId : row.Int64(8);
        } else {
            record->sourceKind = mode;
            record->folderId = row.Int64(0);
        }
        target->Add(record);
    });
    if (rc == SQLITE_OK && target) {
        target->SetIndexed(true);
        target->BuildIndex();
    }
    return rc;
}

int CMainCatalog::ListImagesForIdQuery(DbConnection* conn, std::string_view idQuery, CPtrList* target,
                                       const SqlArgList& args)
{
    idQuery = WithoutTerminator(idQuery);
    if (idQuery.empty())
        return SQLITE_ERROR;
    const int32_t kind = target ? target->GetUserValue() : 0;
    // The id query runs as a subquery of the one image query.
    std::string sql =
        kind != 0 ? "select f.id,0 as medien_id,f.filename,f.rotation,f.effectsAvailable,f.orig_breite,f.orig_hoehe,"
                    "e.rating,e.farblabel from vfolderdata f, vfolderexifiptc e where f.id=e.vfolderdata_id and f.id in ("
                  : "select f.id,f.medien_id,f.filename,f.rotation,f.effectsAvailable,f.orig_breite,f.orig_hoehe,"
                    "e.rating,e.farblabel from files f, exifiptc e where f.id=e.files_id and f.id in (";
    sql += std::string(idQuery) + ")";
    return ForEachRowArgs(sql, args.data(), args.size(), conn, [&](const SqlRowView& row) {
        if (row.IsNull(2) || !target)
            return;
        auto* record = new CImageRecord;
        FillImageRecord(record, row);
        record->sourceKind = kind;
        record->mediumId = row.Int64(1);
        record->fileId = row.Int64(0);
        record->folderId = row.Int64(0);
        record->rating = row.Int(7);
        record->colorLabel = row.Int(8);
        target->Add(record);
    });
}

int CMainCatalog::QueryIdTextRows(DbConnection* conn, std::string_view sql, CPtrList* target, const SqlArgList& args)
{
    int rc = ForEachRowArgs(sql, args.data(), args.size(), conn, [&](const SqlRowView& row) {
        if (!target)
            return;
        auto* record = new IdTextRecord;
        record->id = row.Int64(0);
        ascii::CopyBounded(record->text, row.Text(1), sizeof record->text - 1);
        target->Add(record);
    });
    if (rc == SQLITE_OK && target) {
        target->SetIndexed(true);
        target->BuildIndex();
    }
    return rc;
}

int CMainCatalog::QueryTextIdRows(DbConnection* conn, std::string_view sql, CObjectList* target,
                                  const SqlArgList& args)
{
    return ForEachRowArgs(sql, args.data(), args.size(), conn, [&](const SqlRowView& row) {
        const char* text = row.Text(1);
        if (!target || row.IsNull(1) || !text[0])
            return;
        uint64_t id = uint64_t(row.Int64(0));
        target->AddWithPair(new CStringObject(text), int32_t(uint32_t(id)), int32_t(uint32_t(id >> 32)), 0);
    });
}

int CMainCatalog::ExecuteSql(DbConnection* conn, std::string_view sql, const SqlArgList& args)
{
    return QueryArgs(sql, args.data(), args.size(), conn);
}

int CMainCatalog::ExecuteStatement(DbConnection* conn, std::string_view sql, const SqlArgList& args)
{
    return QueryArgs(sql, args.data(), args.size(), conn);
}

int CMainCatalog::QueryInt64(DbConnection* conn, std::string_view sql, int64_t* value, const SqlArgList& args)
{
    int rc = QueryArgs(sql, args.data(), args.size(), conn);
    if (rc == SQLITE_OK && RowCount(conn) == 1 && value)
        *value = NextRow(true, conn)->Int64(0);
    return rc;
}
