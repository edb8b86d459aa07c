// The store of the pattern classifier, "category.db" in the user's private data folder: categories
// (kategorien), their samples (kategoriendaten), the weak classifiers of trained models
// (weakclassis) and the schema version (misc).
//
// Two ways to reach the file: self-contained operations open the object's own handle, work and
// close it again (when the caller has opened the own handle with Open, they work on it and
// leave it open, so that a caller can wrap several of them in one transaction); operations that
// take a DbConnection work on the caller's connection (OpenConnection / CloseConnection).
//
// Names and paths are bound as parameters and stored exactly as given. Every blob read back is
// checked against the size its destination holds. Failures are reported by the result (false,
// 0, null or an empty list), never by an exception. The own handle is one per object: two
// threads must not run self-contained operations at the same time; workers use connections.
#pragma once

#include "catalogue/CSqliteDatabase.h"
#include "core/CRootObject.h"
#include "patterns/CCategorySample.h"

#include <cstdint>
#include <string>

class CBoundedCounter;
class CPtrList;
class CStringObject;
struct CascadeStageRecord;

class CCategoryDatabase : public CSqliteDatabase, public CRootObject
{
public:
    static constexpr const char* kFileName = "category.db";
    static constexpr int kVersion = 10;

    // The directory (taken over) gets "/category.db" (one separator); the schema is created or
    // brought to version 10 and the file closed again.
    explicit CCategoryDatabase(CStringObject* directory);
    ~CCategoryDatabase() override;

    const char* Path() const { return path.c_str(); }

    // --- file and schema ---
    bool CreateSchema();
    void CreateIndexes();
    int Open();
    void Close();
    int OpenConnection(DbConnection* conn);
    int CloseConnection(DbConnection* conn);
    bool Vacuum();
    virtual bool IsValid() { return IsValidImpl(); }
    virtual bool IsValidImpl() { return true; }

    // --- categories ---
    // False when nothing was inserted; `newId` (optional) receives the new row id.
    virtual bool AddCategory(const char* name, int64_t* newId = nullptr);
    virtual int32_t CountCategories();
    // Owning list of CategoryRecord by id, or null when there is none.
    virtual CPtrList* ListCategories();
    virtual CPtrList* ListCategoriesByName(DbConnection* conn);
    virtual CStringObject* GetCategoryName(int32_t id);
    virtual bool RenameCategory(int64_t id, const char* name);
    // Removes the category and, only when that worked, its samples and weak classifiers.
    virtual bool DeleteCategory(int32_t id);
    virtual bool SetTrained(int32_t id, bool flag);
    virtual bool IsTrained(int32_t id);
    virtual bool SetXmlImported(int32_t id, bool flag);
    virtual bool GetXmlImported(int32_t id);
    virtual bool SetFeatureCount(int32_t id, int32_t count);
    virtual bool SetTrainTime(int32_t id, int32_t seconds);
    virtual bool IsLocked(int32_t id);
    virtual bool SetLocked(int32_t id, bool flag);

