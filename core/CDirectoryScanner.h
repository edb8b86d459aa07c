// Lists the files below a folder, depth first in directory order. Each entry is the full path
// with, as its value, its depth: the number of '/' in the entry's text. With folder listing
// on, each visited folder is entered first as "folder/|" (a separator and a bar at the end).
// Names that begin with '.' are skipped, and linked folders are not entered (a link back up
// the tree would make the walk endless).
#pragma once

#include "platform/WinTypes.h"

#include <cstdint>
#include <vector>

class CBoundedCounter;
class CObjectList;
class CStringObject;

class CDirectoryScanner
{
public:
    // A file's times as the walk read them (a folder entry's are all zero).
    struct FoundTimes
    {
        FILETIME creation{}, access{}, write{};
    };

    // Takes over the folder.
    CDirectoryScanner(bool recurse, CStringObject* folder);
    CDirectoryScanner(const CDirectoryScanner&) = delete;
    CDirectoryScanner& operator=(const CDirectoryScanner&) = delete;

    virtual ~CDirectoryScanner();
    // Walks the folder into `result` and returns its count. The walk stops as soon as `stop`
    // (may be null) holds 1; it is asked before every entry.
    virtual int32_t Scan(CObjectList* result, int32_t value, CBoundedCounter* stop);
    virtual void ClearRunning();
    virtual void Reset();
    virtual bool IsRunning();
    // The file-name pattern ("*.*" at construction: every name); null changes nothing.
    virtual void SetPattern(const char* pattern);
    virtual void SetListFolders(int32_t flag);
    // With times kept, the walk remembers each entry's times, so that a caller that needs them
    // (a rescan compares them with the catalogue's) does not look at every file a second time.
    void SetKeepTimes(bool keep) { keepTimes = keep; }
    // The times of the entry at `index` of the result list of the last walk, or null (not
    // kept, not an entry of that walk).
    const FoundTimes* TimesAt(int32_t index) const
    {
        const int64_t i = int64_t(index) - firstIndex;
        return i >= 0 && size_t(i) < times.size() ? &times[size_t(i)] : nullptr;
    }

protected:
    void ScanFolder(const char* folder);

    bool running = false;
    int32_t stopped = 0;
    CObjectList* results = nullptr;
    CStringObject* path;
    int32_t scanValue = 0;
    CBoundedCounter* stopObject = nullptr;
    bool recurse;
    char pattern[515] = "*.*";
    int32_t currentDepth = 0;
    int32_t listFolders = 0;
    bool keepTimes = false;
    std::vector<FoundTimes> times;   // by entry of the last walk, when kept
    int32_t firstIndex = 0;          // the result list's count before the last walk
};
