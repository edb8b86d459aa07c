/*
 * Brings texts of unknown encoding to UTF-8: a text that passes the validity check is kept byte
 * for byte, any other is read as code page 1252 and converted. Both conversion calls share this
 * path, FromUtf8 included, and differ in what they return. Output is bounded by the caller's
 * capacity and cut only between characters.
 */
#include "core/CUtf8Converter.h"
#include "core/AsciiText.h"

#include <cstring>
#include <string>

namespace {

// Code page 1252 bytes 0x80-0x9F; 0 where the code page has no character (kept as U+FFFD).
const char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Handles code points up to 0xFFFF, which covers the table and U+FFFD. For example, 0x20AC becomes
// E2 82 AC.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string FromCp1252(const char* text)
{
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        // Three ranges: ASCII is copied, 0x80 to 0x9F goes through the table, and from 0xA0 on the
        // byte equals its code point, so 0xE9 becomes C3 A9.
        if (*p < 0x80)
            out += static_cast<char>(*p);
        else if (*p < 0xA0)
            AppendUtf8(out, kCp1252High[*p - 0x80] ? kCp1252High[*p - 0x80] : 0xFFFD);
        else
            AppendUtf8(out, *p);
    }
    return out;
}

// Copies at most `capacity` bytes of a UTF-8 text without cutting a character; the count.
int32_t CopyWhole(const std::string& text, char* out, int32_t capacity)
{
    return static_cast<int32_t>(
        ascii::CopyBounded(out, text.data(), text.size(), capacity < 0 ? 0 : static_cast<size_t>(capacity)));
}

}  // namespace

CUtf8Converter::CUtf8Converter() = default;

CUtf8Converter::~CUtf8Converter() = default;

bool CUtf8Converter::IsValidUtf8(const char* text)
{
    if (!text)
        return true;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        const unsigned char c = *p;
        int follow = 0;
        // Bounds for the first following byte only; later ones may be anything from 0x80 to 0xBF.
        unsigned char low = 0x80, high = 0xBF;
        // Tab, LF and CR are the only control characters accepted; any other, and 0x7F, makes the
        // whole text invalid.
        if (c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0x7E)) {
            ++p;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            follow = 1;
        } else if (c == 0xE0) {
            follow = 2;
            // A smaller second byte would be an overlong form of a character that fits in two
            // bytes.
            low = 0xA0;
        } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
            follow = 2;
        } else if (c == 0xED) {
            follow = 2;
            // Keeps out the surrogates U+D800 to U+DFFF.
            high = 0x9F;
        } else if (c == 0xF0) {
            follow = 3;
            // Below 0x90 the character would fit in three bytes.
            low = 0x90;
        } else if (c >= 0xF1 && c <= 0xF3) {
            follow = 3;
        } else if (c == 0xF4) {
            follow = 3;
            // Keeps the value at or below U+10FFFF, the end of Unicode.
            high = 0x8F;
        } else {
            // Reached by stray continuation bytes, by C0 and C1, which could only start overlong
            // forms, and by F5 and above.
            return false;
        }
        ++p;
        for (int i = 0; i < follow; ++i, ++p) {
            const unsigned char b = *p;
            const unsigned char lo = i == 0 ? low : 0x80;
            const unsigned char hi = i == 0 ? high : 0xBF;
            if (b < lo || b > hi)
                return false;  // also a NUL in the middle of a sequence
        }
    }
    return true;
}

int32_t CUtf8Converter::ToUtf8(const char* text, char* out, int32_t capacity)
{
    if (!out)
        return 0;
    if (!text) {
        out[0] = 0;
        return 0;
    }
    const std::string converted = IsValidUtf8(text) ? std::string(text) : FromCp1252(text);
    CopyWhole(converted, out, capacity);
    // The size the whole text needs with its NUL, even when less was copied: a result above
    // `capacity` tells the caller that the text was cut. A null text gives 0, an empty one 1.
    return static_cast<int32_t>(converted.size() + 1);
}

int32_t CUtf8Converter::FromUtf8(const char* text, char* out, int32_t capacity)
{
    if (!out)
        return 0;
    if (!text) {
        out[0] = 0;
        return 0;
    }
    const std::string converted = IsValidUtf8(text) ? std::string(text) : FromCp1252(text);
    // Unlike ToUtf8, returns the count of bytes copied, so a cut does not show in the result.
    return CopyWhole(converted, out, capacity);
}
