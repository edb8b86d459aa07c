/*
 * Adds four functions to an SQLite connection for file types, keyword lists and tolerant text
 * search. SQLite calls the wrappers with its own values; they check the arguments, pass plain text
 * to the public functions and hand back a text, 1, 0 or NULL. A NULL result as a WHERE condition
 * selects no row, just like 0. Matching works on bytes and folds the case of A to Z alone, so the
 * two cases of an accented UTF-8 letter count as different.
 */
#include "catalogue/CatalogSqlFunctions.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

// Leading and trailing blanks go, and every carriage return and line feed anywhere.
std::string TrimKeyword(std::string_view part)
{
    std::string text;
    text.reserve(part.size());
    for (char c : part)
        if (c != '\r' && c != '\n')
            text.push_back(c);
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return {};
    size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

// SQLite owns the returned text and gives null for an SQL NULL; a number is converted to text.
const char* TextArg(sqlite3_value* value)
{
    return reinterpret_cast<const char*>(sqlite3_value_text(value));
}

// The extension of the first argument; nothing (and the result set to NULL) when it is not
// a text of at least 3 characters.
std::optional<std::string> ExtensionArgument(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    const char* name = argc >= 1 && sqlite3_value_type(argv[0]) == SQLITE_TEXT ? TextArg(argv[0]) : nullptr;
    auto ext = name ? CatalogSqlFunctions::ExtensionOf(name) : std::nullopt;
    if (!ext)
        sqlite3_result_null(context);
    return ext;
}

void DateityP(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    // ext ends with this function, so SQLITE_TRANSIENT makes SQLite take its own copy.
    if (auto ext = ExtensionArgument(context, argc, argv))
        sqlite3_result_text(context, ext->data(), int(ext->size()), SQLITE_TRANSIENT);
}

void DateitypEqual(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    auto ext = ExtensionArgument(context, argc, argv);
    // The result was already set to NULL by ExtensionArgument.
    if (!ext)
        return;
    // A missing or non-text second argument matches nothing.
    const char* wanted = argc >= 2 && sqlite3_value_type(argv[1]) == SQLITE_TEXT ? TextArg(argv[1]) : nullptr;
    sqlite3_result_int(context, wanted && EqualsNoCase(*ext, wanted) ? 1 : 0);
}

void ContainsKeywordFn(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (argc < 2 || sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
        sqlite3_result_null(context);
        return;
    }
    const char* list = TextArg(argv[0]);
    const char* word = TextArg(argv[1]);
    if (!list || !word) {
        sqlite3_result_null(context);
        return;
    }
    sqlite3_result_int(context, CatalogSqlFunctions::ContainsKeyword(list, word) ? 1 : 0);
}

// Despite its name it gives 1 or 0 for a match within the tolerance, not the distance.
void LevenshteinFn(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (argc < 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const char* text = TextArg(argv[0]);
    const char* word = TextArg(argv[1]);
    if (!text || !word) {
        sqlite3_result_null(context);
        return;
    }
    sqlite3_result_int(context, CatalogSqlFunctions::FuzzyMatches(text, word) ? 1 : 0);
}
}

namespace CatalogSqlFunctions
{
// "photo.jpg" gives "JPG"; without a dot the whole name counts, so "readme" gives "README".
std::optional<std::string> ExtensionOf(std::string_view name)
{
    if (name.size() < 3)
        return std::nullopt;
    name = name.substr(0, std::min<size_t>(name.size(), 259));
    size_t dot = name.rfind('.');
    std::string_view ext = dot == std::string_view::npos ? name : name.substr(dot + 1);
    std::string result(ext);
    std::transform(result.begin(), result.end(), result.begin(), UpperAscii);
    return result;
}

// The list's parts are trimmed but word is not, so a word with an outer blank matches nothing.
// "Beach, Sunset" contains "sunset".
bool ContainsKeyword(std::string_view list, std::string_view word)
{
    // A list of a single keyword (no comma) never matches: the rule the keyword counts use.
    if (list.empty() || word.empty() || list.find(',') == std::string_view::npos)
        return false;
    size_t start = 0;
    // The <= lets a list ending in a comma reach its empty last part, which is skipped, and then
    // the break.
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string_view part = list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (!part.empty() && EqualsNoCase(TrimKeyword(part), word))
            return true;
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return false;
}

// Keeps a single row of the distance table: before row[j] is overwritten it holds the value from
// the row above, and diagonal holds that row's value for j-1. "cat" and "cut" differ by 1, two
// swapped neighbours by 2.
int EditDistance(std::string_view a, std::string_view b)
{
    // The shorter text sets the row's length; the distance is the same both ways.
    if (a.size() < b.size())
        std::swap(a, b);
    std::vector<int> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = int(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (size_t j = 1; j <= b.size(); ++j) {
            int above = row[j];
            int cost = LowerAscii(a[i - 1]) == LowerAscii(b[j - 1]) ? 0 : 1;
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + cost});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Tries the plain substring test first, then the whole text and then each token within the
// tolerance. "landscape" has 9 letters and so allows 9/4 = 2 errors, enough for "landscpae".
bool FuzzyMatches(std::string_view text, std::string_view word)
{
    // Words longer than this are compared exactly: the distance table grows with both sizes.
    constexpr size_t kMaxFuzzyWord = 256;
    std::string lowerWord = TrimKeyword(word);
    if (lowerWord.empty())
        return false;
    std::transform(lowerWord.begin(), lowerWord.end(), lowerWord.begin(), LowerAscii);
    std::string lowerText(text.substr(0, std::min<size_t>(text.size(), 32767)));
    std::transform(lowerText.begin(), lowerText.end(), lowerText.begin(), LowerAscii);
    if (lowerText.find(lowerWord) != std::string::npos)
        return true;
    if (lowerWord.size() > kMaxFuzzyWord)
        return false;
    // About one typing error per four letters, at least one.
    const int allowed = std::max<int>(1, int(lowerWord.size() / 4));
    auto isSeparator = [](char c) {
        return c == ' ' || c == ',' || c == ';' || c == '\t' || c == '\r' || c == '\n' || c == '.' ||
               c == '/' || c == '-' || c == '_' || c == '(' || c == ')';
    };
    // Comparing the whole text lets a word with a blank match: "new yrok" is 2 away from "new
    // york", which allows 2.
    if (lowerText.size() <= kMaxFuzzyWord && EditDistance(lowerText, lowerWord) <= allowed)
        return true;
    size_t i = 0;
    while (i < lowerText.size()) {
        while (i < lowerText.size() && isSeparator(lowerText[i]))
            ++i;
        size_t end = i;
        while (end < lowerText.size() && !isSeparator(lowerText[end]))
            ++end;
        if (end > i && end - i <= kMaxFuzzyWord) {
            std::string_view token(lowerText.data() + i, end - i);
            // The distance is never less than the difference in length, so this skips tokens that
            // cannot match without building a table.
            size_t diff = token.size() > lowerWord.size() ? token.size() - lowerWord.size() : lowerWord.size() - token.size();
            if (int(diff) <= allowed && EditDistance(token, lowerWord) <= allowed)
                return true;
        }
        i = end;
    }
    return false;
}

// Functions belong to one connection, so each connection that uses them needs this call. On an
// error the functions registered before it stay.
int Register(sqlite3* handle)
{
    struct Entry { const char* name; void (*fn)(sqlite3_context*, int, sqlite3_value**); };
    static const Entry kFunctions[] = {
        {"dateityp", DateityP},
        {"dateitypequal", DateitypEqual},
        {"containskeyword", ContainsKeywordFn},
        {"levenshtein", LevenshteinFn},
    };
    for (const Entry& e : kFunctions) {
        // -1 accepts any number of arguments, which is why the wrappers check argc; DETERMINISTIC
        // promises SQLite the same result for the same arguments.
        int rc = sqlite3_create_function(handle, e.name, -1, SQLITE_ANY | SQLITE_DETERMINISTIC, nullptr, e.fn,
                                         nullptr, nullptr);
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}
}
