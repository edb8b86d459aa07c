#include "import/CImportJob.h"

#include "catalogue/CBackgroundCheckpoint.h"
#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "catalogue/CWriteTurns.h"
#include "ui/host/CImportHost.h"
#include "core/CBinaryFile.h"
#include "core/CBoundedCounter.h"
#include "core/CBroadcastTable.h"
#include "core/CDirectoryOps.h"
#include "core/CDirectoryScanner.h"
#include "core/CForegroundWork.h"
#include "core/CFileOps.h"
#include "core/CMd5.h"
#include "core/CPtrList.h"
#include "core/CSecurityAttributes.h"
#include "core/CStringObject.h"
#include "core/TakenText.h"
#include "core/CWorkerPool.h"
#include "imaging/CFileTypeRegistry.h"
#include "imaging/CImageInfoCopier.h"
#include "imaging/CImageLoadJob.h"
#include "imaging/CImageLoader.h"
#include "imaging/CImageRecord.h"
#include "imaging/CIptcTextConverter.h"
#include "imaging/CTiffMetadataReader.h"
#include "imaging/CXmpIptcAssignmentTable.h"
#include "imaging/CXmpMetadata.h"
#include "imaging/ImageInfo.h"
#include "platform/RegularFile.h"
#include "ui/UControlHelpers.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{
constexpr int32_t kRawCameraType = 10;
constexpr int32_t kTextDiskFull = 1962;     // "the disk holding %s is full"
constexpr int32_t kTextFolderGone = 1964;   // "the folder %s is no longer there"
constexpr int32_t kTextUnreadableOne = 1780;    // "1 file could not be read: %s"
constexpr int32_t kTextUnreadableMany = 1781;   // "%d files could not be read: %s"

// The 16 bytes of a path's MD5, as the catalogue's "hash" column holds them in hexadecimal.
using PathDigest = std::array<uint8_t, 16>;

// The text with its "%s" replaced by the value (a path, never read as a format).
std::string FormatText(const char* text, const std::string& value)
{
    std::string result = text ? text : "";
    const size_t at = result.find("%s");
    return at == std::string::npos ? result + " " + value : result.replace(at, 2, value);
}

// A catalogue write that failed: ends the run with -3.
struct CatalogueFailure
{
};

void Require(bool ok)
{
    if (!ok)
        throw CatalogueFailure{};
}

using InfoPtr = ImageInfoPtr;

// The thumbnail bytes that ImportFile put into the record come from the load job (new[]).
void ReleaseThumbnail(ImageInfo* record)
{
    delete[] record->ThumbnailData;
    record->ThumbnailData = nullptr;
    record->ThumbnailSize = 0;
}

// NEF files get a second pass over their TIFF structure for the XMP packet and GPS.
bool IsNikonRaw(int32_t type, const char* path)
{
    if (type != kRawCameraType)
        return false;
    CStringObject name(path);
    std::unique_ptr<CStringObject> extension(name.ExtensionUpper());
    return extension && extension->CStr() && std::strcmp(extension->CStr(), "NEF") == 0;
}

enum class FileAccess { kReadable, kNoFile, kUnreadable };

// Whether a reader can open the path. A FIFO, socket or device named like a picture is no
// file: the opening refuses it at once instead of waiting for a writer.
FileAccess AccessOf(const char* path)
{
    CBinaryFile file(path, 1, nullptr);
    if (file.IsOpen())
        return FileAccess::kReadable;
    return GetLastError() == ERROR_BAD_FILE_TYPE ? FileAccess::kNoFile : FileAccess::kUnreadable;
}

// Whether the walk met a file: its folder entries end in "|".
bool HoldsAFile(const CDirectoryScanner& walk, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const std::string_view entry = walk.PathAt(i);
        if (!entry.empty() && entry.back() != '|')
            return true;
    }
    return false;
}

std::string FolderText(std::string_view folder)
{
    std::string text(folder);
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}
}

// One picture as read for the catalogue.
struct CImportJob::PictureRead
{
    PictureRead();
    ~PictureRead();
    PictureRead(const PictureRead&) = delete;
    PictureRead& operator=(const PictureRead&) = delete;

    InfoPtr record;
    bool metadataOnly = false;
    bool attempted = false;
    bool read = false;      // a record was obtained
    bool loaded = false;    // a thumbnail was made
    bool failed = false;    // the read threw: the picture could not be read at all
    int32_t algo = 0, thumbWidth = 0, thumbHeight = 0, sourceWidth = 0, sourceHeight = 0, rotation = 0;
    // Read and neither a record nor even the picture's size came out: not a picture that
    // merely has no metadata.
    bool Unreadable() const { return attempted && !read && sourceWidth <= 0; }
};

// One entry of the folder walk on its way through a batch.
struct CImportJob::PendingEntry
{
    int32_t index = 0;      // in the walk; the progress position is index + 1
    // The walk's path of the entry (ends in a NUL; the walk outlives the entry).
    std::string_view path;
    int32_t depth = 0;
    bool picture = false;
    bool found = false;
    bool hashed = false;    // digest holds the path's digest (pictures)
    PathDigest digest{};
    WIN32_FIND_DATAA findData{};
    std::unique_ptr<PictureRead> read;
    bool metadataOnly = false;   // what the read reads
    uint64_t ticket = 0;    // of the read's run in the pool, 0 when read in the job's thread
    StoredFile* stored = nullptr;   // the row of the path's digest read at the start
};

// A file row of the medium as the run found it.
struct CImportJob::StoredFile
{
    int64_t id = 0;
    int64_t folder = 0;
    int64_t creationTime = 0;
    int64_t accessTime = 0;
    int64_t writeTime = 0;
    PathDigest digest{};
    bool marked = false;
    bool seen = false;      // the walk met it in this run
    bool dropped = false;   // an older row has the same digest
};

// The medium's file rows read at the start, by path digest. A rescan looks up every file of the
// walk here, so the rows lie in one block with an open-addressed index of the digest's 16
// bytes: no node and no key text per row.
struct CImportJob::StoredFiles
{
    void Reserve(size_t expected) { rows.reserve(expected); }

