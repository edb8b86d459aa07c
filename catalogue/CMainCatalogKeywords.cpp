// The keyword index (exifkeywords, exifkeywords_files), the keyword texts of the metadata
// rows and the list of recently used keywords.
//
// Keywords are stored exactly as given (trimmed) and matched without regard to ASCII case
// through SQLite's lower() on both sides. An image is linked to a keyword at most once.
#include "catalogue/CMainCatalog.h"

#include "catalogue/IdTextRecord.h"
#include "catalogue/KeywordListRow.h"
#include "core/AsciiText.h"
#include "core/CObjectList.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace
{
// Leading and trailing blanks go, and every carriage return and line feed anywhere.
std::string PrepareKeyword(std::string_view text)
{
    // Line breaks go before the trimming, so that blanks in front of a final break are trimmed
    // too. A break inside a keyword leaves no gap: "a\r\nb" becomes "ab".
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n')
            out.push_back(c);
    size_t begin = out.find_first_not_of(" \t");
    // Text of blanks alone gives an empty string, which the callers treat as no keyword.
    if (begin == std::string::npos)
        return {};
    size_t end = out.find_last_not_of(" \t");
    return out.substr(begin, end - begin + 1);
}

// The non-empty prepared parts of a comma-separated list, each once (ignoring ASCII case).
std::vector<std::string> SplitKeywords(std::string_view list)
{
    // Folds only A to Z, as SQLite's built-in lower() does, so both agree on which keywords are
    // equal; the bytes of multi-byte UTF-8 characters stay as they are.
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; });
        return s;
    };
    // seen holds the folded forms for comparison and parts the spelling as given, so the first
    // spelling wins: "Sea, sea,,Sky" yields "Sea" and "Sky".
    std::vector<std::string> parts, seen;
    size_t start = 0;
    // start may equal the size after a trailing comma; that last pass takes an empty part, which
    // is dropped.
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string part = PrepareKeyword(list.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                                              : comma - start));
        if (!part.empty()) {
            std::string key = lower(part);
            if (std::find(seen.begin(), seen.end(), key) == seen.end()) {
                seen.push_back(key);
                parts.push_back(std::move(part));
            }
        }
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return parts;
}

const char* TextOf(const CStringObject* s) { return s && s->CStr() ? s->CStr() : ""; }
}

// Returns the keyword's id, or 0 if it could not be inserted. The text must not be null and is
// stored as passed, so callers prepare it first. created is only ever set to true; the caller must
// start it at false.
int64_t CMainCatalog::FindOrAddKeyword(DbConnection* conn, int32_t typeOfList, const char* keyword, bool* created)
{
    // The keyword table has no index on the text, so a search reads every keyword. The ids
    // found are remembered per connection; a remembered id is used once a lookup by id shows
    // that it still names this keyword.
    std::string key = std::to_string(typeOfList) + '\x1f' + keyword;
    // The list type and a separator in front keep equal words of different lists apart, and the
    // folding lets "Sea" and "sea" share one entry.
    std::transform(key.begin(), key.end(), key.begin(), [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; });
    if (auto known = Recall(conn, key)) {
        if (QueryInt64("select id from exifkeywords where id=? and typeoflist=? and lower(keyword)=lower(?)",
                       {*known, typeOfList, keyword}, conn))
            return *known;
        // The id no longer names this keyword, for instance after RemoveKeyword, so the entry is
        // dropped and the search by text below decides.
        Remember(conn, key, std::nullopt);
    }
    int64_t id = QueryInt64("select id from exifkeywords where typeoflist=? and lower(keyword)=lower(?)",
                            {typeOfList, keyword}, conn)
                     .value_or(0);
    if (id <= 0) {
        if (Query("insert into exifkeywords (typeoflist,keyword) values (?,?)", {typeOfList, keyword}, conn) != SQLITE_OK)
            return 0;
        if (created)
            *created = true;
        // Must be read straight after the insert on the same connection, before another insert
        // replaces the value.
        id = LastInsertRowId(conn);
    }
    Remember(conn, key, id);
    return id;
}

