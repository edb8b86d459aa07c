// The program's catalogue: the SQLite file "tovixmaincatalog.db" in the database folder with
// the media, their folders and image files, the images' metadata, thumbnails, previews and
// adjustments, keywords and presets (and the further tables the other operation groups use).
//
// Construction prepares the file (tables, view, indexes, version, migrations, backup
// reminder) and closes the object's own handle again; from then on every operation works on
// a DbConnection that its caller opens with OpenConnection and closes with CloseConnection.
//
// Every text or number that comes from outside (paths, names, metadata texts, keywords) is
// bound as a statement parameter and stored exactly as given; table and column names come
// only from fixed lists.
//
// The virtual operations keep the catalogue's slot order; the groups that other parts of the
// program add (image search, virtual folders, IPTC presets, address book, sent images, the
// date-sort cache, hue data, web users, request blobs, id queries) are inserted at the places
// the comments mark. An operation runs its statements with Query (rows collected for
// RowCount/NextRow), QueryInt64 or ForEachRow (rows streamed), all of which bind their values
// and reuse the connection's prepared statement for the same SQL text.
#pragma once

#include "catalogue/CSqliteDatabase.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class CStringObject;
class CPtrList;
class CObjectList;
class CImageRecord;
struct ImageSearchSize;
struct ImageSearchMarks;
struct IptcFieldSet;
struct ImageInfo;
struct ImageAdjustments;
struct IdTextRecord;
struct ImageBlobRequest;
struct DateSortDay;
struct CatalogTreeNode;
struct SentMailEntry;
struct HueSortFeatures;
struct IptcFieldSet;
class CBoundedCounter;
struct WIN32_FIND_DATAA;
namespace FilterCountSchema
{
struct Statement;
}

using MediumKey = int64_t;
using FolderKey = int64_t;
using FileKey = int64_t;
using VirtualFolderKey = int64_t;
using VirtualImageKey = int64_t;

// Decides for each listed image whether it goes into the list.
class CImageRecordFilter
{
public:
    virtual ~CImageRecordFilter() = default;
    virtual bool Accept(const CImageRecord* record) = 0;
};

class CMainCatalog : public CSqliteDatabase
{
public:
    static constexpr const char* kFileName = "tovixmaincatalog.db";
    static constexpr int kSchemaVersion = 10;
    static constexpr int kPageSize = 8192;
    static constexpr int kFirstBackupReminderDays = 7;
    static constexpr int kRecentKeywordCount = 9;

    // Creates or migrates the file in the folder (empty: the working folder). The first form
    // takes the folder string over.
    CMainCatalog(CStringObject* databaseFolder, bool useMemoryMappedIo);
    CMainCatalog(std::string_view databaseFolder, bool useMemoryMappedIo);
    // Called after each column the upgrade adds, with the number added so far; answering false
    // fails the upgrade there (tests make a fault between two steps with it). Empty: none.
    using MigrationStepHook = std::function<bool(size_t added)>;
    static void SetMigrationStepHook(MigrationStepHook hook);
    ~CMainCatalog() override;

    const char* CatalogPath() const;

    // --- slots inherited from CSqliteDatabase come first; ShouldInterrupt answers 0 ---
    int ShouldInterrupt() override;

    // --- connections, media, folders, files ---
    virtual int OpenConnection(DbConnection* conn);
    virtual int CloseConnection(DbConnection* conn);
    virtual MediumKey AddMedium(CStringObject* rootPath, DbConnection* conn);
    virtual FolderKey AddFolder(MediumKey medium, int32_t depth, CStringObject* folderPath, DbConnection* conn);
    virtual FileKey AddFile(MediumKey medium, FolderKey folder, CStringObject* filePath, int32_t depth,
                            const WIN32_FIND_DATAA* findData, DbConnection* conn, bool* changed, bool* existed);
    virtual bool DeleteMedium(MediumKey medium, DbConnection* conn);
    virtual int32_t GetFolderDepthRange(MediumKey medium, int32_t* minimumDepth, DbConnection* conn);
    virtual CPtrList* ListFolders(MediumKey medium, DbConnection* conn);
    virtual CPtrList* ListMedia(DbConnection* conn, bool includeInactive);
    virtual CPtrList* ListFoldersAtDepth(MediumKey medium, int32_t depth, DbConnection* conn);
    virtual int ToggleFolderExpanded(FolderKey folder, DbConnection* conn);
    virtual bool ListFolderImages(FolderKey folder, DbConnection* conn, CPtrList* list, CImageRecordFilter* filter);
    // The keys of a folder's files in ListFolderImages' order: a grid reads the records of the
    // cells it shows by key. False when the query fails or the folder has none.
    bool ListFolderImageKeys(FolderKey folder, DbConnection* conn, std::vector<int64_t>& keys);
    virtual int StoreThumbnail(FileKey file, DbConnection* conn, const uint8_t* data, int32_t size, int32_t width,
                               int32_t height, int32_t algo, int32_t quality);
    virtual int StoreMetadata(FileKey file, DbConnection* conn, const ImageInfo* info, bool withIptc);
    virtual uint8_t* LoadThumbnail(FileKey file, DbConnection* conn, int32_t* size, int32_t* width, int32_t* height,
                                   int32_t* algo);
    virtual bool LoadMetadata(FileKey file, DbConnection* conn, ImageInfo* info);
    virtual int MarkMediumForRescan(MediumKey medium, DbConnection* conn);
    virtual void PurgeMarkedEntries(MediumKey medium, DbConnection* conn);
    virtual int ToggleMediumActive(MediumKey medium, DbConnection* conn);
    virtual bool SetMetadataColumnText(FileKey file, DbConnection* conn, int32_t unused, CStringObject* text);
    virtual bool SetMediumExclusive(MediumKey medium, bool onlyThisOne, DbConnection* conn);

