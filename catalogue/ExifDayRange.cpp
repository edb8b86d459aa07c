/*
 * Turns a day or any prefix into a half-open text range; Of only formats the day and leaves the
 * bounds to OfPrefix.
 */
#include "catalogue/ExifDayRange.h"

#include <cstdio>

ExifDayRange ExifDayRange::Of(int32_t year, int32_t month, int32_t day)
{
    char text[48];
    std::snprintf(text, sizeof text, "%04d:%02d:%02d", year, month, day);
    return OfPrefix(text);
}

ExifDayRange ExifDayRange::OfPrefix(std::string_view prefix)
{
    // Texts compare byte by byte: the successor drops trailing 0xFF bytes and raises the last
    // byte left.
    ExifDayRange range{std::string(prefix), std::string(prefix), true};
    while (!range.after.empty() && static_cast<unsigned char>(range.after.back()) == 0xFF)
        range.after.pop_back();
    // An empty prefix also ends here, unbounded; otherwise "2021:03:09" gives "2021:03:0:", as ':'
    // follows '9'.
    if (range.after.empty())
        range.bounded = false;
    else
        range.after.back() = char(static_cast<unsigned char>(range.after.back()) + 1);
    return range;
}

bool ExifDayRange::MatchesLikeExactly(std::string_view prefix)
{
    // A letter fails because LIKE 'a%' also matches "A1", which sorts outside the range from "a"
    // to "b".
    for (char c : prefix)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '%' || c == '_')
            return false;
    return true;
}
