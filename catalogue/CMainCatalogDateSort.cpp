// The date-sort cache: the shooting days of the catalogue's Exif dates, each with a cached
// image count and a comment in datumsort_numimages. Days are keyed "YYYY:MM:DD" as Exif
// writes dates; counts are filled lazily per day or all at once by the rebuild.
#include "catalogue/CMainCatalog.h"

#include "catalogue/DateSortDay.h"
#include "catalogue/ExifDayRange.h"
#include "core/AsciiText.h"
#include "core/CBoundedCounter.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CImageRecord.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
constexpr size_t kCommentLength = 63;
// A day's rows are found through the date index by their range; the prefix test keeps the
// match exact. (The planner looks each row's file up in the files' id index, which holds no
// thumbnails, rather than in the table, where every row fills a page of its own.)
constexpr const char* kCountDay =
    "select count(b.id) from exifiptc a, files b where a.datum>=? and a.datum<? and substr (a.datum,1,10)=? and "
    "a.files_id = b.id";
// The same counts for every day in one pass: one query per day reads the whole table each time.
constexpr const char* kCountAllDays =
    "select substr (a.datum,1,10), count(b.id) from exifiptc a, files b where a.files_id = b.id group by 1";
// The days as the date-sort view lists them (the distinct first ten characters of every date
// but the empty and the all-zero one, in order), found by stepping through the date index
// from one day to the first date after it instead of reading every date. Numbers and blobs in
// the date column sort apart from texts in the index, so they are asked for on their own.
// A bound that looks like a number is compared as one (the column's affinity is numeric): the
// date found then does not follow the bound, and the view is read as it stands.
constexpr const char* kFirstDateFrom =
    "select datum,typeof(datum) from exifiptc where datum>=? and datum<x'' order by datum limit 1";
constexpr const char* kFirstDateAfter =
    "select datum,typeof(datum) from exifiptc where datum>? and datum<x'' order by datum limit 1";
constexpr const char* kDayQuery = "SELECT exifdatum FROM datumsort_view order by exifdatum";
constexpr const char* kNumberDays = "select distinct substr(datum,1,10) from exifiptc where datum<''";
constexpr const char* kBlobDays =
    "select distinct substr(datum,1,10) as d from exifiptc where datum>=x'' order by d";
constexpr const char* kZeroDate = "0000:00:00 00:00:00";
constexpr size_t kDayCharacters = 10;

struct ParsedDay
{
    int32_t year, month, day;
};

// "YYYY:MM:DD..." -> its numbers; false for a day that parses below 1 in any part.
bool ParseDay(const char* text, ParsedDay* out)
{
    std::string copy = text ? text : "";
    copy.resize(10, '\0');
    out->year = std::atoi(copy.substr(0, 4).c_str());
    out->month = std::atoi(copy.substr(5, 2).c_str());
    out->day = std::atoi(copy.substr(8, 2).c_str());
    return out->year >= 1 && out->month >= 1 && out->day >= 1;
}

std::string DayText(int32_t year, int32_t month, int32_t day)
{
    char text[48];
    std::snprintf(text, sizeof text, "%04d:%02d:%02d", year, month, day);
    return text;
}

// Cut at a character boundary: a comment in UTF-8 never ends in half a character.
void CopyComment(char* target, const char* source)
{
    ascii::CopyBounded(target, source, kCommentLength);
}

// The first characters of a UTF-8 text, as substr counts them, and how many there were.
std::string FirstCharacters(const std::string& text, size_t characters, size_t* counted)
{
    size_t end = 0;
    *counted = 0;
    while (end < text.size()) {
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80) {
            if (*counted == characters)
                break;
            ++*counted;
        }
        ++end;
    }
    return text.substr(0, end);
}

