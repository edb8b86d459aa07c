// Brings pictures into the catalogue: Run scans a folder tree into one medium (entering or
// refreshing its folders and files, reading every new or changed picture's metadata and a
// 128 x 128 thumbnail, and purging what is no longer there); RefreshImages reads a list of
// catalogued images again. Runs on the import dialog's worker thread, on a connection of its
// own.
//
// Run reads and decodes the pictures on a worker pool (one thread per core unless
// SetWorkerThreads says otherwise) while this thread decides what each entry needs and writes
// the catalogue, in the walk's order, in batches (a few hundred files or about a second of
// reading each): each batch is written in one short transaction once its pictures are read, so
// that a rating or keyword the user saves during a long import waits only for that write. The
// rows, progress positions and results are those of a run on one thread. A failure ends the
// run with -3 and the failing file's name as the status text; the batch in work is rolled
// back, what was committed before it stays, and nothing is purged (the purge runs only after a
// run that went through every entry). A file is read again when its 64-bit modification time
// changed. A rescan reads the medium's rows once and writes nothing for an unchanged file.
// A cancel check (SetCancelCheck) that answers true stops the pool and ends the run before
// the next batch is written, with -1; what was committed stays, nothing is purged.
// RefreshImages reads the listed pictures on the pool as well and writes them in list order.
// A reader held up by the scheduler does not hold up the writes behind it: its picture is read
// again on this thread once later reads overtook it, with the same result.
#pragma once

#include "core/CRootObject.h"
#include "core/CWorkerPool.h"
#include "imaging/CJpegBlobDecoder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CBoundedCounter;
class CWorkerPool;
class CFileTypeRegistry;
class CImageInfoCopier;
class CImportHost;
class CIptcTextConverter;
class CMainCatalog;
class CPtrList;
class CStringObject;
class CXmpIptcAssignmentTable;
class CXmpMetadata;
struct DbConnection;
struct ImageInfo;
struct SECURITY_ATTRIBUTES;
struct WIN32_FIND_DATAA;

class CImportJob : public CRootObject, public CJpegBlobDecoder
{
public:
    static constexpr int32_t kThumbnailBox = 128;
    static constexpr int32_t kResultDone = 0;
    static constexpr int32_t kResultNothingDone = -1;
    static constexpr int32_t kResultFailed = -3;
    // A batch ends after this many files or this much time, whichever comes first; or, once it
    // holds kEarlyBatchFiles entries, where the readers have not yet read the next one (the
    // writing thread writes what is there instead of waiting, as at the start of a run).
    static constexpr int32_t kBatchFiles = 300;
    static constexpr int32_t kBatchMilliseconds = 1000;
    static constexpr int32_t kEarlyBatchFiles = 32;
    // A reader takes up to this many consecutive pictures of the walk at a time.
    static constexpr int32_t kRunFiles = 8;

    // Takes over the assignment table (may be null); the other pointers are not owned.
    CImportJob(CMainCatalog* catalogue, CFileTypeRegistry* fileTypes, CXmpIptcAssignmentTable* assignments,
               SECURITY_ATTRIBUTES* securityAttributes);
    ~CImportJob() override;
    CImportJob(const CImportJob&) = delete;
    CImportJob& operator=(const CImportJob&) = delete;

    // Scans the folder into the catalogue; 0 done, -1 nothing done (no folder, no medium
    // row), -3 stopped by a failure (TakeStatusText names the file). The first form takes the
    // folder over (null: -1).
    virtual int32_t Run(CStringObject* folder, CBoundedCounter* progress);
    int32_t Run(std::string_view folder, CBoundedCounter* progress);
    // Makes the 128 x 128 thumbnail and the full record through the load job, into `record`,
    // which must come cleared (NewImageInfo) and stays so when the file gives no record; true
    // when a thumbnail was made (record->ThumbnailData, new[] block, then belongs to the caller).
    // The first form takes the path over (null: false, nothing touched); the run reads through
    // the second.
    virtual bool ImportFile(CStringObject* path, ImageInfo* record, int32_t* algo, int32_t* thumbWidth,
                            int32_t* thumbHeight, int32_t* sourceWidth, int32_t* sourceHeight, int32_t* rotation);
    virtual bool ImportFile(std::string_view path, ImageInfo* record, int32_t* algo, int32_t* thumbWidth,
                            int32_t* thumbHeight, int32_t* sourceWidth, int32_t* sourceHeight, int32_t* rotation);
    virtual void SetExifOption(uint8_t option);
    // Reads only size and metadata (with the sidecar, and for NEF files the XMP packet and
    // GPS position from the TIFF structure); true when a record was obtained. The path is taken
    // over as in ImportFile.
    virtual bool ReadMetadata(CStringObject* path, ImageInfo* record, int32_t* algo, int32_t* thumbWidth,
                              int32_t* thumbHeight, int32_t* sourceWidth, int32_t* sourceHeight);
    virtual bool ReadMetadata(std::string_view path, ImageInfo* record, int32_t* algo, int32_t* thumbWidth,
                              int32_t* thumbHeight, int32_t* sourceWidth, int32_t* sourceHeight);
    virtual void SetApplication(CImportHost* application);
    virtual void SetIptcOption(uint8_t option);
    virtual void SetThumbOption(uint8_t option);
    // A new string of the status text, which the caller owns.
    virtual CStringObject* TakeStatusText();
    // Reads the listed images (CImageRecord, not taken over) again; 0 done, -3 stopped by a
    // failure.
    virtual int32_t RefreshImages(CPtrList* images, CBoundedCounter* progress);
    // After Run or RefreshImages: what the run could not read (a file of a picture type that
    // gave neither a picture nor a record), as "N files could not be read: a.jpg, b.jpg" with
    // the first kNamedUnreadable names in the walk's order; empty when every picture was read.
    std::string UnreadableText() const;
    static constexpr size_t kNamedUnreadable = 10;
    // True when the stored last-write time differs from the file's; false for an id without a row.
    virtual bool LoadStoredFileTimes(DbConnection* conn, int64_t file, const WIN32_FIND_DATAA* findData);