    // Adds a row as read; Index then makes the rows findable.
    void Add(std::string_view hash, const StoredFile& file)
    {
        PathDigest digest;
        if (!ParseDigest(hash, digest)) {
            // Not a digest this program writes: no path of the walk can have it, so the row is
            // only ever purged. Of the rows of one hash text the oldest (lowest id) is kept.
            auto [at, added] = otherRows.emplace(std::string(hash), file);
            if (!added && file.id < at->second.id)
                at->second = file;
            return;
        }
        rows.push_back(file);
        rows.back().digest = digest;
    }

    // Enters every added row into the index; of the rows of one digest the oldest (lowest id)
    // is kept, the others are dropped.
    void Index()
    {
        size_t size = 16;
        while (size < 2 * rows.size())
            size *= 2;
        slots.assign(size, 0);
        // The slots are far apart in memory: each is asked for a few rows ahead of its use.
        constexpr size_t kAhead = 8;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (i + kAhead < rows.size())
                __builtin_prefetch(&slots[HomeOf(rows[i + kAhead].digest)], 1);
            uint64_t& slot = SlotOf(rows[i].digest);
            if (slot == 0) {
                slot = SlotValue(rows[i].digest, i);
                continue;
            }
            StoredFile& kept = rows[RowOf(slot)];
            if (rows[i].id < kept.id) {
                kept.dropped = true;
                slot = SlotValue(rows[i].digest, i);
            } else {
                rows[i].dropped = true;
            }
        }
    }

    // The row of a path's digest, or null.
    StoredFile* Find(const PathDigest& digest)
    {
        if (slots.empty())
            return nullptr;
        const uint64_t slot = SlotOf(digest);
        return slot != 0 ? &rows[RowOf(slot)] : nullptr;
    }

    template <typename Visit>
    void ForEach(Visit visit) const
    {
        for (const StoredFile& file : rows)
            if (!file.dropped)
                visit(file);
        for (const auto& [hash, file] : otherRows)
            visit(file);
    }

private:
    // 32 upper-case hexadecimal digits, as HashPath writes them.
    static bool ParseDigest(std::string_view hash, PathDigest& out)
    {
        if (hash.size() != 2 * out.size())
            return false;
        for (size_t i = 0; i < out.size(); ++i) {
            const int high = kNibbles[uint8_t(hash[2 * i])], low = kNibbles[uint8_t(hash[2 * i + 1])];
            if ((high | low) < 0)
                return false;
            out[i] = uint8_t(high << 4 | low);
        }
        return true;
    }
    // Each character's value as an upper-case hexadecimal digit, -1 for any other: every row
    // read at the start passes its 32 digits through here.
    static constexpr std::array<int8_t, 256> kNibbles = [] {
        std::array<int8_t, 256> table{};
        table.fill(-1);
        for (int c = '0'; c <= '9'; ++c)
            table[size_t(c)] = int8_t(c - '0');
        for (int c = 'A'; c <= 'F'; ++c)
            table[size_t(c)] = int8_t(c - 'A' + 10);
        return table;
    }();

    // A slot holds four more bytes of the digest beside its row's index, so that passing over
    // another digest's slot does not read that row.
    static uint32_t Tag(const PathDigest& digest)
    {
        uint32_t tag = 0;
        std::memcpy(&tag, digest.data() + 8, sizeof tag);
        return tag;
    }
    static uint64_t SlotValue(const PathDigest& digest, size_t row) { return uint64_t(Tag(digest)) << 32 | (row + 1); }
    static size_t RowOf(uint64_t slot) { return size_t(slot & 0xFFFFFFFFu) - 1; }

    // The first slot the digest may be in.
    size_t HomeOf(const PathDigest& digest) const
    {
        uint64_t hash = 0;
        std::memcpy(&hash, digest.data(), sizeof hash);   // an MD5's bytes are spread evenly
        return size_t(hash) & (slots.size() - 1);
    }

    // The slot that holds the digest's row, or the empty one where it would go.
    uint64_t& SlotOf(const PathDigest& digest)
    {
        const uint32_t tag = Tag(digest);
        const size_t mask = slots.size() - 1;
        for (size_t at = HomeOf(digest);; at = (at + 1) & mask) {
            const uint64_t slot = slots[at];
            if (slot == 0 || (uint32_t(slot >> 32) == tag && std::memcmp(rows[RowOf(slot)].digest.data(), digest.data(), digest.size()) == 0))
                return slots[at];
        }
    }

    std::vector<StoredFile> rows;
    std::vector<uint64_t> slots;   // the digest's tag and row index + 1; 0 is empty
    std::unordered_map<std::string, StoredFile> otherRows;   // by their hash text
};

// Everything one Run works with.
struct CImportJob::RunState
{
    explicit RunState(CMainCatalog* catalogue) : conn(catalogue, true) {}

    CScopedConnection<CMainCatalog> conn;
    int64_t medium = 0;
    std::string workPath;   // the entry in work, for the status text
    std::unordered_set<std::string> markedDays;   // days set unknown in this batch
    // The medium's rows, read once at the start, so that an unchanged file costs no statement;
    // what the walk met, so that only the rest is purged.
    StoredFiles storedFiles;
    std::unordered_map<int64_t, bool> storedFolders;           // id, marked
    std::unordered_map<std::string, int64_t> folderIds;        // depth and path, this run
    int64_t lastFolder = 0;   // the folder FolderFor answered last, with its depth and path
    int32_t lastFolderDepth = 0;
    std::string lastFolderText;
    std::unordered_set<int64_t> seenFolders;
    CWorkerPool* pool = nullptr;
    const CDirectoryScanner* walk = nullptr;   // with the times of every entry it found
    GivenUpReads givenUp;   // reads the pool may still write into
    // The entries in work, in the walk's order; the pool's reads write into them.
    std::deque<std::unique_ptr<PendingEntry>> window;
    // Entries of the window whose reads go to the pool together, as one run.
    std::vector<PendingEntry*> run;
    // Written entries, made again for the next ones (a rescan passes every file through here).
    std::vector<std::unique_ptr<PendingEntry>> spareEntries;
    // The run last waited for and how its task went: the other entries of that run need no wait.
    uint64_t awaitedTicket = 0;
    CWorkerPool::InOrder awaited = CWorkerPool::InOrder::Ended;
};

CImportJob::CImportJob(CMainCatalog* catalogue, CFileTypeRegistry* fileTypes, CXmpIptcAssignmentTable* assignments,
                       SECURITY_ATTRIBUTES* securityAttributes)
    : catalogue(catalogue), fileTypes(fileTypes), textConverter(std::make_unique<CIptcTextConverter>()),
      xmpAssignments(assignments),
      xmpReader(std::make_unique<CXmpMetadata>(securityAttributes, assignments)),
      infoCopier(std::make_unique<CImageInfoCopier>()), securityAttributes(securityAttributes)
{
}