// The day texts of the date-sort view, in its order.
int ListDayTexts(CMainCatalog& catalog, DbConnection* conn, std::vector<std::string>& days)
{
    std::vector<std::string> texts;
    std::string bound;
    bool inclusive = true;
    for (;;) {
        std::optional<std::string> date;
        bool follows = true;
        const int rc = catalog.ForEachRow(inclusive ? kFirstDateFrom : kFirstDateAfter, {bound}, conn,
                                          [&](const SqlRowView& row) {
                                              date = row.Text(0);
                                              follows = std::string_view(row.Text(1)) == "text" &&
                                                        (inclusive ? *date >= bound : *date > bound);
                                          });
        if (rc != SQLITE_OK)
            return rc;
        if (!date)
            break;
        if (!follows)
            return catalog.ForEachRow(kDayQuery, {}, conn,
                                      [&](const SqlRowView& row) { days.emplace_back(row.Text(0)); });
        if (date->empty() || *date == kZeroDate) {
            bound = *date;   // left out, but the day's other dates still count
            inclusive = false;
            continue;
        }
        size_t characters = 0;
        std::string day = FirstCharacters(*date, kDayCharacters, &characters);
        texts.push_back(day);
        if (characters < kDayCharacters) {
            // A date of fewer than ten characters is its own day.
            bound = *date;
            inclusive = false;
            continue;
        }
        const ExifDayRange range = ExifDayRange::OfPrefix(day);
        if (!range.bounded)
            break;
        bound = range.after;
        inclusive = true;
    }
    std::vector<std::string> numbers;
    int rc = catalog.ForEachRow(kNumberDays, {}, conn, [&](const SqlRowView& row) { numbers.emplace_back(row.Text(0)); });
    if (rc != SQLITE_OK)
        return rc;
    std::sort(numbers.begin(), numbers.end());
    std::merge(texts.begin(), texts.end(), numbers.begin(), numbers.end(), std::back_inserter(days));
    days.erase(std::unique(days.begin(), days.end()), days.end());
    return catalog.ForEachRow(kBlobDays, {}, conn, [&](const SqlRowView& row) { days.emplace_back(row.Text(0)); });
}

// The pictures of each day as the grouped count (kCountAllDays) hands them out, by day text.
using DayCounts = std::unordered_map<std::string, int64_t>;

// Above this many possible file ids (16 MB of bits) the grouped count joins the tables itself.
constexpr uint64_t kMaxIdSpan = uint64_t(1) << 27;

// The grouped count without a seek into the files for every row: their ids are read once
// through their id index into a bit set, then the date index (datum, files_id) is stepped in
// order and each row whose file exists counts for its date. Only a day's text ("YYYY:MM:DD",
// ten ASCII characters) is ever looked up, and for a date that starts with one its first ten
// bytes are its first ten characters, so the counts are kept under the first ten bytes of the
// texts and blobs at least that long (a number never reads as a day). A blob's group follows
// the text group of the same text in the grouped count and so replaced its count: blob counts
// replace text counts here too. Nothing when the ids are too far apart or a statement fails.
std::optional<DayCounts> CountDaysThroughIndex(CMainCatalog& catalog, DbConnection* conn)
{
    if (!conn)
        return std::nullopt;
    // Two statements: min and max together would read the whole table. Without files both
    // read as 0 and the set stays empty, so no date counts.
    const std::optional<int64_t> low = catalog.QueryInt64("select min(id) from files", {}, conn);
    const std::optional<int64_t> high = catalog.QueryInt64("select max(id) from files", {}, conn);
    if (!low || !high)
        return std::nullopt;
    DayCounts counts;
    const uint64_t span = uint64_t(*high) - uint64_t(*low);
    if (span >= kMaxIdSpan)
        return std::nullopt;
    std::vector<uint64_t> present(span / 64 + 1);
    if (catalog.ForEachRow("select id from files indexed by idx_files_id", {}, conn, [&](const SqlRowView& row) {
            const uint64_t offset = uint64_t(row.Int64(0)) - uint64_t(*low);
            present[offset / 64] |= uint64_t(1) << (offset % 64);
        }) != SQLITE_OK)
        return std::nullopt;
    // Stepped here rather than through the row view, which does not tell a whole number from
    // other values: only a file id stored as one equals a file's id.
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(conn->handle,
                           "select datum,files_id from exifiptc indexed by idx_exifiptc_datum_filesid where datum>=''",
                           -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return std::nullopt;
    }
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
    DayCounts blobCounts;
    std::string last;
    int lastType = SQLITE_NULL;
    int64_t* slot = nullptr;
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        if (sqlite3_column_type(raw, 1) != SQLITE_INTEGER)
            continue;
        const uint64_t offset = uint64_t(sqlite3_column_int64(raw, 1)) - uint64_t(*low);
        if (offset > span || !((present[offset / 64] >> (offset % 64)) & 1))
            continue;
        const int type = sqlite3_column_type(raw, 0);
        const auto* date = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
        if (!date || strnlen(date, kDayCharacters) < kDayCharacters)
            continue;
        if (!slot || type != lastType || std::memcmp(date, last.data(), kDayCharacters) != 0) {
            last.assign(date, kDayCharacters);
            lastType = type;
            slot = &(type == SQLITE_BLOB ? blobCounts : counts)[last];
        }
        ++*slot;
    }
    if (rc != SQLITE_DONE)
        return std::nullopt;
    for (const auto& [day, count] : blobCounts)
        counts[day] = count;
    return counts;
}

