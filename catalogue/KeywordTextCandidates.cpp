/*
 * Turns search terms into one FTS5 MATCH expression, picking for each term the trigrams rare
 * enough to narrow the rows. A term is cut into UTF-8 characters, its trigrams are quoted and
 * counted through the caller's callback, and the rare ones are joined by AND; the terms' parts are
 * then joined by OR. A single term too short for a trigram empties the whole result.
 */
#include "catalogue/KeywordTextCandidates.h"

#include <algorithm>
#include <map>

// The LIMIT belongs to the inner select, where it ends the scan early; the outer count yields one
// row whatever the limit.
const char* const KeywordTextCandidates::kCountStatement =
    "SELECT count(*) FROM (SELECT 1 FROM exifiptc_keywordtext WHERE exifiptc_keywordtext MATCH ? LIMIT ?)";

namespace
{
// The term's characters as UTF-8 pieces (a continuation byte stays with its lead byte).
std::vector<std::string_view> Characters(std::string_view term)
{
    std::vector<std::string_view> characters;
    size_t start = 0;
    for (size_t i = 1; i <= term.size(); ++i)
        if (i == term.size() || (static_cast<unsigned char>(term[i]) & 0xC0) != 0x80) {
            characters.push_back(term.substr(start, i - start));
            start = i;
        }
    return characters;
}
}

std::string KeywordTextCandidates::Quoted(std::string_view text)
{
    std::string quoted = "\"";
    for (char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + '"';
}

std::string KeywordTextCandidates::MatchQuery(const std::vector<std::string>& terms, const RowCount& rows)
{
    std::map<std::string, int64_t> counted;   // terms often share trigrams
    std::string query;
    for (const std::string& term : terms) {
        const std::vector<std::string_view> characters = Characters(term);
        if (characters.size() < 3)
            return {};
        std::vector<std::string> rare;
        if (characters.size() > 3) {
            for (size_t i = 0; i + 3 <= characters.size(); ++i) {
                // The pieces are views into term, so pointer differences are byte offsets: "äbcd"
                // gives four bytes from 0, then three from 2.
                const std::string trigram = Quoted(term.substr(
                    characters[i].data() - term.data(),
                    characters[i + 2].data() + characters[i + 2].size() - characters[i].data()));
                auto known = counted.find(trigram);
                if (known == counted.end())
                    known = counted.emplace(trigram, rows(trigram, kCommon)).first;
                // Repeats are dropped: "aaaa" yields "aaa" twice but asks for it once.
                if (known->second < kCommon && std::find(rare.begin(), rare.end(), trigram) == rare.end())
                    rare.push_back(trigram);
            }
        }
        std::string asked;
        if (rare.empty()) {
            asked = Quoted(term);
        } else {
            for (const std::string& trigram : rare)
                asked += (asked.empty() ? "" : " AND ") + trigram;
            if (rare.size() > 1)
                asked = "(" + asked + ")";
        }
        query += (query.empty() ? "" : " OR ") + asked;
    }
    return query;
}
