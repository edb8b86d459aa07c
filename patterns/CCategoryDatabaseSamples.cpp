// The sample operations of the category database.
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CRasterImage.h"
#include "patterns/CCategoryDatabase.h"
#include "patterns/CCategoryDatabaseScopes.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// ReadSamples reads these columns by index, from 0 for id to 9 for dateiname, so a change of order
// here needs the same change there. The trailing space lets a WHERE clause be appended directly.
const char kSampleColumns[] =
    "SELECT id,ignorieren,bildname,image_breite,image_hoehe,left,top,right,bottom,dateiname FROM kategoriendaten ";

// Cuts text to fit the fixed array and treats null as empty: a 4-byte target given "abcdef" ends
// up holding "abc".
template <size_t N>
void CopyText(char (&target)[N], const char* text)
{
    std::strncpy(target, text ? text : "", N - 1);
    // strncpy writes no terminator when the text fills the N - 1 bytes, so the last byte is set by
    // hand.
    target[N - 1] = 0;
}

// The row of a sample as the loaders read it, copied out before the blobs are read.
struct SampleRow
{
    int32_t id, ignored, width, height, left, top, right, bottom;
    std::string name, fileName;
};
}   // namespace

// Wraps ReadBlob so that the caller gets a string instead of a raw buffer. A blob without data
// yields an empty string and still returns true, so callers that need content must check for
// emptiness themselves.
bool CCategoryDatabase::ReadWholeBlob(const char* table, const char* column, int64_t id, std::string* bytes,
                                      DbConnection* conn)
{
    int32_t size = 0;
    uint8_t* data = nullptr;
    const int rc = ReadBlob(table, column, id, &size, &data, conn);
    // Ownership is taken before the result is checked, so a buffer handed out by a failing read is
    // freed too.
    std::unique_ptr<uint8_t[]> owned(data);
    if (rc != SQLITE_OK)
        return false;
    bytes->assign(reinterpret_cast<const char*>(data), data ? size_t(size) : 0);
    return true;
}

// Stretches the values in place so that the darkest becomes 0 and the brightest 255. For 50, 100,
// 150 the range is 100, and the results are 0, 127 (127.5 cut off) and 255. A buffer of one
// uniform value has range 0 and becomes all 0, which avoids a division by zero.
void CCategoryDatabase::NormalizeGrey(uint8_t* buffer, int32_t count)
{
    if (!buffer || count < 1)
        return;
    // Both start at the opposite end of the byte range, so the first value already replaces them
    // or equals them.
    float smallest = 255.0f, largest = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        smallest = std::min(smallest, float(buffer[i]));
        largest = std::max(largest, float(buffer[i]));
    }
    const float range = largest - smallest;
    for (int32_t i = 0; i < count; ++i)
        buffer[i] = range > 0 ? uint8_t(int32_t(double((float(buffer[i]) - smallest) / range) * 255.0)) : 0;
}

// Converts a colour picture to grey and stretches its contrast. An empty result stands for a
// missing or too short picture or a failed conversion; InsertSample then stores no grey picture.
std::string CCategoryDatabase::DeriveGrey(const uint8_t* colorPixels, int32_t byteCount)
{
    if (!colorPixels || byteCount < CCategorySample::kColorBytes)
        return {};
    const CRasterImage raster(CCategorySample::kWidth, CCategorySample::kHeight, 3);
    const std::unique_ptr<uint8_t[]> bytes = raster.ToGreyBytes(colorPixels);
    if (!bytes)
        return {};
    std::string grey(reinterpret_cast<const char*>(bytes.get()), size_t(CCategorySample::kGreyBytes));
    NormalizeGrey(reinterpret_cast<uint8_t*>(grey.data()), CCategorySample::kGreyBytes);
    return grey;
}

// A database that can't be opened also gives 0, so the result doesn't tell an empty category from
// a failure.
int32_t CCategoryDatabase::CountSamples(int32_t category)
{
    OwnHandle own(*this);
    return own.ok ? int32_t(QueryInt64("SELECT COUNT(*) FROM kategoriendaten WHERE kategorieindex=?", {category}, nullptr)
                                .value_or(0))
                  : 0;
}

// The flag is inverted on its way into the query: inUse true looks for ignorieren 0, false for
// ignorieren 1.
int32_t CCategoryDatabase::CountSamplesByState(int32_t category, bool inUse)
{
    OwnHandle own(*this);
    return own.ok ? int32_t(QueryInt64("SELECT COUNT(*) FROM kategoriendaten WHERE kategorieindex=? AND ignorieren=?",
                                       {category, inUse ? 0 : 1}, nullptr)
                                .value_or(0))
                  : 0;
}