// The days of the day query, in order, each with its row number.
int ReadDays(CMainCatalog& catalog, DbConnection* conn, std::vector<std::pair<int32_t, ParsedDay>>& days)
{
    std::vector<std::string> texts;
    const int rc = ListDayTexts(catalog, conn, texts);
    int32_t index = 0;
    for (const std::string& text : texts) {
        ParsedDay parsed{};
        if (ParseDay(text.c_str(), &parsed))
            days.emplace_back(index, parsed);
        ++index;
    }
    return rc;
}
}

int CMainCatalog::ListDateSortDays(int32_t* count, CPtrList* list, DbConnection* conn)
{
    if (count)
        *count = 0;
    std::vector<std::pair<int32_t, ParsedDay>> days;
    int rc = ReadDays(*this, conn, days);
    if (rc != SQLITE_OK || !list)
        return rc;
    // The cache rows by day, read once instead of one query per day.
    struct Cached
    {
        int64_t id;
        int32_t count;
        std::string comment;
        int rows = 0;
    };
    std::unordered_map<std::string, Cached> cache;
    ForEachRow("select datum,numimages,comment,id from datumsort_numimages", {}, conn, [&](const SqlRowView& row) {
        Cached& entry = cache[row.Text(0)];
        entry.id = row.Int64(3);
        entry.count = row.Int(1);
        entry.comment = row.Text(2);
        ++entry.rows;
    });
    for (const auto& [index, parsed] : days) {
        auto* day = new DateSortDay{};
        day->cacheRowId = -1;
        day->index = index;
        day->year = parsed.year;
        day->month = parsed.month;
        day->day = parsed.day;
        day->imageCount = -1;
        auto found = cache.find(DayText(parsed.year, parsed.month, parsed.day));
        if (found != cache.end() && found->second.rows == 1) {
            day->imageCount = found->second.count;
            day->cacheRowId = found->second.id;
            CopyComment(day->comment, found->second.comment.c_str());
        }
        list->Add(day);
        if (count)
            ++*count;
    }
    list->SetIndexed(true);
    list->BuildIndex();
    return rc;
}

