/*
 * Turns words into Soundex or Cologne codes, so that words of similar sound can be compared as
 * equal strings, and counts the edits between two texts. These functions work on their arguments
 * and do not use the text the constructor stores. Letters are folded to upper case by a helper
 * that knows only a to z. The Cologne code matches its extra letters as single bytes, so it needs
 * one-byte text.
 */
#include "search/CPhoneticKey.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr unsigned char kAUml = 0xC4, kOUml = 0xD6, kUUml = 0xDC, kSharpS = 0xDF;
constexpr char kNoCode = '#';   // stands in for a first H or W, which takes no code

char Upper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

char SoundexDigit(char c)
{
    switch (c) {
    case 'B': case 'P': case 'F': case 'V': return '1';
    case 'C': case 'S': case 'G': case 'J': case 'K': case 'Q': case 'X': case 'Z': return '2';
    case 'D': case 'T': return '3';
    case 'L': return '4';
    case 'M': case 'N': return '5';
    case 'R': return '6';
    case ' ': case kNoCode: return c;
    default: return '0';   // vowels, Y, H, W
    }
}

bool IsCologneLetter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == kAUml || c == kOUml
           || c == kUUml || c == kSharpS;
}

bool In(const char* set, char c)
{
    // strchr also finds the terminator of the set, so a zero character has to be ruled out first.
    return c != '\0' && std::strchr(set, c) != nullptr;
}

}  // namespace

CPhoneticKey::CPhoneticKey() = default;

CPhoneticKey::CPhoneticKey(const char* source, int32_t length)
{
    if (source == nullptr)
        return;
    // A length of zero or less means the source is zero-terminated. A positive length is an upper
    // limit: copying still stops at an earlier zero, and at kMaxText.
    size_t n = length > 0 ? size_t(length) : std::strlen(source);
    n = std::min<size_t>(n, kMaxText);
    text.assign(source, strnlen(source, n));
}

CPhoneticKey::~CPhoneticKey() = default;

int32_t CPhoneticKey::Soundex(std::string& output, const char* word, int32_t length, bool census)
{
    output.clear();
    // A requested length of 0 means 4, and others are held to 4..10, so 2 gives 4 and 20 gives 10.
    // The census variant is fixed at 4.
    int32_t codeLength = census ? 4 : (length == 0 ? 4 : length);
    codeLength = std::clamp(codeLength, 4, 10);
    if (word == nullptr)
        return 0;

    // Only the first 31 characters count. Characters other than letters become spaces, and a word
    // with nothing else yields an empty code and 0.
    std::string s(word, strnlen(word, 31));
    for (char& c : s) {
        c = Upper(c);
        if (c < 'A' || c > 'Z')
            c = ' ';
    }
    s.erase(0, s.find_first_not_of(' ') == std::string::npos ? s.size() : s.find_first_not_of(' '));
    if (s.empty())
        return 0;

    // Rewrites letter groups by sound before coding, which can also change the first letter:
    // KNIGHT becomes NIHT and codes as N300, while the census variant keeps the K and gives K523.
    if (!census) {
        if (s.rfind("PS", 0) == 0 || s.rfind("PF", 0) == 0)
            s.erase(0, 1);
        for (size_t i = 0; i + 1 < s.size();) {
            const std::string pair = s.substr(i, 2);
            const std::string triple = s.substr(i, 3);
            if (pair == "DG" || pair == "GH" || pair == "KN" || pair == "GN") {
                s.erase(i, 1);
                i += 1;
            } else if (pair == "MB") {
                s.erase(i + 1, 1);
                i += 1;
            } else if (pair == "PH") {
                s.replace(i, 2, "F");
                i += 1;
            } else if (triple == "TCH") {
                s.erase(i, 1);
                i += 2;
            } else if (triple == "MPS" || triple == "MPT" || triple == "MPZ") {
                s.erase(i + 1, 1);
                i += 2;
            } else {
                ++i;
            }
        }
    }

    const char first = s[0];
    if (first == 'H' || first == 'W')
        s[0] = kNoCode;

    std::string coded;
    for (size_t i = 0; i < s.size(); ++i) {
        // The census variant lets codes on both sides of an H or W merge.
        if (census && i > 0 && (s[i] == 'H' || s[i] == 'W'))
            continue;
        coded += SoundexDigit(s[i]);
    }
    // Equal neighbouring digits merge before the zeros are dropped, so a vowel keeps two equal
    // digits apart. ASHCRAFT gives 02026013 and finally A226; the census variant skips the H, lets
    // S and C merge, and gives A261.
    std::string collapsed;
    for (char c : coded)
        if (collapsed.empty() || collapsed.back() != c)
            collapsed += c;
    std::string code(1, collapsed[0]);
    for (size_t i = 1; i < collapsed.size(); ++i)
        if (collapsed[i] != ' ' && collapsed[i] != '0')
            code += collapsed[i];
    // Pads short codes with zeros and cuts long ones. The first position held only a digit for
    // merging and now receives the letter itself.
    code.resize(size_t(codeLength), '0');
    code[0] = first;
    output = code;
    return codeLength;
}

