/*
 * Pins the text-matching helpers of CPhoneticKey with fixed words and expected results: two
 * phonetic codes, an edit distance, a set test and the text a key keeps. Both coders write into a
 * caller's string, but Soundex returns the code's length while ColognePhonetics returns 0.
 */
#include "search/CPhoneticKey.h"

#include <gtest/gtest.h>

#include <string>

TEST(CPhoneticKey, SoundexExamples)
{
    struct Case { const char* word; int32_t length; bool census; const char* code; int32_t result; };
    // Census mode lets s and c merge across the h in Ashcraft (A261), otherwise both count (A226).
    // Length 0 gives four characters, 2 is raised to 4, 12 is cut to 10, and census keeps 4 even
    // when asked for 6.
    const Case cases[] = {
        {"Robert", 0, false, "R163", 4},     {"Rupert", 0, false, "R163", 4},
        {"Tymczak", 0, true, "T522", 4},     {"Honeyman", 0, true, "H555", 4},
        {"Ashcraft", 0, true, "A261", 4},    {"Ashcraft", 0, false, "A226", 4},
        {"Pfister", 0, true, "P236", 4},     {"Pfister", 0, false, "F236", 4},
        {"Lloyd", 12, false, "L300000000", 10},
        {"Lloyd", 2, false, "L300", 4},      {"Lloyd", 6, true, "L300", 4},
        {"  knight", 0, false, "N300", 4},   {"1234", 0, false, "", 0},
    };
    CPhoneticKey key;
    for (const auto& c : cases) {
        // Preset so that a call leaving the output untouched fails, notably for "1234", which must
        // empty it.
        std::string out = "stale";
        EXPECT_EQ(key.Soundex(out, c.word, c.length, c.census), c.result) << c.word;
        EXPECT_EQ(out, c.code) << c.word << " census " << c.census;
    }
    std::string out = "stale";
    EXPECT_EQ(key.Soundex(out, nullptr, 0, false), 0);
    EXPECT_EQ(out, "");
}

TEST(CPhoneticKey, ColognePhoneticsExamples)
{
    struct Case { const char* word; const char* code; };
    // The split literals end the hex escape, which would otherwise swallow the following d or e as
    // hex digits.
    const Case cases[] = {
        {"M\xFCller-L\xFC" "denscheidt", "65752682"},   // lower-case umlauts carry no code
        {"Wikipedia", "3412"},
        {"Breschnew", "17863"},
        {"Mama", "6"},
        {"Anna", "06"},
        {"Xaver", "4837"},
        {"Christoph", "47823"},
        {"Stra\xDF" "e", "8278"},
    };
    CPhoneticKey key;
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(key.ColognePhonetics(c.word, out, 0), 0);
        EXPECT_EQ(out, c.code) << c.word;
    }
}

TEST(CPhoneticKey, EditDistanceIgnoresCaseAndHasNoLengthLimit)
{
    CPhoneticKey key;
    // Drop the f, append an n: two edits.
    EXPECT_EQ(key.EditDistance("flaw", 4, "lawn", 4), 2u);
    EXPECT_EQ(key.EditDistance("abc", 3, "ABC", 3), 0u);
    EXPECT_EQ(key.EditDistance("", 0, "abc", 3), 3u);
    const std::string longText(10000, 'a');
    std::string other = longText;
    other[5000] = 'b';
    EXPECT_EQ(key.EditDistance(longText.c_str(), 10000, other.c_str(), 10000), 1u);
    EXPECT_EQ(key.EditDistance("", 0, longText.c_str(), 10000), 10000u);
}

TEST(CPhoneticKey, SetMembershipAndTheKeptText)
{
    CPhoneticKey key;
    EXPECT_TRUE(key.IsInSet("CKQ", 'K'));
    EXPECT_FALSE(key.IsInSet("CKQ", 'X'));
    // A strchr-style lookup would match the set's own terminator here.
    EXPECT_FALSE(key.IsInSet("CKQ", '\0'));
    EXPECT_EQ(CPhoneticKey("Hausnummer", 4).Text(), "Haus");
    // Length 0 means the whole string, not an empty one.
    EXPECT_EQ(CPhoneticKey("Haus", 0).Text(), "Haus");
}
