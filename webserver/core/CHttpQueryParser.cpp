/*
 * Cuts a query or form text into pieces, decodes both sides of each and collects them in one list,
 * which GetParam searches from the front. Parse puts a new list in place, so it must run before
 * AddForm, which adds to what is there. A piece that fails to decode is dropped alone.
 */
#include "webserver/core/CHttpQueryParser.h"

#include <string_view>

namespace
{
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
}

bool CHttpQueryParser::Decode(std::string_view text, std::string& out, bool plusIsBlank)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // An escape cut off by the end of the text, as in "%4", leaves a digit at -1 and fails
            // like a bad one.
            const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
            if (high < 0 || low < 0)
                return false;
            // "%4A" gives 4 * 16 + 10 = 74, 'J'.
            c = static_cast<char>(high * 16 + low);
            i += 2;
        } else if (c == '+' && plusIsBlank) {
            c = ' ';
        }
        // The tuples are built from C strings, which a NUL would cut short.
        if (c == '\0')
            return false;
        out += c;
    }
    return true;
}

void CHttpQueryParser::AddPieces(std::string_view text)
{
    text = text.substr(0, kMaxText);
    while (!text.empty()) {
        const size_t end = text.find('&');
        std::string_view piece = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const size_t equals = piece.find('=');
        if (equals == std::string_view::npos || piece.find('=', equals + 1) != std::string_view::npos)
            continue;
        std::string name, value;
        // Decoded only after the split, so %26 and %3D reach a value as '&' and '=' without
        // dividing it.
        if (!Decode(piece.substr(0, equals), name, true) || !Decode(piece.substr(equals + 1), value, true))
            continue;
        params->Add(new CTextTuple(name.c_str(), value.c_str()));
    }
}

bool CHttpQueryParser::Parse(const char* target)
{
    params = std::make_unique<CTextTupleList>();
    if (!target)
        return true;
    std::string_view text(target);
    text = text.substr(0, std::min(text.size(), kMaxText));
    text = text.substr(0, text.find_first_of(" \t\r\n"));
    const size_t query = text.find('?');
    if (query != std::string_view::npos)
        AddPieces(text.substr(query + 1));
    return true;
}

// The body's 8191 characters are counted apart from the target's; a null body adds nothing.
void CHttpQueryParser::AddForm(const char* body, size_t length)
{
    if (body)
        AddPieces(std::string_view(body, length));
}

const char* CHttpQueryParser::GetParam(const char* name, const char* defaultValue) const
{
    for (int32_t i = 0; i < params->Count(); ++i)
        if (params->GetAt(i)->Text1Equals(name))
            return params->GetAt(i)->GetText2();
    return defaultValue;
}