    // --- maintenance ---
    virtual int Vacuum(DbConnection* conn);
    virtual int Reindex(DbConnection* conn);
    virtual int Analyze(DbConnection* conn);
    virtual int CheckIntegrity(DbConnection* conn);

    // --- previews ---
    virtual uint8_t* LoadPreview(FileKey file, DbConnection* conn, int32_t* size, int32_t* width, int32_t* height,
                                 int32_t* algo, ImageAdjustments* adjustments);
    virtual int StorePreview(FileKey file, DbConnection* conn, const uint8_t* data, int32_t size, int32_t width,
                             int32_t height, int32_t algo, int32_t quality, CStringObject* filePath);
    virtual bool SetOriginalSize(FileKey file, int32_t width, int32_t height, DbConnection* conn);
    // What loading a picture gives its row, in one statement: the original size, the rotation and,
    // when `data` is given, the thumbnail with its size, algorithm and quality.
    virtual int StoreLoadedPicture(FileKey file, DbConnection* conn, int32_t originalWidth, int32_t originalHeight,
                                   int32_t rotation, const uint8_t* data, int32_t size, int32_t width, int32_t height,
                                   int32_t algo, int32_t quality);
    virtual int DeletePreview(FileKey file, DbConnection* conn);
    // Adds `views` to the preview's view count (for views counted elsewhere and written later).
    virtual int AddPreviewViews(FileKey file, int64_t views, DbConnection* conn);
    // The same for a file's preview or a virtual-folder picture's.
    int AddPreviewViewsIn(bool isVirtual, int64_t id, int64_t views, DbConnection* conn);
    // LoadPreview or LoadVirtualPreview without counting the view: for a holder that counts its
    // views and writes them later (AddPreviewViewsIn), so that the read takes no write lock.
    uint8_t* LoadPreviewUncounted(bool isVirtual, int64_t id, DbConnection* conn, int32_t* size, int32_t* width,
                                  int32_t* height, int32_t* algo, ImageAdjustments* adjustments);
    virtual int DeleteVirtualPreview(VirtualImageKey image, DbConnection* conn);

    // --- backup reminder ---
    virtual bool IsBackupDue();
    virtual void ScheduleNextBackup(int32_t days);
    virtual int64_t TodayDayNumber();

