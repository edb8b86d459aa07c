// Lists the files below a folder, depth first in directory order. Each entry is the full path
// with, as its value, its depth: the number of '/' in the entry's text. With folder listing
// on, each visited folder is entered first as "folder/|" (a separator and a bar at the end).
// Names that begin with '.' are skipped, and linked folders are not entered (a link back up
// the tree would make the walk endless).
#pragma once

#include "platform/WinTypes.h"

#include "platform/KernelFiles.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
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
    // Walks the folder as Scan does, into the scanner's own list of the entries (one block
    // of text for all their paths, no object per entry), read with PathAt, DepthAt and
    // TimesAt (by the entry's place in the walk); returns its count.
    int32_t Walk(CBoundedCounter* stop);
    // The path of the entry at `index` of the last walk (ended by a NUL), valid until the
    // next walk; empty outside the walk's entries.
    std::string_view PathAt(int32_t index) const
    {
        return size_t(index) < found.size() ? std::string_view(found[size_t(index)].text, found[size_t(index)].length)
                                            : std::string_view();
    }
    // The entry's value in Scan's list: the number of '/' in its path.
    int32_t DepthAt(int32_t index) const { return size_t(index) < found.size() ? found[size_t(index)].depth : 0; }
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
    // An entry of the walk: its path's text in one of the blocks of `paths`.
    struct FoundEntry
    {
        const char* text;
        uint32_t length;
        int32_t depth;
    };

    void ScanFolder(const char* folder);
    void AddFound(const std::string& entry, int32_t depth);

    bool running = false;
    int32_t stopped = 0;
    CStringObject* path;
    int32_t scanValue = 0;
    CBoundedCounter* stopObject = nullptr;
    bool recurse;
    char pattern[515] = "*.*";
    int32_t currentDepth = 0;
    int32_t listFolders = 0;
    bool keepTimes = false;
    // By entry of the last walk. The entries, their paths and times grow in blocks that stay
    // where they are: a walk of a large tree copied megabytes (into fresh pages) each time one
    // of its lists outgrew its memory.
    std::deque<FoundEntry> found;
    std::vector<std::unique_ptr<char[]>> paths;   // the paths, each ended by a NUL
    char* pathsNext = nullptr;                    // the free end of the last block
    size_t pathsFree = 0;                         // and how many bytes it has left
    std::deque<FoundTimes> times;    // by entry of the last walk, when kept
    int32_t firstIndex = 0;          // Scan's list's count before the last walk
    std::deque<FolderListing> listings;   // by level of the walk (a deque: a deeper level added
                                          // during a walk leaves the upper ones in place)
};
