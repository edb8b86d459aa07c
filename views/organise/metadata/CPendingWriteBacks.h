// The record of a write-back of texts into files that is under way, so that a program killed
// in the middle can tell at its next start which files still carry their old texts (the
// catalogue already holds the new ones) and write them again. The record,
// "pendingwriteback.txt" in the user's data folder, holds the texts being written ("T <row>
// <text>", one line for each ticked row) and lists every file before the first is replaced
// ("P <path>") and then each file that has its new texts ("D <path>"), each line on its way to
// the disk before the next step; the write-back removes it when it ends. A record left by a
// killed program stays until the person has been told of it (Forget).
#pragma once

#include "catalogue/IptcFieldSet.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class CPendingWriteBacks
{
public:
    static constexpr const char* kFileName = "pendingwriteback.txt";

    // Begins the record in `folder` with the texts (the ticked rows of `texts`, when given) and
    // the files about to be written. No record is kept (and the write-back goes on) when the
    // folder is empty or cannot be written.
    CPendingWriteBacks(const std::string& folder, const std::vector<std::string>& paths,
                       const IptcPresetRecord* texts = nullptr);
    // The write-back ended: the record goes.
    ~CPendingWriteBacks();
    CPendingWriteBacks(const CPendingWriteBacks&) = delete;
    CPendingWriteBacks& operator=(const CPendingWriteBacks&) = delete;

    // The file has its new texts.
    void Done(const std::string& path);

    // What a record left in `folder` by a program that ended in the middle holds: the files it
    // names as not done, in their order, and the texts being written (null when the record
    // holds none, as the records of earlier versions).
    struct Unfinished
    {
        std::vector<std::string> paths;
        std::unique_ptr<IptcPresetRecord> texts;
    };
    static Unfinished Read(const std::string& folder);
    // The person has been told: the record goes.
    static void Forget(const std::string& folder);
    // Read, then Forget: the files only.
    static std::vector<std::string> TakeUnfinished(const std::string& folder);

private:
    void Line(char kind, const std::string& text);
    static std::string RecordPath(const std::string& folder);
    std::string file;
    std::FILE* out = nullptr;
};
