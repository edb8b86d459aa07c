/*
 * Loads settings from a line-based file into a list of entries, answers lookups from it and saves
 * it back. The constructor builds the path and calls ReadFile, which feeds the body lines to
 * ParseLine; the Get and Set methods go through Find and add missing keys with Append; the
 * destructor calls WriteFile. The lock guards the entries, and Find and Append rely on their
 * callers to hold it. A file with unexpected content is still read as far as possible, after which
 * KeepDamagedFile saves its bytes.
 */
#include "core/CPrefsStore.h"
#include "core/XmlText.h"
#include "core/AsciiText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using ascii::CopyBounded;
using ascii::EqualsNoCase;
using ascii::StartsWithNoCase;

// Text without a leading number gives 0, and values beyond int32_t are held at its limits:
// "3000000000" gives 2147483647.
int32_t DecimalValue(const char* text)
{
    const long value = std::strtol(text, nullptr, 10);
    return value > INT32_MAX ? INT32_MAX : (value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value));
}

}  // namespace

CPrefsStore::CPrefsStore(const char* folderIn)
{
    // The file name has 9 characters, so the folder is cut to 1013; with a separator that makes
    // 1013 + 1 + 9 = 1023, which fits filePath with its terminator.
    CopyBounded(folder, folderIn ? folderIn : "", 1022 - std::strlen(fileName));
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += fileName;
    CopyBounded(filePath, path.c_str(), 1023);
    ReadFile();
}

CPrefsStore::~CPrefsStore()
{
    // Virtual calls in a destructor reach this class's own operations, as intended here.
    CPrefsStore::WriteFile();
}

void CPrefsStore::SetRootName(const char* name)
{
    std::lock_guard guard(lock);
    CopyBounded(rootName, name ? name : "", 127);
}

void CPrefsStore::SetSecurityAttributes(SECURITY_ATTRIBUTES* attributes)
{
    // The pointer is kept, not what it points to, so it must stay valid until the destructor has
    // written the file.
    securityAttributes = attributes;
}

int32_t CPrefsStore::Count() const
{
    std::lock_guard guard(lock);
    return count;
}

PrefsEntry* CPrefsStore::Find(const char* name)
{
    char key[260];
    // Cut like the stored names, so that an overlong key still finds its entry.
    CopyBounded(key, name ? name : "", kMaxText);
    for (PrefsEntry& entry : entries)
        if (EqualsNoCase(entry.name, key))
            return &entry;
    return nullptr;
}

// Does not look for an entry of the same name; callers that must not add a second one call Find
// first. Zeroing the entry leaves its texts empty.
PrefsEntry& CPrefsStore::Append(const char* name, int32_t type)
{
    PrefsEntry& entry = entries.emplace_back();
    std::memset(&entry, 0, sizeof(entry));
    CopyBounded(entry.name, name ? name : "", kMaxText);
    entry.type = type;
    ++count;
    return entry;
}

int32_t CPrefsStore::GetInt(const char* name, int32_t defaultValue)
{
    std::lock_guard guard(lock);
    if (PrefsEntry* entry = Find(name)) {
        entry->intDefault = defaultValue;
        return entry->intValue;
    }
    PrefsEntry& entry = Append(name, kTypeInt);
    entry.intValue = defaultValue;
    entry.intDefault = defaultValue;
    return defaultValue;
}

void CPrefsStore::SetInt(const char* name, int32_t value, int32_t defaultValue)
{
    std::lock_guard guard(lock);
    if (PrefsEntry* entry = Find(name)) {
        entry->intValue = value;
        return;
    }
    PrefsEntry& entry = Append(name, kTypeInt);
    entry.intValue = value;
    entry.intDefault = defaultValue;
}

const char* CPrefsStore::GetString(const char* name, const char* defaultText)
{
    std::lock_guard guard(lock);
    if (PrefsEntry* entry = Find(name)) {
        CopyBounded(entry->stringDefault, defaultText ? defaultText : "", kMaxText);
        return entry->stringValue;
    }
    PrefsEntry& entry = Append(name, kTypeString);
    CopyBounded(entry.stringValue, defaultText ? defaultText : "", kMaxText);
    CopyBounded(entry.stringDefault, defaultText ? defaultText : "", kMaxText);
    // The caller's own pointer comes back here, null included; the next call finds the entry and
    // returns the stored copy.
    return defaultText;
}

