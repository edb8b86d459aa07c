// The metadata search of the image-search view: text criteria on named columns, a date
// range, size, rating and colour-label bounds, over every active medium.
#include "catalogue/CMainCatalog.h"

#include "catalogue/CatalogFieldNames.h"
#include "catalogue/CatalogTreeNode.h"
#include "catalogue/ImageSearchCriteria.h"
#include "catalogue/KeywordTextCandidates.h"
#include "catalogue/SqlLikePattern.h"
#include "core/AsciiText.h"
#include "core/CObjectList.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CImageRecord.h"

#include <sqlite3.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> Texts(CObjectList* list)
{
    std::vector<std::string> texts;
    if (!list)
        return texts;
    for (CRootObject* item = list->Iterate(true); item; item = list->Iterate(false)) {
        auto* text = static_cast<CStringObject*>(item);
        texts.emplace_back(text->CStr() ? text->CStr() : "");
    }
    return texts;
}

// The words of a value, split at blanks; empty words (double or leading blanks) are dropped,
// since an empty word would match every row.
std::vector<std::string> Words(const std::string& value)
{
    std::vector<std::string> words;
    size_t start = 0;
    while (start <= value.size()) {
        size_t blank = value.find(' ', start);
        std::string word = value.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
        if (!word.empty())
            words.push_back(std::move(word));
        if (blank == std::string::npos)
            break;
        start = blank + 1;
    }
    return words;
}

// The texts a value's condition looks for: each of its words, or the value itself when it has
// none (a value of blanks only).
std::vector<std::string> SearchTerms(const std::string& value)
{
    std::vector<std::string> words = Words(value);
    if (words.empty())
        words.push_back(value);
    return words;
}

const char* Comparison(int32_t mode)
{
    return mode == 0 ? "<" : mode == 1 ? "=" : ">";
}

// The one statement of a search over all active media, built step by step: the metadata rows
// drive (their date index serves the date bounds, a text search reads each row once) and each
// hit's file is found by its key. Every value is bound; the texts it binds live as long as it.
class SearchHitStatement
{
public:
    SearchHitStatement(const std::vector<std::string>& valueTexts, const std::vector<std::string>& nameTexts,
                       bool fuzzy, bool dateBound, bool ratingBound)
        : valueTexts(valueTexts), nameTexts(nameTexts), fuzzy(fuzzy), dateBound(dateBound), ratingBound(ratingBound)
    {
    }

    // Without a date or rating bound (whose indexes would drive) the rows are read in the order
    // of their ids; a keyword text of three characters or more then takes its candidates from
    // the trigram index, which hands them over in that same order. The LIKE conditions still
    // decide, so the hits are the same rows as from reading every row. rows counts the index's
    // rows of a question; without it there is no index.
    void ChooseKeywordCandidates(const KeywordTextCandidates::RowCount& rows)
    {
        if (fuzzy || dateBound || ratingBound || !rows)
            return;
        for (size_t j = 0; j < nameTexts.size() && keywordQuery.empty(); ++j)
            if (nameTexts[j] == "e.keywords")
                keywordQuery = KeywordTextCandidates::MatchQuery(SearchTerms(ValueOf(j)), rows);
    }

    // A hit's file columns come from the index that holds just them: the files row carries the
    // thumbnail, so a page per hit (and in a file of the older column order its overflow pages)
    // would be read for a few numbers. The planner takes the row id's own lookup unless told.
    // A file date is asked of the row itself.
    // A search that hands on keys reads the key and the medium only: the grid reads the
    // records of the cells it shows by key.
    void Begin(bool useFileDate, bool searchHitIndex, bool keysOnly)
    {
        sql = keysOnly ? "SELECT e.files_id,f.medien_id FROM "
                       : "SELECT e.files_id,f.filename,f.rotation,f.effectsAvailable,f.orig_breite,f.orig_hoehe,"
                         "length(e.keywords),e.rating,e.farblabel,f.medien_id FROM ";
        const char* files = !useFileDate && searchHitIndex ? "files f INDEXED BY idx_files_searchhit" : "files f";
        if (keywordQuery.empty()) {
            sql += std::string("exifiptc e CROSS JOIN ") + files + " where ";
        } else {
            sql += std::string("exifiptc_keywordtext k CROSS JOIN exifiptc e CROSS JOIN ") + files +
                   " where k.keywords MATCH ? and e.id=k.rowid and ";
            args.emplace_back(keywordQuery);
        }
        sql += "f.id=e.files_id and f.medien_id in (select id from medien where aktiviert=1) ";
    }

