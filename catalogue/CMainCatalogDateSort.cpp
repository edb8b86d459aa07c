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
    std::unordered_map<std::string, int64_t> counts;
    if (ForEachRow(kCountAllDays, {}, conn,
                   [&](const SqlRowView& row) { counts[row.Text(0) ? row.Text(0) : ""] = row.Int64(1); }) !=
        SQLITE_OK)
        return SQLITE_ERROR;
    Query("update datumsort_numimages set mustdelete=1", {}, conn);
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
        Query("update datumsort_numimages set mustdelete=0 where datum=?", {dayText}, conn);
        // A day at -1 was marked for recounting: only a real count is kept.
        if (keepCached && Query("select numimages from datumsort_numimages where datum=?", {dayText}, conn) ==
                              SQLITE_OK &&
            RowCount(conn) == 1 && NextRow(true, conn)->Int64(0) != -1) {
            if (report())
                return 0;
            continue;
        }
        const auto counted = counts.find(dayText);
        RecountDay(dayText.c_str(), counted == counts.end() ? 0 : counted->second, conn);
        if (report())
            return 0;
    }
    Query("delete from datumsort_numimages where mustdelete=1", {}, conn);
    return rc;
}