    virtual int SetFolderColor(FolderKey folder, int32_t color, DbConnection* conn);
    virtual int32_t RotateImage(DbConnection* conn, FileKey file, int32_t direction);
    virtual uint8_t* LoadVirtualThumbnail(VirtualImageKey image, DbConnection* conn, int32_t* size, int32_t* width,
                                          int32_t* height, int32_t* algo);
    virtual int32_t RotateVirtualImage(DbConnection* conn, VirtualImageKey image, int32_t direction);
    virtual uint8_t* LoadVirtualPreview(VirtualImageKey image, DbConnection* conn, int32_t* size, int32_t* width,
                                        int32_t* height, int32_t* algo, ImageAdjustments* adjustments);
    virtual int StoreVirtualPreview(VirtualImageKey image, DbConnection* conn, const uint8_t* data, int32_t size,
                                    int32_t width, int32_t height, int32_t algo, int32_t quality,
                                    CStringObject* filePath);
    virtual int StoreVirtualMetadata(VirtualImageKey image, DbConnection* conn, const ImageInfo* info, bool withIptc);
    virtual bool LoadVirtualMetadata(VirtualImageKey image, DbConnection* conn, ImageInfo* info);
    virtual int StoreVirtualThumbnail(VirtualImageKey image, DbConnection* conn, const uint8_t* data, int32_t size,
                                      int32_t width, int32_t height, int32_t algo, int32_t quality);
    virtual int32_t SetRotationInTable(DbConnection* conn, const char* table, int64_t id, int32_t rotation);
    virtual int64_t CountFiles(DbConnection* conn);
    virtual int StoreAdjustments(DbConnection* conn, FileKey file, ImageAdjustments* adjustments);
    virtual int StoreVirtualAdjustments(DbConnection* conn, VirtualImageKey image, ImageAdjustments* adjustments);
    virtual int UpdateMetadataFields(DbConnection* conn, FileKey file, const ImageInfo* info, uint8_t* newKeyword);
    virtual int UpdateVirtualMetadataFields(DbConnection* conn, VirtualImageKey image, const ImageInfo* info,
                                            uint8_t* newKeyword);
    virtual int EnsureVirtualMetadataRow(DbConnection* conn, VirtualImageKey image);
    virtual int UpdateFolderImageCounts(MediumKey medium, DbConnection* conn);
    // The files of the catalogue as the folders' stored counts add them up: a read of the folder
    // rows, where counting the files reads an index of a million entries.
    int64_t SumFolderImageCounts(DbConnection* conn);
    // (IPTC presets: ListIptcPresets ... FindIptcPreset, UpdateMetadataFieldsInTable)
    virtual bool LoadAdjustments(FileKey file, DbConnection* conn, ImageAdjustments* adjustments);
    virtual bool LoadVirtualAdjustments(VirtualImageKey image, DbConnection* conn, ImageAdjustments* adjustments);
    virtual int SetPreviewRotation(DbConnection* conn, int64_t image, int32_t rotation, bool isVirtual);
    virtual int32_t GetPreviewRotation(DbConnection* conn, int64_t image, bool isVirtual);
    virtual int SetImageRotation(DbConnection* conn, int64_t image, int32_t rotation, bool isVirtual);
    virtual int32_t GetImageRotation(DbConnection* conn, int64_t image, bool isVirtual);
    virtual void ClampAdjustments(ImageAdjustments* adjustments);
    virtual int32_t* ClampPercent(int32_t* value);
    virtual int64_t CountVirtualImages(DbConnection* conn);
    // (address book, sent images: see their block below)
    // --- date-sort cache: days of the Exif dates with cached image counts ---
    virtual int ListDateSortDays(int32_t* count, CPtrList* list, DbConnection* conn);
    virtual bool ListImagesOfDay(int32_t year, int32_t month, int32_t day, DbConnection* conn, CPtrList* list);
    // The keys of a day's files in ListImagesOfDay's order.
    bool ListImageKeysOfDay(int32_t year, int32_t month, int32_t day, DbConnection* conn, std::vector<int64_t>& keys);
    virtual int64_t CountImagesOfDay(int32_t year, int32_t month, int32_t day, DbConnection* conn, int64_t* cacheRowId);
    virtual int RecountDay(const char* dayText, int64_t count, DbConnection* conn);
    virtual int SetDayComment(DbConnection* conn, int64_t cacheRowId, CStringObject* comment);
    virtual int RebuildDateSortCache(DbConnection* conn, CBoundedCounter* progress, CBoundedCounter* cancel,
                                     DateSortDay* current, bool keepCached);
    virtual int ClearAllPreviews(DbConnection* conn, bool files, bool virtualFolders);
    // (ChangeMediumPath: see the block below)
    virtual int GetPreviewDataLength(int64_t image, DbConnection* conn, bool isVirtual, int32_t* length);
    // (full-text conversion, sent images, hue data: see the block below)
    virtual int32_t CountImages(DbConnection* conn, bool isVirtual);
    // (web users: see the block below)
    // --- request blobs: one thumbnail or preview read or store described by the request ---
    virtual uint8_t* LoadThumbnailForRequest(ImageBlobRequest* request);
    virtual uint8_t* LoadPreviewForRequest(ImageBlobRequest* request, ImageAdjustments* adjustments);
    virtual int QueryIntForRequest(ImageBlobRequest* request);
    virtual int StorePreviewForRequest(ImageBlobRequest* request);
    virtual int StoreVirtualPreviewForRequest(ImageBlobRequest* request);
    virtual int SetVirtualOriginalSizeForRequest(ImageBlobRequest* request);
    virtual bool GetFilePath(FileKey file, DbConnection* conn, CStringObject* path);

    // --- image search, virtual folders, IPTC presets, filter values and given queries ---
    // Every value is bound; column and field names must come from the fixed lists of
    // CatalogFieldNames; SQL texts that callers give are the program's own and run as one
    // statement with the caller's values bound to its "?".
    using SqlArgList = std::vector<SqlArg>;

    // Finds the catalogued files of the active media that meet every given criterion; one
    // record per hit into each result list. Takes values and names over. Returns the code of
    // the last statement (0 when none ran).
    virtual int SearchImages(CObjectList* values, CObjectList* names, CPtrList* firstResults, CPtrList* secondResults,
                             DbConnection* conn, const char* dateFrom, const char* dateTo, bool useFileDate,
                             int32_t dateMode, int32_t useDateTo, const ImageSearchSize* size, bool fuzzy,
                             const ImageSearchMarks* marks);
    // The same search handing each hit's record over as soon as its place in that order is
    // known: the first medium's hits as the statement reads them, the other media's after it.
    virtual int ForEachImageSearchHit(CObjectList* values, CObjectList* names, DbConnection* conn,
                                      const char* dateFrom, const char* dateTo, bool useFileDate, int32_t dateMode,
                                      int32_t useDateTo, const ImageSearchSize* size, bool fuzzy,
                                      const ImageSearchMarks* marks, const std::function<void(CImageRecord*)>& hit);
    // The same search handing over each hit's key only, in the same order: its statement reads
    // no file columns.
    virtual int ForEachImageSearchKey(CObjectList* values, CObjectList* names, DbConnection* conn,
                                      const char* dateFrom, const char* dateTo, bool useFileDate, int32_t dateMode,
                                      int32_t useDateTo, const ImageSearchSize* size, bool fuzzy,
                                      const ImageSearchMarks* marks, const std::function<void(int64_t)>& hit);