    // The dates are days, the recording date carries its time ("2013:07:06 10:00:00"): a day's
    // bound compares up to the day's end, so "on" and "until" take the day's pictures (a plain
    // "=" or "<=" on the text would miss them), and the date index still serves.
    void AddDateBounds(const char* dateFrom, const char* dateTo, bool useFileDate, int32_t dateMode,
                       int32_t useDateTo)
    {
        if (dateMode == 0 && useDateTo == 0)
            return;
        fromDay = dateFrom ? dateFrom : "";
        fromDayEnd = fromDay + "~";
        toDayEnd = std::string(dateTo ? dateTo : "") + "~";
        const char* column = useFileDate ? "f.lastwritedatum" : "e.datum";
        sql += "and ";
        if (dateMode == 1) {
            sql += std::string(" ") + column + " >= ? and " + column + " < ? ";
            args.emplace_back(fromDay);
            args.emplace_back(fromDayEnd);
        } else if (dateMode == 2) {
            sql += std::string(" ") + column + " >= ? ";
            args.emplace_back(fromDay);
        }
        if (useDateTo == 1) {
            if (dateMode == 1 || dateMode == 2)
                sql += " and ";
            sql += std::string(" ") + column + " < ? ";
            args.emplace_back(toDayEnd);
        }
        // Any other mode adds no condition of its own.
        if (!(dateMode == 1 || dateMode == 2) && useDateTo != 1)
            sql += " 1 ";
    }

    // With a date bound the date index finds the rows (a day or a week holds few of them); the
    // rating index would offer a sixth of the catalogue instead, so the rating column is then
    // asked without it (the unary plus). Without a date bound the rating index answers.
    void AddMarkBounds(const ImageSearchMarks& marks)
    {
        if (marks.rating > 0)
            AddBound("e.rating", marks.rating, marks.ratingMode);
        if (marks.colorLabel > 0)
            AddBound("e.farblabel", marks.colorLabel, marks.colorMode);
    }

    void AddSizeBounds(const ImageSearchSize& size)
    {
        if (size.width <= 0 && size.height <= 0)
            return;
        sql += " and ( ";
        if (size.width > 0) {
            sql += std::string(" f.orig_breite") + Comparison(size.widthMode) + "? ";
            args.emplace_back(size.width);
        }
        if (size.height > 0) {
            if (size.width > 0)
                sql += " and ";
            sql += std::string(" f.orig_hoehe") + Comparison(size.heightMode) + "? ";
            args.emplace_back(size.height);
        }
        sql += " ) ";
    }

    // Every named column holds one of its value's words: a fuzzy condition hands the word to
    // levenshtein; a plain one looks for it anywhere.
    void AddTextConditions()
    {
        if (nameTexts.empty())
            return;
        sql += " and (";
        for (size_t j = 0; j < nameTexts.size(); ++j) {
            const std::vector<std::string> words = SearchTerms(ValueOf(j));
            if (words.size() == 1) {
                AddTextCondition(nameTexts[j], words[0]);
            } else {
                sql += " (";
                for (size_t w = 0; w < words.size(); ++w) {
                    if (w > 0)
                        sql += " or ";
                    AddTextCondition(nameTexts[j], words[w]);
                }
                sql += ") ";
            }
            if (j + 1 < nameTexts.size())
                sql += " and ";
        }
        sql += ")";
        for (const std::string& pattern : patterns)   // bound once the list no longer grows
            args.emplace_back(pattern);
    }

