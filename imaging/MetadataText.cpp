/*
 * Turns text bytes of differing encodings into UTF-8 and fits them into fixed, zero-terminated
 * areas. StoreText ties the parts together: it ends the input at its first zero, checks it as
 * UTF-8, converts it from Windows-1252 if that fails, and cuts the result at a character boundary.
 * The size limits given to the storing functions exclude the terminator, so an area needs one byte
 * more. The remaining helpers measure, compare and trim text.
 */
#include "imaging/MetadataText.h"

#include "core/XmlText.h"

#include <cstring>
#include <string>

namespace MetadataText {

namespace {
// Windows-1252 0x80..0x9F; 0 marks the unassigned codes.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039,
    0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

}  // namespace

void AppendCodePoint(uint32_t cp, std::string& out)
{
    xmltext::AppendCodePoint(cp, out);
}

bool IsValidUtf8(const uint8_t* s, size_t n)
{
    size_t i = 0;
    while (i < n) {
        uint8_t c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t extra;
        uint8_t low = 0x80, high = 0xBF;   // range of the first continuation byte
        // C0 and C1 could only start overlong forms, and 80 to BF are continuation bytes without a
        // lead, so these fall through to the rejection.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            // The narrowed ranges refuse overlong forms (after E0 and F0), surrogates (after ED)
            // and values above U+10FFFF (after F4).
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        // The sequence must be complete before its bytes are read: E2 82 at the very end has n - i
        // = 2 and extra = 2, so it is invalid.
        if (n - i <= extra)
            return false;
        if (s[i + 1] < low || s[i + 1] > high)
            return false;
        for (size_t k = 2; k <= extra; ++k)
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

void AppendCp1252AsUtf8(const uint8_t* bytes, size_t length, std::string& out)
{
    // Only a first estimate: the euro sign, byte 0x80, takes three bytes in UTF-8, and the string
    // then grows by itself.
    out.reserve(out.size() + length * 2);
    for (size_t i = 0; i < length; ++i) {
        uint8_t c = bytes[i];
        uint32_t cp = c;
        if (c >= 0x80 && c < 0xA0)
            cp = kCp1252High[c - 0x80] != 0 ? kCp1252High[c - 0x80] : 0xFFFD;
        AppendCodePoint(cp, out);
    }
}

void AppendUtf16AsUtf8(const uint8_t* bytes, size_t length, bool bigEndian, std::string& out)
{
    auto unit = [&](size_t i) {
        return bigEndian ? uint32_t(bytes[2 * i] << 8 | bytes[2 * i + 1]) : uint32_t(bytes[2 * i + 1] << 8 | bytes[2 * i]);
    };
    // An odd last byte is ignored.
    const size_t units = length / 2;
    for (size_t i = 0; i < units; ++i) {
        uint32_t u = unit(i);
        if (u == 0)
            break;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of i
            // passes over the low half.
            AppendCodePoint(0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00), out);
            ++i;
        } else {
            // A surrogate without its partner becomes U+FFFD, and the unit after it is still read
            // on its own.
            AppendCodePoint(u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u, out);
        }
    }
}

size_t Utf8CutLength(const char* text, size_t length, size_t maxBytes)
{
    if (length <= maxBytes)
        return length;
    // text[cut] is the first byte left out. For 61 C3 A9 and a limit of 2 it is A9, a continuation
    // byte, so cut drops to 1 and the whole character goes.
    size_t cut = maxBytes;
    // Step back over continuation bytes to the start of the split character.
    while (cut > 0 && (static_cast<uint8_t>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

size_t StoreText(char* area, size_t maxBytes, const uint8_t* bytes, size_t length)
{
    // With length 0 the bytes are never touched, so the pointer may then be null.
    const void* zero = length > 0 ? std::memchr(bytes, 0, length) : nullptr;
    if (zero != nullptr)
        length = static_cast<size_t>(static_cast<const uint8_t*>(zero) - bytes);
    const char* text = reinterpret_cast<const char*>(bytes);
    // Declared outside the branch because text may point into it until the copy below.
    std::string converted;
    // One invalid sequence makes the whole text count as Windows-1252, not just the bytes in
    // question.
    if (!IsValidUtf8(bytes, length)) {
        AppendCp1252AsUtf8(bytes, length, converted);
        text = converted.data();
        length = converted.size();
    }
    size_t n = Utf8CutLength(text, length, maxBytes);
    if (n > 0)
        std::memmove(area, text, n);
    area[n] = '\0';
    return n;
}

size_t CopyBounded(char* area, size_t maxBytes, const char* text)
{
    size_t n = Utf8CutLength(text, std::strlen(text), maxBytes);
    // memmove allows text to lie inside the area itself.
    std::memmove(area, text, n);
    area[n] = '\0';
    return n;
}

size_t AreaLength(const char* area, size_t areaSize)
{
    const void* zero = std::memchr(area, 0, areaSize);
    // An area without a terminator counts as full, and nothing behind it is read.
    return zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - area) : areaSize;
}

namespace {
char LowerAscii(char c)
{
    // Only A to Z are folded, so the result does not depend on the locale and UTF-8 bytes pass
    // unchanged.
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}
}  // namespace

bool EqualsNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        if (LowerAscii(*a) != LowerAscii(*b))
            return false;
        if (*a == '\0')
            return true;
    }
}

bool EqualsNoCase(const char* a, const char* b, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
        // Both strings end here, so bytes behind the terminator are not compared.
        if (a[i] == '\0')
            return true;
    }
    return true;
}

std::string TrimBlanks(const std::string& text)
{
    // Tabs are not blanks here and stay in place.
    auto blank = [](char c) { return c == ' ' || c == '\r' || c == '\n'; };
    size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

}  // namespace MetadataText