bool CMainCatalog::ListImagesOfDay(int32_t year, int32_t month, int32_t day, DbConnection* conn, CPtrList* list)
{
    const ExifDayRange range = ExifDayRange::Of(year, month, day);
    int32_t rows = 0;
    int rc = ForEachRow(
        "select b.id, b.medien_id, b.filename, b.rotation, b.effectsAvailable, b.folder_id, b.orig_breite,b.orig_hoehe "
        "from exifiptc a, files b where a.datum>=? and a.datum<? and substr (a.datum,1,10)=? and a.files_id = b.id "
        "order by lower (b.filename)",
        {range.first, range.after, range.first}, conn, [&](const SqlRowView& row) {
            ++rows;
            if (row.IsNull(2) || !list)
                return;
            auto* record = new CImageRecord;
            // A longer path is cut at the field (at a character boundary); such a record
            // cannot be opened by its name.
            ascii::CopyBounded(record->filename, row.Text(2), sizeof record->filename - 1);
            record->fileId = row.Int64(0);
            record->mediumId = row.Int64(1);
            record->rotation = row.Int(3);
            record->effectsAvailable = row.Int(4);
            record->folderId = row.Int64(5);
            record->origWidth = row.Int(6);
            record->origHeight = row.Int(7);
            list->Add(record);
        });
    return rc == SQLITE_OK && rows > 0;
}

bool CMainCatalog::ListImageKeysOfDay(int32_t year, int32_t month, int32_t day, DbConnection* conn,
                                      std::vector<int64_t>& keys)
{
    const ExifDayRange range = ExifDayRange::Of(year, month, day);
    return ReadKeysBySql(conn,
                         "select b.id from exifiptc a, files b where a.datum>=? and a.datum<? and "
                         "substr (a.datum,1,10)=? and a.files_id = b.id and b.filename is not null "
                         "order by lower (b.filename)",
                         {range.first, range.after, range.first}, keys) == SQLITE_OK &&
           !keys.empty();
}

int64_t CMainCatalog::CountImagesOfDay(int32_t year, int32_t month, int32_t day, DbConnection* conn,
                                       int64_t* cacheRowId)
{
    const std::string dayText = DayText(year, month, day);
    int64_t cached = -1, row = -1;
    if (Query("select numimages,id from datumsort_numimages where datum=?", {dayText}, conn) == SQLITE_OK &&
        RowCount(conn) == 1) {
        DbRowBlock* first = NextRow(true, conn);
        cached = first->Int64(0);
        row = first->Int64(1);
    }
    if (cached != -1)
        return cached;
    const ExifDayRange range = ExifDayRange::OfPrefix(dayText);
    std::optional<int64_t> counted = QueryInt64(kCountDay, {range.first, range.after, range.first}, conn);
    if (!counted)
        return -1;
    if (row == -1) {
        if (Query("insert into datumsort_numimages (numimages,datum) values (?,?)", {*counted, dayText}, conn) ==
                SQLITE_OK &&
            cacheRowId)
            *cacheRowId = LastInsertRowId(conn);
    } else {
        Query("update datumsort_numimages set numimages=? where id=?", {*counted, row}, conn);
    }
    return *counted;
}

int CMainCatalog::SetDayComment(DbConnection* conn, int64_t cacheRowId, CStringObject* comment)
{
    std::unique_ptr<CStringObject> text(comment);
    if (!comment)
        return SQLITE_OK;
    if (cacheRowId < 0)
        return SQLITE_OK;   // a day gets a comment only once it has a cache row
    std::string value = comment->CStr() ? comment->CStr() : "";
    value.resize(ascii::Utf8Prefix(value.c_str(), value.size(), kCommentLength));
    return Query("update datumsort_numimages set comment=? where id=?", {value, cacheRowId}, conn);
}

