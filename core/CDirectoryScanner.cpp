#include "core/CDirectoryScanner.h"
#include "core/CBoundedCounter.h"
#include "core/CObjectList.h"
#include "core/CStringObject.h"
#include "platform/Kernel.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

int32_t CountSeparators(const std::string& text)
{
    int32_t count = 0;
    for (char c : text)
        count += c == '/';
    return count;
}

}  // namespace

CDirectoryScanner::CDirectoryScanner(bool recurseIn, CStringObject* folder) : path(folder), recurse(recurseIn)
{
}

CDirectoryScanner::~CDirectoryScanner()
{
    delete path;
}

int32_t CDirectoryScanner::Scan(CObjectList* result, int32_t value, CBoundedCounter* stop)
{
    if (!result)
        return 0;
    scanValue = value;
    const int32_t count = Walk(stop);
    firstIndex = result->Count();
    for (int32_t i = 0; i < count; ++i) {
        const std::string_view entry = PathAt(i);
        result->Add(new CStringObject(entry.data(), static_cast<int32_t>(entry.size())), DepthAt(i), 0);
    }
    return result->Count();
}

int32_t CDirectoryScanner::Walk(CBoundedCounter* stop)
{
    stopObject = stop;
    running = true;
    stopped = 0;
    times.clear();
    found.clear();
    paths.clear();
    pathsNext = nullptr;
    pathsFree = 0;
    firstIndex = 0;
    std::string folder = path && path->CStr() ? path->CStr() : "";
    if (!folder.empty()) {
        // The walk starts from the folder without its trailing separator ("/" stays "/").
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        ScanFolder(folder.c_str());
    }
    running = false;
    return static_cast<int32_t>(found.size());
}

void CDirectoryScanner::AddFound(const std::string& entry, int32_t depth)
{
    constexpr size_t kBlockBytes = size_t(1) << 20;
    const size_t bytes = entry.size() + 1;   // with its NUL
    if (bytes > pathsFree) {
        const size_t size = std::max(kBlockBytes, bytes);
        paths.push_back(std::make_unique_for_overwrite<char[]>(size));
        pathsNext = paths.back().get();
        pathsFree = size;
    }
    char* text = pathsNext;
    std::memcpy(text, entry.c_str(), bytes);
    pathsNext += bytes;
    pathsFree -= bytes;
    found.push_back({text, static_cast<uint32_t>(entry.size()), depth});
}

void CDirectoryScanner::ScanFolder(const char* folder)
{
    if (stopped)
        return;
    const std::string base = folder;
    const std::string prefix = base == "/" ? base : base + "/";
    // Names hold no separator: every entry of this folder has the prefix's count.
    const int32_t depth = CountSeparators(prefix);
    if (listFolders) {
        const std::string entry = prefix + "|";
        AddFound(entry, depth);
        if (keepTimes)
            times.emplace_back();
    }
    // The listing runs over the pattern, so the pattern chooses the folders that are walked as
    // well as the files ("*.*" finds every entry). One listing per level of the walk, kept
    // for the next folder of that level.
    if (listings.size() <= size_t(currentDepth))
        listings.emplace_back();
    FolderListing& listing = listings[size_t(currentDepth)];
    if (!ListFolderA(base.c_str(), pattern, listing))
        return;
    std::string full = prefix;
    for (const FolderEntry& entry : listing.entries) {
        if (stopObject && stopObject->Get() == 1) {
            stopped = 1;
            break;
        }
        const char* name = listing.NameOf(entry);
        if (name[0] == '.')
            continue;
        full.resize(prefix.size());
        full.append(name, entry.nameLength);
        if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) {
            // A linked folder is not entered: a link back up the tree would never end.
            if (recurse && !(entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                ++currentDepth;
                ScanFolder(full.c_str());
                --currentDepth;
                if (stopped)
                    break;
            }
            continue;
        }
        AddFound(full, depth);
        if (keepTimes)
            times.push_back({entry.creation, entry.access, entry.write});
    }
}

void CDirectoryScanner::ClearRunning()
{
    running = false;
}

void CDirectoryScanner::Reset()
{
    running = false;
}

bool CDirectoryScanner::IsRunning()
{
    return running;
}

void CDirectoryScanner::SetPattern(const char* text)
{
    if (!text)
        return;
    std::strncpy(pattern, text, sizeof(pattern) - 1);
    pattern[sizeof(pattern) - 1] = 0;
}

void CDirectoryScanner::SetListFolders(int32_t flag)
{
    listFolders = flag;
}