// Adds one record per keyword to target, with the number of links in its id member instead of a
// key. A keyword that none of the images carries does not appear.
int CMainCatalog::CountKeywordsOfImages(DbConnection* conn, int32_t typeOfList, std::vector<int64_t> keys,
                                        CPtrList* target)
{
    // The keys are bound a few thousand a statement and the counts added up here: a million
    // written into one "in (...)" made the statement's parse hold hundreds of megabytes, and
    // the heap kept most of them after. In key order each statement reads neighbouring links.
    constexpr size_t kKeysAStatement = 4096;
    // Repeated keys must go before the split: "in" ignores a repeat within one statement, but the
    // same key in two statements would be counted twice. keys was passed by value, so the caller's
    // order is untouched.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::map<std::string, int64_t> counts;
    SqlArgList args;
    // 10,000 distinct keys make three statements of 4096, 4096 and 1808 keys. The text holds one
    // "?" for the list type and n for the keys, in the order in which args is filled.
    for (size_t from = 0; from < keys.size(); from += kKeysAStatement) {
        const size_t n = std::min(kKeysAStatement, keys.size() - from);
        std::string sql = "select count(*),keyword from exifkeywords e, exifkeywords_files f where typeoflist=? and "
                          "e.id = f.exifkeywords_id and files_id in (?";
        for (size_t i = 1; i < n; ++i) sql += ",?";
        sql += ") group by keyword";
        args.clear();
        args.emplace_back(typeOfList);
        for (size_t i = 0; i < n; ++i) args.emplace_back(keys[from + i]);
        // The same keyword can turn up in several batches, so its counts are added up. The map
        // also puts the result in byte order of the keywords.
        const int rc = ForEachRowArgs(sql, args.data(), args.size(), conn,
                                      [&](const SqlRowView& row) { counts[row.Text(1)] += row.Int64(0); });
        // target is filled only after the last batch, so a failure leaves it as it was.
        if (rc != SQLITE_OK) return rc;
    }
    if (!target) return SQLITE_OK;
    for (const auto& [keyword, count] : counts) {
        auto* record = new IdTextRecord;
        record->id = count;
        ascii::CopyBounded(record->text, keyword.c_str(), sizeof record->text - 1);
        target->Add(record);
    }
    target->SetIndexed(true);
    target->BuildIndex();
    return SQLITE_OK;
}

// The count is a subquery for each keyword, not a join, so keywords without any image are listed
// too, with 0.
int CMainCatalog::ListKeywordsWithCounts(DbConnection* conn, int32_t typeOfList, CObjectList* target)
{
    int rc = Query("select keyword,(select count(*) from exifkeywords_files ef where e.id=ef.exifkeywords_id) as "
                   "anzahl from exifkeywords e where typeoflist=? order by keyword;",
                   {typeOfList}, conn);
    if (rc != SQLITE_OK || !target)
        return rc;
    int32_t n = RowCount(conn);
    for (int32_t i = 0; i < n; ++i) {
        // The flag is true on the first turn only, to start at the first row; the other loops over
        // a result here work the same way.
        DbRowBlock* row = NextRow(i == 0, conn);
        if (*row->Text(0))
            target->Add(new CStringObject(row->Text(0)), row->Int(1), 0);
    }
    return rc;
}

int CMainCatalog::AddKeyword(DbConnection* conn, int32_t typeOfList, CStringObject* keyword)
{
    // Takes over the caller's object at once, so that every return frees it. The caller must pass
    // a heap object and not use it afterwards; the other methods with such an owned pointer follow
    // the same rule.
    std::unique_ptr<CStringObject> owned(keyword);
    std::string prepared = PrepareKeyword(TextOf(keyword));
    if (prepared.empty())
        return 1;
    // With "Sea" in the list, adding "sea" inserts nothing and returns SQLITE_OK, while text that
    // is empty after preparation returns 1.
    int rc = Query("select id from exifkeywords where lower(keyword)=lower(?) and typeoflist=?;",
                   {prepared, typeOfList}, conn);
    if (rc == SQLITE_OK && RowCount(conn) > 0 && NextRow(true, conn)->Int64(0) != 0)
        return rc;
    return Query("insert into exifkeywords (typeoflist,keyword) values (?,?)", {typeOfList, prepared}, conn);
}