    // --- samples ---
    virtual int32_t CountSamples(int32_t category);
    virtual int32_t CountSamplesByState(int32_t category, bool inUse);
    virtual bool DeleteSamplesByState(int32_t category, bool inUse);
    // Non-owning lists of CCategorySample (delete each, then the list; DeleteSampleList does
    // both). LoadSamples: null when the query fails or finds nothing; LoadSamplesEx: an empty
    // list then.
    virtual CPtrList* LoadSamples(int32_t category, bool withGrey);
    virtual CPtrList* LoadSamplesEx(int32_t category, bool withGrey, bool open);
    virtual CCategorySample* LoadSampleAt(int32_t position, int32_t category, bool withGrey);
    static void DeleteSampleList(CPtrList* list);
    virtual bool ListSampleIds(int64_t category, int32_t* locked, DbConnection* conn, CPtrList* target);
    // The sample's colour picture as a new buffer (delete[]) with its size; the entry's other
    // fields are filled from the row.
    virtual uint8_t* LoadSample(SampleEntry* entry, DbConnection* conn, int32_t* size);
    virtual bool IsSampleIgnored(int32_t id);
    virtual bool ToggleSampleIgnored(int32_t id);
    virtual bool DeleteSample(int32_t id, DbConnection* conn);
    virtual bool SetSampleRect(int32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom);
    virtual bool GetSampleRect(DbConnection* conn, int32_t id, int32_t* left, int32_t* top, int32_t* right,
                               int32_t* bottom);
    // `name` is taken over. `byteCount` colour bytes are stored (128 x 96 x 3 from every
    // caller); a positive sample also gets its grey picture. The category becomes untrained.
    virtual bool AddPositiveSample(const uint8_t* colorPixels, int32_t category, int32_t width, int32_t height,
                                   CStringObject* name, int32_t byteCount, int64_t* outId);
    virtual bool AddSample(const uint8_t* colorPixels, int32_t category, bool positive, int32_t width, int32_t height,
                           CStringObject* name, int32_t byteCount, int64_t* outId, DbConnection* conn);
    virtual bool AddSampleFile(int32_t category, CStringObject* fileName);
    virtual bool FindSampleFile(CStringObject* fileName, int32_t category);
    virtual int64_t FindSampleByFile(const CStringObject* fileName, int32_t category, DbConnection* conn);
    virtual int SetSampleFile(int64_t id, const CStringObject* fileName, DbConnection* conn);
    // Pattern-file mode: every 576-byte record of the file (at most `maxCount`) becomes a
    // positive sample named "<prefix> n" or "Pattern n"; picture mode: `pictureBytes` (one grey
    // byte per pixel) becomes a counter-example remembered by the exact path. One transaction.
    // -1: no file or an empty one; -2: shorter than a record; -3: not a multiple of a record
    // (checked before the database is touched); 0 otherwise. `path` is taken over.
    virtual int ImportSamples(CStringObject* path, bool patternFile, int32_t category, int32_t maxCount,
                              const char* namePrefix, const uint8_t* pictureBytes, int32_t width, int32_t height,
                              CBoundedCounter* progress);
    // Stretches the bytes in place so that the darkest becomes 0 and the brightest 255.
    static void NormalizeGrey(uint8_t* buffer, int32_t count);
    // The grey picture of a 128 x 96 colour picture (CRasterImage's grey of each pixel),
    // stretched; empty when the colour picture is short.
    static std::string DeriveGrey(const uint8_t* colorPixels, int32_t byteCount);
    // "hh:mm dd.mm.yyyy" of a stored "yyyy-mm-dd hh:mm:ss", else "-".
    static std::string TrainingDateText(const char* stored);

    // --- trained models ---
    virtual bool SaveStageInfo(int32_t category, const int32_t* weakCounts, int32_t stageCount,
                               const double* thresholds, bool open);
    virtual bool SaveWeakClassifiers(int32_t category, int32_t stage, int32_t position, double alpha, double theta,
                                     int32_t parity, const int32_t* x, const int32_t* y, const int32_t* width,
                                     const int32_t* height, const double* weights, bool open);
    virtual bool DeleteWeakClassifiers(int32_t category);
    virtual int32_t GetStageCount(int32_t category);
    // Fills buffers of `capacity` stages; false when a blob is missing or longer than the buffer.
    virtual bool LoadStageBlobs(int32_t category, int32_t* weakCounts, double* thresholds, int32_t capacity);
    virtual void LoadWeakClassifiers(int32_t category, int32_t stage, int32_t position, double* alpha, double* theta,
                                     int32_t* parity, int32_t* x, int32_t* y, int32_t* width, int32_t* height,
                                     double* weights, bool open);
    // The flat model (free with CascadeStageRecord::DeleteArray), or null: unknown or untrained
    // category, more than 64 stages, a stage blob shorter than its stage count says, a weak
    // count above 512, or a weak classifier whose row or blobs are missing or of the wrong size.
    virtual CascadeStageRecord* LoadModel(int32_t category, int32_t* stageCount);
    // Stores a model in one transaction: the weak classifiers, the stage blobs, the trained
    // flag (set only when the model has a weak classifier) and the feature count. When the own
    // handle is open with a transaction running, it joins that transaction.
    virtual bool StoreModel(int32_t category, const CascadeStageRecord* stages, int32_t stageCount,
                            int32_t featureCount);
    // Copies a category with its samples and, with the flag, its model; false when nothing
    // was copied.
    virtual bool DuplicateCategory(int32_t category, bool withModel, int64_t* newId = nullptr);

private:
    class OwnHandle;
    class WriteScope;

    // The samples of one loader query; `greyForInUseOnly` as LoadSamplesEx asks.
    bool ReadSamples(int32_t category, int32_t position, bool withGrey, bool greyForInUseOnly, CPtrList* target);
    CCategorySample* SampleFromRow(const DbRowBlock* row, bool withGrey, bool greyForInUseOnly);
    bool InsertSample(const uint8_t* colorPixels, int32_t category, bool positive, bool setIgnored, bool withRegion,
                      int32_t width, int32_t height, const char* name, int32_t byteCount, int64_t* outId,
                      DbConnection* conn);
    std::string NowString();
    // A whole blob of row `id`, or nothing when it cannot be read.
    bool ReadWholeBlob(const char* table, const char* column, int64_t id, std::string* bytes, DbConnection* conn);
    template <typename Entry>
    CPtrList* ListCategoryRows(const char* sql, DbConnection* conn);

    std::string path;
};
