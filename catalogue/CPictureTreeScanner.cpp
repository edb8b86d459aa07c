/*
 * Walks a folder tree and appends what it finds to the caller's list as records. Scan resets the
 * counters, settles the root folder and calls Walk, which calls itself for subfolders when
 * recursion is on. The counters and the stop flag are members, so numbering runs on across folders
 * and a stop reaches every level. The list and the counters passed in are borrowed and must
 * outlive the scan.
 */
#include "catalogue/CPictureTreeScanner.h"

#include "catalogue/CPictureRecordList.h"
#include "core/CBoundedCounter.h"
#include "core/CFileOps.h"
#include "core/CStringObject.h"
#include "imaging/CFileTypeRegistry.h"
#include "platform/Kernel.h"

CPictureTreeScanner::CPictureTreeScanner(bool recurse) : recurse(recurse ? 1 : 0) {}

CPictureTreeScanner::~CPictureTreeScanner() = default;

// Changes only what IsRunning answers; Walk looks at `stopped` and the stop counter, not at this
// flag.
void CPictureTreeScanner::ClearRunning()
{
    running = 0;
}

void CPictureTreeScanner::Reset()
{
    ClearRunning();
}

CPictureRecordList* CPictureTreeScanner::GetList()
{
    return list;
}

bool CPictureTreeScanner::IsRunning()
{
    return running != 0;
}

double CPictureTreeScanner::GetTotalBytes()
{
    return totalBytes;
}

int32_t CPictureTreeScanner::Scan(CPictureRecordList* target, char letter, CBoundedCounter* files,
                                  CBoundedCounter* folders, CBoundedCounter* stopCounter)
{
    running = 0;
    if (!target)
        return 1;
    list = target;
    driveLetter = letter;
    fileProgress = files;
    folderProgress = folders;
    stop = stopCounter;
    filter = list->GetFilter();
    running = 1;
    fileCounter = folderCounter = 0;
    stopped = 0;
    folderNumber = fileNumber = 0;
    totalBytes = 0;

    std::string root;
    if (list->IsRootFolderSet()) {
        root = list->GetRootFolderText();
    } else {
        // A drive is a mount point here: "D:" names the second mounted file system.
        const char drive[3] = {letter, ':', 0};
        char mountPoint[MAX_PATH];
        if (GetDriveMountPointA(drive, mountPoint, sizeof mountPoint) > 0)
            root = mountPoint;
    }
    // Walk adds the separator itself, so trailing ones go here: "/photos/" becomes "/photos",
    // while "/" stays.
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    if (!root.empty())
        Walk(root);
    running = 0;
    return stopped;
}

void CPictureTreeScanner::Walk(const std::string& folder)
{
    if (stopped)
        return;
    const std::string prefix = folder == "/" ? folder : folder + "/";
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((prefix + "*.*").c_str(), &entry);
    // An empty folder finds nothing here (there are no "." and ".." entries) but was searched:
    // it gets its start and end records like any other.
    const bool empty = search == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND;
    if (search == INVALID_HANDLE_VALUE && !empty)
        return;
    ++folderNumber;
    list->AddFolderStart(prefix.c_str(), folderNumber);
    // Subfolders raise `folderNumber` during the loop, so this folder's own number is kept: a file
    // met in folder 1 after subfolder 2 was walked still gets 1.
    const int32_t ownFolder = folderNumber;
    if (empty) {
        list->AddFolderEnd();
        return;
    }
    do {
        // Leaving by break, not return, still closes the search and adds the folder-end record, so
        // starts and ends stay paired after a stop.
        if (stop && stop->Get() == 1) {
            stopped = 1;
            break;
        }
        // Names that begin with a dot are left out, folders included. In a do-while, `continue`
        // still runs FindNextFileA, so the walk moves on.
        if (entry.cFileName[0] == '.')
            continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (recurse) {
                ++folderCounter;
                if (folderProgress)
                    folderProgress->Set(folderCounter);
                Walk(prefix + entry.cFileName);
                if (stopped)
                    break;
            }
            continue;
        }
        if (filter && !filter->IsSupportedListed(entry.cFileName))
            continue;
        CPictureRecord record;
        record.kind = CPictureRecord::kFile;
        record.findData = entry;
        record.folderNumber = ownFolder;
        record.fileNumber = ++fileNumber;
        list->AddCopy(&record, prefix.c_str());
        ++fileCounter;
        if (fileProgress)
            fileProgress->Set(fileCounter);
        // Without a filter no sizes are read and the total stays 0.
        if (filter) {
            CFileOps file(new CStringObject((prefix + entry.cFileName).c_str()));
            totalBytes += double(file.GetSize64());
        }
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    list->AddFolderEnd();
}