bool CCategoryDatabase::DeleteSamplesByState(int32_t category, bool inUse)
{
    OwnHandle own(*this);
    if (!own.ok)
        return false;
    // Declared after the handle scope and therefore destroyed before it: a rollback still finds
    // the database open. If the delete fails, Commit isn't reached and the destructor rolls back a
    // transaction begun here.
    WriteScope write(*this, nullptr);
    return write.ok &&
           Query("DELETE FROM kategoriendaten WHERE kategorieindex=? AND ignorieren=?", {category, inUse ? 0 : 1},
                 nullptr) == SQLITE_OK &&
           write.Commit();
}

// Appends the samples of a category to target, using the own handle, which must already be open. A
// negative position reads them all, with ignorieren 0 ahead of 1; otherwise that many rows are
// skipped and one is read, so position 3 gives the fourth row. Finding no rows is still a success,
// so callers look at the list to notice it.
bool CCategoryDatabase::ReadSamples(int32_t category, int32_t position, bool withGrey, bool greyForInUseOnly,
                                    CPtrList* target)
{
    const int rc = position < 0
                       ? Query(std::string(kSampleColumns) + "WHERE kategorieindex=? ORDER BY ignorieren", {category}, nullptr)
                       : Query(std::string(kSampleColumns) + "WHERE kategorieindex=? LIMIT ?,1", {category, position}, nullptr);
    if (rc != SQLITE_OK)
        return false;
    std::vector<SampleRow> rows;
    // The values follow the field order of SampleRow, not the column order: the numbers come
    // first, so the texts from columns 2 and 9 move to the end.
    for (DbRowBlock* row = NextRow(true, nullptr); row; row = NextRow(false, nullptr))
        rows.push_back({row->Int(0), row->Int(1), row->Int(3), row->Int(4), row->Int(5), row->Int(6), row->Int(7),
                        row->Int(8), row->Text(2), row->Text(9)});
    for (const SampleRow& r : rows) {
        auto* sample = new CCategorySample();
        sample->identifier = r.id;
        // The two flags are tested separately, so a value other than 0 or 1 makes the sample
        // neither in use nor a counter example.
        sample->inUse = r.ignored == 0 ? 1 : 0;
        sample->stateBits = r.ignored == 1 ? CCategorySample::kCounterExample : 0;
        sample->name = new CStringObject(r.name.c_str());
        sample->fileName = new CStringObject(r.fileName.c_str());
        sample->width = r.width;
        sample->height = r.height;
        sample->left = r.left;
        sample->top = r.top;
        sample->right = r.right;
        sample->bottom = r.bottom;
        // Serves both blob reads in turn. A picture that can't be read doesn't drop the sample,
        // which is added with its other fields all the same.
        std::string bytes;
        // A stored picture longer than the record's 36,864 bytes is not taken.
        if (ReadWholeBlob("kategoriendaten", "colorimage_data", r.id, &bytes, nullptr) &&
            bytes.size() <= sizeof sample->colorPixels)
            std::memcpy(sample->colorPixels, bytes.data(), bytes.size());
        // With greyForInUseOnly set, the grey picture is skipped for samples that aren't in use.
        // Unlike the colour picture, it gets a buffer of exactly the blob's size, so greyByteCount
        // must be kept with it.
        if (withGrey && (!greyForInUseOnly || sample->inUse) &&
            ReadWholeBlob("kategoriendaten", "swimage_data", r.id, &bytes, nullptr) && !bytes.empty()) {
            sample->greyPixels = new uint8_t[bytes.size()];
            std::memcpy(sample->greyPixels, bytes.data(), bytes.size());
            sample->greyByteCount = int32_t(bytes.size());
        }
        target->Add(sample);
    }
    return true;
}

// Frees the samples and then the list. The cast is needed for the destructor to run, so only lists
// of CCategorySample may come here, not the SampleEntry lists of ListSampleIds.
void CCategoryDatabase::DeleteSampleList(CPtrList* list)
{
    if (!list)
        return;
    for (void* item = list->Iterate(true); item; item = list->Iterate(false))
        delete static_cast<CCategorySample*>(item);
    delete list;
}