    const std::string& Sql() const { return sql; }
    const std::vector<SqlArg>& Args() const { return args; }

private:
    std::string ValueOf(size_t j) const { return j < valueTexts.size() ? valueTexts[j] : std::string(); }

    void AddBound(const char* column, int32_t value, int32_t mode)
    {
        const std::string plus = dateBound ? "+" : "";
        sql += " and " + plus + column;
        if (mode == -1)
            sql += "<=? and " + plus + column + ">0 ";
        else
            sql += mode == 0 ? "=? " : ">=? ";
        args.emplace_back(value);
    }

    void AddTextCondition(const std::string& column, const std::string& word)
    {
        if (fuzzy) {
            patterns.push_back(word);
            sql += "levenshtein(" + column + ",?) ";
        } else {
            patterns.push_back(ContainsLikePattern(word));
            sql += column + " LIKE ? ESCAPE '\\'";
        }
    }

    const std::vector<std::string>& valueTexts;
    const std::vector<std::string>& nameTexts;
    const bool fuzzy;
    const bool dateBound;
    const bool ratingBound;
    std::string keywordQuery;
    std::string sql;
    std::vector<SqlArg> args;
    std::vector<std::string> patterns;
    std::string fromDay, fromDayEnd, toDayEnd;
};

// A hit's record from the statement's row.
CImageRecord* HitRecord(const SqlRowView& row, int64_t mediumId)
{
    auto* record = new CImageRecord;
    ascii::CopyBounded(record->filename, row.Text(1), sizeof record->filename - 1);
    record->mediumId = mediumId;
    record->fileId = row.Int64(0);
    record->rotation = row.Int(2);
    record->effectsAvailable = row.Int(3);
    record->origWidth = row.Int(4);
    record->origHeight = row.Int(5);
    record->keywordsLength = row.Int(6);
    record->rating = row.Int(7);
    record->colorLabel = row.Int(8);
    return record;
}

// Runs a search's statement and hands out its hits medium by medium in the order of the media
// list: the first medium's as they are read (a large result shows its first screen at once),
// the others' kept until the statement has ended. make turns a row into what is handed out.
template <typename Hit, typename Make>
int HandOutSearchHits(CMainCatalog& catalogue, const std::string& sql, const std::vector<SqlArg>& args,
                      DbConnection* conn, int mediumColumn, Make make, const std::function<void(Hit)>& hit)
{
    std::unique_ptr<CPtrList> media(catalogue.ListMedia(conn, false));
    if (!media || media->Count() == 0)
        return 0;
    std::map<int64_t, size_t> bucketOf;
    for (int32_t i = 0; i < media->Count(); ++i)
        bucketOf.emplace(static_cast<CatalogTreeNode*>(media->GetAt(i))->mediumId, size_t(i));
    std::vector<std::vector<Hit>> later(bucketOf.size());
    int rc = catalogue.ForEachRowArgs(sql, args.data(), args.size(), conn, [&](const SqlRowView& row) {
        auto bucket = bucketOf.find(row.Int64(mediumColumn));
        if (bucket == bucketOf.end())
            return;   // a medium activated after the list was read
        Hit made = make(row, bucket->first);
        if (bucket->second == 0)
            hit(made);
        else
            later[bucket->second].push_back(made);
    });
    for (const std::vector<Hit>& bucket : later)
        for (const Hit& made : bucket)
            hit(made);
    return rc;
}
}

int CMainCatalog::SearchImages(CObjectList* values, CObjectList* names, CPtrList* firstResults,
                               CPtrList* secondResults, DbConnection* conn, const char* dateFrom, const char* dateTo,
                               bool useFileDate, int32_t dateMode, int32_t useDateTo, const ImageSearchSize* size,
                               bool fuzzy, const ImageSearchMarks* marks)
{
    // Every hit goes into both lists as two separate records.
    return ForEachImageSearchHit(values, names, conn, dateFrom, dateTo, useFileDate, dateMode, useDateTo, size, fuzzy,
                                 marks, [&](CImageRecord* record) {
                                     if (secondResults)
                                         secondResults->Add(record->CopyWithoutPictures());
                                     if (firstResults)
                                         firstResults->Add(record);
                                     else
                                         delete record;
                                 });
}