CImportJob::~CImportJob()
{
    xmpReader.reset();   // it reads the assignment table
    delete xmpAssignments;
}

void CImportJob::SetExifOption(uint8_t option) { exifOption = option; }
void CImportJob::SetIptcOption(uint8_t option) { iptcOption = option; }
void CImportJob::SetThumbOption(uint8_t option) { thumbOption = option; }

void CImportJob::SetApplication(CImportHost* host)
{
    application = host;
    if (host && xmpReader)
        if (CSecurityAttributes* attributes = host->GetImportSecurityAttributes())
            if (SECURITY_ATTRIBUTES* nullDacl = attributes->GetNullDaclAttributes())
                xmpReader->SetSecurityAttributes(nullDacl);
}

CStringObject* CImportJob::TakeStatusText() { return new CStringObject(statusText.c_str()); }

void CImportJob::SetFailureStatus(const std::string& workPath, DbConnection* conn)
{
    namespace fs = std::filesystem;
    const std::string catalogueFolder = fs::path(catalogue->CatalogPath()).parent_path().string();
    sqlite3* db = conn ? conn->handle : nullptr;
    const bool full = (db && ((sqlite3_errcode(db) & 0xFF) == SQLITE_FULL || sqlite3_system_errno(db) == ENOSPC)) ||
                      CDirectoryOps::IsDiskFull(catalogueFolder.c_str());
    std::string cause;
    if (full) {
        cause = FormatText(ui::LanguageText(kTextDiskFull), catalogueFolder);
    } else if (!workPath.empty()) {
        // The outermost folder of the path in work that is no longer there.
        std::error_code error;
        fs::path gone;
        for (fs::path folder = fs::path(workPath).parent_path(); !folder.empty() && folder != folder.root_path() &&
                                                                  !fs::exists(folder, error);
             folder = folder.parent_path())
            gone = folder;
        if (!gone.empty())
            cause = FormatText(ui::LanguageText(kTextFolderGone), gone.string());
    }
    if (cause.empty()) {
        SetStatus(workPath.c_str());
        return;
    }
    std::fprintf(stderr, "tovix: the import stopped: %s\n", cause.c_str());
    statusText = std::move(cause);
}

void CImportJob::NoteUnreadable(const char* path)
{
    ++unreadableCount;
    if (unreadableNames.size() < kNamedUnreadable)
        unreadableNames.push_back(std::filesystem::path(path ? path : "").filename().string());
}

std::string CImportJob::UnreadableText() const
{
    if (unreadableCount == 0)
        return {};
    std::string names;
    for (const std::string& name : unreadableNames)
        names += (names.empty() ? "" : ", ") + name;
    if (unreadableCount > int32_t(unreadableNames.size()))
        names += ", …";
    char text[4096];
    if (unreadableCount == 1)
        std::snprintf(text, sizeof text, ui::LanguageText(kTextUnreadableOne), names.c_str());
    else
        std::snprintf(text, sizeof text, ui::LanguageText(kTextUnreadableMany), unreadableCount, names.c_str());
    return text;
}

void CImportJob::SetStatus(const char* path)
{
    CStringObject full(path ? path : "");
    std::unique_ptr<CStringObject> name(full.FileName());
    statusText = name && name->CStr() ? name->CStr() : full.CStr();
}

int32_t CImportJob::ConvertTexts(ImageInfo* record)
{
    return textConverter->FromUtf8(record);
}

int32_t CImportJob::CopyIptcAndGps(const ImageInfo* source, ImageInfo* target)
{
    if (!source || !target)
        return 0;
    return infoCopier->CopyIptcAndGps(source, target);
}

bool CImportJob::ImportFile(CStringObject* path, ImageInfo* record, int32_t* algo, int32_t* thumbWidth,
                            int32_t* thumbHeight, int32_t* sourceWidth, int32_t* sourceHeight, int32_t* rotation)
{
    if (!path)
        return false;
    return ImportFile(std::string_view(TakeText(path)), record, algo, thumbWidth, thumbHeight,
                      sourceWidth, sourceHeight, rotation);
}

bool CImportJob::ImportFile(std::string_view pathText, ImageInfo* record, int32_t* algo, int32_t* thumbWidth,
                            int32_t* thumbHeight, int32_t* sourceWidth, int32_t* sourceHeight, int32_t* rotation)
{
    const std::string path(pathText);
    *thumbWidth = *thumbHeight = *algo = 0;
    if (!record || !fileTypes || fileTypes->TypeForFileName(path.c_str()) == 0)
        return false;
    CImageLoadJob job(fileTypes, kThumbnailBox, kThumbnailBox, new CStringObject(path.c_str()), jpegQuality);
    job.SetXmpAssignments(xmpAssignments);
    int32_t size = 0;
    // The job copies the file's record straight into the caller's cleared one (without the
    // blocks, which it frees); the fitted pixels are not needed here: the job drops them.
    uint8_t* thumbnail = job.Run(algo, thumbWidth, thumbHeight, &size, record, true, nullptr, 0, nullptr);
    job.GetSourceSize(sourceWidth, sourceHeight);
    *rotation = job.GetRotation();
    record->ThumbnailData = nullptr;
    record->ThumbnailSize = 0;
    record->IccProfileData = nullptr;
    record->IccProfileSize = 0;
    ConvertTexts(record);
    if (!thumbnail || size <= 0) {
        delete[] thumbnail;
        return false;
    }
    record->ThumbnailData = thumbnail;   // new[]: released by the caller with ReleaseThumbnail
    record->ThumbnailSize = size;
    return true;
}

bool CImportJob::ReadMetadata(CStringObject* path, ImageInfo* record, int32_t* algo, int32_t* thumbWidth,
                              int32_t* thumbHeight, int32_t* sourceWidth, int32_t* sourceHeight)
{
    if (!path)
        return false;
    return ReadMetadata(std::string_view(TakeText(path)), record, algo, thumbWidth, thumbHeight,
                        sourceWidth, sourceHeight);
}

