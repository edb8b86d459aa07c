// Converts texts between the legacy 8-bit code page and UTF-8, and tells whether a byte
// string is well-formed UTF-8.
//
// The program's own texts are UTF-8 (its "local code page"). Old files may hold texts in
// code page 1252 instead: those are recognised by not being well-formed UTF-8 and converted.
// So FromUtf8 keeps well-formed UTF-8 as it is and turns anything else, read as code page
// 1252, into UTF-8; ToUtf8 does the same for texts that may be either.
#pragma once

#include <cstdint>

class CUtf8Converter
{
public:
    CUtf8Converter();
    CUtf8Converter(const CUtf8Converter&) = delete;
    CUtf8Converter& operator=(const CUtf8Converter&) = delete;
    virtual ~CUtf8Converter();

    // The text as UTF-8 in `out` (at most `capacity` bytes, never a cut character, then a
    // NUL: the buffer holds capacity + 1 bytes). Returns the bytes of the full conversion
    // with its terminator, 0 for a null text.
    virtual int32_t ToUtf8(const char* text, char* out, int32_t capacity);
    // The text in the program's code page (UTF-8) in `out` (at most `capacity` bytes, never a
    // cut character, then a NUL). Returns the bytes written without the NUL (0 only for an
    // empty or null text).
    virtual int32_t FromUtf8(const char* text, char* out, int32_t capacity);
    // True when the whole text is made of these sequences only: tab, LF, CR, 20-7E; and the
    // well-formed 2, 3 and 4-byte forms (no overlong forms, no surrogates, nothing above
    // U+10FFFF). An empty text is valid.
    virtual bool IsValidUtf8(const char* text);

};
