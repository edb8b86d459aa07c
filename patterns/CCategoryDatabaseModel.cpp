// Trained model storage of the category database: the stage blobs of a category, one
// weakclassis row per weak classifier, the flat model built from them, and category copies.
#include "core/ApplicationGlobals.h"
#include "core/CLanguageStore.h"
#include "core/CStringObject.h"
#include "patterns/CCategoryDatabase.h"
#include "patterns/CCategoryDatabaseScopes.h"
#include "patterns/CascadeStageRecord.h"

#include <sqlite3.h>

#include <bit>
#include <cstring>
#include <memory>
#include <vector>

// The blobs hold little-endian numbers, written and read as the machine keeps them.
static_assert(std::endian::native == std::endian::little, "blob layouts are little-endian");

namespace
{
// The text put after a copied category's name.
constexpr int32_t kCopySuffixText = 427;

// Copies only when the sizes match exactly and otherwise leaves the target alone. The column
// default 'xxxx' has four bytes and is thus never taken for a double. memcpy is used because the
// string's bytes need not be aligned for T.
template <typename T>
bool BlobTo(const std::string& bytes, T* target)
{
    if (bytes.size() != sizeof(T))
        return false;
    std::memcpy(target, bytes.data(), sizeof(T));
    return true;
}
}   // namespace

// Writes the stage count and both blobs in one transaction, so a reader does not find a count that
// disagrees with the blob lengths. Three stages give 12 bytes of counts and 24 bytes of
// thresholds. A null array leaves its stored blob unchanged, which then may no longer fit the new
// count. After the first failure rc skips the remaining writes, and nothing is committed.
bool CCategoryDatabase::SaveStageInfo(int32_t category, const int32_t* weakCounts, int32_t stageCount,
                                      const double* thresholds, bool open)
{
    if (category < 1 || stageCount < 0)
        return false;
    OwnHandle own(*this, open);
    if (!own.ok)
        return false;
    WriteScope write(*this, nullptr);
    if (!write.ok)
        return false;
    int rc = Query("UPDATE kategorien SET numstages=? WHERE id=?", {stageCount, category}, nullptr);
    if (weakCounts && rc == SQLITE_OK)
        rc = WriteBlobById("UPDATE kategorien SET clfsperstage = ?1 WHERE id=?2", 4 * stageCount, weakCounts, category,
                           nullptr);
    if (thresholds && rc == SQLITE_OK)
        rc = WriteBlobById("UPDATE kategorien SET arr_theta = ?1 WHERE id=?2", 8 * stageCount, thresholds, category,
                           nullptr);
    return rc == SQLITE_OK && write.Commit();
}

// Inserts the row with its keys and parity first, since the blobs are written by row id, and then
// fills the six blob columns. Each array must have two elements, one per rectangle of the feature.
// Nothing removes an earlier row with the same keys, so callers that replace a model clear it
// first, as StoreModel does.
bool CCategoryDatabase::SaveWeakClassifiers(int32_t category, int32_t stage, int32_t position, double alpha,
                                            double theta, int32_t parity, const int32_t* x, const int32_t* y,
                                            const int32_t* width, const int32_t* height, const double* weights,
                                            bool open)
{
    if (category < 1 || !x || !y || !width || !height || !weights)
        return false;
    OwnHandle own(*this, open);
    if (!own.ok)
        return false;
    WriteScope write(*this, nullptr);
    if (!write.ok || Query("INSERT INTO weakclassis (kategorieindex,stageindex,weakindex,parity) VALUES (?, ?, ?, ?)",
                           {category, stage, position, parity}, nullptr) != SQLITE_OK)
        return false;
    const int64_t id = LastInsertRowId(nullptr);
    if (id < 1)
        return false;
    // The arrays come in by coordinate but are stored by rectangle, as x, y, width, height in 16
    // bytes. LoadWeakClassifiers relies on this order.
    const int32_t rect1[4] = {x[0], y[0], width[0], height[0]};
    const int32_t rect2[4] = {x[1], y[1], width[1], height[1]};
    const struct
    {
        const char* sql;
        const void* data;
        int32_t size;
    } blobs[] = {
        {"UPDATE weakclassis SET alpha = ?1 WHERE id=?2", &alpha, 8},
        {"UPDATE weakclassis SET theta = ?1 WHERE id=?2", &theta, 8},
        {"UPDATE weakclassis SET arr_rect1 = ?1 WHERE id=?2", rect1, 16},
        {"UPDATE weakclassis SET arr_rect2 = ?1 WHERE id=?2", rect2, 16},
        {"UPDATE weakclassis SET weight1 = ?1 WHERE id=?2", &weights[0], 8},
        {"UPDATE weakclassis SET weight2 = ?1 WHERE id=?2", &weights[1], 8},
    };
    // One failed write leaves the function before Commit, so a row with only some of its blobs is
    // not reported as saved.
    for (const auto& blob : blobs)
        if (WriteBlobById(blob.sql, blob.size, blob.data, id, nullptr) != SQLITE_OK)
            return false;
    return write.Commit();
}