bool CImportJob::ReadMetadata(std::string_view pathText, ImageInfo* record, int32_t*, int32_t*, int32_t*,
                              int32_t* sourceWidth, int32_t* sourceHeight)
{
    const std::string path(pathText);
    if (!record || !fileTypes)
        return false;
    const int32_t type = fileTypes->TypeForFileName(path.c_str());
    if (type == 0)
        return false;
    CImageLoader loader(fileTypes);
    loader.SetXmpAssignments(xmpAssignments);
    loader.SetInformationOnly();
    int32_t width = 0, height = 0;
    if (!loader.CreateDecoder(type) || !loader.Open(path.c_str(), &width, &height))
        return false;
    *sourceWidth = width;
    *sourceHeight = height;
    InfoPtr read = loader.ReadImageInfo(path);
    if (IsNikonRaw(type, path.c_str())) {
        CTiffMetadataReader tiff;
        int32_t length = 0;
        if (const CTiffMetadataReader::Packet packet = tiff.ReadXmpPacket(path, &length)) {
            if (length > 0) {
                std::lock_guard guard(xmpLock);
                xmpReader->ParsePacket(reinterpret_cast<const char*>(packet.get()), length);
                if (!read)
                    read.reset(NewImageInfo());
                if (read)
                    xmpReader->ApplyToImageInfo(read.get());
            }
        }
        std::unique_ptr<CStringObject> latitude(tiff.FormatGps(0)), longitude(tiff.FormatGps(1));
        if (!read)
            read.reset(NewImageInfo());
        if (read) {
            std::snprintf(read->GpsLat, sizeof read->GpsLat, "%.40s",
                          latitude && latitude->CStr() ? latitude->CStr() : "");
            std::snprintf(read->GpsLong, sizeof read->GpsLong, "%.40s",
                          longitude && longitude->CStr() ? longitude->CStr() : "");
        }
    }
    if (!read)
        return false;
    ReleaseImageInfoBlocks(read.get());
    std::memcpy(static_cast<void*>(record), read.get(), sizeof(ImageInfo));
    ConvertTexts(record);
    return true;
}

bool CImportJob::LoadStoredFileTimes(DbConnection* conn, int64_t file, const WIN32_FIND_DATAA* findData)
{
    if (!catalogue || !findData)
        return false;
    DbRowBlock* row =
        catalogue->QueryFirstRow("SELECT creationtime,lastaccesstime,lastwritetime FROM files WHERE id=?;", {file}, conn);
    if (!row)
        return false;
    return row->Int64(2) != CMainCatalog::FileTimeValue(findData->ftLastWriteTime.dwLowDateTime,
                                                        findData->ftLastWriteTime.dwHighDateTime);
}

void CImportJob::ReadPicture(const char* path, bool metadataOnly, PictureRead& out)
{
    out.metadataOnly = metadataOnly;
    out.attempted = true;
    // The 68 KB record is made (and cleared) here, on the reader, not by the writing thread
    // for every entry it queues: that thread is the one all readers wait for.
    if (!out.record)
        out.record.reset(NewImageInfo());
    if (!out.record)
        return;   // no memory for the record: nothing is read and nothing stored
    // No reader (the raw plug-in's library among them) is handed what is no regular file: it
    // counts as a picture that could not be read.
    if (AccessOf(path) == FileAccess::kNoFile)
        return;
    if (metadataOnly) {
        out.read = ReadMetadata(std::string_view(path), out.record.get(), &out.algo, &out.thumbWidth,
                                &out.thumbHeight, &out.sourceWidth, &out.sourceHeight);
    } else {
        // The load job reads the same record as the metadata pass would; only camera raw files
        // gain something from the separate pass (their TIFF structure's XMP packet and GPS).
        InfoPtr second;
        if (IsNikonRaw(fileTypes->TypeForFileName(path), path)) {
            second.reset(NewImageInfo());
            if (second)
                ReadMetadata(std::string_view(path), second.get(), &out.algo, &out.thumbWidth, &out.thumbHeight,
                             &out.sourceWidth, &out.sourceHeight);
        }
        out.loaded = ImportFile(std::string_view(path), out.record.get(), &out.algo, &out.thumbWidth,
                                &out.thumbHeight, &out.sourceWidth, &out.sourceHeight, &out.rotation);
        out.read = out.loaded || out.record->orig_breite > 0 || out.record->cameramake[0] != '\0';
        if (second)
            CopyIptcAndGps(second.get(), out.record.get());
    }
    // A picture that exists but cannot be opened at all (no permission, an I/O error) is a
    // failure of the run, not a picture without metadata.
    if (!out.read && AccessOf(path) == FileAccess::kUnreadable)
        throw CatalogueFailure{};
}

void CImportJob::StorePicture(DbConnection* conn, int64_t file, bool changed, PictureRead& in)
{
    ImageInfo* record = in.record.get();
    if (in.metadataOnly) {
        if (in.read) {
            record->orig_breite = in.sourceWidth;
            record->orig_hoehe = in.sourceHeight;
            Require(catalogue->StoreMetadata(file, conn, record, iptcOption != 0) == SQLITE_OK);
        } else {
            Require(catalogue->SetOriginalSize(file, in.sourceWidth, in.sourceHeight, conn));
        }
        if (changed)
            Require(catalogue->DeletePreview(file, conn) == SQLITE_OK);
        return;
    }
    if (in.loaded) {
        record->orig_breite = in.sourceWidth;
        record->orig_hoehe = in.sourceHeight;
        Require(catalogue->StoreLoadedPicture(file, conn, in.sourceWidth, in.sourceHeight, in.rotation,
                                              record->ThumbnailData, record->ThumbnailSize, in.thumbWidth,
                                              in.thumbHeight, in.algo, jpegQuality) == SQLITE_OK);
    }
    ReleaseThumbnail(record);
    if (changed) {
        Require(catalogue->StoreMetadata(file, conn, record, iptcOption != 0) == SQLITE_OK);
        Require(catalogue->DeletePreview(file, conn) == SQLITE_OK);
    }
}

CImportJob::PictureRead::PictureRead() = default;

CImportJob::PictureRead::~PictureRead()
{
    if (record)
        ReleaseThumbnail(record.get());   // new[] bytes from the load job, not a malloc block
}