    // Virtual folders of the catalogue (tables vfolder and vfolderdata). Names and paths are
    // stored as given; those passed as CStringObject* (but the path list) are taken over.
    virtual int ListVirtualFolders(int32_t* count, CPtrList* list, DbConnection* conn);
    virtual int AddVirtualFolder(DbConnection* conn, CStringObject* name);
    virtual int DeleteVirtualFolder(DbConnection* conn, VirtualFolderKey folder);
    virtual int RenameVirtualFolder(DbConnection* conn, VirtualFolderKey folder, CStringObject* name);
    virtual int64_t AddVirtualImage(DbConnection* conn, VirtualFolderKey folder, CObjectList* paths);
    virtual int UpdateVirtualFolderCount(DbConnection* conn, VirtualFolderKey folder);
    virtual int64_t AddVirtualImageWithThumbnail(DbConnection* conn, VirtualFolderKey folder, CStringObject* path,
                                                 int32_t width, int32_t height, int32_t algo, const uint8_t* data,
                                                 int32_t size);
    virtual int ListVirtualFolderImages(DbConnection* conn, VirtualFolderKey folder, CPtrList* list);
    // The keys of a virtual folder's images in ListVirtualFolderImages' order.
    int ListVirtualFolderImageKeys(DbConnection* conn, VirtualFolderKey folder, std::vector<int64_t>& keys);
    virtual int SetVirtualOriginalSize(VirtualImageKey image, DbConnection* conn, int32_t width, int32_t height);
    virtual int DeleteVirtualImage(DbConnection* conn, VirtualImageKey image);
    virtual VirtualFolderKey GetVirtualFolderOfImage(DbConnection* conn, VirtualImageKey image);
    virtual void UpdateAllVirtualFolderCounts(DbConnection* conn);
    virtual bool VirtualFolderContainsFile(DbConnection* conn, VirtualFolderKey folder, const CStringObject* path);

    // IPTC presets (table iptcpresets), as IptcFieldSet.
    virtual int ListIptcPresets(DbConnection* conn, CPtrList* list);
    virtual int AddIptcPreset(DbConnection* conn, const IptcFieldSet* preset);
    virtual int UpdateIptcPreset(DbConnection* conn, int64_t presetId, const IptcFieldSet* preset);

