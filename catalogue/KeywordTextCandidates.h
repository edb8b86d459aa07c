// The question a keyword text search asks of the trigram table of the keyword texts
// ("exifiptc_keywordtext"): a MATCH expression whose rows are a superset of the rows whose text
// holds any of the search terms (the table folds case, LIKE only ASCII case), so that the LIKE
// conditions still decide every hit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class KeywordTextCandidates
{
public:
    // A trigram in this many rows or more narrows little: its rows are counted up to here only.
    static constexpr int64_t kCommon = 20000;

    // The rows of a MATCH expression, counted up to a limit.
    using RowCount = std::function<int64_t(const std::string& match, int64_t limit)>;

    // The MATCH expression for rows that may hold any of the terms; empty when a term has fewer
    // than three characters (it has no trigram: the caller reads every row instead).
    // A term asks for its rarer trigrams only, those in fewer than kCommon rows: a trigram that
    // most texts share (the "Key" of "Keyword199") would hand over most of the table's rows for
    // nothing. Without such a trigram the term asks for itself as a phrase.
    static std::string MatchQuery(const std::vector<std::string>& terms, const RowCount& rows);

    // The text as one FTS5 string: in double quotes, each of its double quotes doubled.
    static std::string Quoted(std::string_view text);

    // The statement that counts a MATCH expression's rows up to a limit (the two bound values).
    static const char* const kCountStatement;
};
