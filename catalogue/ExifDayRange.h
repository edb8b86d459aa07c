// The stored dates that start with a given text, as a range of the date column: from the text
// itself up to the first text after every text that starts with it. Asked as
// "datum>=? and datum<?", the date index answers a day's question with the day's rows alone,
// where substr(datum,1,10)=? or a LIKE on the date would read every row.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct ExifDayRange
{
    std::string first;   // the prefix itself
    std::string after;   // the least text that sorts after every text starting with the prefix
    bool bounded = true; // false when no such text exists (a prefix of 0xFF bytes only)

    // The day as the Exif date writes it, "YYYY:MM:DD".
    static ExifDayRange Of(int32_t year, int32_t month, int32_t day);
    static ExifDayRange OfPrefix(std::string_view prefix);
    // True when LIKE 'prefix%' (which ignores the case of ASCII letters) matches exactly the
    // texts of the range: the prefix holds no letter and no LIKE wildcard.
    static bool MatchesLikeExactly(std::string_view prefix);
};
