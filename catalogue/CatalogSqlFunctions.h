// The program's scalar SQL functions, registered on every database handle:
//   dateityp(name)               the file's extension in upper case
//   dateitypequal(name, ext)     1 when the extension equals ext ignoring case, else 0
//   containskeyword(list, word)  1 when a comma-separated list holds the keyword
//   levenshtein(text, word)      1 when the text, or one of its words, is within a small
//                                edit distance of word (the fuzzy search condition)
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct sqlite3;

namespace CatalogSqlFunctions
{
// Registers the four functions on the handle; returns the first failing SQLite code or 0.
int Register(sqlite3* handle);

// The text dateityp gives for a name; nothing when the name is shorter than 3 characters.
std::optional<std::string> ExtensionOf(std::string_view name);
// The rule behind containskeyword, for texts that are present.
bool ContainsKeyword(std::string_view list, std::string_view word);
// Edit distance of two texts, ignoring ASCII case.
int EditDistance(std::string_view a, std::string_view b);
// The rule behind levenshtein.
bool FuzzyMatches(std::string_view text, std::string_view word);
}