// Also succeeds when the category has no weak classifiers, so StoreModel can call it for a first
// training as well.
bool CCategoryDatabase::DeleteWeakClassifiers(int32_t category)
{
    if (category < 1)
        return false;
    OwnHandle own(*this);
    if (!own.ok)
        return false;
    WriteScope write(*this, nullptr);
    return write.ok && Query("DELETE FROM weakclassis WHERE kategorieindex=?", {category}, nullptr) == SQLITE_OK &&
           write.Commit();
}

// 0 stands for an untrained category, an unknown id and a failed query alike.
int32_t CCategoryDatabase::GetStageCount(int32_t category)
{
    OwnHandle own(*this);
    return own.ok ? int32_t(QueryInt64("SELECT numstages FROM kategorien WHERE id=?", {category}, nullptr).value_or(0))
                  : 0;
}

bool CCategoryDatabase::LoadStageBlobs(int32_t category, int32_t* weakCounts, double* thresholds, int32_t capacity)
{
    OwnHandle own(*this);
    if (!own.ok)
        return true;
    std::string counts, limits;
    // The blob length decides how much is copied, so it is checked against the buffer first: a
    // capacity of 64 allows 256 bytes of counts and 512 of thresholds. A negative capacity is
    // raised to 0 before the cast, which would otherwise turn it into a huge size. Entries beyond
    // the stored stages keep what the caller had in them.
    if (!ReadWholeBlob("kategorien", "clfsperstage", category, &counts, nullptr) || counts.empty() ||
        counts.size() > 4 * size_t(std::max(capacity, 0)))
        return false;
    if (weakCounts)
        std::memcpy(weakCounts, counts.data(), counts.size());
    if (ReadWholeBlob("kategorien", "arr_theta", category, &limits, nullptr) &&
        limits.size() <= 8 * size_t(std::max(capacity, 0)) && thresholds)
        std::memcpy(thresholds, limits.data(), limits.size());
    return true;
}