    // Filter values of a scope. Mode 0: the files of folder scopeId; 2: the catalogue files
    // taken on the day; any other: the images of virtual folder scopeId. The scope is
    // selected inside each statement (no id list is pasted); an empty scope lists nothing.
    // ListDistinctFieldValues gives every value with its count from one grouped statement,
    // except "keywords", whose counts (from the keyword links) CountFieldValue adds; that
    // also counts any given list again.
    virtual int BuildImageIdList(DbConnection* conn, CStringObject* target, int64_t scopeId, int32_t mode, int32_t day,
                                 int32_t month, int32_t year);
    virtual int ListDistinctFieldValues(DbConnection* conn, int64_t scopeId, int32_t mode, const char* field,
                                        CPtrList* target, int32_t day, int32_t month, int32_t year);
    virtual int CountFieldValue(DbConnection* conn, int64_t scopeId, int32_t mode, const char* field, CPtrList* rows,
                                int32_t day, int32_t month, int32_t year);
    // The values of several fields over one scope, each list as ListDistinctFieldValues gives it
    // and, for "keywords", counted as CountFieldValue counts them. A folder or virtual folder
    // that holds a large share of its tables is read once for all fields (a scan of each table
    // instead of a look-up per image and a sort per field); other scopes ask field by field.
    // targets[k] receives the values of fields[k]. scopeIdList, when given, is the scope's id
    // list as BuildImageIdList wrote it (read instead of asking the catalogue again). `stop`,
    // when given, is asked often: once it says so the count ends with SQLITE_INTERRUPT.
    int ListScopeValues(DbConnection* conn, int64_t scopeId, int32_t mode, const std::vector<std::string>& fields,
                        const std::vector<CPtrList*>& targets, int32_t day, int32_t month, int32_t year,
                        const std::string* scopeIdList = nullptr, const std::function<bool()>& stop = {});
    // The same from the scope's kept counts alone, read in one short statement: SQLITE_NOTFOUND,
    // with the targets untouched, when a field's counts are not kept (a day, a small scope, a
    // scope not counted yet or changed since).
    int ListKeptScopeValues(DbConnection* conn, int64_t scopeId, int32_t mode, const std::vector<std::string>& fields,
                            const std::vector<CPtrList*>& targets);
    // Counts ahead, for every folder and virtual folder large enough to be read whole, the
    // fields among `fields` whose counts are not kept yet, and keeps them, so that the filter's
    // first look at such a scope finds them. A scope at a time, giving way to waiting writers
    // between scopes; `stop` is asked often, and once it says so the scope being counted keeps
    // nothing. SQLITE_OK once every large scope's fields are kept, SQLITE_INTERRUPT when
    // stopped, SQLITE_BUSY when a writer held the file so that a scope's counts could not be
    // stored (a later call counts them).
    int KeepScopeCounts(DbConnection* conn, const std::vector<std::string>& fields, const std::function<bool()>& stop);
    // Given queries: the SQL is the caller's fixed text, its values are args.
    virtual int QueryImagesBySql(DbConnection* conn, int64_t parentId, CPtrList* target, int32_t mode,
                                 std::string_view sql, const SqlArgList& args = {});
    // The same, each record handed to row as it is read (row takes it over), so that a caller
    // can show the first rows of a large list while the rest are still read.
    int ForEachImageBySql(DbConnection* conn, int64_t parentId, int32_t mode, std::string_view sql,
                          const SqlArgList& args, const std::function<void(CImageRecord*)>& row);
    // The library row's columns and tables as ForEachImageBySql reads them, up to a "where"
    // that joins the row's metadata (kind 0: files, else virtual-folder images); a caller adds
    // "and ..." conditions.
    static std::string LibraryRowSelect(int32_t kind);
    // The same tables with only the key column: what a list of a folder's pictures in their
    // order needs (a name order comes from the folder's name index without reading a row).
    static std::string LibraryKeySelect(int32_t kind);
    // The library's key query `sql` of the folder (kind 0) or virtual folder (kind 1) `scopeId`,
    // built on LibraryKeySelect, without its metadata join where that lists the same keys in the
    // same order: the query reads nothing of the metadata (`readsMetadata` false) and every
    // picture of the scope is known to have exactly one metadata row. Else `sql` itself.
    std::string LibraryKeyQuery(DbConnection* conn, int32_t kind, int64_t scopeId, const std::string& sql,
                                bool readsMetadata);
    // Counts, once, how many pictures of the folder (mode 0) or virtual folder (mode 1) lack
    // exactly one metadata row, and keeps the number, which the catalogue's triggers keep in
    // step from then on. SQLITE_BUSY when a writer came between (nothing kept; a later call
    // counts again).
    int KeepScopeMetadataMatch(DbConnection* conn, int32_t mode, int64_t scopeId);
    // That number, when kept.
    std::optional<int64_t> UnmatchedPictures(DbConnection* conn, int32_t mode, int64_t scopeId);
    // Runs a query whose first column is a key and hands each row's key to key.
    int ForEachKeyBySql(DbConnection* conn, std::string_view sql, const SqlArgList& args,
                        const std::function<void(int64_t)>& key);
    // The records of the given keys (kind 0: files, else virtual-folder images), each as the
    // library's folder query makes it, handed to row (which takes it over) in no set order. A
    // record whose metadata row is missing comes with -1 keyword length (not read yet).
    int ReadImagesByKey(DbConnection* conn, int32_t kind, const std::vector<int64_t>& keys,
                        const std::function<void(CImageRecord*)>& row);
    virtual int ListImagesForIdQuery(DbConnection* conn, std::string_view idQuery, CPtrList* target,
                                     const SqlArgList& args = {});
    virtual int QueryIdTextRows(DbConnection* conn, std::string_view sql, CPtrList* target,
                                const SqlArgList& args = {});
    virtual int QueryTextIdRows(DbConnection* conn, std::string_view sql, CObjectList* target,
                                const SqlArgList& args = {});
    virtual int ExecuteSql(DbConnection* conn, std::string_view sql, const SqlArgList& args = {});
    virtual int ExecuteStatement(DbConnection* conn, std::string_view sql, const SqlArgList& args = {});
    virtual int QueryInt64(DbConnection* conn, std::string_view sql, int64_t* value, const SqlArgList& args = {});
    using CSqliteDatabase::QueryInt64;