// Returns null when the database can't be opened, the query fails or the category has no samples.
// Otherwise the caller owns the list and its samples and can free both with DeleteSampleList.
CPtrList* CCategoryDatabase::LoadSamples(int32_t category, bool withGrey)
{
    OwnHandle own(*this);
    if (!own.ok)
        return nullptr;
    auto* list = new CPtrList(false);
    // ReadSamples fails only before it adds anything, so the list deleted here holds no samples.
    if (!ReadSamples(category, -1, withGrey, false, list) || list->Count() == 0) {
        delete list;
        return nullptr;
    }
    return list;
}

// Unlike LoadSamples, this returns a list in every case, empty on failure, and reads grey pictures
// just for samples in use. With open false, the own handle must already be open.
CPtrList* CCategoryDatabase::LoadSamplesEx(int32_t category, bool withGrey, bool open)
{
    auto* list = new CPtrList(false);
    OwnHandle own(*this, open);
    if (own.ok)
        ReadSamples(category, -1, withGrey, true, list);
    return list;
}

// Null means a negative position, no database or a failed query. A position past the last row
// gives a newly constructed sample instead, so a non-null result doesn't prove that the row
// exists. The caller owns the sample.
CCategorySample* CCategoryDatabase::LoadSampleAt(int32_t position, int32_t category, bool withGrey)
{
    OwnHandle own(*this);
    if (!own.ok || position < 0)
        return nullptr;
    // The local list merely carries the sample out of ReadSamples; the sample itself passes to the
    // caller.
    CPtrList list(false);
    if (!ReadSamples(category, position, withGrey, false, &list))
        return nullptr;
    auto* sample = static_cast<CCategorySample*>(list.Iterate(true));
    return sample ? sample : new CCategorySample();
}

// Collects entries holding just the two ids; LoadSample fills in the rest later. A null conn means
// the own handle, which must already be open because nothing here opens it.
bool CCategoryDatabase::ListSampleIds(int64_t category, int32_t* locked, DbConnection* conn, CPtrList* target)
{
    if (!target || (conn ? !conn->handle : !handle))
        return false;
    // The lock state is optional: if the category isn't found or the query fails, *locked keeps
    // its old value and the listing goes on.
    if (Query("SELECT klocked FROM kategorien WHERE id=?", {category}, conn) == SQLITE_OK && RowCount(conn) == 1 && locked)
        *locked = NextRow(true, conn)->Int(0);
    if (Query("SELECT id FROM kategoriendaten WHERE kategorieindex=? order by ignorieren", {category}, conn) != SQLITE_OK)
        return false;
    for (DbRowBlock* row = NextRow(true, conn); row; row = NextRow(false, conn)) {
        auto* entry = new SampleEntry();
        entry->categoryId = category;
        entry->sampleId = row->Int64(0);
        target->Add(entry);
    }
    return true;
}

// Fills the entry from its row and returns the colour picture, which the caller must free, with
// its length in size. If no row matches both ids, the entry's fields stay as they were, but the
// picture is still looked up by sampleId alone.
uint8_t* CCategoryDatabase::LoadSample(SampleEntry* entry, DbConnection* conn, int32_t* size)
{
    if (!entry || (conn ? !conn->handle : !handle))
        return nullptr;
    if (DbRowBlock* row = QueryFirstRow(
            "SELECT image_breite,image_hoehe,bildname,ignorieren,left,top,right,bottom,dateiname FROM kategoriendaten "
            "WHERE kategoriendaten.id=? and kategoriendaten.kategorieindex=?",
            {entry->sampleId, entry->categoryId}, conn)) {
        entry->width = row->Int(0);
        entry->height = row->Int(1);
        CopyText(entry->name, row->Text(2));
        entry->ignored = row->Int(3);
        entry->left = row->Int(4);
        entry->top = row->Int(5);
        entry->right = row->Int(6);
        entry->bottom = row->Int(7);
        CopyText(entry->fileName, row->Text(8));
    }
    int32_t bytes = 0;
    uint8_t* data = nullptr;
    ReadBlob("kategoriendaten", "colorimage_data", entry->sampleId, &bytes, &data,
             conn);
    // The length follows the pointer, so a null result comes with size 0.
    if (size)
        *size = data ? bytes : 0;
    return data;
}

// False also covers an unknown id and a database that can't be opened.
bool CCategoryDatabase::IsSampleIgnored(int32_t id)
{
    OwnHandle own(*this);
    return own.ok && QueryInt64("SELECT ignorieren FROM kategoriendaten WHERE id=?", {id}, nullptr).value_or(0) == 1;
}

