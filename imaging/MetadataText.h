// Text helpers shared by the metadata readers and the writer: every text that enters an
// image-information record is UTF-8 and fits its area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace MetadataText {

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, at most
// U+10FFFF). Control characters are allowed.
bool IsValidUtf8(const uint8_t* bytes, size_t length);

// Appends one Unicode code point (at most U+10FFFF, no surrogate) to out as UTF-8.
void AppendCodePoint(uint32_t codePoint, std::string& out);

// Appends the Windows-1252 bytes to out as UTF-8 (the five unassigned codes map to U+FFFD).
void AppendCp1252AsUtf8(const uint8_t* bytes, size_t length, std::string& out);

// Appends UTF-16 text (pairs of bytes in the given order, up to the first zero unit) to out
// as UTF-8; unpaired surrogates become U+FFFD.
void AppendUtf16AsUtf8(const uint8_t* bytes, size_t length, bool bigEndian, std::string& out);

// The largest length up to maxBytes that does not split a UTF-8 sequence of text.
size_t Utf8CutLength(const char* text, size_t length, size_t maxBytes);

// Stores a text from a file into a record area: the bytes up to the first zero byte (at most
// length), kept as they are when they are valid UTF-8 and read as Windows-1252 otherwise,
// cut to maxBytes at a character boundary and zero-terminated. area must hold maxBytes + 1
// bytes. Returns the stored length.
size_t StoreText(char* area, size_t maxBytes, const uint8_t* bytes, size_t length);
inline size_t StoreText(char* area, size_t maxBytes, const char* text, size_t length)
{
    return StoreText(area, maxBytes, reinterpret_cast<const uint8_t*>(text), length);
}

// Copies a zero-terminated UTF-8 text into an area of maxBytes + 1 bytes, cut at a character
// boundary. Returns the stored length.
size_t CopyBounded(char* area, size_t maxBytes, const char* text);

// Length of a zero-terminated text inside an area of the given size (never reads past it).
size_t AreaLength(const char* area, size_t areaSize);

// ASCII case-insensitive comparisons (C locale).
bool EqualsNoCase(const char* a, const char* b);
bool EqualsNoCase(const char* a, const char* b, size_t length);   // over length bytes

// Removes blanks, CR and LF at both ends.
std::string TrimBlanks(const std::string& text);

}  // namespace MetadataText