    // --- keyword index, keyword texts, presets, media list, rating and label ---
    virtual int ListKeywordsWithCounts(DbConnection* conn, int32_t typeOfList, CObjectList* target);
    // How many of the given images (keys of typeOfList's kind) carry each keyword: one
    // IdTextRecord a keyword (id the count, text the keyword) in keyword order, as "group by
    // keyword" gives them. A key given twice counts once.
    int CountKeywordsOfImages(DbConnection* conn, int32_t typeOfList, std::vector<int64_t> keys, CPtrList* target);
    virtual int GetKeywordsText(DbConnection* conn, int32_t unused, IdTextRecord* record);
    virtual int CountKeywordUsageByField(DbConnection* conn, bool isVirtual, const char* field, CStringObject* keyword,
                                         CObjectList* target);
    virtual int32_t GetKeywordConversionStatus();
    virtual int SetKeywordConversionStatus(DbConnection* conn, int32_t value);
    virtual int ListKeywordTexts(DbConnection* conn, bool isVirtual, int32_t unused, CObjectList* target);
    virtual int SetKeywordAssigned(DbConnection* conn, int32_t typeOfList, int64_t image, CStringObject* keyword,
                                   bool assign);
    virtual int ReplaceImageKeywords(DbConnection* conn, int32_t typeOfList, int64_t image, const char* keywordText,
                                     uint8_t* changed);
    virtual int64_t AddImageKeyword(DbConnection* conn, int32_t typeOfList, int64_t image, CStringObject* keywordList);
    virtual int SetKeywordsText(DbConnection* conn, bool isVirtual, int64_t image, CStringObject* text);
    virtual int DeleteImageKeywordLinks(DbConnection* conn, int64_t image, int32_t typeOfList);
    virtual bool AddImageKeywordText(DbConnection* conn, int64_t image, const char* keywordText, int32_t typeOfList);
    virtual int GetImageKeywords(DbConnection* conn, int32_t typeOfList, int64_t image, CStringObject* target);
    virtual int AddKeyword(DbConnection* conn, int32_t typeOfList, CStringObject* keyword);
    virtual int DeleteKeyword(DbConnection* conn, int32_t typeOfList, CStringObject* keyword, int32_t unused);
    virtual int32_t GetKeywordsTextOfImage(DbConnection* conn, bool isVirtual, int64_t image);
    virtual int ListXmpIptcPresets(DbConnection* conn, CPtrList* target);
    virtual int LoadXmpIptcPreset(DbConnection* conn, int64_t presetId, CPtrList* target);
    virtual int CopyXmpIptcPreset(DbConnection* conn, int64_t presetId, int64_t* newPresetId, const char* suffix);
    virtual int DeleteXmpIptcPreset(DbConnection* conn, int64_t presetId);
    virtual int GetXmpIptcPresetName(DbConnection* conn, int64_t presetId, char* name, size_t capacity);
    // The 22 stored values (list-flag character, then the path) in the order of
    // kXmpIptcEntryColumns, bound as given.
    virtual int UpdateXmpIptcPresetEntry(DbConnection* conn, int64_t presetId, const std::string* values);
    virtual int RenameXmpIptcPreset(DbConnection* conn, int64_t presetId, const char* name);
    static const char* const kXmpIptcEntryColumns[22];
    virtual CPtrList* ListMediaSorted(DbConnection* conn, bool includeInactive, bool byDate);
    virtual int DeleteKeywordIgnoringCase(DbConnection* conn, int32_t typeOfList, CPtrList* rows);
    virtual int32_t GetColorLabel(DbConnection* conn, bool isVirtual, int64_t image);
    virtual int32_t GetRating(DbConnection* conn, bool isVirtual, int64_t image);
    virtual int SetRating(DbConnection* conn, int64_t image, int32_t rating, bool isVirtual);
    virtual int SetColorLabel(DbConnection* conn, int64_t image, int32_t colorLabel, bool isVirtual);
    virtual int SetFileTimes(DbConnection* conn, FileKey file, const WIN32_FIND_DATAA* findData);
    virtual int ListLastKeywords(DbConnection* conn, CObjectList* target);
    virtual int AddLastKeyword(DbConnection* conn, int32_t typeOfList, CStringObject* keyword);