// Turns 0 into 1 and any other value into 0. An unknown id returns false before the update, since
// the query then gives no value to invert.
bool CCategoryDatabase::ToggleSampleIgnored(int32_t id)
{
    OwnHandle own(*this);
    if (!own.ok)
        return false;
    const auto ignored = QueryInt64("SELECT ignorieren FROM kategoriendaten WHERE id=?", {id}, nullptr);
    if (!ignored)
        return false;
    return Query("UPDATE kategoriendaten SET ignorieren=? WHERE id=?", {*ignored == 0 ? 1 : 0, id}, nullptr) == SQLITE_OK;
}

// A given connection is used as it is and must be open; without one, the own handle is opened for
// the call if necessary.
bool CCategoryDatabase::DeleteSample(int32_t id, DbConnection* conn)
{
    if (conn)
        return conn->handle && Query("DELETE FROM kategoriendaten WHERE id=?", {id}, conn) == SQLITE_OK;
    OwnHandle own(*this);
    return own.ok && Query("DELETE FROM kategoriendaten WHERE id=?", {id}, nullptr) == SQLITE_OK;
}

// True means that the statement ran. SQLite also reports success for an UPDATE that matches no
// row, so an unknown id isn't detected.
bool CCategoryDatabase::SetSampleRect(int32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    OwnHandle own(*this);
    return own.ok && Query("UPDATE kategoriendaten SET left=?, top=?, right=?, bottom=? where id=?",
                           {left, top, right, bottom, id}, nullptr) == SQLITE_OK;
}

// Each output may be null. For an unknown id the result is true and the outputs stay untouched, so
// callers should set them beforehand.
bool CCategoryDatabase::GetSampleRect(DbConnection* conn, int32_t id, int32_t* left, int32_t* top, int32_t* right,
                                      int32_t* bottom)
{
    if (conn ? !conn->handle : !handle)
        return false;
    if (Query("SELECT left,top,right,bottom FROM kategoriendaten WHERE id=?", {id}, conn) != SQLITE_OK)
        return false;
    if (DbRowBlock* row = NextRow(true, conn)) {
        if (left)
            *left = row->Int(0);
        if (top)
            *top = row->Int(1);
        if (right)
            *right = row->Int(2);
        if (bottom)
            *bottom = row->Int(3);
    }
    return true;
}

// Inserts the row first, because the pictures are then written by its id. It starts no transaction
// itself: AddPositiveSample wraps it in one, while AddSample leaves that to its caller.
bool CCategoryDatabase::InsertSample(const uint8_t* colorPixels, int32_t category, bool positive, bool setIgnored,
                                     bool withRegion, int32_t width, int32_t height, const char* name,
                                     int32_t byteCount, int64_t* outId, DbConnection* conn)
{
    const std::string now = NowString();
    const int rc =
        withRegion
            ? Query("INSERT INTO kategoriendaten (kategorieindex,colorimage_numbytes,image_breite,image_hoehe,bildname,"
                    "datumangelegt,left,top,right,bottom) VALUES (?, ?,?,?,?,?,?,?,?,?)",
                    {category, byteCount, width, height, name, now, 0, 0, 25, 25}, conn)
            : Query("INSERT INTO kategoriendaten (kategorieindex,colorimage_numbytes,image_breite,image_hoehe,bildname,"
                    "datumangelegt) VALUES (?, ?,?,?,?,?)",
                    {category, byteCount, width, height, name, now}, conn);
    if (rc != SQLITE_OK)
        return false;
    const int64_t id = LastInsertRowId(conn);
    if (id < 1)
        return false;
    // Set before the pictures are written, so outId can hold an id even when the method returns
    // false afterwards.
    if (outId)
        *outId = id;
    // A row without pixels counts as success and ends here, leaving ignorieren and the category's
    // berechnet alone.
    if (!colorPixels || byteCount < 1)
        return true;
    bool ok = WriteBlobById("UPDATE kategoriendaten SET colorimage_data = ?1 WHERE id=?2", byteCount, colorPixels, id,
                            conn) == SQLITE_OK;
    // Just positive samples get a grey picture. When DeriveGrey returns nothing, the step is
    // skipped without counting as a failure.
    if (positive) {
        const std::string grey = DeriveGrey(colorPixels, byteCount);
        // ok stands last in the condition here and below, so a later statement still runs after an
        // earlier one failed, while the failure stays in the result.
        if (!grey.empty())
            ok = WriteBlobById("UPDATE kategoriendaten SET swimage_data = ?1 WHERE id=?2", int32_t(grey.size()),
                               grey.data(), id, conn) == SQLITE_OK && ok;
    }
    if (setIgnored)
        ok = Query("UPDATE kategoriendaten SET ignorieren=? where id=?", {positive ? 0 : 1, id}, conn) == SQLITE_OK && ok;
    return Query("UPDATE kategorien SET berechnet=0 where id=?", {category}, conn) == SQLITE_OK && ok;
}