void CImportJob::LoadStoredRows(RunState& state)
{
    // One view of the rows, without the write lock.
    catalogue->BeginReadTransaction(state.conn.get());
    // The folders' stored counts tell about how many rows come (the walk that would tell is
    // still running).
    if (const std::optional<int64_t> files =
            catalogue->QueryInt64("SELECT sum(numimages) FROM folder WHERE medien_id=?", {state.medium}, state.conn.get());
        files && *files > 0)
        state.storedFiles.Reserve(size_t(*files));
    // Only the small leading columns are read, all of them held by idx_files_medium_folder, so
    // the rows themselves (each filling a page with its thumbnail) stay on disk. The index
    // hands the rows out in its own order: of the rows of one digest the oldest is kept.
    catalogue->ForEachRow("SELECT id,folder_id,hash,creationtime,lastaccesstime,lastwritetime,marked_for_deletion "
                          "FROM files WHERE medien_id=?",
                          {state.medium}, state.conn.get(), [&](const SqlRowView& row) {
                              StoredFile file;
                              file.id = row.Int64(0);
                              file.folder = row.Int64(1);
                              file.creationTime = row.Int64(3);
                              file.accessTime = row.Int64(4);
                              file.writeTime = row.Int64(5);
                              file.marked = row.Int64(6) != 0;
                              const char* hash = row.Text(2);
                              state.storedFiles.Add(hash ? hash : "", file);
                          });
    state.storedFiles.Index();
    catalogue->ForEachRow("SELECT id,marked_for_deletion FROM folder WHERE medien_id=?", {state.medium}, state.conn.get(),
                          [&](const SqlRowView& row) { state.storedFolders[row.Int64(0)] = row.Int64(1) != 0; });
    catalogue->CommitTransaction(state.conn.get());
}

void CImportJob::PrepareEntry(RunState& state, PendingEntry& pending)
{
    const char* entry = pending.path.data();
    if (pending.path.empty() || std::strchr(entry, '|') || fileTypes->TypeForFileName(entry) == 0)
        return;
    pending.picture = true;
    // The walk read each file's times: a file is looked at on disk once per run.
    if (const CDirectoryScanner::FoundTimes* times = state.walk ? state.walk->TimesAt(pending.index) : nullptr) {
        pending.found = true;
        pending.findData.ftCreationTime = times->creation;
        pending.findData.ftLastAccessTime = times->access;
        pending.findData.ftLastWriteTime = times->write;
    } else {
        CFileOps file(new CStringObject(entry));
        pending.found = file.Exists(&pending.findData) != 0;
    }
    // The digest's bytes, as the rows' hash texts were read into (CMainCatalog::HashPath).
    CMd5 md5;
    std::memcpy(pending.digest.data(), md5.ByteDigest(entry, pending.path.size()), pending.digest.size());
    pending.hashed = true;
    if (!pending.found)
        return;
    // What the catalogue held at the start decides what is read; the pictures are read on the
    // pool while earlier batches are written.
    bool existed = false, changed = true;
    if (StoredFile* stored = state.storedFiles.Find(pending.digest)) {
        pending.stored = stored;   // the table is not changed while the run lasts
        existed = true;
        changed = stored->writeTime != CMainCatalog::FileTimeValue(pending.findData.ftLastWriteTime.dwLowDateTime,
                                                                   pending.findData.ftLastWriteTime.dwHighDateTime);
    }
    const bool metadataOnly = existed && exifOption != 0;
    if (!(metadataOnly || changed || thumbOption))
        return;
    pending.read = std::make_unique<PictureRead>();
    pending.metadataOnly = metadataOnly;
    state.run.push_back(&pending);
}

void CImportJob::SubmitRun(RunState& state)
{
    if (state.run.empty())
        return;
    // A picture's read is a millisecond or less when it has a thumbnail to fit: one task per
    // picture would have the readers take the pool's lock (and wake the writing thread) about
    // as often as they read.
    struct Read
    {
        std::string path;
        bool metadataOnly;
        PictureRead* read;
    };
    std::vector<Read> reads;
    reads.reserve(state.run.size());
    for (const PendingEntry* pending : state.run)
        reads.push_back({std::string(pending->path), pending->metadataOnly, pending->read.get()});
    const uint64_t ticket = state.pool->Submit([this, reads = std::move(reads)] {
        for (const Read& read : reads) {
            // A view making a picture a person waits for has the machine first.
            CForegroundWork::GiveWay();
            try {
                ReadPicture(read.path.c_str(), read.metadataOnly, *read.read);
            } catch (...) {
                read.read->failed = true;   // the writes stop at this picture: the rest is not needed
                return;
            }
        }
    });
    for (PendingEntry* pending : state.run) {
        pending->ticket = ticket;
        if (ticket == 0) {
            // The pool is stopping (the run ends after this batch): read here.
            state.workPath = pending->path;
            ReadPicture(pending->path.data(), pending->metadataOnly, *pending->read);
        }
    }
    state.run.clear();
}

void CImportJob::AwaitRead(RunState& state, PendingEntry& pending)
{
    if (pending.ticket == 0)
        return;
    const uint64_t ticket = pending.ticket;
    pending.ticket = 0;
    if (ticket != state.awaitedTicket) {
        // Two runs per reader past this one: far more than a slow run costs among ordinary
        // ones, far fewer than a reader the scheduler parked for a while lets the others finish.
        state.awaitedTicket = ticket;
        state.awaited = state.pool->WaitInOrder(ticket, 2 * state.pool->GetThreadCount());
    }
    if (!TakeRead(*state.pool, state.awaited, ticket, pending.path.data(), pending.metadataOnly, pending.read,
                  state.givenUp)) {
        // The picture could not be read at all (or its read was dropped by a stop).
        state.workPath = pending.path;
        throw CatalogueFailure{};
    }
}

bool CImportJob::AwaitInOrder(CWorkerPool& pool, uint64_t ticket, int32_t overtakers, const char* path,
                              bool metadataOnly, std::unique_ptr<PictureRead>& read, GivenUpReads& givenUp)
{
    return TakeRead(pool, pool.WaitInOrder(ticket, overtakers), ticket, path, metadataOnly, read, givenUp);
}

bool CImportJob::TakeRead(CWorkerPool& pool, CWorkerPool::InOrder outcome, uint64_t ticket, const char* path,
                          bool metadataOnly, std::unique_ptr<PictureRead>& read, GivenUpReads& givenUp)
{
    switch (outcome) {
    case CWorkerPool::InOrder::Ended:
        return !read->failed;
    case CWorkerPool::InOrder::Failed:
        return false;
    case CWorkerPool::InOrder::Overtaken:
        break;
    }
    // The given-up read is still being written by its reader: nothing of it is looked at.
    std::erase_if(givenUp, [&](const auto& entry) { return pool.HasEnded(entry.first); });
    givenUp.emplace_back(ticket, std::move(read));
    read = std::make_unique<PictureRead>();
    try {
        ReadPicture(path, metadataOnly, *read);
    } catch (...) {
        return false;
    }
    return true;
}