int CMainCatalog::DeleteKeyword(DbConnection* conn, int32_t typeOfList, CStringObject* keyword, int32_t)
{
    std::unique_ptr<CStringObject> owned(keyword);
    if (!keyword || !keyword->CStr())
        return 1;
    // The text is not prepared here: apart from case it must match the stored keyword, so
    // surrounding blanks would keep it from being found.
    return RemoveKeyword(conn, typeOfList, keyword->CStr());
}

int CMainCatalog::RemoveKeyword(DbConnection* conn, int32_t typeOfList, const char* keyword)
{
    // The keyword's links go with it, so that no link points at a keyword that is gone.
    Query("delete from exifkeywords_files where exifkeywords_id in (select id from exifkeywords where typeoflist=? "
          "and lower(keyword)=lower(?))",
          {typeOfList, keyword}, conn);
    // Has to run second: the statement above finds the links through the keyword's row, which is
    // gone after this one.
    return Query("delete from exifkeywords where typeoflist=? and lower(keyword)=lower(?);", {typeOfList, keyword},
                 conn);
}

// Removes the keywords of those rows whose count is 0. The count is the one in the row and is not
// read again from the database, so the rows should be fresh.
int CMainCatalog::DeleteKeywordIgnoringCase(DbConnection* conn, int32_t typeOfList, CPtrList* rows)
{
    if (!rows)
        return 1;
    int rc = 1;   // nothing deleted
    for (void* item = rows->Iterate(true); item; item = rows->Iterate(false)) {
        const auto* row = static_cast<const KeywordListRow*>(item);
        if (row->count != 0)
            continue;   // still carried by images
        // Copied with a bound because the array may be full without a terminator, while
        // RemoveKeyword needs a terminated string.
        std::string keyword(row->keyword, strnlen(row->keyword, sizeof row->keyword));
        rc = RemoveKeyword(conn, typeOfList, keyword.c_str());
    }
    // The result of the last removal, or still 1 if every row had a count.
    return rc;
}

// Compares the present link with the wanted state and writes only if they differ. Assigning links
// to an existing keyword and does not create one, unlike AddImageKeyword. The keywords text of the
// metadata row is not touched.
int CMainCatalog::SetKeywordAssigned(DbConnection* conn, int32_t typeOfList, int64_t image, CStringObject* keyword,
                                     bool assign)
{
    std::unique_ptr<CStringObject> owned(keyword);
    std::string prepared = PrepareKeyword(TextOf(keyword));
    int rc = Query("select files_id from exifkeywords e, exifkeywords_files f where typeoflist=? and e.id = "
                   "f.exifkeywords_id and files_id=? and lower(keyword)=lower(?);",
                   {typeOfList, image, prepared}, conn);
    // Read before the next query, which replaces the result held by the connection.
    bool linked = rc == SQLITE_OK && RowCount(conn) > 0 && NextRow(true, conn)->Int64(0) != 0;
    rc = Query("select id from exifkeywords e where typeoflist=? and lower(keyword)=lower(?);", {typeOfList, prepared},
               conn);
    int64_t keywordId = rc == SQLITE_OK && RowCount(conn) > 0 ? NextRow(true, conn)->Int64(0) : 0;
    if (linked && !assign)
        return Query("delete from exifkeywords_files where exifkeywords_id=? and files_id=?;", {keywordId, image},
                     conn);
    if (!linked && assign) {
        if (keywordId <= 0)
            return 1;   // an unknown keyword is not linked
        if (Query("insert into exifkeywords_files (exifkeywords_id,files_id) values (?,?);", {keywordId, image},
                  conn) != SQLITE_OK ||
            LastInsertRowId(conn) <= 0)
            return 1;
        return 0;
    }
    // The link is already as wanted; the code is that of the keyword lookup.
    return rc;
}

