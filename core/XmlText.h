// Text inside the program's small XML-shaped files (preferences, language texts, XMP
// packets): the five predefined entities and numeric character references.
#pragma once

#include <cstdint>
#include <string>

namespace xmltext {

// The text with '&', '<', '>', '"' and line breaks written as references, so that it reads
// back whole from an attribute or element of one line.
std::string Escape(const char* text);
// The named entities (amp, lt, gt, quot, apos) and decimal or hexadecimal references turned
// back into characters (UTF-8); anything else, and references to surrogates or beyond
// U+10FFFF, stay as written.
std::string DecodeEntities(const std::string& text);
// One code point as UTF-8.
void AppendCodePoint(uint32_t codePoint, std::string& out);

}  // namespace xmltext