    // Threads that read and decode the pictures of Run; 0 (the default) means one per core.
    void SetWorkerThreads(int32_t threads) { workerThreads = threads; }
    // Asked between files; true stops the run (the import dialog's worker is being stopped).
    void SetCancelCheck(std::function<bool()> check) { cancelCheck = std::move(check); }

    int32_t ConvertTexts(ImageInfo* record);
    int32_t CopyIptcAndGps(const ImageInfo* source, ImageInfo* target);

private:
    struct RunState;
    struct PictureRead;
    struct PendingEntry;
    struct StoredFile;
    struct StoredFiles;
    // Reads given up to a held-up reader, by ticket: kept until their task has ended.
    using GivenUpReads = std::vector<std::pair<uint64_t, std::unique_ptr<PictureRead>>>;
    // Reads the medium's file and folder rows once, for the walk's decisions.
    void LoadStoredRows(RunState& state);
    // Decides from the rows read at the start what an entry needs and adds the reading of its
    // picture to the run of reads that goes to the pool next (no writes).
    void PrepareEntry(RunState& state, PendingEntry& pending);
    // Hands the reads gathered by PrepareEntry to the pool as one task, read one after the
    // other in the walk's order.
    void SubmitRun(RunState& state);
    // Waits for the entry's read; throws when it failed.
    void AwaitRead(RunState& state, PendingEntry& pending);
    // Waits for a read on the pool in the writes' order: one that no reader has started is
    // read on this thread, and one whose reader is held up while `overtakers` later tasks end
    // is read again here; the held-up read goes to `givenUp`, which must outlive the pool.
    // False when the picture could not be read.
    bool AwaitInOrder(CWorkerPool& pool, uint64_t ticket, int32_t overtakers, const char* path,
                      bool metadataOnly, std::unique_ptr<PictureRead>& read, GivenUpReads& givenUp);
    // What AwaitInOrder does once WaitInOrder told how the read's task went.
    bool TakeRead(CWorkerPool& pool, CWorkerPool::InOrder outcome, uint64_t ticket, const char* path,
                  bool metadataOnly, std::unique_ptr<PictureRead>& read, GivenUpReads& givenUp);
    // The folder row of the entry's folder path, entered when the run meets it first.
    int64_t FolderFor(RunState& state, int32_t depth, std::string_view directory);
    // With the medium's rows read, prepares the walk's entries up to two batches ahead and
    // writes them batch by batch; false when the cancel check stopped it. Throws on a failure.
    bool StoreInBatches(RunState& state, int32_t count, CBoundedCounter* progress);
    // Waits for the reads of the next batch at the window's front; its size, none when the
    // cancel check answered true meanwhile.
    std::optional<size_t> AwaitBatch(RunState& state);
    // Writes the first `ready` entries of the window in one transaction.
    void WriteBatch(RunState& state, size_t ready, CBoundedCounter* progress);
    // Commits the open transaction, lets a writer that waits for the lock go first, and begins
    // the next one.
    void NextTransaction(RunState& state);
    // After a failure or cancel: the folder counts of what the committed batches wrote.
    void RecountAfterStop(int64_t medium);
    // Marks the rows that the walk did not meet and purges them.
    void PurgeUnseen(RunState& state);
    bool Cancelled() const { return cancelCheck && cancelCheck(); }
    // Enters the entry's folder and file and stores what was read; throws on a failure.
    void StoreEntry(RunState& state, PendingEntry& pending);
    // Reads one picture: only its metadata, or the metadata and the thumbnail.
    void ReadPicture(const char* path, bool metadataOnly, PictureRead& out);
    void StorePicture(DbConnection* conn, int64_t file, bool changed, PictureRead& in);
    void SetStatus(const char* path);
    // Counts a picture the run could not read, keeping the first names.
    void NoteUnreadable(const char* path);
    // The status text of a run stopped by a failure: its cause where it can be told (the disk
    // holding the catalogue is full, a folder of the walk is gone), else the file in work.
    void SetFailureStatus(const std::string& workPath, DbConnection* conn);

    CMainCatalog* catalogue;
    CFileTypeRegistry* fileTypes;
    int32_t jpegQuality = 80;
    uint8_t exifOption = 0;
    uint8_t iptcOption = 1;
    uint8_t thumbOption = 0;
    CImportHost* application = nullptr;
    std::unique_ptr<CIptcTextConverter> textConverter;
    std::string statusText;
    CXmpIptcAssignmentTable* xmpAssignments;
    std::unique_ptr<CXmpMetadata> xmpReader;
    std::unique_ptr<CImageInfoCopier> infoCopier;
    SECURITY_ATTRIBUTES* securityAttributes;
    int32_t workerThreads = 0;
    std::function<bool()> cancelCheck;
    int32_t unreadableCount = 0;
    std::vector<std::string> unreadableNames;   // the first kNamedUnreadable
    std::mutex xmpLock;   // xmpReader is one parser, and pictures are read on several threads
};