// Only links go; the keyword rows stay, even those that no image carries any more.
int CMainCatalog::DeleteImageKeywordLinks(DbConnection* conn, int64_t image, int32_t typeOfList)
{
    // The picture's own links, each checked against its keyword's list: a list of keywords
    // taken first would be read whole for every picture an import stores.
    return Query("delete from exifkeywords_files where files_id=? and exists (select 1 from exifkeywords k "
                 "where k.id=exifkeywords_files.exifkeywords_id and k.typeoflist=?)",
                 {image, typeOfList}, conn);
}

// Deletes the old links, empties the text, links each keyword of the new list and stores the
// joined text. changed is set to 1 when the new list is empty or a keyword had to be created, and
// is never reset, so the caller clears it beforehand.
int CMainCatalog::ReplaceImageKeywords(DbConnection* conn, int32_t typeOfList, int64_t image, const char* keywordText,
                                       uint8_t* changed)
{
    // Only the links of this list go: the same number may name a file and a virtual image.
    int rc = DeleteImageKeywordLinks(conn, image, typeOfList);
    if (rc != SQLITE_OK)
        return rc;
    // Emptied first, so that the early return for an empty list leaves no old text behind. A
    // nonzero list type selects the table of the virtual images.
    rc = SetKeywordsText(conn, typeOfList != 0, image, new CStringObject(""));
    if (!keywordText || !*keywordText) {
        if (changed)
            *changed = 1;
        return rc;
    }
    std::string joined;
    for (const std::string& part : SplitKeywords(keywordText)) {
        bool created = false;
        int64_t id = FindOrAddKeyword(conn, typeOfList, part.c_str(), &created);
        if (created && changed)
            *changed = 1;
        // A keyword without an id gets no link and stays out of the joined text as well.
        if (id <= 0)
            continue;
        // Needs no check for an existing link: the image's links of this list were just deleted,
        // and SplitKeywords yields each keyword once.
        rc = Query("insert into exifkeywords_files (files_id,exifkeywords_id) values (?,?);", {image, id}, conn);
        if (!joined.empty())
            joined += ", ";
        // The text keeps the spelling given, even if the index has the keyword in another case:
        // "Sea,sea , Sky" is stored as "Sea, Sky".
        joined += part;
    }
    return SetKeywordsText(conn, typeOfList != 0, image, new CStringObject(joined.c_str()));
}

// Adds to the image's links without removing any and leaves the metadata text alone. Unknown
// keywords are created. Returns the id of the last keyword found or created, or 0 if there was
// none.
int64_t CMainCatalog::AddImageKeyword(DbConnection* conn, int32_t typeOfList, int64_t image, CStringObject* keywordList)
{
    std::unique_ptr<CStringObject> owned(keywordList);
    int64_t last = 0;
    for (const std::string& part : SplitKeywords(TextOf(keywordList))) {
        int64_t id = FindOrAddKeyword(conn, typeOfList, part.c_str(), nullptr);
        if (id <= 0)
            continue;
        // Set before the link check, so a keyword that the image already has counts too, and
        // AddImageKeywordText reports true for it.
        last = id;
        // An image is linked to a keyword once. (A separate check: an INSERT ... SELECT reading
        // its own table would copy the select into a temporary table first.)
        if (QueryInt64("select id from exifkeywords_files where files_id=? and exifkeywords_id=?", {image, id}, conn))
            continue;
        Query("insert into exifkeywords_files (exifkeywords_id,files_id) values (?,?)", {id, image}, conn);
    }
    return last;
}

bool CMainCatalog::AddImageKeywordText(DbConnection* conn, int64_t image, const char* keywordText, int32_t typeOfList)
{
    if (!keywordText || !*keywordText)
        return false;
    return AddImageKeyword(conn, typeOfList, image, new CStringObject(keywordText)) > 0;
}

// Appends to what target already holds and does not clear it; for the image's keywords alone, pass
// an empty object.
int CMainCatalog::GetImageKeywords(DbConnection* conn, int32_t typeOfList, int64_t image, CStringObject* target)
{
    int rc = Query("select keyword from exifkeywords e, exifkeywords_files ef where e.id=ef.exifkeywords_id and "
                   "typeoflist=? and files_id=? order by keyword;",
                   {typeOfList, image}, conn);
    if (rc != SQLITE_OK || !target)
        return rc;
    int32_t n = RowCount(conn);
    for (int32_t i = 0; i < n; ++i) {
        const char* keyword = NextRow(i == 0, conn)->Text(0);
        if (!*keyword)
            continue;
        // Tests the target and not the loop index, so a skipped empty keyword leaves no stray
        // separator.
        if (target->Length() > 0)
            target->Append(", ");
        target->Append(keyword);
    }
    return rc;
}

