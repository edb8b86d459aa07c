// Writes the ticked IPTC texts of the metadata dialog into the JPEG files themselves. Only the
// file's Photoshop segment changes: its IPTC and copyright-flag resources are rebuilt by the
// metadata writer from the file's own texts with the ticked ones put in, every other resource,
// segment and the compressed picture stay byte for byte. The new file is written beside the
// old one, read back and checked, and only then renamed over it; the catalogue row gets the
// file's new write time in the same step. Files that are not JPEG files are left alone.
// A file another program changes between the read and the rename is left with that change.
#pragma once

#include "catalogue/IptcFieldSet.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class CMainCatalog;
class CPendingWriteBacks;

class CMetadataFileWriter
{
public:
    // The catalogue may be null (files only).
    explicit CMetadataFileWriter(CMainCatalog* catalogue);

    enum class WriteResult
    {
        kWritten,
        kNothingTicked,
        kNotJpeg,
        kUnreadable,
        kReadOnly,
        kLinked,
        kChanged,
        kDenied,     // the folder or the file's owner does not allow the write
        kDiskFull,
        kWriteFailed
    };

    // Writes the record's ticked IPTC rows into the file and, when that succeeded, its new
    // write time into the file's catalogue row. True when the file was replaced; otherwise
    // the file is as it was and `result` (when given) says why. The file keeps its mode,
    // owner and links (CFileOps::ReplaceWith); a read-only file, one with several hard links
    // and one another program changed after it was read are refused.
    bool WriteImage(int64_t fileId, const char* path, const IptcPresetRecord& record, WriteResult* result = nullptr);
    // A file the person must hear of: its catalogue id, its path and the lang.xml text of why.
    struct Failure
    {
        int64_t fileId = 0;
        std::string path;
        int32_t messageId = 0;
    };
    // WriteImage for each file (catalogue id, path) in order, each one written marked done in
    // the write-back's record. Returns the files the person must hear of, in order.
    std::vector<Failure> WriteAll(const std::vector<std::pair<int64_t, std::string>>& files,
                                  const IptcPresetRecord& record, CPendingWriteBacks& pending);
    // The lang.xml text that tells the user why a file was not written; 0 for the results the
    // user need not hear of (written, nothing ticked for the file).
    static int32_t MessageId(WriteResult result);

    // The new bytes of a JPEG file with the record's ticked IPTC rows; false (and `out`
    // untouched) when the bytes are not a JPEG file or the texts cannot be carried.
    static bool BuildFile(const std::vector<uint8_t>& original, const IptcPresetRecord& record,
                          std::vector<uint8_t>& out);

    // Called with the temporary file's path once it is complete and checked, right before the
    // rename; tests use it to stop the process at that point.
    static void SetBeforeRenameHook(std::function<void(const char*)> hook);

private:
    CMainCatalog* catalogue;
};
