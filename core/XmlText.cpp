/*
 * Writes text as XML references and turns references back into characters. Both directions make a
 * single pass, so decoded output is not decoded again: "&amp;lt;" becomes "&lt;" and stays so.
 * Numeric references go through AppendCodePoint, which writes UTF-8.
 */
#include "core/XmlText.h"

#include <cstring>

namespace xmltext {

std::string Escape(const char* text)
{
    std::string out;
    for (const char* p = text ? text : ""; *p != '\0'; ++p) {
        switch (*p) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default: out += *p; break;
        }
    }
    return out;
}

std::string DecodeEntities(const std::string& text)
{
    if (text.find('&') == std::string::npos)
        return text;
    static const struct { const char* name; char ch; } kNamed[] = {
        {"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        bool done = false;
        for (const auto& named : kNamed) {
            size_t n = std::strlen(named.name);
            if (text.compare(i + 1, n, named.name) == 0) {
                out += named.ch;
                // Moves to the entity's last character, and the loop's ++i steps past it: for
                // "&lt;" n is 3, which lands on the ';'.
                i += n;
                done = true;
                break;
            }
        }
        if (!done && i + 2 < text.size() && text[i + 1] == '#') {
            size_t j = i + 2;
            int base = 10;
            if (text[j] == 'x' || text[j] == 'X') {
                base = 16;
                ++j;
            }
            uint32_t cp = 0;
            size_t digits = 0;
            // Eight digits, even hexadecimal ones, fit in 32 bits, so cp cannot wrap. A ninth
            // digit stands where the ';' must be, and the reference stays as written.
            for (; j < text.size() && digits < 8; ++j, ++digits) {
                char c = text[j];
                int v = (c >= '0' && c <= '9') ? c - '0'
                        : (base == 16 && c >= 'a' && c <= 'f') ? c - 'a' + 10
                        : (base == 16 && c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
                if (v < 0)
                    break;
                cp = cp * base + v;
            }
            // Zero is refused too, so no NUL gets into the text. "&#x41;" passes with 4 * 16 + 1 =
            // 65 and gives 'A'.
            if (digits > 0 && j < text.size() && text[j] == ';' && cp > 0 && cp <= 0x10FFFF &&
                (cp < 0xD800 || cp > 0xDFFF)) {
                AppendCodePoint(uint32_t(cp), out);
                i = j;
                done = true;
            }
        }
        // Only the '&' is copied here; the characters after it follow in the next turns.
        if (!done)
            out += '&';
    }
    return out;
}

void AppendCodePoint(uint32_t cp, std::string& out)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // The lead byte takes the top 4 bits and each following byte 6 more: U+20AC becomes E2 82
        // AC.
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

}  // namespace xmltext