    // --- address book, sent images, hue features, web users, full-text conversion, medium
    // path change, IPTC field updates (kept together so that other groups merge around them) ---
    // Address book: one row per recipient, e-mail addresses stored and compared in lower case.
    // The filter matches first name, last name or address containing it literally.
    virtual int ListAddresses(DbConnection* conn, CPtrList* list, const char* filter, bool selectedOnly);
    // Inserts the recipient, or renames the entry with the same address (taking the strings).
    virtual int AddAddress(DbConnection* conn, CStringObject* firstName, CStringObject* lastName,
                           CStringObject* email);
    virtual int64_t FindAddressByEmail(DbConnection* conn, CStringObject* firstName, CStringObject* lastName,
                                       CStringObject* email);
    virtual int UpdateAddress(DbConnection* conn, int64_t id, CStringObject* firstName, CStringObject* lastName,
                              CStringObject* email);
    virtual int SetAddressEmail(DbConnection* conn, int64_t id, CStringObject* email);
    virtual int StoreAddressPicture(DbConnection* conn, int64_t id, const uint8_t* picture, int32_t size,
                                    int32_t width, int32_t height, int32_t algo);
    // The picture (new[], the caller frees it) or null.
    virtual uint8_t* LoadAddressPicture(DbConnection* conn, int64_t id, int32_t* size, int32_t* width,
                                        int32_t* height, int32_t* algo);
    virtual int SetAddressSelected(DbConnection* conn, int64_t id, int32_t selected);
    virtual int SetAllAddressesSelected(DbConnection* conn, int32_t selected);
    virtual int ListSelectedAddresses(DbConnection* conn, CPtrList* list);
    virtual int DeleteAddress(DbConnection* conn, int64_t id);
    virtual int DeleteAllAddresses(DbConnection* conn);
    virtual int CountSelectedAddresses(DbConnection* conn, int32_t* count);
    virtual int IncrementEmailsSent(DbConnection* conn, int64_t id);
    virtual int AddImagesSent(DbConnection* conn, int64_t id, int32_t count);
    // Sent images: the rows of one recipient with one time stamp form one mail.
    virtual int AddSentImage(DbConnection* conn, const uint8_t* picture, int32_t algo, int32_t width, int32_t height,
                             int32_t size, int64_t recipient, CStringObject* subject, CStringObject* comment,
                             CStringObject* email);
    // The same with the mail's time stamp given, so that every image of one mail keeps one
    // stamp whatever second it is stored in (`mailTime` from NowText(true) once per mail).
    int AddSentImageAt(DbConnection* conn, const char* mailTime, const uint8_t* picture, int32_t algo,
                       int32_t width, int32_t height, int32_t size, int64_t recipient, CStringObject* subject,
                       CStringObject* comment, CStringObject* email);
    virtual int DeleteSentImages(DbConnection* conn, int64_t recipient);   // -1: every recipient
    // Appends one new SentMailEntry per mail, newest first, each with its image chain.
    virtual int ListSentMails(DbConnection* conn, CPtrList* list, int64_t recipient);
    virtual int32_t LoadSentImageBlobs(DbConnection* conn, SentMailEntry* mail);
    virtual void CopyTruncated(char* target, const char* text, int32_t maximum);
    virtual int ListSendDates(DbConnection* conn, int64_t recipient, int32_t* mails, int32_t* images);
    virtual int DeleteSentMail(DbConnection* conn, SentMailEntry* mail);
    // "dd.mm.yyyy" (and " hh:mm") of a stored time stamp, in a buffer of the calling thread
    // that the next call overwrites.
    virtual const char* FormatSendDate(const char* date, bool withTime);

    // Hue features.
    virtual int ListFilesWithoutHueData(DbConnection* conn, CPtrList* list);
    virtual int ListHueSortedImages(DbConnection* conn, CPtrList* list);
    virtual int StoreHueData(DbConnection* conn, FileKey file, const HueSortFeatures* features);
    // Runs one SELECT of the hue search (columns: file id, medium id, file name, rotation,
    // effectsAvailable, orig_breite, orig_hoehe, folder id, nine cell hues, nine cell
    // brightness values) and appends one CImageRecord per row with `tag` as its source kind.
    virtual int QueryHueSortImages(DbConnection* conn, CPtrList* list, const char* sql, int32_t tag);
    // 0 when the file's row was read into out[20], 1 when it has no row (out untouched).
    virtual int LoadHueData(DbConnection* conn, FileKey file, int32_t* out);

    // Web users. Passwords are kept as salted PBKDF2 hashes and never listed.
    virtual int ListWebUsers(DbConnection* conn, CPtrList* list);
    // field "username" renames the account, "password" sets a new password; any other field
    // changes nothing and fails. Takes the value.
    virtual int UpdateWebUser(DbConnection* conn, int64_t id, const char* field, CStringObject* value);
    virtual int AddBytesServed(DbConnection* conn, int64_t id, int64_t bytes);
    virtual int SetBytesServed(DbConnection* conn, int64_t id, int64_t bytes);
    virtual int DeleteWebUser(DbConnection* conn, int64_t id);
    // A new inactive account (takes both strings); 1 when either is missing.
    virtual int AddWebUser(DbConnection* conn, CStringObject* accountName, CStringObject* password);
    virtual int SetWebUserActive(DbConnection* conn, int64_t id, int32_t active);
    // The id of an account of that name whose stored hash verifies the password, -1 when none
    // does (the web server's login).
    int64_t VerifyWebUserPassword(DbConnection* conn, const char* accountName, const char* password);

    // Full-text conversion of "exifiptc" (state 1 in misc 'statusfts4' when done).
    virtual int ConvertMetadataToFts4(CBoundedCounter* progress, int32_t ignored);
    virtual int32_t GetFts4Status();
    virtual int SetFts4Status(DbConnection* conn, int32_t state);

    // Medium path change and IPTC field updates.
    // Rewrites the stored paths under the medium's root to `newRoot` (taken over) in one
    // savepoint: -1 when cancelled, else the code of the last statement (0 when none ran);
    // a cancelled or failed change leaves every row as it was.
    virtual int ChangeMediumPath(DbConnection* conn, const CatalogTreeNode* medium, CStringObject* newRoot,
                                 CBoundedCounter* progress, CBoundedCounter* cancel, bool write);
    virtual int DeleteIptcPreset(DbConnection* conn, int64_t presetId);
    virtual int64_t FindIptcPreset(DbConnection* conn, const IptcFieldSet* set);
    // Writes the ticked fields of the set into the metadata row of `id` ("exifiptc"/"files_id"
    // or "vfolderexifiptc"/"vfolderdata_id"; other names are refused).
    virtual int UpdateMetadataFieldsInTable(DbConnection* conn, const char* table, const char* idColumn, int64_t id,
                                            const IptcFieldSet* set, int32_t typeOfList, uint8_t* changed);
    // The metadata columns of the IPTC field update, in the order of the edit flags.
    static const char* const kIptcUpdateColumns[24];

