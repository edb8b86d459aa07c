// The program's preferences: named integer and string values, each with a default, read from
// "prefs.xml" in the given folder when the store is created and written back when it is
// destroyed. Keys ("dlgdrives.left") compare ignoring ASCII case; the first entry with a key
// wins. Reading a missing key adds it with the caller's default, so the written file lists
// every key the program asked for.
//
// "prefs.xml" is line-oriented text in the shape of XML; names and texts are written with
// XML's character references ("&amp;", "&lt;", "&quot;", line breaks as "&#10;") and read
// back through them, and lines end with CR LF. It is written to a temporary file that then replaces the old one, so a crash while
// saving loses nothing and a reader never sees half a file. It may hold passwords, so only its
// owner may read it (mode 0600).
#pragma once

#include "platform/Kernel.h"

#include <cstdint>
#include <atomic>
#include <deque>
#include <mutex>
#include <string>

struct PrefsEntry {
    char name[260];
    int32_t intValue;
    int32_t intDefault;
    char stringValue[260];
    char stringDefault[260];
    int32_t type;  // 2 integer, 3 string; other numbers come only from a file and are not written
};

class CPrefsStore
{
public:
    static constexpr int32_t kTypeInt = 2;
    static constexpr int32_t kTypeString = 3;
    static constexpr int32_t kMaxText = 259;  // longer keys and texts are cut

    // `folder` is the folder of "prefs.xml" (a separator is added when it has none).
    explicit CPrefsStore(const char* folder);
    CPrefsStore(const CPrefsStore&) = delete;
    CPrefsStore& operator=(const CPrefsStore&) = delete;
    // Writes the file.
    virtual ~CPrefsStore();

    virtual bool ReadFile();
    // False when the file could not be written (also reported on stderr); a read-only store
    // reports true without writing.
    virtual bool WriteFile();
    virtual void WriteText(HANDLE file, const char* text);
    virtual void ParseLine(const char* line);
    // Copies the quoted text after the first occurrence of `key` into `out` (2048 bytes);
    // false when the key is missing (out untouched) or the closing quote is missing (the
    // rest of the line copied).
    virtual bool GetAttribute(const char* line, const char* key, char* out);
    // The text after the first '>' up to the next '<' (or the line's end), in a buffer of the
    // calling thread that the next call overwrites.
    virtual const char* GetElementText(const char* line);

    void SetRootName(const char* name);
    void SetSecurityAttributes(SECURITY_ATTRIBUTES* attributes);
    int32_t GetInt(const char* name, int32_t defaultValue);
    void SetInt(const char* name, int32_t value, int32_t defaultValue);
    // The stored text, valid while the store lives (a later set changes what it shows); for a
    // missing key the caller's default itself.
    const char* GetString(const char* name, const char* defaultText);
    void SetString(const char* name, const char* value, const char* defaultText);

    int32_t Count() const;
    const char* FilePath() const { return filePath; }
    // True when the file read at start was damaged (lines that are no setting, no closing
    // line): the settings it lost are at their defaults, and its bytes were kept in
    // DamagedCopy() ("prefs.xml.damaged", "" when that could not be written).
    bool IsDamaged() const { return damaged; }
    const char* DamagedCopy() const { return damagedCopy; }
    // A store in a folder the user keeps read-only is read but never written.
    void SetReadOnly(bool flag) { readOnly = flag; }

protected:
    PrefsEntry* Find(const char* name);
    PrefsEntry& Append(const char* name, int32_t type);
    // A line of the file's body in the shape the file is written in (a blank line too).
    bool IsValueLine(const char* line);
    void KeepDamagedFile(const std::string& text);

    int32_t count = 0;
    std::deque<PrefsEntry> entries;  // grows at the back; entries never move
    char filePath[1024] = {};
    char fileName[16] = "prefs.xml";
    char folder[1024] = {};
    char rootName[128] = "tovix";
    SECURITY_ATTRIBUTES* securityAttributes = nullptr;
    std::atomic<bool> readOnly{false};
    bool damaged = false;
    char damagedCopy[1024] = {};
    // Worker threads read settings while the user-interface thread sets them.
    mutable std::recursive_mutex lock;
};
