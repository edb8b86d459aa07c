// Small text helpers shared by the core services: ASCII case-insensitive comparison (keys,
// tokens, URL schemes) and bounded copies that never cut a UTF-8 character in two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ascii {

inline char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The first `length` characters of both texts are equal ignoring ASCII case.
inline bool EqualsNoCase(const char* a, const char* b, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

inline bool StartsWithNoCase(const char* text, const char* head)
{
    const size_t n = std::strlen(head);
    return std::strlen(text) >= n && EqualsNoCase(text, head, n);
}

inline bool EqualsNoCase(const char* a, const char* b)
{
    const size_t n = std::strlen(a);
    return std::strlen(b) == n && EqualsNoCase(a, b, n);
}

// Orders two texts byte by byte ignoring ASCII case: negative, 0 or positive. A null text
// compares as the empty one.
inline int32_t CompareNoCase(const char* a, const char* b)
{
    if (a == nullptr) a = "";
    if (b == nullptr) b = "";
    for (;; ++a, ++b) {
        const int ca = static_cast<unsigned char>(Lower(*a));
        const int cb = static_cast<unsigned char>(Lower(*b));
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

// How many of the first `length` bytes of a UTF-8 text to keep so that at most `limit` remain
// and no character is cut.
inline size_t Utf8Prefix(const char* text, size_t length, size_t limit)
{
    if (length <= limit)
        return length;
    size_t keep = limit;
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80)
        --keep;
    return keep;
}

// Copies at most `limit` bytes of `source` (null: nothing) and a NUL into `target`, which
// holds limit + 1 bytes; returns the bytes copied.
inline size_t CopyBounded(char* target, const char* source, size_t length, size_t limit)
{
    const size_t keep = source ? Utf8Prefix(source, length, limit) : 0;
    if (keep)
        std::memcpy(target, source, keep);
    target[keep] = 0;
    return keep;
}

inline size_t CopyBounded(char* target, const char* source, size_t limit)
{
    return CopyBounded(target, source, source ? std::strlen(source) : 0, limit);
}

}  // namespace ascii