    // --- non-virtual helpers ---
    // The path digest: 32 upper-case hexadecimal digits of the MD5 of the path as stored
    // (case-sensitive paths: "a.jpg" and "A.JPG" are two files). False for an empty path.
    static bool HashPath(const CStringObject* path, char out[33]);
    bool VacuumOnOwnConnection(bool useOwnConnection);
    // A file time as the catalogue stores it: the full 64-bit FILETIME value.
    static int64_t FileTimeValue(uint32_t low, uint32_t high);

private:
    bool CreateSchema();
    // IsBackupDue on a connection open already (null: the default one).
    bool BackupDueOn(DbConnection* conn);
    // Adds every column of the migrations that the file's tables lack (inside the caller's
    // transaction); false when one could not be added.
    bool AddMissingColumns();
    // Drops a kept-counts trigger whose stored form differs from the statement's (inside the
    // caller's transaction), so that the statement makes it anew.
    bool ReplaceOutdatedTrigger(const FilterCountSchema::Statement& statement);
    CPtrList* FolderNodes(std::string_view sql, std::initializer_list<SqlArg> args, MediumKey medium, bool withColor,
                          DbConnection* conn);
    int CreateIndexes();
    // Makes and fills the trigram index of the keyword texts where it is missing.
    int CreateKeywordText();
    bool HasKeywordText(DbConnection* conn);
    // The index that holds what a search hit reads of its file (a file opened before it was made
    // may lack it for a moment).
    bool HasSearchHitIndex(DbConnection* conn);
    bool HasSchemaEntry(DbConnection* conn, const char* type, const char* name);
    // Builds a search's statement (keys only, or what a hit's record needs) and gives it to run;
    // takes values and names over.
    int RunImageSearch(CObjectList* values, CObjectList* names, DbConnection* conn, const char* dateFrom,
                       const char* dateTo, bool useFileDate, int32_t dateMode, int32_t useDateTo,
                       const ImageSearchSize* size, bool fuzzy, const ImageSearchMarks* marks, bool keysOnly,
                       const std::function<int(const std::string&, const std::vector<SqlArg>&)>& run);
    // Stores -1 as the cached image count of the day of the file's capture date, if any.
    void InvalidateDayOfFile(FileKey file, DbConnection* conn, bool insertMissingDay);
    void DeleteFileKeywordLinks(FileKey file, DbConnection* conn);
    int RemoveKeyword(DbConnection* conn, int32_t typeOfList, const char* keyword);
    int64_t FindOrAddKeyword(DbConnection* conn, int32_t typeOfList, const char* keyword, bool* created);
    int32_t ApplyRotation(DbConnection* conn, int64_t id, int32_t direction, bool isVirtual);
    uint8_t* LoadThumbnailFrom(const char* table, int64_t id, DbConnection* conn, int32_t* size, int32_t* width,
                               int32_t* height, int32_t* algo);
    uint8_t* LoadPreviewFrom(bool isVirtual, int64_t id, DbConnection* conn, int32_t* size, int32_t* width,
                             int32_t* height, int32_t* algo, ImageAdjustments* adjustments, bool countView);
    int StoreRequestedPreview(bool isVirtual, ImageBlobRequest* request);
    int StorePreviewIn(bool isVirtual, int64_t id, DbConnection* conn, const uint8_t* data, int32_t size, int32_t width,
                       int32_t height, int32_t algo, int32_t quality, CStringObject* filePath);
    int StoreAdjustmentsIn(bool isVirtual, DbConnection* conn, int64_t id, ImageAdjustments* adjustments);
    int StoreMetadataIn(bool isVirtual, int64_t id, DbConnection* conn, const ImageInfo* info, bool withIptc);
    bool LoadMetadataFrom(bool isVirtual, int64_t id, DbConnection* conn, ImageInfo* info);
    int UpdateMetadataFieldsIn(bool isVirtual, DbConnection* conn, int64_t id, const ImageInfo* info,
                               uint8_t* newKeyword);
    // The integer value of a state row of "misc" read on a connection of its own (0 when none),
    // and the write of one on the caller's connection.
    int32_t ReadMiscState(const char* name);
    int WriteMiscState(DbConnection* conn, const char* name, int32_t value);
    // The keys a query's first column gives, in its order, into keys (emptied first).
    int ReadKeysBySql(DbConnection* conn, std::string_view sql, const SqlArgList& args, std::vector<int64_t>& keys);
    // Runs one statement on a connection of its own (commit on close when writing).
    int RunOnOwnConnection(const char* sql, std::initializer_list<SqlArg> args, bool write, int64_t* firstValue);

    CStringObject* catalogPath = nullptr;
    bool useMemoryMappedIo = false;
};