int CMainCatalog::RebuildDateSortCache(DbConnection* conn, CBoundedCounter* progress, CBoundedCounter* cancel,
                                       DateSortDay* current, bool keepCached)
{
    std::vector<std::pair<int32_t, ParsedDay>> days;
    const int rc = ReadDays(*this, conn, days);
    if (rc != SQLITE_OK || days.empty())
        return rc;
    if (progress) {
        progress->Set(0);
        progress->SetUpper(int32_t(days.size()));
    }
    std::optional<DayCounts> counts = CountDaysThroughIndex(*this, conn);
    if (!counts) {
        counts.emplace();
        if (ForEachRow(kCountAllDays, {}, conn,
                       [&](const SqlRowView& row) { (*counts)[row.Text(0)] = row.Int64(1); }) != SQLITE_OK)
            return SQLITE_ERROR;
    }
    // The cache rows, read once; each day's rows in id order, as a recount finds them. A row
    // left unvisited is marked for deletion (mustdelete 1), a visited one kept (0); only what
    // differs from the stored row is written.
    struct CacheRow
    {
        int64_t id;
        int64_t count;
        bool countStored;   // numimages holds this whole number
        int mark;           // mustdelete as 0 or 1, -1 for anything else
        bool visited;
    };
    std::vector<CacheRow> rows;
    std::unordered_map<std::string, std::vector<size_t>> rowsOfDay;
    if (ForEachRow("select id,numimages,typeof(numimages)='integer',case when mustdelete is 0 then 0 when mustdelete "
                   "is 1 then 1 else -1 end,typeof(datum)='text',length(cast(datum as blob)),datum from "
                   "datumsort_numimages order by id",
                   {}, conn, [&](const SqlRowView& row) {
                       rows.push_back({row.Int64(0), row.Int64(1), row.Int(2) != 0, row.Int(3), false});
                       // A day is asked for as a text: only a text row of the same bytes is its row.
                       const char* datum = row.Text(6);
                       if (row.Int(4) && std::strlen(datum) == size_t(row.Int64(5)))
                           rowsOfDay[datum].push_back(rows.size() - 1);
                   }) != SQLITE_OK)
        return SQLITE_ERROR;
    auto storeMarks = [&](bool finished) {
        for (const CacheRow& row : rows) {
            if (finished && !row.visited)
                Query("delete from datumsort_numimages where id=?", {row.id}, conn);
            else if (row.mark != (row.visited ? 0 : 1))
                Query("update datumsort_numimages set mustdelete=? where id=?", {row.visited ? 0 : 1, row.id}, conn);
        }
    };
    for (size_t j = 0; j < days.size(); ++j) {
        const ParsedDay& parsed = days[j].second;
        const std::string dayText = DayText(parsed.year, parsed.month, parsed.day);
        auto report = [&]() {
            if (progress)
                progress->Set(int32_t(j));
            if (current) {
                current->day = parsed.day;
                current->month = parsed.month;
                current->year = parsed.year;
            }
            return cancel && cancel->Get() != 0;
        };
        std::vector<size_t>& dayRows = rowsOfDay[dayText];
        for (size_t k : dayRows)
            rows[k].visited = true;
        // A day at -1 was marked for recounting: only a real count is kept.
        if (!(keepCached && dayRows.size() == 1 && rows[dayRows.front()].count != -1)) {
            // As RecountDay stores it: the day's first row gets the count, or a new row.
            const auto counted = counts->find(dayText);
            const int64_t count = counted == counts->end() ? 0 : counted->second;
            if (dayRows.empty()) {
                if (Query("insert into datumsort_numimages (numimages,datum) values (?,?)", {count, dayText}, conn) ==
                    SQLITE_OK) {
                    rows.push_back({LastInsertRowId(conn), count, true, 0, true});
                    dayRows.push_back(rows.size() - 1);
                }
            } else if (CacheRow& first = rows[dayRows.front()]; !first.countStored || first.count != count) {
                Query("update datumsort_numimages set numimages=? where id=?", {count, first.id}, conn);
                first.count = count;
                first.countStored = true;
            }
        }
        if (report()) {
            storeMarks(false);
            return 0;
        }
    }
    storeMarks(true);
    return rc;
}
