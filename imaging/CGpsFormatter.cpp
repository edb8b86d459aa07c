/*
 * Turns texts in degrees, minutes and seconds into decimal degrees and back. ParseDms collects
 * digits until a unit letter claims them and takes the sign from the hemisphere letter. Format
 * splits the value in floating point, while FormatRounded splits a whole count of hundredths of a
 * second. Both write into the same member buffer, so a returned text lasts only until the next
 * call of either on that object.
 */
#include "imaging/CGpsFormatter.h"

#include "imaging/MetadataNumbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The decimal value at the start of a text, C locale; 0 when there is none.
double LeadingNumber(const char* begin, const char* end)
{
    while (begin < end && *begin == ' ')
        ++begin;
    if (begin < end && *begin == '+')
        ++begin;
    double value = 0.0;
    // A failed or out-of-range conversion leaves value at 0. The fixed format takes no exponent,
    // so "1e5" reads as 1, but it does accept "inf" and "nan", hence the finite check.
    std::from_chars(begin, end, value, std::chars_format::fixed);
    return std::isfinite(value) ? value : 0.0;
}


}  // namespace

CGpsFormatter::CGpsFormatter()
{
    text[0] = '\0';
}

CGpsFormatter::~CGpsFormatter() = default;

// "N 48d 51m 23.45s" gives 48 + 51 / 60 + 23.45 / 3600, about 48.856514. An out value is written
// only when its part occurs in the text; otherwise the caller's old value stays.
double CGpsFormatter::ParseDms(const char* input, int latitude, int* degrees, int* minutes, int* seconds,
                               char* hemisphere)
{
    double d = 0.0, m = 0.0, s = 0.0;
    char letter = '\0';
    std::string pending;
    for (const char* p = input != nullptr ? input : ""; *p != '\0'; ++p) {
        const char c = *p;
        if (c == ' ') {
            pending.clear();
        } else if ((c >= '0' && c <= '9') || c == '.' || c == ',') {
            pending += c;
        } else if (!pending.empty()) {
            const double value = LeadingNumber(pending.data(), pending.data() + pending.size());
            if (c == 'd') {
                d = value;
                if (degrees != nullptr)
                    *degrees = MetadataNumbers::ClampToInt(value);
            } else if (c == 'm') {
                m = value;
                if (minutes != nullptr)
                    *minutes = MetadataNumbers::ClampToInt(value);
            } else if (c == 's') {
                s = value;
                if (seconds != nullptr)
                    *seconds = MetadataNumbers::ClampToInt(value);
            }
            pending.clear();
        } else if (letter == '\0') {
            // Only the first character with no digits waiting is kept, so the letter may stand
            // before or after the numbers.
            letter = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
            if (hemisphere != nullptr)
                *hemisphere = letter;
        }
    }
    double result = d + m / 60.0 + s / 3600.0;
    if ((latitude && letter == 'S') || (!latitude && letter == 'W'))
        result = -result;
    return result;
}

const char* CGpsFormatter::Format(const char* decimalText, int latitude)
{
    const char* begin = decimalText != nullptr ? decimalText : "";
    const char* end = begin + std::strlen(begin);
    // A sign, then the number; from_chars takes no '+'.
    while (begin < end && *begin == ' ')
        ++begin;
    bool negative = begin < end && *begin == '-';
    double v = LeadingNumber(begin + (negative ? 1 : 0), end);
    if (negative)
        v = -v;
    const char letter = latitude ? (v > 0 ? 'N' : 'S') : (v > 0 ? 'E' : 'W');
    const int wholeDegrees = MetadataNumbers::ClampToInt(v);
    // For a negative position the minutes and seconds come out negative too; std::abs drops those
    // signs below because the letter already carries them.
    const double minutes = (v - wholeDegrees) * 60.0;
    const double seconds = (minutes - std::trunc(minutes)) * 60.0;
    std::snprintf(text, sizeof text, "%c %dd %dm %ds", letter, std::abs(wholeDegrees),
                  std::abs(MetadataNumbers::ClampToInt(minutes)), std::abs(MetadataNumbers::ClampToInt(seconds)));
    return text;
}

const char* CGpsFormatter::FormatRounded(const char* decimalText, int latitude)
{
    const char* begin = decimalText != nullptr ? decimalText : "";
    const char* end = begin + std::strlen(begin);
    while (begin < end && *begin == ' ')
        ++begin;
    const bool negative = begin < end && *begin == '-';
    double v = LeadingNumber(begin + (negative ? 1 : 0), end);
    if (negative)
        v = -v;
    const char letter = latitude ? (v > 0 ? 'N' : 'S') : (v > 0 ? 'E' : 'W');
    // Whole hundredths of a second; a position never exceeds a few hundred degrees, larger
    // values are held at the top so that the count cannot overflow.
    const double magnitude = std::fmin(std::fabs(v), 1.0e9);
    // Rounding once, before the split, lets carries run through: 9.999999 becomes 3600000
    // hundredths and prints as 10d 0m 0.00s, never as 60 seconds. Likewise 48.8565139 becomes
    // 17588345, which splits into 48d 51m 23.45s.
    const long long hundredths = std::llround(magnitude * 360000.0);
    const long long degrees = hundredths / 360000;
    const long long minutes = hundredths % 360000 / 6000;
    const long long seconds = hundredths % 6000;
    std::snprintf(text, sizeof text, "%c %lldd %lldm %lld.%02llds", letter, degrees, minutes, seconds / 100,
                  seconds % 100);
    return text;
}