int CMainCatalog::ForEachImageSearchHit(CObjectList* values, CObjectList* names, DbConnection* conn,
                                        const char* dateFrom, const char* dateTo, bool useFileDate, int32_t dateMode,
                                        int32_t useDateTo, const ImageSearchSize* size, bool fuzzy,
                                        const ImageSearchMarks* marks, const std::function<void(CImageRecord*)>& hit)
{
    return RunImageSearch(values, names, conn, dateFrom, dateTo, useFileDate, dateMode, useDateTo, size, fuzzy, marks,
                          false, [&](const std::string& sql, const std::vector<SqlArg>& args) {
                              return HandOutSearchHits<CImageRecord*>(*this, sql, args, conn, 9, HitRecord, hit);
                          });
}

int CMainCatalog::ForEachImageSearchKey(CObjectList* values, CObjectList* names, DbConnection* conn,
                                        const char* dateFrom, const char* dateTo, bool useFileDate, int32_t dateMode,
                                        int32_t useDateTo, const ImageSearchSize* size, bool fuzzy,
                                        const ImageSearchMarks* marks, const std::function<void(int64_t)>& hit)
{
    return RunImageSearch(values, names, conn, dateFrom, dateTo, useFileDate, dateMode, useDateTo, size, fuzzy, marks,
                          true, [&](const std::string& sql, const std::vector<SqlArg>& args) {
                              return HandOutSearchHits<int64_t>(
                                  *this, sql, args, conn, 1, [](const SqlRowView& row, int64_t) { return row.Int64(0); },
                                  hit);
                          });
}

int CMainCatalog::RunImageSearch(CObjectList* values, CObjectList* names, DbConnection* conn, const char* dateFrom,
                                 const char* dateTo, bool useFileDate, int32_t dateMode, int32_t useDateTo,
                                 const ImageSearchSize* size, bool fuzzy, const ImageSearchMarks* marks, bool keysOnly,
                                 const std::function<int(const std::string&, const std::vector<SqlArg>&)>& run)
{
    std::unique_ptr<CObjectList> ownedValues(values);
    std::unique_ptr<CObjectList> ownedNames(names);
    const std::vector<std::string> valueTexts = Texts(values);
    const std::vector<std::string> nameTexts = Texts(names);
    const ImageSearchSize noSize{};
    const ImageSearchMarks noMarks{};
    if (!size)
        size = &noSize;
    if (!marks)
        marks = &noMarks;

    const bool anyCriterion = marks->rating > 0 || marks->colorLabel > 0 || !nameTexts.empty() || size->width > 0 ||
                              size->height > 0 || dateMode != 0 || useDateTo != 0;
    if (!anyCriterion)
        return 0;
    // Column names become SQL text: each must be one of the fixed list. An unknown name
    // fails the search as a statement on a missing column would.
    for (const std::string& name : nameTexts)
        if (!CatalogFieldNames::IsSearchColumn(name))
            return SQLITE_ERROR;

    const bool dateBound = dateMode == 1 || dateMode == 2 || useDateTo == 1;
    SearchHitStatement statement(valueTexts, nameTexts, fuzzy, dateBound, marks->rating > 0);
    KeywordTextCandidates::RowCount keywordTextRows;
    if (HasKeywordText(conn))
        keywordTextRows = [&](const std::string& match, int64_t limit) {
            return QueryInt64(KeywordTextCandidates::kCountStatement, {match, limit}, conn).value_or(0);
        };
    statement.ChooseKeywordCandidates(keywordTextRows);
    statement.Begin(useFileDate, HasSearchHitIndex(conn), keysOnly);
    statement.AddDateBounds(dateFrom, dateTo, useFileDate, dateMode, useDateTo);
    statement.AddMarkBounds(*marks);
    statement.AddSizeBounds(*size);
    statement.AddTextConditions();
    return run(statement.Sql(), statement.Args());
}