void CPrefsStore::SetString(const char* name, const char* value, const char* defaultText)
{
    std::lock_guard guard(lock);
    if (PrefsEntry* entry = Find(name)) {
        CopyBounded(entry->stringValue, value ? value : "", kMaxText);
        return;
    }
    PrefsEntry& entry = Append(name, kTypeString);
    CopyBounded(entry.stringValue, value ? value : "", kMaxText);
    CopyBounded(entry.stringDefault, defaultText ? defaultText : "", kMaxText);
}

// Entries are added to those already held; since Find takes the first match, reading again does
// not change a value.
bool CPrefsStore::ReadFile()
{
    HANDLE file = CreateFileA(filePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A file that cannot be opened, as on a first start, counts as no settings rather than as
    // damage.
    if (file == INVALID_HANDLE_VALUE)
        return true;
    std::string text;
    char block[65536];
    DWORD got = 0;
    while (::ReadFile(file, block, sizeof(block), &got, nullptr) && got > 0)
        text.append(block, got);
    CloseHandle(file);

    // Line by line into a 2048-byte buffer: a longer line arrives in pieces of 2047 bytes.
    // The file is written whole or not at all, so anything but its header, value lines and
    // closing line (or a file without them) is damage: what it held is kept aside.
    std::lock_guard guard(lock);
    // A null byte is damage because the line functions below take C strings and would stop at it.
    bool opened = false, closed = false, sound = text.find('\0') == std::string::npos;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        size_t next = end == std::string::npos ? text.size() : end + 1;
        if (next - at > 2047) {
            next = at + 2047;
            sound = false;
        }
        std::string line = text.substr(at, next - at);
        at = next;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (StartsWithNoCase(line.c_str(), "</xml>")) {
            closed = true;
            break;
        }
        if (StartsWithNoCase(line.c_str(), "<xml")) {
            opened = true;
            continue;
        }
        sound = sound && IsValueLine(line.c_str());
        // Parsed even when unsound, so that whatever can be read from a damaged file is kept.
        ParseLine(line.c_str());
    }
    if (!(sound && opened && closed))
        KeepDamagedFile(text);
    return true;
}

bool CPrefsStore::IsValueLine(const char* line)
{
    while (*line == ' ' || *line == '\t')
        ++line;
    if (!*line)
        return true;
    char value[2048] = {};
    const size_t length = std::strlen(line);
    // The length test keeps the pointer to the last 8 characters inside the line.
    return StartsWithNoCase(line, "<value ") && GetAttribute(line, "name=", value) && GetAttribute(line, "type=", value) &&
           length > 8 && EqualsNoCase(line + length - 8, "</value>");
}