// Reports no result: an output is written only when its value was found with the right size, and
// otherwise keeps what it held. Callers must therefore preset the outputs and check them
// afterwards, as LoadModel does with the widths. Null outputs are allowed and skipped.
void CCategoryDatabase::LoadWeakClassifiers(int32_t category, int32_t stage, int32_t position, double* alpha,
                                            double* theta, int32_t* parity, int32_t* x, int32_t* y, int32_t* width,
                                            int32_t* height, double* weights, bool open)
{
    OwnHandle own(*this, open);
    if (!own.ok)
        return;
    DbRowBlock* row =
        QueryFirstRow("SELECT id,parity FROM weakclassis WHERE kategorieindex=? AND stageindex=? AND weakindex=?",
                      {category, stage, position}, nullptr);
    if (!row)
        return;
    // The id and the parity are taken from the row before the blob reads below use the same
    // handle.
    const int64_t id = row->Int64(0);
    if (parity)
        *parity = row->Int(1);
    if (id < 1)
        return;
    std::string bytes;
    double value = 0;
    if (ReadWholeBlob("weakclassis", "alpha", id, &bytes, nullptr) && BlobTo(bytes, &value) && alpha)
        *alpha = value;
    if (ReadWholeBlob("weakclassis", "weight1", id, &bytes, nullptr) && BlobTo(bytes, &value) && weights)
        weights[0] = value;
    if (ReadWholeBlob("weakclassis", "weight2", id, &bytes, nullptr) && BlobTo(bytes, &value) && weights)
        weights[1] = value;
    if (ReadWholeBlob("weakclassis", "theta", id, &bytes, nullptr) && BlobTo(bytes, &value) && theta)
        *theta = value;
    int32_t rect[4];
    // A rectangle is taken only as a whole: all four target arrays must be given and the blob must
    // have exactly 16 bytes.
    for (int k = 0; k < 2; ++k)
        if (ReadWholeBlob("weakclassis", k == 0 ? "arr_rect1" : "arr_rect2", id, &bytes, nullptr) &&
            bytes.size() == sizeof rect && x && y && width && height) {
            std::memcpy(rect, bytes.data(), sizeof rect);
            x[k] = rect[0];
            y[k] = rect[1];
            width[k] = rect[2];
            height[k] = rect[3];
        }
}

// Builds the model in three steps: the category row gives the number of stages, the two blobs give
// the weak count and threshold of each stage, and one lookup per weak classifier fills in the
// rest. A problem found on the way gives up the whole model; a partly filled one is never
// returned.
CascadeStageRecord* CCategoryDatabase::LoadModel(int32_t category, int32_t* stageCount)
{
    if (stageCount)
        *stageCount = 0;
    OwnHandle own(*this);
    if (!own.ok)
        return nullptr;
    DbRowBlock* row = QueryFirstRow("SELECT id,numstages FROM kategorien WHERE id=?", {category}, nullptr);
    if (!row || RowCount(nullptr) != 1)
        return nullptr;
    const int32_t n = row->Int(1);
    // Set before the range check, so a caller can see the stored number of stages even when null
    // is returned.
    if (stageCount)
        *stageCount = n;
    if (n < 1 || n > CascadeStageRecord::kMaxStages)
        return nullptr;
    // Both stage blobs must hold exactly the stored number of stages.
    std::string counts, limits;
    // For 20 stages the blobs must have 80 and 160 bytes. The exact match also makes the two
    // memcpy calls below fit their vectors.
    if (!ReadWholeBlob("kategorien", "clfsperstage", category, &counts, nullptr) || counts.size() != 4 * size_t(n) ||
        !ReadWholeBlob("kategorien", "arr_theta", category, &limits, nullptr) || limits.size() != 8 * size_t(n))
        return nullptr;
    std::vector<int32_t> weakCounts(static_cast<size_t>(n));
    std::vector<double> thresholds(static_cast<size_t>(n));
    std::memcpy(weakCounts.data(), counts.data(), counts.size());
    std::memcpy(thresholds.data(), limits.data(), limits.size());
    // The array is held with its own deleter because the loop below has several early returns;
    // release() at the end passes it to the caller.
    std::unique_ptr<CascadeStageRecord, void (*)(CascadeStageRecord*)> records(CascadeStageRecord::NewArray(n),
                                                                                CascadeStageRecord::DeleteArray);
    if (!records)
        return nullptr;
    for (int32_t s = 0; s < n; ++s) {
        // The count comes from the file and becomes the loop bound for stage.weak, so it has to be
        // checked before the first element is written.
        if (weakCounts[size_t(s)] < 0 || weakCounts[size_t(s)] > CascadeStageRecord::kMaxWeak)
            return nullptr;
        CascadeStageRecord& stage = records.get()[s];
        stage.weakCount = weakCounts[size_t(s)];
        stage.threshold = thresholds[size_t(s)];
        for (int32_t w = 0; w < stage.weakCount; ++w) {
            // Zero at the start of each round, because LoadWeakClassifiers leaves values it cannot
            // read untouched. A width that is still zero afterwards shows that its rectangle was
            // not loaded.
            double alpha = 0, theta = 0, weights[2] = {0, 0};
            int32_t parity = 0, x[2] = {0, 0}, y[2] = {0, 0}, width[2] = {0, 0}, height[2] = {0, 0};
            // A missing row or blob leaves a weak classifier with a zero-sized rectangle, which
            // the classifier refuses to load; the model is refused here already.
            LoadWeakClassifiers(category, s, w, &alpha, &theta, &parity, x, y, width, height, weights, false);
            if (width[0] == 0 || width[1] == 0)
                return nullptr;
            WeakClassifierRecord& weak = stage.weak[w];
            weak.alpha = alpha;
            weak.theta = theta;
            weak.parity = parity;
            weak.weight[0] = weights[0];
            weak.weight[1] = weights[1];
            for (int k = 0; k < 2; ++k)
                SetModelRect(weak.rect[k], x[k], y[k], width[k], height[k]);
        }
    }
    return records.release();
}