int32_t CPhoneticKey::ColognePhonetics(const char* word, std::string& output, int32_t)
{
    output.clear();
    if (word == nullptr)
        return 0;
    std::string w(word);
    for (char& c : w)
        c = Upper(c);
    const std::string sharpS(1, char(kSharpS));
    const std::string setSZ = "SZ" + sharpS;
    const std::string setCSZ = "CSZ" + sharpS;
    const std::string vowels = std::string("AEIJOUY") + char(kAUml) + char(kOUml) + char(kUUml);

    std::string raw;
    for (size_t i = 0; i < w.size(); ++i) {
        const char c = w[i];
        if (!IsCologneLetter(static_cast<unsigned char>(c)))
            continue;
        // The neighbours come from the unfiltered word, so a letter after a space or hyphen counts
        // as the start of a word.
        const char prev = i == 0 ? ' ' : w[i - 1];
        const char next = i + 1 < w.size() ? w[i + 1] : ' ';
        const bool atStart = i == 0 || !IsCologneLetter(static_cast<unsigned char>(prev));
        if (In(vowels.c_str(), c))
            raw += '0';
        else if (c == 'B')
            raw += '1';
        else if (In("FVW", c))
            raw += '3';
        else if (In("GKQ", c))
            raw += '4';
        else if (c == 'L')
            raw += '5';
        else if (In("MN", c))
            raw += '6';
        else if (c == 'R')
            raw += '7';
        else if (In(setSZ.c_str(), c))
            raw += '8';
        else if (c == 'C') {
            // C depends on its neighbours: at a word start or after most letters it is 4 before
            // certain letters and 8 otherwise, but after S, Z or sharp s it is 8.
            if (atStart)
                raw += In("AHKLOQRUX", next) ? '4' : '8';
            else if (In(setSZ.c_str(), prev))
                raw += '8';
            else
                raw += In("AHKOQUX", next) ? '4' : '8';
        } else if (c == 'D' || c == 'T')
            raw += In(setCSZ.c_str(), next) ? '8' : '2';
        else if (c == 'P')
            raw += next == 'H' ? '3' : '1';
        else if (c == 'X')
            raw += In("CKQ", prev) ? "8" : "48";
    }
    // Drops repeated digits, and zeros except at the very start. SCHMIDT gives the raw digits
    // 886022 and ends as 862; ABER keeps its leading vowel and gives 017.
    for (char digit : raw) {
        const char last = output.empty() ? ' ' : output.back();
        if (digit == last)
            continue;
        if (digit == '0' && !output.empty())
            continue;
        output += digit;
    }
    return 0;
}

bool CPhoneticKey::IsInSet(const char* set, char character)
{
    return set != nullptr && In(set, character);
}

// Counts the insertions, deletions and replacements that turn one text into the other, ignoring
// the case of a to z: "Meier" and "MAYER" are 2 apart. A null text or negative length counts as
// empty, so the result is the other length. Positive lengths must not exceed their buffers.
uint32_t CPhoneticKey::EditDistance(const char* first, int32_t firstLength, const char* second,
                                    int32_t secondLength)
{
    const size_t n = first ? size_t(std::max(firstLength, 0)) : 0;
    const size_t m = second ? size_t(std::max(secondLength, 0)) : 0;
    // Two rows replace the full table: `row` holds the distances for the letters of `first`
    // handled so far, `next` those with one more.
    std::vector<uint32_t> row(m + 1), next(m + 1);
    for (size_t j = 0; j <= m; ++j)
        row[j] = uint32_t(j);
    for (size_t i = 0; i < n; ++i) {
        next[0] = uint32_t(i + 1);
        for (size_t j = 0; j < m; ++j) {
            const uint32_t cost = Upper(first[i]) == Upper(second[j]) ? 0 : 1;
            next[j + 1] = std::min({next[j] + 1, row[j + 1] + 1, row[j] + cost});
        }
        std::swap(row, next);
    }
    return row[m];
}