int64_t CImportJob::FolderFor(RunState& state, int32_t depth, std::string_view directory)
{
    // The walk hands out a folder's files one after the other.
    if (state.lastFolder != 0 && depth == state.lastFolderDepth && directory == state.lastFolderText)
        return state.lastFolder;
    std::string key = std::to_string(depth);
    key += '\x1f';
    key += directory;
    int64_t folder = 0;
    if (const auto known = state.folderIds.find(key); known != state.folderIds.end()) {
        folder = known->second;
    } else {
        folder = catalogue->AddFolder(state.medium, depth, new CStringObject(std::string(directory).c_str()),
                                      state.conn.get());
        Require(folder > 0);
        state.folderIds.emplace(std::move(key), folder);
        state.seenFolders.insert(folder);
    }
    state.lastFolder = folder;
    state.lastFolderDepth = depth;
    state.lastFolderText.assign(directory);
    return folder;
}

void CImportJob::StoreEntry(RunState& state, PendingEntry& pending)
{
    DbConnection* conn = state.conn.get();
    const char* entry = pending.path.data();
    state.workPath = pending.path;
    if (pending.path.empty())
        return;
    // The text before the last separator; "/" for a file right below the root.
    std::string_view directory(pending.path);
    if (const size_t separator = directory.find_last_of("/\\"); separator != std::string_view::npos)
        directory = directory.substr(0, separator);
    if (directory.empty())
        directory = "/";
    const int64_t folder = FolderFor(state, pending.depth, directory);
    if (!pending.picture)
        return;

    bool changed = false, existed = false;
    int64_t fileId = 0;
    StoredFile* stored = nullptr;
    if (StoredFile* row = pending.stored)
        if (row->folder == folder && !row->marked && !row->seen)
            stored = row;
    if (stored) {
        // A known row without a deletion mark: the lookup and mark clearing of AddFile are done.
        fileId = stored->id;
        existed = true;
        changed = stored->writeTime != CMainCatalog::FileTimeValue(pending.findData.ftLastWriteTime.dwLowDateTime,
                                                                   pending.findData.ftLastWriteTime.dwHighDateTime);
    } else {
        fileId = catalogue->AddFile(state.medium, folder, new CStringObject(entry), pending.depth,
                                    pending.found ? &pending.findData : nullptr, conn, &changed, &existed);
    }
    Require(fileId > 0);
    // The walk met this row (only the rows read at the start are purged when not met).
    if (stored)
        stored->seen = true;
    else if (StoredFile* row = pending.hashed ? state.storedFiles.Find(pending.digest) : nullptr;
             row && row->id == fileId)
        row->seen = true;
    const ImageInfo* record = nullptr;
    if (pending.found) {
        bool metadataOnly = exifOption != 0;
        if (!existed) {
            metadataOnly = false;
            changed = true;
        }
        const bool wanted = metadataOnly || changed || thumbOption;
        if (wanted && (!pending.read || pending.read->metadataOnly != metadataOnly)) {
            // The row is not what the start of the run said: read the picture now.
            pending.read = std::make_unique<PictureRead>();
            ReadPicture(entry, metadataOnly, *pending.read);
        }
        const auto& times = pending.findData;
        const bool sameTimes =
            stored && stored->writeTime == CMainCatalog::FileTimeValue(times.ftLastWriteTime.dwLowDateTime,
                                                                       times.ftLastWriteTime.dwHighDateTime) &&
            stored->creationTime == CMainCatalog::FileTimeValue(times.ftCreationTime.dwLowDateTime,
                                                                times.ftCreationTime.dwHighDateTime) &&
            stored->accessTime == CMainCatalog::FileTimeValue(times.ftLastAccessTime.dwLowDateTime,
                                                              times.ftLastAccessTime.dwHighDateTime);
        // A row inserted just now holds these times already; writing the same times again would
        // only rewrite the row. The times go before the thumbnail, while the row is still small.
        if (!sameTimes && existed)
            Require(catalogue->SetFileTimes(conn, fileId, &pending.findData) == SQLITE_OK);
        if (wanted && pending.read && pending.read->Unreadable())
            NoteUnreadable(entry);
        if (wanted && pending.read && pending.read->record) {
            StorePicture(conn, fileId, changed, *pending.read);
            record = pending.read->record.get();
        }
    } else if (changed) {
        // Gone between the walk and the test: the new row gets the metadata of an empty record.
        InfoPtr empty(NewImageInfo());
        if (empty) {
            Require(catalogue->StoreMetadata(fileId, conn, empty.get(), iptcOption != 0) == SQLITE_OK);
            Require(catalogue->DeletePreview(fileId, conn) == SQLITE_OK);
        }
    }

    if (record && strnlen(record->datum, sizeof record->datum) >= 10) {
        std::string day(record->datum, 10);
        // The day's count is unknown from now on; the date sort recounts it when asked.
        if (state.markedDays.insert(day).second)
            Require(catalogue->RecountDay(day.c_str(), -1, conn) == SQLITE_OK);
    }
    pending.read.reset();
}

void CImportJob::PurgeUnseen(RunState& state)
{
    // Cut by time as the batches are: a medium that lost thousands of pictures would otherwise
    // hold the lock for longer than a rating saved meanwhile waits. The rows are deleted a group
    // at a time (deleting one costs several times its mark, and each group looks for the marked
    // rows once), whole; the folders go in the last transaction, with the counts.
    constexpr int32_t kPurgeGroup = 64;
    bool any = false;
    int32_t group = 0;
    auto opened = std::chrono::steady_clock::now();
    state.storedFiles.ForEach([&](const StoredFile& file) {
        if (file.seen)
            return;
        any = true;
        if (!file.marked)
            Require(catalogue->Query("UPDATE files SET marked_for_deletion=1 WHERE id=?", {file.id}, state.conn.get()) ==
                    SQLITE_OK);
        if (++group < kPurgeGroup)
            return;
        group = 0;
        catalogue->PurgeMarkedEntries(state.medium, state.conn.get());
        if (std::chrono::steady_clock::now() - opened >= std::chrono::milliseconds(kBatchMilliseconds)) {
            NextTransaction(state);
            opened = std::chrono::steady_clock::now();
        }
    });
    for (const auto& [folder, marked] : state.storedFolders) {
        if (state.seenFolders.count(folder))
            continue;
        any = true;
        if (!marked)
            Require(catalogue->Query("UPDATE folder SET marked_for_deletion=1 WHERE id=?", {folder},
                                     state.conn.get()) == SQLITE_OK);
    }
    if (any)
        catalogue->PurgeMarkedEntries(state.medium, state.conn.get());
}