// Replaces the stored model: old weak classifiers go first, then the new rows are written, and the
// stage blobs, trained flag and feature count come last. The limits are the ones LoadModel applies
// and are checked before the database is opened, so an oversized model does not cost the category
// its old one.
bool CCategoryDatabase::StoreModel(int32_t category, const CascadeStageRecord* stages, int32_t stageCount,
                                   int32_t featureCount)
{
    if (category < 1 || stageCount < 0 || stageCount > CascadeStageRecord::kMaxStages || (stageCount > 0 && !stages))
        return false;
    for (int32_t s = 0; s < stageCount; ++s)
        if (stages[s].weakCount < 0 || stages[s].weakCount > CascadeStageRecord::kMaxWeak)
            return false;
    OwnHandle own(*this);
    if (!own.ok)
        return false;
    WriteScope write(*this, nullptr);
    // Without this step a shorter new model would leave rows of the old one behind, and equal
    // positions would exist twice.
    if (!write.ok || !DeleteWeakClassifiers(category))
        return false;
    std::vector<int32_t> weakCounts(static_cast<size_t>(stageCount));
    std::vector<double> thresholds(static_cast<size_t>(stageCount));
    int32_t total = 0;
    for (int32_t s = 0; s < stageCount; ++s) {
        weakCounts[size_t(s)] = stages[s].weakCount;
        thresholds[size_t(s)] = stages[s].threshold;
        // The total decides the trained flag: stages with 3 and 5 weak classifiers give 8 and set
        // it, while a model without stages gives 0 and clears it.
        total += stages[s].weakCount;
        for (int32_t w = 0; w < stages[s].weakCount; ++w) {
            const WeakClassifierRecord& weak = stages[s].weak[w];
            const int32_t x[2] = {weak.rect[0].x, weak.rect[1].x}, y[2] = {weak.rect[0].y, weak.rect[1].y};
            const int32_t width[2] = {weak.rect[0].width, weak.rect[1].width};
            const int32_t height[2] = {weak.rect[0].height, weak.rect[1].height};
            // The helpers called from here on work on the handle this method already holds; open
            // is passed as false for that reason.
            if (!SaveWeakClassifiers(category, s, w, weak.alpha, weak.theta, weak.parity, x, y, width, height,
                                     weak.weight, false))
                return false;
        }
    }
    if (!SaveStageInfo(category, weakCounts.data(), stageCount, thresholds.data(), false) ||
        !SetTrained(category, total > 0) || !SetFeatureCount(category, featureCount))
        return false;
    return write.Commit();
}

