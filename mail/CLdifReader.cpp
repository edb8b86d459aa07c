/*
 * Collects the attribute lines of an entry and hands each finished address to a callback.
 * ReadLines joins folded lines into one logical line, Take files its value under one of three
 * slots, and Finish reports the entry and empties it for the next one. ReadFile merely loads the
 * lines and passes them on. A line is processed only when the next one shows that it is complete,
 * so both an empty line and the end of the list must flush it.
 */
#include "mail/CLdifReader.h"

#include "core/CObjectList.h"
#include "core/CStringObject.h"
#include "core/CTextFileReader.h"
#include "core/CUtf8Converter.h"
#include "mail/CBase64Decoder.h"

#include <cctype>
#include <cstring>
#include <memory>

namespace {

struct Entry {
    std::string values[3];  // first name, last name, e-mail
    // Kept apart from the values because a first value may be empty, and a later one must not
    // replace it even then.
    bool seen[3] = {false, false, false};
};

// The order is that of Entry::values and of the handler's arguments.
constexpr const char* kAttributes[3] = {"givenName", "cn", "mail"};

bool SameName(const std::string& name, const char* attribute)
{
    if (name.size() != std::strlen(attribute)) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != std::tolower(static_cast<unsigned char>(attribute[i])))
            return false;
    return true;
}

// The value of an attribute line in UTF-8 and within the field's size; empty when a Base64
// value does not decode.
std::string ValueOf(const std::string& line, size_t colon)
{
    // In "cn:: TWE=" the first colon is at 2 and a second one follows, so the value is sought from
    // 4 and, after the blank, begins at 5.
    const bool base64 = colon + 1 < line.size() && line[colon + 1] == ':';
    size_t start = colon + (base64 ? 2 : 1);
    while (start < line.size() && line[start] == ' ') ++start;
    std::string raw = line.substr(start);
    if (base64) {
        int32_t length = 0;
        std::unique_ptr<uint8_t[]> bytes(CBase64Decoder::Decode(raw.c_str(), &length));
        if (!bytes) return {};
        raw.assign(reinterpret_cast<const char*>(bytes.get()), static_cast<size_t>(length));
        raw.resize(std::strlen(raw.c_str()));  // a NUL inside ends the text
    }
    while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\r' || raw.back() == '\n')) raw.pop_back();
    CUtf8Converter converter;
    // One byte more than the limit given to the converter, for the NUL.
    char out[CLdifReader::kMaxValue + 1];
    converter.ToUtf8(raw.c_str(), out, CLdifReader::kMaxValue);
    return out;
}

void Take(Entry& entry, const std::string& line)
{
    const size_t colon = line.find(':');
    // A line without a colon is no attribute and is ignored.
    if (colon == std::string::npos) return;
    const std::string name = line.substr(0, colon);
    for (int i = 0; i < 3; ++i) {
        if (entry.seen[i] || !SameName(name, kAttributes[i])) continue;
        entry.seen[i] = true;
        entry.values[i] = ValueOf(line, colon);
    }
}

int32_t Finish(Entry& entry, const CLdifReader::Handler& handler)
{
    int32_t count = 0;
    // The mail value decides: without it the names are dropped and nothing is counted. With an
    // empty handler, addresses are counted but not reported.
    if (!entry.values[2].empty()) {
        if (handler) handler(entry.values[0].c_str(), entry.values[1].c_str(), entry.values[2].c_str());
        count = 1;
    }
    entry = Entry();
    return count;
}

}  // namespace

int32_t CLdifReader::ReadFile(const char* path, const Handler& handler)
{
    if (path == nullptr || *path == 0) return 0;
    CObjectList lines;
    CTextFileReader reader(&lines);
    reader.SetDecodeReferences(false);  // LDIF values are taken as they stand
    reader.SetFileName(CStringObject(path));
    reader.Load();
    return ReadLines(&lines, handler);
}

int32_t CLdifReader::ReadLines(CObjectList* lines, const Handler& handler)
{
    if (lines == nullptr) return 0;
    int32_t count = 0;
    Entry entry;
    std::string logical;  // one attribute line with its continuation lines joined
    bool haveLine = false;
    auto flush = [&] {
        // The "#" is tested on the joined line, so the folded rest of a comment disappears with
        // it.
        if (haveLine && !logical.empty() && logical[0] != '#') Take(entry, logical);
        logical.clear();
        haveLine = false;
    };
    // A leading blank is dropped when lines are joined: "cn: Mil" followed by " ler" gives "cn:
    // Miller".
    for (CRootObject* item = lines->Iterate(true); item != nullptr; item = lines->Iterate(false)) {
        const char* text = static_cast<CStringObject*>(item)->CStr();
        const std::string line = text != nullptr ? text : "";
        if (line.empty()) {
            flush();
            // Several empty lines in a row do no harm, as an entry without values counts 0.
            count += Finish(entry, handler);
        } else if (line[0] == ' ' && haveLine) {
            // A folded line; the value it extends is cut later, so the joined text stays bounded.
            if (logical.size() < 64 * 1024) logical += line.substr(1);
        } else {
            flush();
            logical = line;
            haveLine = true;
        }
    }
    // The last entry need not be followed by an empty line.
    flush();
    count += Finish(entry, handler);
    return count;
}
