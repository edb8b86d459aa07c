// The library filter's catalogue work: the images of a scope, the distinct values of one
// metadata field over the scope with the number of images per value, and the image lists and
// rows of queries that the views give as fixed SQL text with bound values.
//
// A scope is selected by a subquery inside each statement, so no list of ids ever becomes
// part of SQL text, and an empty scope finds nothing.
#include "catalogue/CMainCatalog.h"

#include "catalogue/CatalogFieldNames.h"
#include "catalogue/CScopedConnection.h"
#include "catalogue/CWriteTurns.h"
#include "catalogue/CatalogSqlFunctions.h"
#include "catalogue/ExifDayRange.h"
#include "catalogue/FilterValueRow.h"
#include "catalogue/IdTextRecord.h"
#include "core/AsciiText.h"
#include "core/CObjectList.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "core/EveryProcessor.h"
#include "imaging/CImageRecord.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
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
    const char* namesInOrder;    // every image's id and name, read through the name index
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
                "select id from files where folder_id=?", 0,
                "select id,filename from files indexed by idx_files_filename", scopeId, false, {}, {}};
    if (mode == 2) {
        // The day's rows are those whose date starts with "YYYY:MM:DD": the range from that
        // text up to the text with its last character raised walks the date index (a day of a
        // few images reads only those), and the prefix test keeps the match exact.
        const ExifDayRange range = ExifDayRange::Of(year, month, day);
        return {"exifiptc", "files_id", "files", "e.datum>=? and e.datum<? and substr(e.datum,1,10)=?",
                "select files_id from exifiptc where datum>=? and datum<? and substr(datum,1,10)=?", 0, nullptr,
                scopeId, true, range.first, range.after};
    }
    return {"vfolderexifiptc", "vfolderdata_id", "vfolderdata",
            "e.vfolderdata_id in (select id from vfolderdata where vfolder_id=?)",
            "select id from vfolderdata where vfolder_id=?", 1,
            "select id,filename from vfolderdata indexed by idx_vfolderdata_filename", scopeId, false, {}, {}};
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

namespace
{
// A scope read whole when it holds at least this share of its metadata table: scanning every
// row then costs less than a look-up per image and a sort per field.
constexpr int64_t kWholeReadShare = 8;

struct TextHash
{
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// The bytes of the first `characters` UTF-8 characters of a text (as SQL's substr counts).
std::string_view Utf8Prefix(std::string_view text, size_t characters)
{
    size_t end = 0;
    for (size_t seen = 0; end < text.size(); ++end) {
        if ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            continue;   // a continuation byte belongs to the character before
        if (seen++ == characters)
            break;
    }
    return text.substr(0, end);
}

// SQL's substr(text, first, length) for a first character from 1.
std::string_view Utf8Part(std::string_view text, size_t first, size_t length)
{
    const std::string_view before = Utf8Prefix(text, first - 1);
    return Utf8Prefix(text.substr(before.size()), length);
}

// How the day column shows a stored date: substr(d,9,2)||'.'||substr(d,6,2)||'.'||substr(d,1,4).
std::string ShownDay(std::string_view stored)
{
    std::string shown(Utf8Part(stored, 9, 2));
    shown += '.';
    shown += Utf8Part(stored, 6, 2);
    shown += '.';
    shown += Utf8Part(stored, 1, 4);
    return shown;
}

// The values of one field met in the scope with the number of images of each, kept as a
// grouped statement would give them.
class ValueTally
{
public:
    void Add(const SqlRowView& row, int column, int32_t count = 1)
    {
        // The type and number are read before the text, which converts the value in place.
        const int type = row.Type(column);
        if (type == SQLITE_NULL)
            return;
        const double number = row.Real(column);
        Add(row.TextView(column), type == SQLITE_TEXT ? 1 : type == SQLITE_BLOB ? 2 : 0, number, count, type);
    }
    void Add(std::string_view text, int kind = 1, double number = 0, int32_t count = 1, int type = SQLITE_TEXT)
    {
        auto found = entries.find(text);
        if (found == entries.end())
            entries.emplace(std::string(text), Entry{count, kind, number, type});
        else
            found->second.count += count;
    }

    struct Entry
    {
        int32_t count;
        int kind;   // 0 a number, 1 a text, 2 bytes: the order SQL sorts them in
        double number;
        int type;   // the storage class it was first read with
    };
    using Entries = std::unordered_map<std::string, Entry, TextHash, std::equal_to<>>;