int32_t CMainCatalog::GetKeywordConversionStatus()
{
    return ReadMiscState("statusexifkeywords");
}

// The value lives in a row of "misc" and is written on the caller's connection, whereas the getter
// opens its own and returns 0 when there is no such row.
int CMainCatalog::SetKeywordConversionStatus(DbConnection* conn, int32_t value)
{
    return WriteMiscState(conn, "statusexifkeywords", value);
}

// --- keyword texts ---

int CMainCatalog::GetKeywordsText(DbConnection* conn, int32_t, IdTextRecord* record)
{
    // record->id is the input and names the file; record->text is the output.
    if (!record)
        return 1;
    int rc = Query("select files_id,keywords from exifiptc where files_id=?", {record->id}, conn);
    // With no row or an empty text, record->text keeps its old content, so the caller should clear
    // it first.
    if (rc == SQLITE_OK && RowCount(conn) == 1) {
        const char* text = NextRow(true, conn)->Text(1);
        if (*text)
            std::snprintf(record->text, 32767, "%s", text);   // at most 32,766 characters
    }
    return rc;
}

int CMainCatalog::SetKeywordsText(DbConnection* conn, bool isVirtual, int64_t image, CStringObject* text)
{
    std::unique_ptr<CStringObject> owned(text);
    // Only updates: an image without a metadata row gets none. A null text is stored as an empty
    // string.
    return Query(isVirtual ? "update vfolderexifiptc set keywords=? where vfolderdata_id=?;"
                           : "update exifiptc set keywords=? where files_id=?;",
                 {TextOf(text), image}, conn);
}

// Tells whether the image has a keywords text, 1 or 0, and does not return the text; a missing row
// gives 0.
int32_t CMainCatalog::GetKeywordsTextOfImage(DbConnection* conn, bool isVirtual, int64_t image)
{
    DbRowBlock* row = QueryFirstRow(isVirtual ? "select keywords from vfolderexifiptc where vfolderdata_id=?;"
                                              : "select keywords from exifiptc where files_id=?;",
                                    {image}, conn);
    return row && *row->Text(0) ? 1 : 0;
}

// The comparison with '' also leaves out rows whose text is NULL.
int CMainCatalog::ListKeywordTexts(DbConnection* conn, bool isVirtual, int32_t, CObjectList* target)
{
    int rc = Query(isVirtual ? "select keywords,vfolderdata_id from vfolderexifiptc where keywords != '';"
                             : "select keywords,files_id from exifiptc where keywords != '';",
                   {}, conn);
    if (rc != SQLITE_OK || !target)
        return rc;
    int32_t n = RowCount(conn);
    for (int32_t i = 0; i < n; ++i) {
        DbRowBlock* row = NextRow(i == 0, conn);
        // Applied to the whole text, so commas stay and the list is not split; a text of blanks
        // alone becomes empty and is skipped.
        std::string text = PrepareKeyword(row->Text(0));
        if (text.empty())
            continue;
        int64_t id = row->Int64(1);
        // The list entry holds two 32-bit numbers, so the id is split, low half first: 4294967301
        // becomes 5 and 1. A reader must join them as unsigned halves.
        target->AddWithPair(new CStringObject(text.c_str()), int32_t(uint32_t(uint64_t(id))),
                            int32_t(uint32_t(uint64_t(id) >> 32)), 0);
    }
    return rc;
}

