/*
 * Keeps members in the order they are added and writes them as one JSON object. Writing recurses:
 * an object has its arrays append themselves, and these call back into AppendTo for their objects,
 * all into the same string. Names are not checked for duplicates, so adding one twice writes it
 * twice.
 */
#include "webserver/core/CJsonObject.h"

#include "webserver/core/CJsonArray.h"

#include <cstdio>

CJsonObject::~CJsonObject() = default;

void CJsonObject::AddInt(const char* name, int64_t value)
{
    members.push_back({name ? name : "", std::to_string(value), nullptr});
}

void CJsonObject::AddString(const char* name, const char* text)
{
    members.push_back({name ? name : "", text ? text : "", nullptr});
}

bool CJsonObject::AddArray(CJsonArray* array)
{
    if (!array)
        return false;
    members.push_back({array->GetName(), "", std::unique_ptr<CJsonArray>(array)});
    return true;
}

void CJsonObject::AppendQuoted(std::string& out, const char* text)
{
    out += '"';
    for (const char* p = text ? text : ""; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

void CJsonObject::AppendTo(std::string& out) const
{
    out += '{';
    // A flag rather than the index decides on the comma, since the first member may be an empty
    // array that is skipped.
    bool written = false;
    for (const Member& member : members) {
        if (member.array && member.array->Count() == 0)
            continue;
        if (written)
            out += ',';
        if (member.array) {
            member.array->AppendTo(out);
        } else {
            AppendQuoted(out, member.name.c_str());
            out += ':';
            AppendQuoted(out, member.value.c_str());
        }
        written = true;
    }
    out += '}';
}

std::string CJsonObject::ToString() const
{
    std::string out;
    AppendTo(out);
    return out;
}