    // The values in the order of "group by": numbers by value, then texts and bytes by bytes.
    std::vector<Entries::const_pointer> Ordered() const
    {
        std::vector<Entries::const_pointer> ordered;
        ordered.reserve(entries.size());
        for (const auto& entry : entries)
            ordered.push_back(&entry);
        std::sort(ordered.begin(), ordered.end(), [](auto a, auto b) {
            if (a->second.kind != b->second.kind)
                return a->second.kind < b->second.kind;
            if (a->second.kind == 0 && a->second.number != b->second.number)
                return a->second.number < b->second.number;
            return a->first < b->first;
        });
        return ordered;
    }
    const Entries& All() const { return entries; }
    void Add(const ValueTally& other)
    {
        for (const auto& [text, entry] : other.entries)
            Add(text, entry.kind, entry.number, entry.count, entry.type);
    }

private:
    Entries entries;
};

// A keyword of a scope's texts: its spelling and place where first met (the metadata row and
// the number of its comma-separated part), and the number of rows whose text names it and those
// rows in the order met (kept with the counts, see FilterCountSchema).
struct KeywordMention
{
    std::string spelling;
    int64_t firstRow = 0;
    int32_t firstPart = 0;
    int32_t mentions = 0;
    std::vector<int64_t> rows;
};

// The keywords of a scope: the keyword texts split as ListDistinctFieldValues splits them,
// each keyword once (compared in lower case) as first met, with the rows that name it. The
// kept counts' triggers split, trim and compare in SQL by the same rules (FilterCountSchema's
// KeywordsOfRows): a text splits at every comma, Trim takes the blanks off each part, a blank
// part names nothing, LowerAscii is the comparison.
class KeywordTally
{
public:
    // The text of the metadata row `row`; rows come in the order of their ids.
    void AddText(std::string_view text, int64_t row = 0)
    {
        auto found = texts.find(text);
        if (found == texts.end()) {
            found = texts.emplace(std::string(text), std::vector<size_t>()).first;   // each keyword of a text once, at its first part
            std::set<size_t> named;
            size_t start = 0;
            for (int32_t part = 0; start <= text.size(); ++part) {
                size_t comma = text.find(',', start);
                std::string keyword =
                    Trim(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
                if (!keyword.empty()) {
                    const size_t at = Meet(keyword, row, part);
                    if (named.insert(at).second)
                        found->second.push_back(at);
                }
                if (comma == std::string_view::npos)
                    break;
                start = comma + 1;
            }
        }
        for (size_t at : found->second) {
            ++keywords[at].mentions;
            keywords[at].rows.push_back(row);
        }
    }
    // A keyword first met in another tally, which met its texts before the texts of this one.
    void Add(const KeywordMention& other)
    {
        auto [found, isNew] = index.try_emplace(LowerAscii(other.spelling), keywords.size());
        if (isNew)
            keywords.push_back(KeywordMention{other.spelling, other.firstRow, other.firstPart, 0, {}});
        KeywordMention& keyword = keywords[found->second];
        keyword.mentions += other.mentions;
        keyword.rows.insert(keyword.rows.end(), other.rows.begin(), other.rows.end());
    }
    const std::vector<KeywordMention>& Keywords() const { return keywords; }

private:
    // The keyword's place in the list, added there when first met.
    size_t Meet(const std::string& keyword, int64_t row, int32_t part)
    {
        auto [found, isNew] = index.try_emplace(LowerAscii(keyword), keywords.size());
        if (isNew)
            keywords.push_back(KeywordMention{keyword, row, part, 0, {}});
        return found->second;
    }

    std::unordered_map<std::string, std::vector<size_t>, TextHash, std::equal_to<>> texts;   // keywords of a text
    std::unordered_map<std::string, size_t> index;   // by the keyword in lower case
    std::vector<KeywordMention> keywords;             // as first met
};

// Runs the reads at once, each on a connection of its own to the catalogue, and answers the
// first error. A read whose thread cannot be started runs on the caller's connection. The
// caller may be a worker kept to one processor (the library's adapter is): the reads' threads
// would start on it alone, so each takes every processor of the process.
int RunTogether(CMainCatalog* catalogue, const std::vector<std::function<int(DbConnection*)>>& reads,
                DbConnection* callers)
{
    std::vector<int> results(reads.size(), SQLITE_OK);
    std::vector<size_t> notStarted;
    {
        std::vector<std::jthread> threads;
        for (size_t k = 0; k < reads.size(); ++k) {
            try {
                threads.emplace_back([&, k] {
                    UseEveryProcessorOfTheProcess();
                    CScopedConnection<CMainCatalog> own(catalogue);
                    results[k] = own ? reads[k](own.get()) : own.OpenResult();
                });
            } catch (const std::system_error&) {
                notStarted.push_back(k);
            }
        }
        for (size_t k : notStarted)
            results[k] = reads[k](callers);
    }   // the threads end here
    for (int rc : results)
        if (rc != SQLITE_OK)
            return rc;
    return SQLITE_OK;
}

void Finish(CPtrList* target)
{
    target->SetIndexed(true);
    target->BuildIndex();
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
        char digits[24];
        digits[0] = ',';
        const auto written = std::to_chars(digits + 1, digits + sizeof digits, row.Int64(0)).ptr;
        const char* from = ids.empty() ? digits + 1 : digits;
        ids.append(from, size_t(written - from));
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
        KeywordTally keywords;
        int rc = ForEachRowArgs(sql, args.data(), args.size(), conn, [&](const SqlRowView& row) {
            if (!row.IsNull(0))
                keywords.AddText(row.TextView(0));
        });
        if (rc == SQLITE_OK && target) {
            for (const KeywordMention& keyword : keywords.Keywords())
                target->Add(FilterValueRow::Create(keyword.spelling, keyword.spelling));
            Finish(target);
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

namespace
{
// A keyword of a scope with its number of links, as the list shows it and the catalogue keeps it.
struct KeywordCount
{
    KeywordMention text;   // no mentions: a keyword only linked, not listed (its spelling in lower case)
    int32_t links = 0;
};

// One field's values with their counts over a scope, before they become the list's rows.
struct FieldCounts
{
    ValueTally values;   // a column's values; the days as stored ("YYYY:MM:DD"); the file types
    std::vector<KeywordCount> keywords;   // those named by texts as first met, then those only linked
};
using CountsByField = std::map<std::string, FieldCounts>;

// The rows of a field's list in the order the grouped statements give them.
void AddRows(const std::string& field, const FieldCounts& counts, CPtrList* target)
{
    if (field == "keywords") {
        for (const KeywordCount& keyword : counts.keywords) {
            if (keyword.text.mentions <= 0)
                continue;
            FilterValueRow* row = FilterValueRow::Create(keyword.text.spelling, keyword.text.spelling);
            row->count = keyword.links;
            target->Add(row);
        }
    } else if (field == "datum") {
        // Dates that show alike are one value.
        ValueTally days;
        for (const auto& [stored, entry] : counts.values.All())
            days.Add(ShownDay(stored), 1, 0, entry.count);
        for (auto value : days.Ordered()) {
            FilterValueRow* row = FilterValueRow::Create(value->first, value->first);
            row->count = value->second.count;
            target->Add(row);
        }
    } else {
        // The file types count without regard to case; every other value as it is.
        const bool fileTypes = field == "dateityp";
        std::unordered_map<std::string, int32_t> byLowerCase;
        if (fileTypes)
            for (const auto& [text, entry] : counts.values.All())
                byLowerCase[LowerAscii(text)] += entry.count;
        for (auto value : counts.values.Ordered()) {
            FilterValueRow* row = FilterValueRow::Create(value->first, value->first);
            row->count = fileTypes ? byLowerCase[LowerAscii(value->first)] : value->second.count;
            target->Add(row);
        }
    }
    Finish(target);
}

// The images of a scope as a set of ids.
struct ScopeMembers
{
    std::vector<bool> in;
    int64_t size = 0;

    void Add(int64_t id)
    {
        if (id < 0)
            return;
        if (size_t(id) >= in.size())
            in.resize(size_t(id) + 1 + size_t(id) / 4);
        in[size_t(id)] = true;
        ++size;
    }
    bool Has(int64_t id) const { return id >= 0 && size_t(id) < in.size() && in[size_t(id)]; }

    // The list as BuildImageIdList writes it; false (and nothing kept) when it is not one.
    bool ReadList(const std::string& list)
    {
        const char* at = list.data();
        const char* end = at + list.size();
        while (at < end) {
            int64_t id = 0;
            auto [next, error] = std::from_chars(at, end, id);
            if (error != std::errc() || (next != end && *next != ',')) {
                *this = {};
                return false;
            }
            Add(id);
            at = next + 1;
        }
        return true;
    }
};

using IdSpan = std::pair<int64_t, int64_t>;

// Row id ranges that split a table's span of ids into parts of about equal size; the first and
// the last are open, so every row falls in one.
std::vector<IdSpan> RangesOf(IdSpan ids, int64_t parts)
{
    const auto [first, last] = ids;
    const int64_t span = (last - first) / parts + 1;
    std::vector<IdSpan> ranges;
    for (int64_t p = 0; p < parts; ++p)
        ranges.emplace_back(p == 0 ? INT64_MIN : first + p * span, p == parts - 1 ? INT64_MAX : first + (p + 1) * span);
    return ranges;
}

// A folder or virtual folder read whole for some of the filter's fields: the metadata rows in
// parts by row id, the names through the name index for the file types, the keyword links in
// parts, each read on a connection and thread of its own; then the parts are put together.
class WholeScopeCount
{
public:
    // `stop`, when given, is asked at every row read: once it says so, the reads end and Run
    // answers SQLITE_INTERRUPT.
    WholeScopeCount(CMainCatalog& catalogue, DbConnection* conn, const Scope& scope, const ScopeMembers& members,
                    const std::vector<std::string>& fields, IdSpan metadataIds,
                    const std::function<bool()>* stop = nullptr)
        : catalogue(catalogue), conn(conn), scope(scope), members(members), stop(stop)
    {
        for (const std::string& field : fields)
            if (field != "dateityp" && std::find(columns.begin(), columns.end(), field) == columns.end())
                columns.push_back(field);
        // Up to six parts, leaving two processors to the rest of the program.
        const int64_t parts =
            columns.empty() ? 0 : std::clamp<int64_t>(int64_t(std::thread::hardware_concurrency()) - 2, 1, 6);
        partTallies.assign(size_t(parts), Part{std::vector<ValueTally>(columns.size()),
                                               std::vector<KeywordTally>(columns.size())});
        rowRanges = parts ? RangesOf(metadataIds, parts) : std::vector<IdSpan>();
        withKeywords = std::find(fields.begin(), fields.end(), "keywords") != fields.end();
        withFileTypes = std::find(fields.begin(), fields.end(), "dateityp") != fields.end();
        if (withKeywords)
            linkRanges = RangesOf(IdSpanOf(catalogue, conn, "exifkeywords_files"), std::max<int64_t>(parts / 2, 1));
    }

    int Run(CountsByField& counts)
    {
        std::vector<std::function<int(DbConnection*)>> reads;
        AddMetadataReads(reads);
        if (withFileTypes)
            reads.push_back([this](DbConnection* own) { return ReadFileTypes(own); });
        AddLinkReads(reads);
        if (int rc = RunTogether(&catalogue, reads, conn); rc != SQLITE_OK)
            return rc;
        if (Stopped())
            return SQLITE_INTERRUPT;
        std::unordered_map<std::string, int32_t> keywordCounts;
        if (withKeywords)
            if (int rc = CountKeywords(keywordCounts); rc != SQLITE_OK)
                return rc;
        PutTogether(keywordCounts, counts);
        return SQLITE_OK;
    }

    // The first and last row id of a table (each read from the end of its tree: asked together,
    // SQLite would read every row).
    static IdSpan IdSpanOf(CMainCatalog& catalogue, DbConnection* conn, const std::string& table)
    {
        return {catalogue.QueryInt64("select min(rowid) from " + table, {}, conn).value_or(0),
                catalogue.QueryInt64("select max(rowid) from " + table, {}, conn).value_or(0)};
    }

private:
    bool Stopped() const { return stop && *stop && (*stop)(); }
    // In a read's row callback: ends the read when asked to stop.
    bool StopsRead(DbConnection* own)
    {
        if (!Stopped())
            return false;
        catalogue.StopStatement(own);
        return true;
    }

    struct Part
    {
        std::vector<ValueTally> values;
        std::vector<KeywordTally> keywordTexts;
    };

    // The metadata rows, once for every field that is a column of them.
    void AddMetadataReads(std::vector<std::function<int(DbConnection*)>>& reads)
    {
        rowsSql = std::string("select ") + scope.metadataKey;
        for (const std::string& column : columns)
            rowsSql += "," + column;   // names from the fixed list of filter fields
        rowsSql += std::string(",rowid from ") + scope.metadataTable + " where rowid>=? and rowid<?";
        for (size_t p = 0; p < rowRanges.size(); ++p)
            reads.push_back([this, p](DbConnection* own) { return ReadMetadataPart(own, p); });
    }

    int ReadMetadataPart(DbConnection* own, size_t p)
    {
        Part& part = partTallies[p];
        const SqlArg range[] = {SqlArg(rowRanges[p].first), SqlArg(rowRanges[p].second)};
        return catalogue.ForEachRowArgs(rowsSql, range, 2, own, [&](const SqlRowView& row) {
            if (StopsRead(own) || !members.Has(row.Int64(0)))
                return;
            for (size_t c = 0; c < columns.size(); ++c) {
                const int column = int(c) + 1;
                if (columns[c] != "datum" && columns[c] != "keywords") {
                    part.values[c].Add(row, column);
                } else if (!row.IsNull(column)) {
                    const std::string_view text = row.TextView(column);
                    if (columns[c] == "datum")
                        part.values[c].Add(Utf8Prefix(text, 10));   // the shown day needs ten characters
                    else
                        part.keywordTexts[c].AddText(text, row.Int64(int(columns.size()) + 1));
                }
            }
        });
    }

    // The file types from the names, through the name index (the rows hold the thumbnails).
    int ReadFileTypes(DbConnection* own)
    {
        return catalogue.ForEachRowArgs(scope.namesInOrder, nullptr, 0, own, [&](const SqlRowView& row) {
            if (StopsRead(own) || !members.Has(row.Int64(0)) || row.Type(1) != SQLITE_TEXT)
                return;
            if (auto type = CatalogSqlFunctions::ExtensionOf(row.TextView(1)))
                fileTypes.Add(*type);
        });
    }

    // The keywords' counts from their links, per keyword id in parts like the metadata rows.
    void AddLinkReads(std::vector<std::function<int(DbConnection*)>>& reads)
    {
        perKeyword.assign(linkRanges.size(), {});
        for (size_t p = 0; p < linkRanges.size(); ++p)
            reads.push_back([this, p](DbConnection* own) {
                const SqlArg range[] = {SqlArg(linkRanges[p].first), SqlArg(linkRanges[p].second)};
                return catalogue.ForEachRowArgs(
                    "select exifkeywords_id,files_id from exifkeywords_files where rowid>=? and rowid<?", range, 2,
                    own, [&](const SqlRowView& row) {
                        const int64_t keyword = row.Int64(0);
                        if (StopsRead(own) || keyword < 0 || !members.Has(row.Int64(1)))
                            return;
                        if (size_t(keyword) >= perKeyword[p].size())
                            perKeyword[p].resize(size_t(keyword) + 1);
                        ++perKeyword[p][size_t(keyword)];
                    });
            });
    }

    // The links per keyword of the scope's list, in lower case.
    int CountKeywords(std::unordered_map<std::string, int32_t>& keywordCounts)
    {
        const SqlArg list[] = {SqlArg(scope.keywordList)};
        return catalogue.ForEachRowArgs("select id,keyword from exifkeywords where typeoflist=?", list, 1, conn,
                                        [&](const SqlRowView& row) {
                                            const int64_t id = row.Int64(0);
                                            if (row.IsNull(1) || id < 0)
                                                return;
                                            int32_t links = 0;
                                            for (const std::vector<int32_t>& part : perKeyword)
                                                links += size_t(id) < part.size() ? part[size_t(id)] : 0;
                                            if (links)
                                                keywordCounts[LowerAscii(row.TextView(1))] += links;
                                        });
    }

    // The parts in row order: values add up, keywords keep the first met.
    void PutTogether(const std::unordered_map<std::string, int32_t>& keywordCounts, CountsByField& counts)
    {
        for (size_t c = 0; c < columns.size(); ++c) {
            FieldCounts& field = counts[columns[c]];
            KeywordTally keywordTexts;
            for (Part& part : partTallies) {
                field.values.Add(part.values[c]);
                for (const KeywordMention& keyword : part.keywordTexts[c].Keywords())
                    keywordTexts.Add(keyword);
            }
            if (columns[c] != "keywords")
                continue;
            std::unordered_set<std::string> named;
            for (const KeywordMention& keyword : keywordTexts.Keywords()) {
                const std::string lower = LowerAscii(keyword.spelling);
                auto found = keywordCounts.find(lower);
                field.keywords.push_back({keyword, found == keywordCounts.end() ? 0 : found->second});
                named.insert(lower);
            }
            // The keywords only linked keep their links, for a text that names them later.
            for (const auto& [keyword, links] : keywordCounts)
                if (!named.count(keyword))
                    field.keywords.push_back({KeywordMention{keyword, 0, 0, 0, {}}, links});
        }
        if (withFileTypes)
            counts["dateityp"].values = std::move(fileTypes);
    }

    CMainCatalog& catalogue;
    DbConnection* conn;
    const Scope& scope;
    const ScopeMembers& members;
    std::vector<std::string> columns;   // distinct metadata columns, after the image id
    std::vector<Part> partTallies;
    std::vector<IdSpan> rowRanges;
    std::string rowsSql;
    bool withKeywords = false;
    bool withFileTypes = false;
    ValueTally fileTypes;
    std::vector<IdSpan> linkRanges;
    std::vector<std::vector<int32_t>> perKeyword;
    const std::function<bool()>* stop;
};

// Writes of the kept counts do not wait for another writer (an import holds the lock for a
// batch at a time): the filter then shows what it counted and keeps it another time.
class NoWaitForWriters
{
public:
    explicit NoWaitForWriters(DbConnection* conn) : handle(conn ? conn->handle : nullptr)
    {
        if (handle)
            sqlite3_busy_timeout(handle, 0);
    }
    ~NoWaitForWriters()
    {
        if (handle)
            CWriteTurns::Install(handle, CSqliteDatabase::kBusyTimeoutMs);
    }
    NoWaitForWriters(const NoWaitForWriters&) = delete;
    NoWaitForWriters& operator=(const NoWaitForWriters&) = delete;

private:
    sqlite3* handle;
};

// The kept counts of a folder (mode 0) or virtual folder (mode 1) read whole before; see
// FilterCountSchema for how the catalogue keeps them in step.
class KeptCounts
{
public:
    KeptCounts(CMainCatalog& catalogue, DbConnection* conn, int32_t mode, int64_t scopeId)
        : catalogue(catalogue), conn(conn), mode(mode), scopeId(scopeId)
    {
    }

    // The fields among `fields` whose counts are kept, read in one statement (one snapshot).
    int Read(const std::vector<std::string>& fields, CountsByField& counts)
    {
        std::set<std::string> wanted(fields.begin(), fields.end());
        std::vector<std::tuple<int64_t, int32_t, std::string, int32_t>> keywords;   // place, spelling, links
        std::set<std::string> kept;
        const SqlArg args[] = {SqlArg(mode), SqlArg(scopeId), SqlArg(mode), SqlArg(scopeId)};
        // The keywords listed are those a text of the scope names, with their links (maybe none).
        int rc = catalogue.ForEachRowArgs(
            "select k.field,c.value,c.numimages,c.position,0 from filtercount_field k left join filtercount c on "
            "c.mode=k.mode and c.scope=k.scope and c.field=k.field where k.mode=? and k.scope=? and k.filled=1 and "
            "k.field<>'keywords' union all select k.field,w.spelling,w.links,w.firstrow,w.firstpart from "
            "filtercount_field k left join filtercount_keyword w on w.mode=k.mode and w.scope=k.scope and "
            "w.mentions>0 where k.mode=? and k.scope=? and k.filled=1 and k.field='keywords'",
            args, 4, conn, [&](const SqlRowView& row) {
                std::string field(row.TextView(0));
                if (!wanted.count(field))
                    return;
                kept.insert(field);
                if (row.IsNull(1))
                    return;
                if (field == "keywords")
                    keywords.emplace_back(row.Int64(3), row.Int(4), std::string(row.TextView(1)), row.Int(2));
                else if (row.Int(2) > 0)
                    counts[field].values.Add(row, 1, row.Int(2));
            });
        if (rc != SQLITE_OK) {
            counts.clear();
            return rc;
        }
        for (const std::string& field : kept) {
            FieldCounts& fieldCounts = counts[field];   // a kept field may have no value
            if (field != "keywords")
                continue;
            std::sort(keywords.begin(), keywords.end());
            for (auto& [row, part, spelling, links] : keywords)
                fieldCounts.keywords.push_back({KeywordMention{std::move(spelling), row, part, 1, {}}, links});
        }
        return SQLITE_OK;
    }

    // Marks the fields as being counted; a change to the scope's rows from now on drops the
    // marks, and Store then keeps nothing of what might have missed it.
    bool MarkFilling(const std::vector<std::string>& fields)
    {
        NoWaitForWriters noWait(conn);
        if (catalogue.BeginTransaction(conn) != SQLITE_OK)
            return false;
        for (const std::string& field : fields)
            if (catalogue.Query("insert or replace into filtercount_field (mode,scope,field,filled) values (?,?,?,0)",
                                {mode, scopeId, field}, conn) != SQLITE_OK) {
                catalogue.RollbackTransaction(conn);
                return false;
            }
        return catalogue.CommitTransaction(conn) == SQLITE_OK;
    }

    // Keeps the counts of the fields still marked as being counted; false when a field had
    // changed meanwhile or a writer held the file (a field that cannot be kept is no failure).
    bool Store(const CountsByField& counts)
    {
        NoWaitForWriters noWait(conn);
        if (catalogue.BeginTransaction(conn) != SQLITE_OK)
            return false;
        bool stored = true;
        changedMeanwhile = false;
        for (const auto& [field, fieldCounts] : counts)
            stored = stored && StoreField(field, fieldCounts);
        if (stored)
            stored = catalogue.CommitTransaction(conn) == SQLITE_OK;
        else
            catalogue.RollbackTransaction(conn);
        return stored && !changedMeanwhile;
    }

private:
    bool StoreField(const std::string& field, const FieldCounts& counts)
    {
        const std::optional<int64_t> filling = catalogue.QueryInt64(
            "select count(*) from filtercount_field where mode=? and scope=? and field=? and filled=0",
            {mode, scopeId, field}, conn);
        if (!filling)
            return false;
        if (*filling == 0) {
            changedMeanwhile = true;
            return true;   // made again when next asked
        }
        if (catalogue.Query("delete from filtercount where mode=? and scope=? and field=?", {mode, scopeId, field},
                            conn) != SQLITE_OK)
            return false;
        auto insert = [&](const SqlArg& value, int32_t count, int64_t position) {
            return catalogue.Query("insert into filtercount (mode,scope,field,value,numimages,position) values "
                                   "(?,?,?,?,?,?)",
                                   {mode, scopeId, field, value, count, position}, conn) == SQLITE_OK;
        };
        if (field == "keywords" && !StoreKeywords(counts.keywords))
            return false;
        for (const auto& [text, entry] : counts.values.All()) {
            // The value goes back in the storage class it was read with, so that it reads as the
            // same text and sorts as before.
            SqlArg value(text);
            if (entry.type == SQLITE_INTEGER) {
                int64_t number = 0;
                std::from_chars(text.data(), text.data() + text.size(), number);
                value = SqlArg(number);
            } else if (entry.type == SQLITE_FLOAT) {
                value = SqlArg(entry.number);
            } else if (entry.type == SQLITE_BLOB) {
                return catalogue.Query("delete from filtercount_field where mode=? and scope=? and field=?",
                                       {mode, scopeId, field}, conn) == SQLITE_OK;   // not kept
            }
            if (!insert(value, entry.count, 0))
                return false;
        }
        return catalogue.Query("update filtercount_field set filled=1 where mode=? and scope=? and field=?",
                               {mode, scopeId, field}, conn) == SQLITE_OK;
    }

    bool StoreKeywords(const std::vector<KeywordCount>& keywords)
    {
        if (catalogue.Query("delete from filtercount_keyword where mode=? and scope=?", {mode, scopeId}, conn) !=
                SQLITE_OK ||
            catalogue.Query("delete from filtercount_mention where mode=? and scope=?", {mode, scopeId}, conn) !=
                SQLITE_OK)
            return false;
        std::string rows;
        for (const auto& [text, links] : keywords) {
            const bool named = text.mentions > 0;
            const std::string keyword = LowerAscii(text.spelling);
            if (catalogue.Query("insert into filtercount_keyword (mode,scope,keyword,spelling,firstrow,firstpart,"
                                "mentions,links) values (?,?,?,?,?,?,?,?)",
                                {mode, scopeId, keyword, named ? SqlArg(text.spelling) : SqlArg(),
                                 named ? SqlArg(text.firstRow) : SqlArg(), named ? SqlArg(text.firstPart) : SqlArg(),
                                 text.mentions, links},
                                conn) != SQLITE_OK)
                return false;
            if (text.rows.empty())
                continue;
            // A keyword's rows in one statement, as a list of numbers.
            rows = "[";
            for (int64_t row : text.rows)
                rows += std::to_string(row) + ",";
            rows.back() = ']';
            if (catalogue.Query("insert or ignore into filtercount_mention (mode,scope,keyword,metadatarow) select "
                                "?,?,?,value from json_each(?)",
                                {mode, scopeId, keyword, rows}, conn) != SQLITE_OK)
                return false;
        }
        return true;
    }

    CMainCatalog& catalogue;
    DbConnection* conn;
    int32_t mode;
    int64_t scopeId;
    bool changedMeanwhile = false;   // a field of the last Store was not kept
};

// The images of a scope: the caller's list of them when it is one, else read.
int ReadScopeMembers(CMainCatalog& catalogue, DbConnection* conn, const Scope& scope, const std::string* list,
                     ScopeMembers& members)
{
    if (list && members.ReadList(*list))
        return SQLITE_OK;
    std::vector<SqlArg> args;
    scope.AppendArgs(args);
    return catalogue.ForEachRowArgs(scope.ids, args.data(), args.size(), conn,
                                    [&](const SqlRowView& row) { members.Add(row.Int64(0)); });
}

// One field of a small scope: its statement finds the images through the indexes.
int ListFieldByStatements(CMainCatalog& catalogue, DbConnection* conn, int64_t scopeId, int32_t mode,
                          const std::string& field, CPtrList* target, int32_t day, int32_t month, int32_t year)
{
    int rc = catalogue.ListDistinctFieldValues(conn, scopeId, mode, field.c_str(), target, day, month, year);
    if (rc == SQLITE_OK && field == "keywords" && target->Count() > 0)
        rc = catalogue.CountFieldValue(conn, scopeId, mode, field.c_str(), target, day, month, year);
    return rc;
}
}

int CMainCatalog::ListScopeValues(DbConnection* conn, int64_t scopeId, int32_t mode,
                                  const std::vector<std::string>& fields, const std::vector<CPtrList*>& targets,
                                  int32_t day, int32_t month, int32_t year, const std::string* scopeIdList,
                                  const std::function<bool()>& stop)
{
    auto stopped = [&] { return stop && stop(); };
    if (fields.size() != targets.size())
        return SQLITE_MISUSE;
    for (size_t k = 0; k < fields.size(); ++k)
        if (!targets[k] || !CatalogFieldNames::IsFilterField(fields[k]))
            return SQLITE_ERROR;
    const Scope scope = ScopeOf(mode, scopeId, day, month, year);
    if (scope.byDay) {
        for (size_t k = 0; k < fields.size(); ++k) {
            if (stopped())
                return SQLITE_INTERRUPT;
            if (int rc = ListFieldByStatements(*this, conn, scopeId, mode, fields[k], targets[k], day, month, year);
                rc != SQLITE_OK)
                return rc;
        }
        return SQLITE_OK;
    }

    // A scope read whole before answers from its kept counts; the fields missing there are
    // counted now.
    CountsByField counts;
    KeptCounts kept(*this, conn, scope.keywordList, scopeId);
    if (kept.Read(fields, counts) != SQLITE_OK)
        counts.clear();   // counted as if none were kept
    std::vector<std::string> missing;
    for (const std::string& field : fields)
        if (!counts.count(field) && std::find(missing.begin(), missing.end(), field) == missing.end())
            missing.push_back(field);

    std::vector<bool> listed(fields.size(), false);
    if (!missing.empty()) {
        ScopeMembers members;
        if (int rc = ReadScopeMembers(*this, conn, scope, scopeIdList, members); rc != SQLITE_OK)
            return rc;
        const IdSpan metadataIds =
            members.size ? WholeScopeCount::IdSpanOf(*this, conn, scope.metadataTable) : IdSpan{0, -1};
        if (members.size == 0 || members.size * kWholeReadShare < metadataIds.second - metadataIds.first + 1) {
            // A small scope: each missing field's statement finds its images through the indexes.
            for (size_t k = 0; k < fields.size(); ++k) {
                if (counts.count(fields[k]))
                    continue;
                if (stopped())
                    return SQLITE_INTERRUPT;
                if (int rc = ListFieldByStatements(*this, conn, scopeId, mode, fields[k], targets[k], day, month,
                                                   year);
                    rc != SQLITE_OK)
                    return rc;
                listed[k] = true;
            }
        } else {
            const bool keep = kept.MarkFilling(missing);
            CountsByField made;
            if (int rc = WholeScopeCount(*this, conn, scope, members, missing, metadataIds, &stop).Run(made);
                rc != SQLITE_OK)
                return rc;
            if (keep)
                kept.Store(made);
            counts.merge(made);
        }
    }
    for (size_t k = 0; k < fields.size(); ++k)
        if (!listed[k])
            AddRows(fields[k], counts[fields[k]], targets[k]);
    return SQLITE_OK;
}

int CMainCatalog::ListKeptScopeValues(DbConnection* conn, int64_t scopeId, int32_t mode,
                                      const std::vector<std::string>& fields, const std::vector<CPtrList*>& targets)
{
    if (fields.size() != targets.size())
        return SQLITE_MISUSE;
    for (size_t k = 0; k < fields.size(); ++k)
        if (!targets[k] || !CatalogFieldNames::IsFilterField(fields[k]))
            return SQLITE_ERROR;
    if (mode != 0 && mode != 1)
        return SQLITE_NOTFOUND;   // a day's counts are never kept
    CountsByField counts;
    if (int rc = KeptCounts(*this, conn, mode, scopeId).Read(fields, counts); rc != SQLITE_OK)
        return rc;
    for (const std::string& field : fields)
        if (!counts.count(field))
            return SQLITE_NOTFOUND;
    for (size_t k = 0; k < fields.size(); ++k)
        AddRows(fields[k], counts[fields[k]], targets[k]);
    return SQLITE_OK;
}

namespace
{
// How long counting ahead waits for a writer that wants the file before it goes on.
constexpr int kGiveWayMs = 2000;
}

int CMainCatalog::KeepScopeCounts(DbConnection* conn, const std::vector<std::string>& fields,
                                  const std::function<bool()>& stop)
{
    std::vector<std::string> wanted;
    for (const std::string& field : fields)
        if (CatalogFieldNames::IsFilterField(field) && std::find(wanted.begin(), wanted.end(), field) == wanted.end())
            wanted.push_back(field);
    if (wanted.empty())
        return SQLITE_OK;
    auto stopped = [&] { return stop && stop(); };
    int result = SQLITE_OK;
    for (const int32_t mode : {0, 1}) {
        const Scope kind = ScopeOf(mode, 0, 0, 0, 0);
        const IdSpan metadataIds = WholeScopeCount::IdSpanOf(*this, conn, kind.metadataTable);
        // The scopes ListScopeValues reads whole, the largest first (at most a few: each holds
        // an eighth of its metadata table or more).
        std::vector<int64_t> large;
        const std::string sql = std::string("select ") + (mode == 0 ? "folder_id" : "vfolder_id") + ",count(*) from " +
                                kind.fileTable + " group by 1 order by 2 desc";
        if (int rc = ForEachRowArgs(sql, nullptr, 0, conn,
                                    [&](const SqlRowView& row) {
                                        if (!row.IsNull(0) &&
                                            row.Int64(1) * kWholeReadShare >= metadataIds.second - metadataIds.first + 1)
                                            large.push_back(row.Int64(0));
                                    });
            rc != SQLITE_OK)
            return rc;
        for (const int64_t scopeId : large) {
            if (stopped())
                return SQLITE_INTERRUPT;
            CWriteTurns::GiveWay(kGiveWayMs);
            if (KeepScopeMetadataMatch(conn, mode, scopeId) == SQLITE_BUSY)
                result = SQLITE_BUSY;
            KeptCounts kept(*this, conn, mode, scopeId);
            CountsByField counts;
            if (int rc = kept.Read(wanted, counts); rc != SQLITE_OK)
                return rc;
            std::vector<std::string> missing;
            for (const std::string& field : wanted)
                if (!counts.count(field))
                    missing.push_back(field);
            if (missing.empty())
                continue;
            const Scope scope = ScopeOf(mode, scopeId, 0, 0, 0);
            ScopeMembers members;
            if (int rc = ReadScopeMembers(*this, conn, scope, nullptr, members); rc != SQLITE_OK)
                return rc;
            if (!kept.MarkFilling(missing)) {
                result = SQLITE_BUSY;   // a writer holds the file: nothing counted that could not be kept
                continue;
            }
            CountsByField made;
            const int rc = WholeScopeCount(*this, conn, scope, members, missing, metadataIds, &stop).Run(made);
            if (rc == SQLITE_INTERRUPT || stopped())
                return SQLITE_INTERRUPT;   // the marks set stay unfilled: nothing of it is read as kept
            if (rc != SQLITE_OK)
                return rc;
            CWriteTurns::GiveWay(kGiveWayMs);
            if (!kept.Store(made))
                result = SQLITE_BUSY;
        }
    }
    return result;
}

int CMainCatalog::QueryImagesBySql(DbConnection* conn, int64_t parentId, CPtrList* target, int32_t mode,
                                   std::string_view sql, const SqlArgList& args)
{
    int rc = ForEachImageBySql(conn, parentId, mode, sql, args, [&](CImageRecord* record) {
        if (target)
            target->Add(record);
        else
            delete record;
    });
    if (rc == SQLITE_OK && target) {
        target->SetIndexed(true);
        target->BuildIndex();
    }
    return rc;
}

int CMainCatalog::ForEachImageBySql(DbConnection* conn, int64_t parentId, int32_t mode, std::string_view sql,
                                    const SqlArgList& args, const std::function<void(CImageRecord*)>& row)
{
    return ForEachRowArgs(sql, args.data(), args.size(), conn, [&](const SqlRowView& view) {
        if (view.IsNull(2))
            return;
        auto* record = new CImageRecord;
        FillImageRecord(record, view);
        record->keywordsLength = view.Int(7);
        record->rating = view.Int(9);
        record->colorLabel = view.Int(10);
        if (mode == 0 || mode == 2) {
            record->mediumId = view.Int64(1);
            record->fileId = view.Int64(0);
            record->folderId = mode == 0 ? parentId : view.Int64(8);
        } else {
            record->sourceKind = mode;
            record->folderId = view.Int64(0);
        }
        row(record);
    });
}

namespace
{
// The library row's columns in the order ForEachImageBySql reads them. Where the metadata is
// left-joined and a picture has no metadata row yet (an import under way), the keyword length
// is -1: the grid then reads keywords, rating and label when it draws the cell.
std::string LibraryRowColumns(int32_t kind)
{
    return kind == 0 ? "select f.id,f.medien_id,f.filename,f.rotation,f.effectsAvailable,f.orig_breite,f.orig_hoehe,"
                       "case when e.files_id is null then -1 else length(e.keywords) end,f.folder_id,e.rating,"
                       "e.farblabel"
                     : "select f.id,0 as medien_id,f.filename,f.rotation,f.effectsAvailable,f.orig_breite,f.orig_hoehe,"
                       "case when e.vfolderdata_id is null then -1 else length(e.keywords) end,f.vfolder_id,e.rating,"
                       "e.farblabel";
}

// The library row's tables, its metadata joined, up to the "where" a caller adds "and ..." to.
std::string LibraryRowTables(int32_t kind)
{
    return kind == 0 ? " from files f, exifiptc e where e.files_id=f.id "
                     : " from vfolderdata f, vfolderexifiptc e where e.vfolderdata_id=f.id ";
}
}

std::string CMainCatalog::LibraryRowSelect(int32_t kind)
{
    return LibraryRowColumns(kind) + LibraryRowTables(kind);
}

std::string CMainCatalog::LibraryKeySelect(int32_t kind)
{
    return "select f.id" + LibraryRowTables(kind);
}

std::optional<int64_t> CMainCatalog::UnmatchedPictures(DbConnection* conn, int32_t mode, int64_t scopeId)
{
    return QueryInt64("select unmatched from filtercount_unmatched where mode=? and scope=?", {mode, scopeId}, conn);
}

int CMainCatalog::KeepScopeMetadataMatch(DbConnection* conn, int32_t mode, int64_t scopeId)
{
    if (mode != 0 && mode != 1)
        return SQLITE_MISUSE;
    if (UnmatchedPictures(conn, mode, scopeId))
        return SQLITE_OK;   // known, and kept in step since
    // Counted and stored in one transaction that takes the write lock only to store: a writer
    // that came between makes the store fail, and nothing is kept.
    NoWaitForWriters noWait(conn);
    if (int rc = BeginReadTransaction(conn); rc != SQLITE_OK)
        return rc;
    const std::string count =
        mode == 0 ? "select count(*) from files f where f.folder_id=? and "
                    "(select count(*) from exifiptc e where e.files_id=f.id)<>1"
                  : "select count(*) from vfolderdata f where f.vfolder_id=? and "
                    "(select count(*) from vfolderexifiptc e where e.vfolderdata_id=f.id)<>1";
    const std::optional<int64_t> unmatched = QueryInt64(count, {scopeId}, conn);
    int rc = unmatched ? Query("insert or ignore into filtercount_unmatched (mode,scope,unmatched) values (?,?,?)",
                               {mode, scopeId, *unmatched}, conn)
                       : SQLITE_ERROR;
    if (rc == SQLITE_OK)
        rc = CommitTransaction(conn);
    if (rc != SQLITE_OK) {
        RollbackTransaction(conn);
        return rc == SQLITE_BUSY_SNAPSHOT || rc == SQLITE_LOCKED ? SQLITE_BUSY : rc;
    }
    return SQLITE_OK;
}

std::string CMainCatalog::LibraryKeyQuery(DbConnection* conn, int32_t kind, int64_t scopeId, const std::string& sql,
                                          bool readsMetadata)
{
    // With exactly one metadata row a picture, the join neither leaves a picture out nor lists
    // one twice: the same keys in the same order come from the pictures' table alone.
    const std::string joined = LibraryKeySelect(kind);
    if (readsMetadata || !sql.starts_with(joined))
        return sql;
    const std::optional<int64_t> unmatched = UnmatchedPictures(conn, kind == 1 ? 1 : 0, scopeId);
    if (!unmatched || *unmatched != 0)
        return sql;
    return std::string("select f.id from ") + (kind == 1 ? "vfolderdata" : "files") + " f where 1 " +
           sql.substr(joined.size());
}

int CMainCatalog::ForEachKeyBySql(DbConnection* conn, std::string_view sql, const SqlArgList& args,
                                  const std::function<void(int64_t)>& key)
{
    return ForEachRowArgs(sql, args.data(), args.size(), conn, [&](const SqlRowView& view) { key(view.Int64(0)); });
}

int CMainCatalog::ReadKeysBySql(DbConnection* conn, std::string_view sql, const SqlArgList& args,
                                std::vector<int64_t>& keys)
{
    keys.clear();
    return ForEachKeyBySql(conn, sql, args, [&](int64_t key) { keys.push_back(key); });
}

int CMainCatalog::ReadImagesByKey(DbConnection* conn, int32_t kind, const std::vector<int64_t>& keys,
                                  const std::function<void(CImageRecord*)>& row)
{
    if (keys.empty())
        return SQLITE_OK;
    // The library's row, but its metadata joined where there is one: a file listed before its
    // metadata row is written still gets its cell.
    std::string sql = LibraryRowColumns(kind) +
                      (kind == 0 ? " from files f left join exifiptc e on e.files_id=f.id where f.id in ("
                                 : " from vfolderdata f left join vfolderexifiptc e on e.vfolderdata_id=f.id "
                                   "where f.id in (");
    SqlArgList args;
    args.reserve(keys.size());
    for (int64_t key : keys) {
        sql += args.empty() ? "?" : ",?";
        args.emplace_back(key);
    }
    sql += ")";
    // Mode 2 takes each file's folder from its row, as a folder's own query has it.
    return ForEachImageBySql(conn, 0, kind == 0 ? 2 : kind, sql, args, row);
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