int32_t CImportJob::Run(CStringObject* folder, CBoundedCounter* progress)
{
    if (!folder || folder->IsNull()) {
        delete folder;
        return kResultNothingDone;
    }
    return Run(std::string_view(TakeText(folder)), progress);
}

int32_t CImportJob::Run(std::string_view folder, CBoundedCounter* progress)
{
    if (!catalogue || !fileTypes)
        return kResultNothingDone;
    const std::string root = FolderText(folder);
    unreadableCount = 0;
    unreadableNames.clear();

    CDirectoryScanner scanner(true, new CStringObject(root.c_str()));
    scanner.SetListFolders(1);
    scanner.SetKeepTimes(true);

    // The connection runs one transaction per batch (begun here, committed when it closes).
    RunState state(catalogue);
    if (!state.conn) {
        // A catalogue that cannot be opened (or written) takes nothing in: the run failed.
        SetFailureStatus(state.workPath, nullptr);
        return kResultFailed;
    }
    // A statement that fires a trigger keeps the pages it changes in a journal of its own for
    // its undoing (the metadata row and its keyword text): in memory, not in a temporary file
    // written page by page for every picture, twelve writes a picture.
    catalogue->Query("PRAGMA temp_store=MEMORY", {}, state.conn.get());
    // The log is copied into the catalogue file beside this thread, not at its commits.
    std::optional<CBackgroundCheckpoint> checkpoints(std::in_place, state.conn.get());

    CWorkerPool pool(workerThreads, CWorkerPool::Work::Background);
    state.pool = &pool;
    state.walk = &scanner;

    int32_t result = kResultNothingDone;
    bool completed = false;
    bool failed = false;
    bool cancelled = false;
    try {
        state.medium = catalogue->AddMedium(new CStringObject(root.c_str()), state.conn.get());
        Require(state.medium > 0);   // the catalogue cannot be written (a full disk)
        // The walk and the reading of the medium's rows hold no lock: a tree on a slow drive is
        // listed while others write.
        Require(state.conn.EndTransaction() == SQLITE_OK);
        // The walk lists the tree on a thread of its own while this one reads the medium's rows
        // (from the disk when the catalogue is cold): the two wait for different things.
        std::future<int32_t> walked = std::async(std::launch::async, [&scanner] { return scanner.Walk(nullptr); });
        LoadStoredRows(state);
        const int32_t count = walked.get();
        if (count <= 0) {
            result = kResultDone;
            catalogue->UpdateFolderImageCounts(state.medium, state.conn.get());
        } else if (!StoreInBatches(state, count, progress)) {
            cancelled = true;
            pool.RequestStop();
        } else {
            Require(catalogue->BeginTransaction(state.conn.get()) == SQLITE_OK);
            // A walk that met no file at all (the folder is empty, or gone with an unmounted
            // drive: the walk still lists the folder itself) purges nothing.
            if (HoldsAFile(scanner, count))
                PurgeUnseen(state);
            Require(catalogue->UpdateFolderImageCounts(state.medium, state.conn.get()) == SQLITE_OK);
            // Committed here, not at the close: the pool's end and the log copier's end are
            // waits the lock is not held across.
            Require(catalogue->CommitTransaction(state.conn.get()) == SQLITE_OK);
            completed = true;
            result = kResultDone;
        }
    } catch (const CatalogueFailure&) {
        failed = true;
    } catch (const std::exception& error) {
        // Out of memory, or a library's error: the run ends as any failure does.
        std::fprintf(stderr, "tovix: the import stopped: %s\n", error.what());
        failed = true;
    }
    // No read may still be writing into an entry when the entries go.
    pool.RequestStop();
    pool.WaitAll();
    if (failed) {
        result = kResultFailed;
        state.conn.RollBack();
        SetFailureStatus(state.workPath, state.conn.get());
    }
    checkpoints.reset();   // before the writer's connection goes
    state.conn.Close();
    if ((failed || cancelled) && state.medium > 0)
        RecountAfterStop(state.medium);
    if (completed && application)
        if (CBroadcastTable* table = application->GetBroadcastTable())
            table->Broadcast(this);
    return result;
}

bool CImportJob::StoreInBatches(RunState& state, int32_t count, CBoundedCounter* progress)
{
    if (progress)
        progress->SetUpper(count);
    // Entries are prepared (and their reads queued) up to two batches ahead of the writes, so
    // that the workers have pictures to read while a batch is written.
    const size_t ahead = size_t(kBatchFiles) * 2;
    // Shorter runs towards the end, so that every reader has pictures until the last.
    const int32_t runSpread = 4 * state.pool->GetThreadCount();
    int32_t next = 0;
    for (;;) {
        while (next < count && state.window.size() < ahead) {
            std::unique_ptr<PendingEntry> pending;
            if (state.spareEntries.empty()) {
                pending = std::make_unique<PendingEntry>();
            } else {
                pending = std::move(state.spareEntries.back());
                state.spareEntries.pop_back();
                *pending = PendingEntry();
            }
            pending->index = next;
            pending->path = state.walk->PathAt(next);
            pending->depth = state.walk->DepthAt(next);
            ++next;
            PrepareEntry(state, *pending);
            state.window.push_back(std::move(pending));
            if (state.run.size() >= size_t(std::clamp((count - next) / runSpread, 1, kRunFiles)))
                SubmitRun(state);
        }
        SubmitRun(state);
        if (state.window.empty())
            return true;
        const std::optional<size_t> ready = AwaitBatch(state);
        if (!ready)
            return false;
        WriteBatch(state, *ready, progress);
    }
}