int CMainCatalog::CountKeywordUsageByField(DbConnection* conn, bool isVirtual, const char* field,
                                           CStringObject* keyword, CObjectList* target)
{
    std::unique_ptr<CStringObject> owned(keyword);
    // The field is a column name: only the metadata row's text columns are accepted.
    static const char* const kTextFields[] = {
        "keywords", "supplemental_categories", "category", "object_name", "city", "state_province", "country",
        "headline", "author_creator", "source", "credit_provider", "content_location_name", "edit_status",
        "fixture_identifier", "original_transmission_reference", "writer_editor", "author_title", "contact",
        "copyright_notice", "special_instructions", "caption_abstract", "cameramake", "cameramodel", "software"};
    // column points into the table above and never at the caller's string, so the statement can
    // contain no other name. An unlisted or null field leaves it null and the call returns 1.
    const char* column = nullptr;
    for (const char* name : kTextFields)
        if (field && std::strcmp(field, name) == 0)
            column = name;
    if (!keyword || !keyword->CStr() || !column)
        return 1;
    // Rows whose keywords hold the given keyword are grouped by the text of the chosen column, one
    // count for each distinct text.
    std::string sql = std::string("select count(distinct(id)), ") + column + " from " +
                      (isVirtual ? "vfolderexifiptc" : "exifiptc") + " where containskeyword(keywords,?) group by " +
                      column + ";";
    int rc = Query(sql, {keyword->CStr()}, conn);
    if (rc != SQLITE_OK)
        return rc;
    // Each distinct part keeps the count of the first group whose text holds it.
    CObjectList parts, splitter;
    int32_t n = RowCount(conn);
    for (int32_t i = 0; i < n; ++i) {
        DbRowBlock* row = NextRow(i == 0, conn);
        splitter.AddSplitUnique(row->Text(1), ',', &parts, row->Int(0));
    }
    int32_t value = 0, extra = 0;
    for (CRootObject* item = parts.IterateWithValue(true, &value, &extra); item;
         item = parts.IterateWithValue(false, &value, &extra)) {
        auto* part = static_cast<CStringObject*>(item);
        // Of all the parts, only those equal to the keyword itself are reported. They are copied,
        // since parts is local and ends with this call.
        if (target && part->EqualsNoCase(keyword->CStr()))
            target->Add(new CStringObject(part->CStr()), value, extra);
    }
    return rc;
}

int CMainCatalog::ListLastKeywords(DbConnection* conn, CObjectList* target)
{
    // Cleared before the query, so that a failed query leaves an empty list and not the previous
    // one.
    if (target)
        target->Clear();
    // Newest first; of entries with the same time, the one added later comes first.
    int rc = Query("select id,keyword from lastkeywords order by datum desc, id desc limit ?;", {kRecentKeywordCount},
                   conn);
    if (rc != SQLITE_OK || !target)
        return rc;
    int32_t n = RowCount(conn);
    for (int32_t i = 0; i < n; ++i) {
        DbRowBlock* row = NextRow(i == 0, conn);
        if (!*row->Text(1))
            continue;
        int64_t id = row->Int64(0);
        target->AddWithPair(new CStringObject(row->Text(1)), int32_t(uint32_t(uint64_t(id))),
                            int32_t(uint32_t(uint64_t(id) >> 32)), 0);
    }
    return rc;
}

// Returns 0 in every case, so a failed insert is not reported to the caller.
int CMainCatalog::AddLastKeyword(DbConnection* conn, int32_t typeOfList, CStringObject* keyword)
{
    std::unique_ptr<CStringObject> owned(keyword);
    std::string prepared = PrepareKeyword(TextOf(keyword));
    if (prepared.empty())
        return 0;
    // The list type is not compared, so a keyword is entered once across all lists. A known one
    // keeps its old date and therefore its place in ListLastKeywords.
    if (Query("select id from lastkeywords where lower(keyword)=lower(?);", {prepared}, conn) == SQLITE_OK &&
        RowCount(conn) > 0 && NextRow(true, conn)->Int64(0) != 0)
        return 0;
    // Held in a named pointer so that the text outlives the insert below. ListLastKeywords sorts
    // by this value, so its form must sort in order of time.
    std::unique_ptr<CStringObject> now(NowText(true));
    Query("insert into lastkeywords (keyword,typeoflist,datum) values(?,?,?);", {prepared, typeOfList, now->CStr()},
          conn);
    return 0;
}
