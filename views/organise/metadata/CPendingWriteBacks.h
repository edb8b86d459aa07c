// The record of a write-back of texts into files that is under way, so that a program killed
// in the middle can tell at its next start which files still carry their old texts (the
// catalogue already holds the new ones). The record, "pendingwriteback.txt" in the user's data
// folder, lists every file before the first is replaced ("P <path>") and then each file that
// has its new texts ("D <path>"), each line on its way to the disk before the next step; the
// write-back removes it when it ends.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

class CPendingWriteBacks
{
public:
    static constexpr const char* kFileName = "pendingwriteback.txt";

    // Begins the record in `folder` with the files about to be written. No record is kept
    // (and the write-back goes on) when the folder is empty or cannot be written.
    CPendingWriteBacks(const std::string& folder, const std::vector<std::string>& paths);
    // The write-back ended: the record goes.
    ~CPendingWriteBacks();
    CPendingWriteBacks(const CPendingWriteBacks&) = delete;
    CPendingWriteBacks& operator=(const CPendingWriteBacks&) = delete;

    // The file has its new texts.
    void Done(const std::string& path);

    // The files a record left in `folder` by a program that ended in the middle names as not
    // done, in their order; the record is removed.
    static std::vector<std::string> TakeUnfinished(const std::string& folder);

private:
    void Line(char kind, const std::string& path);
    std::string file;
    std::FILE* out = nullptr;
};