std::optional<size_t> CImportJob::AwaitBatch(RunState& state)
{
    // Outside any transaction: a batch ends after kBatchFiles pictures or kBatchMilliseconds,
    // or with kEarlyBatchFiles entries where the next one's read has not ended; it holds at
    // least one entry.
    size_t ready = 0;
    int32_t pictures = 0;
    const auto started = std::chrono::steady_clock::now();
    while (ready < state.window.size() && pictures < kBatchFiles &&
           (ready == 0 ||
            std::chrono::steady_clock::now() - started < std::chrono::milliseconds(kBatchMilliseconds))) {
        if (Cancelled())
            return std::nullopt;
        const uint64_t next = state.window[ready]->ticket;
        if (ready >= size_t(kEarlyBatchFiles) && next != 0 && next != state.awaitedTicket &&
            !state.pool->HasEnded(next))
            break;
        AwaitRead(state, *state.window[ready]);
        pictures += state.window[ready]->picture ? 1 : 0;
        ++ready;
    }
    return ready;
}

void CImportJob::NextTransaction(RunState& state)
{
    Require(catalogue->CommitTransaction(state.conn.get()) == SQLITE_OK);
    // SQLite hands the lock to no one in order: without this, the next BEGIN would take it again
    // before a writer that waits for it (a rating) tries once more.
    CWriteTurns::GiveWay(CSqliteDatabase::kBusyTimeoutMs);
    Require(catalogue->BeginTransaction(state.conn.get()) == SQLITE_OK);
    state.markedDays.clear();
}

void CImportJob::WriteBatch(RunState& state, size_t ready, CBoundedCounter* progress)
{
    // Short transactions, in the walk's order. A batch is cut by time too: on a busy machine
    // writing 300 pictures can outlast the busy wait of a rating saved meanwhile.
    const auto limit = std::chrono::milliseconds(kBatchMilliseconds);
    auto opened = std::chrono::steady_clock::now();
    Require(catalogue->BeginTransaction(state.conn.get()) == SQLITE_OK);
    state.markedDays.clear();
    for (size_t i = 0; i < ready; ++i) {
        if (i > 0 && std::chrono::steady_clock::now() - opened >= limit) {
            NextTransaction(state);
            opened = std::chrono::steady_clock::now();
        }
        if (progress)
            progress->Set(state.window.front()->index + 1);
        StoreEntry(state, *state.window.front());
        state.spareEntries.push_back(std::move(state.window.front()));
        state.window.pop_front();
    }
    Require(catalogue->CommitTransaction(state.conn.get()) == SQLITE_OK);
    CWriteTurns::GiveWay(CSqliteDatabase::kBusyTimeoutMs);
}

void CImportJob::RecountAfterStop(int64_t medium)
{
    // The batches committed before the failure or cancel stay: their folders' counts follow them.
    if (CScopedConnection tidy(catalogue); tidy)
        catalogue->UpdateFolderImageCounts(medium, tidy.get());
}

int32_t CImportJob::RefreshImages(CPtrList* images, CBoundedCounter* progress)
{
    if (!images || images->Count() <= 0 || !catalogue || !fileTypes)
        return 0;
    CScopedConnection conn(catalogue, true);
    if (!conn)
        return 0;
    int32_t result = kResultDone;
    unreadableCount = 0;
    unreadableNames.clear();
    const int32_t count = images->Count();
    std::string workPath;
    // One listed image on its way: decided here, read on the pool, written here in list order.
    struct Listed
    {
        CImageRecord* image = nullptr;
        WIN32_FIND_DATAA findData{};
        bool changed = false;
        bool metadataOnly = false;
        std::unique_ptr<PictureRead> read;
        uint64_t ticket = 0;
    };
    std::vector<Listed> chunk;   // outlives the pool, whose reads write into it
    GivenUpReads givenUp;   // as does this
    CWorkerPool pool(workerThreads, CWorkerPool::Work::Background);
    try {
        const int32_t chunkSize = kBatchFiles * 2;
        for (int32_t first = 0; first < count && !Cancelled(); first += chunkSize) {
            chunk.clear();
            chunk.resize(size_t(std::min(chunkSize, count - first)));
            for (size_t k = 0; k < chunk.size(); ++k) {
                Listed& listed = chunk[k];
                auto* image = static_cast<CImageRecord*>(images->GetAt(first + int32_t(k)));
                CFileOps file(new CStringObject(image ? image->filename : ""));
                if (!image || !file.Exists(&listed.findData))
                    continue;
                listed.image = image;
                listed.changed = LoadStoredFileTimes(conn.get(), image->fileId, &listed.findData);
                listed.metadataOnly = exifOption != 0;
                if (!(listed.metadataOnly || listed.changed || thumbOption))
                    continue;
                listed.read = std::make_unique<PictureRead>();
                PictureRead* read = listed.read.get();
                listed.ticket = pool.Submit([this, read, path = std::string(image->filename),
                                             metadataOnly = listed.metadataOnly] {
                    ReadPicture(path.c_str(), metadataOnly, *read);
                });
                if (listed.ticket == 0) {
                    workPath = image->filename;
                    ReadPicture(image->filename, listed.metadataOnly, *read);
                }
            }
            for (size_t k = 0; k < chunk.size(); ++k) {
                Listed& listed = chunk[k];
                if (progress)
                    progress->Set(first + int32_t(k) + 1);
                if (!listed.image)
                    continue;
                workPath = listed.image->filename;
                // Four reads per reader past this one: far more than a slow file costs among
                // ordinary ones, far fewer than a parked reader lets the others finish.
                if (listed.ticket != 0 && !AwaitInOrder(pool, listed.ticket, 4 * pool.GetThreadCount(),
                                                           listed.image->filename, listed.metadataOnly, listed.read,
                                                           givenUp))
                    throw CatalogueFailure{};
                if (listed.read && listed.read->Unreadable())
                    NoteUnreadable(listed.image->filename);
                if (listed.read && listed.read->record)
                    StorePicture(conn.get(), listed.image->fileId, listed.changed, *listed.read);
                listed.read.reset();
                Require(catalogue->SetFileTimes(conn.get(), listed.image->fileId, &listed.findData) == SQLITE_OK);
            }
        }
    } catch (...) {
        // A failed write is reported, not passed off as a refresh that went through.
        result = kResultFailed;
        conn.RollBack();
        SetFailureStatus(workPath, conn.get());
    }
    pool.RequestStop();
    pool.WaitAll();
    conn.Close();
    return result;
}
