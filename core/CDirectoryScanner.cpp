#include "core/CDirectoryScanner.h"
#include "core/CBoundedCounter.h"
#include "core/CObjectList.h"
#include "core/CStringObject.h"
#include "platform/Kernel.h"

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
    results = result;
    scanValue = value;
    stopObject = stop;
    running = true;
    stopped = 0;
    times.clear();
    firstIndex = result->Count();
    std::string folder = path && path->CStr() ? path->CStr() : "";
    if (!folder.empty()) {
        // The walk starts from the folder without its trailing separator ("/" stays "/").
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        ScanFolder(folder.c_str());
    }
    running = false;
    return result->Count();
}

void CDirectoryScanner::ScanFolder(const char* folder)
{
    if (stopped)
        return;
    const std::string base = folder;
    const std::string prefix = base == "/" ? base : base + "/";
    if (listFolders) {
        const std::string entry = prefix + "|";
        results->Add(new CStringObject(entry.c_str(), static_cast<int32_t>(entry.size())), CountSeparators(entry), 0);
        if (keepTimes)
            times.emplace_back();
    }
    // The search runs over folder + pattern, so the pattern chooses the folders that are
    // walked as well as the files ("*.*" finds every entry).
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA((prefix + pattern).c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (stopObject && stopObject->Get() == 1) {
            stopped = 1;
            break;
        }
        if (data.cFileName[0] == '.')
            continue;
        const std::string full = prefix + data.cFileName;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // A linked folder is not entered: a link back up the tree would never end.
            if (recurse && !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                ++currentDepth;
                ScanFolder(full.c_str());
                --currentDepth;
            }
            continue;
        }
        results->Add(new CStringObject(full.c_str(), static_cast<int32_t>(full.size())), CountSeparators(full), 0);
        if (keepTimes)
            times.push_back({data.ftCreationTime, data.ftLastAccessTime, data.ftLastWriteTime});
    } while (!stopped && FindNextFileA(search, &data));
    FindClose(search);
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
