// Fills a picture-record list from a drive or folder tree, depth first: a folder-start record
// per folder that can be searched, a record per picture file the list's filter takes, and a
// folder-end record. A stop counter that reaches 1 ends the walk.
#pragma once

#include <cstdint>
#include <string>

class CBoundedCounter;
class CFileTypeRegistry;
class CPictureRecordList;

class CPictureTreeScanner
{
public:
    explicit CPictureTreeScanner(bool recurse);
    CPictureTreeScanner(const CPictureTreeScanner&) = delete;
    CPictureTreeScanner& operator=(const CPictureTreeScanner&) = delete;
    virtual ~CPictureTreeScanner();

    // Walks the list's root folder, or the mount point of the drive letter's drive when the
    // list has none. 1 when the stop counter ended the walk (and for a null list), else 0.
    virtual int32_t Scan(CPictureRecordList* list, char driveLetter, CBoundedCounter* fileProgress,
                         CBoundedCounter* folderProgress, CBoundedCounter* stop);
    virtual void ClearRunning();
    virtual void Reset();
    virtual CPictureRecordList* GetList();
    virtual bool IsRunning();
    virtual double GetTotalBytes();

private:
    void Walk(const std::string& folder);

    uint8_t running = 0;
    char driveLetter = 0;
    int32_t fileCounter = 0;
    int32_t folderCounter = 0;
    int32_t stopped = 0;
    CFileTypeRegistry* filter = nullptr;
    CPictureRecordList* list = nullptr;
    CBoundedCounter* fileProgress = nullptr;
    CBoundedCounter* folderProgress = nullptr;
    CBoundedCounter* stop = nullptr;
    int32_t recurse = 0;
    int32_t folderNumber = 0;
    int32_t fileNumber = 0;
    double totalBytes = 0;
};