// Copies inside the database with INSERT ... SELECT, so pictures and blobs do not pass through
// program memory. The category row comes first, as its new id is needed for the weak classifiers
// and samples. The copy is always unlocked, and xmlimported is not listed, so it falls back to its
// default 0.
bool CCategoryDatabase::DuplicateCategory(int32_t category, bool withModel, int64_t* newId)
{
    OwnHandle own(*this);
    if (!own.ok)
        return false;
    // A category "Cats" becomes "Cats (copy)" when no language store exists. The SQL cuts the old
    // name to 127 characters before the suffix is added.
    const char* suffix = g_languageStore ? g_languageStore->GetText(kCopySuffixText) : "(copy)";
    WriteScope write(*this, nullptr);
    if (!write.ok)
        return false;
    // The copy's values come from the source row itself; only the suffix, the date and the
    // ids are bound.
    const int rc =
        withModel
            ? Query("INSERT INTO kategorien (aktiviert,kategoriename,datumangelegt,berechnet,numfeatures,klocked,"
                    "traintime,traindatum,numstages,clfsperstage,arr_theta) "
                    "SELECT aktiviert,substr(kategoriename,1,127) || ' ' || ?,datumangelegt,berechnet,numfeatures,0,"
                    "traintime,traindatum,numstages,clfsperstage,arr_theta FROM kategorien WHERE id=?",
                    {suffix, category}, nullptr)
            : Query("INSERT INTO kategorien (aktiviert,kategoriename,datumangelegt,berechnet,numfeatures,klocked,"
                    "traintime,traindatum,numstages) "
                    "SELECT aktiviert,substr(kategoriename,1,127) || ' ' || ?,datumangelegt,0,0,0,0,"
                    "'0000-00-00 00:00:00',0 FROM kategorien WHERE id=?",
                    {suffix, category}, nullptr);
    // An unknown category makes the SELECT empty, which SQLite still reports as success. Requiring
    // exactly one changed row catches this; otherwise the id read next could belong to an earlier
    // insert.
    if (rc != SQLITE_OK || sqlite3_changes(handle) != 1)
        return false;
    const int64_t copy = LastInsertRowId(nullptr);
    if (copy < 1)
        return false;
    // Only the category key changes; stage and position stay the same, so LoadModel finds the
    // copied rows under the new id. Without the flag the copy has no rows here, matching its zero
    // stage count.
    if (withModel &&
        Query("INSERT INTO weakclassis (kategorieindex,stageindex,weakindex,theta,parity,arr_rect1,weight1,arr_rect2,"
              "weight2,alpha) SELECT ?,stageindex,weakindex,theta,parity,arr_rect1,weight1,arr_rect2,weight2,alpha "
              "FROM weakclassis WHERE kategorieindex=? ORDER BY stageindex,weakindex,id",
              {copy, category}, nullptr) != SQLITE_OK)
        return false;
    // Samples: positives first; a counter-example gets the region 0, 0, 0, 0 and no grey picture.
    if (Query("INSERT INTO kategoriendaten (kategorieindex,ignorieren,colorimage_data,colorimage_numbytes,"
              "swimage_data,image_breite,image_hoehe,bildname,dateiname,datumangelegt,left,top,right,bottom) "
              "SELECT ?,CASE WHEN ignorieren=1 THEN 1 ELSE 0 END,colorimage_data,36864,"
              "CASE WHEN ignorieren=1 THEN 'xxxx' ELSE swimage_data END,image_breite,image_hoehe,bildname,dateiname,?,"
              "CASE WHEN ignorieren=1 THEN 0 ELSE left END,CASE WHEN ignorieren=1 THEN 0 ELSE top END,"
              "CASE WHEN ignorieren=1 THEN 0 ELSE right END,CASE WHEN ignorieren=1 THEN 0 ELSE bottom END "
              "FROM kategoriendaten WHERE kategorieindex=? ORDER BY ignorieren,id",
              {copy, NowString(), category}, nullptr) != SQLITE_OK)
        return false;
    if (!write.Commit())
        return false;
    // Set only after the commit, so the caller never receives the id of a copy that was not kept.
    if (newId)
        *newId = copy;
    return true;
}