void CPrefsStore::KeepDamagedFile(const std::string& text)
{
    // Beside the file, never over an earlier damaged copy; owner only, as the file itself.
    std::string kept = std::string(filePath) + ".damaged";
    // Tries .damaged, .damaged-1, .damaged-2 and so on until a name is free.
    for (int n = 1; GetFileAttributesA(kept.c_str()) != INVALID_FILE_ATTRIBUTES; ++n)
        kept = std::string(filePath) + ".damaged-" + std::to_string(n);
    // CREATE_NEW fails if the name was taken since the loop looked, so an existing copy is not
    // overwritten.
    HANDLE copy = CreateFileA(kept.c_str(), GENERIC_WRITE, 0, securityAttributes, CREATE_NEW,
                              FILE_ATTRIBUTE_OWNER_ONLY, nullptr);
    DWORD written = 0;
    const bool ok = copy != INVALID_HANDLE_VALUE &&
                    ::WriteFile(copy, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                    written == text.size() && FlushFileBuffers(copy);
    if (copy != INVALID_HANDLE_VALUE)
        CloseHandle(copy);
    CopyBounded(damagedCopy, ok ? kept.c_str() : "", 1023);
    // Set even when the copy failed; an empty damagedCopy tells the two cases apart.
    damaged = true;
    std::fprintf(stderr, "tovix: %s is damaged; %s\n", filePath,
                 ok ? ("it is kept as " + kept).c_str() : "it could not be kept aside");
}

void CPrefsStore::WriteText(HANDLE file, const char* text)
{
    DWORD written = 0;
    ::WriteFile(file, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

bool CPrefsStore::WriteFile()
{
    std::lock_guard guard(lock);
    if (readOnly)
        return true;
    // The process id keeps two running programs from writing the same temporary file. It lies in
    // the same folder as the target, so the move is a rename.
    const std::string temporary = std::string(filePath) + ".tmp" + std::to_string(GetCurrentProcessId());
    // The preferences hold the mail password and the server's pass phrase: owner only.
    HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, securityAttributes, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_OWNER_ONLY, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "tovix: cannot write %s (error %u)\n", filePath, static_cast<unsigned>(GetLastError()));
        return false;
    }
    std::string text;
    char line[1024];
    std::snprintf(line, sizeof(line), "<xml name=\"%s\" version=\"1.0\">\r\n", rootName);
    text += line;
    // Names and texts are escaped: a '<', '&', quote or line break in a value reads back whole.
    for (const PrefsEntry& entry : entries) {
        if (entry.type != kTypeInt && entry.type != kTypeString)
            continue;
        const bool isInt = entry.type == kTypeInt;
        text += " <value name=\"" + xmltext::Escape(entry.name) + "\" type=\"" + std::to_string(entry.type) +
                "\" defaultvalue=\"" +
                (isInt ? std::to_string(entry.intDefault) : xmltext::Escape(entry.stringDefault)) + "\">" +
                (isInt ? std::to_string(entry.intValue) : xmltext::Escape(entry.stringValue)) + "</value>\r\n";
    }
    text += "</xml>\r\n";
    DWORD written = 0;
    // A short write counts as failure, and the data is flushed before the move, so the old file is
    // replaced only by a complete one.
    const bool ok = ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                    written == text.size() && FlushFileBuffers(file);
    CloseHandle(file);
    if (!ok || !MoveFileExA(temporary.c_str(), filePath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        std::fprintf(stderr, "tovix: cannot write %s (error %u)\n", filePath, static_cast<unsigned>(GetLastError()));
        // The old file is still in place, since the move is the last step.
        DeleteFileA(temporary.c_str());
        return false;
    }
    return true;
}

void CPrefsStore::ParseLine(const char* line)
{
    char name[2048] = {}, typeText[2048] = {}, defaultText[2048] = {};
    GetAttribute(line, "name=", name);
    GetAttribute(line, "type=", typeText);
    GetAttribute(line, "defaultvalue=", defaultText);
    const char* content = GetElementText(line);
    const int32_t type = DecimalValue(typeText);
    // A line without a readable type still adds an entry, with type 0, which Count includes and
    // WriteFile leaves out.
    PrefsEntry& entry = Append(xmltext::DecodeEntities(name).c_str(), type);
    if (type == kTypeInt) {
        entry.intValue = DecimalValue(content);
        entry.intDefault = DecimalValue(defaultText);
    } else if (type == kTypeString) {
        // Decoded only after the text was cut out: in "a&lt;b" GetElementText meets no '<' and
        // takes it whole, and decoding then gives "a<b". The other way round it would end after
        // the a.
        CopyBounded(entry.stringValue, xmltext::DecodeEntities(content).c_str(), kMaxText);
        CopyBounded(entry.stringDefault, xmltext::DecodeEntities(defaultText).c_str(), kMaxText);
    }
}

bool CPrefsStore::GetAttribute(const char* line, const char* key, char* out)
{
    const char* found = std::strstr(line, key);
    if (!found)
        return false;
    const char* open = std::strchr(found, '"');
    if (!open) {
        out[0] = 0;
        return false;
    }
    const char* start = open + 1;
    const char* close = std::strchr(start, '"');
    ascii::CopyBounded(out, start, close ? static_cast<size_t>(close - start) : std::strlen(start), 2047);
    return close != nullptr;
}

const char* CPrefsStore::GetElementText(const char* line)
{
    thread_local char text[2048];
    const char* open = std::strchr(line, '>');
    if (!open) {
        text[0] = 0;
        return text;
    }
    const char* start = open + 1;
    const char* close = std::strchr(start, '<');
    ascii::CopyBounded(text, start, close ? static_cast<size_t>(close - start) : std::strlen(start), 2047);
    return text;
}