// Takes ownership of name and frees it on every path. The insert and its follow-up writes share
// one transaction; inside a transaction of the caller, Commit leaves the final commit to that
// caller.
bool CCategoryDatabase::AddPositiveSample(const uint8_t* colorPixels, int32_t category, int32_t width, int32_t height,
                                          CStringObject* name, int32_t byteCount, int64_t* outId)
{
    std::unique_ptr<CStringObject> owned(name);
    OwnHandle own(*this);
    if (!own.ok)
        return false;
    WriteScope write(*this, nullptr);
    return write.ok &&
           InsertSample(colorPixels, category, true, false, true, width, height, name && name->CStr() ? name->CStr() : "",
                        byteCount, outId, nullptr) &&
           write.Commit();
}

// Frees name even when the connection turns out to be closed. Unlike AddPositiveSample, it opens
// nothing, writes ignorieren explicitly and sets no region.
bool CCategoryDatabase::AddSample(const uint8_t* colorPixels, int32_t category, bool positive, int32_t width,
                                  int32_t height, CStringObject* name, int32_t byteCount, int64_t* outId,
                                  DbConnection* conn)
{
    std::unique_ptr<CStringObject> owned(name);
    if (conn ? !conn->handle : !handle)
        return false;
    return InsertSample(colorPixels, category, positive, true, false, width, height,
                        name && name->CStr() ? name->CStr() : "", byteCount, outId, conn);
}

// Registers a sample by file name alone, with ignorieren 0 and no picture. It takes ownership of
// fileName, also when the arguments are rejected.
bool CCategoryDatabase::AddSampleFile(int32_t category, CStringObject* fileName)
{
    std::unique_ptr<CStringObject> owned(fileName);
    if (!fileName || category < 1)
        return false;
    OwnHandle own(*this);
    if (!own.ok)
        return false;
    WriteScope write(*this, nullptr);
    return write.ok &&
           Query("INSERT INTO kategoriendaten (kategorieindex,ignorieren,dateiname) VALUES (?,0,?)",
                 {category, fileName->CStr() ? fileName->CStr() : ""}, nullptr) == SQLITE_OK &&
           write.Commit();
}

// Consumes fileName and opens the database if needed, whereas FindSampleByFile merely borrows the
// name and requires an open handle.
bool CCategoryDatabase::FindSampleFile(CStringObject* fileName, int32_t category)
{
    std::unique_ptr<CStringObject> owned(fileName);
    if (!fileName || !fileName->CStr())
        return false;
    OwnHandle own(*this);
    return own.ok && QueryInt64("SELECT id FROM kategoriendaten WHERE kategorieindex=? AND dateiname=? LIMIT 1",
                                {category, fileName->CStr()}, nullptr)
                             .value_or(0) != 0;
}

// Returns 0 both when nothing matches and when the name or the handle is missing.
int64_t CCategoryDatabase::FindSampleByFile(const CStringObject* fileName, int32_t category, DbConnection* conn)
{
    if (!fileName || !fileName->CStr() || (conn ? !conn->handle : !handle))
        return 0;
    return QueryInt64("SELECT id FROM kategoriendaten WHERE dateiname=? AND kategorieindex=? LIMIT 1",
                      {fileName->CStr(), category}, conn)
        .value_or(0);
}

// Returns an SQLite result code, not a bool, so success is 0. SQLITE_MISUSE reports a missing name
// or closed handle before any statement runs.
int CCategoryDatabase::SetSampleFile(int64_t id, const CStringObject* fileName, DbConnection* conn)
{
    if (!fileName || !fileName->CStr() || (conn ? !conn->handle : !handle))
        return SQLITE_MISUSE;
    return Query("UPDATE kategoriendaten SET dateiname=? WHERE id=?", {fileName->CStr(), id}, conn);
}
