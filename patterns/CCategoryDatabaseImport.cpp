// Sample import: a headerless file of 24 x 24 grey patterns (each a positive sample) or one
// picture already in memory (a counter-example remembered by its path). Both become the
// standard 128 x 96 colour picture of a sample by nearest-neighbour scaling.
#include "core/CBoundedCounter.h"
#include "core/CFileOps.h"
#include "core/CStringObject.h"
#include "patterns/CCategoryDatabase.h"
#include "patterns/CCategoryDatabaseScopes.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A pattern file has no header, so its size alone tells the number of records: 24 x 24 = 576 bytes
// each.
constexpr int32_t kPatternSide = 24;
constexpr int32_t kRecordBytes = kPatternSide * kPatternSide;
constexpr int32_t kSampleWidth = 128;
constexpr int32_t kSampleHeight = 96;
// 36864 bytes, the size DuplicateCategory writes as a literal for the copied samples; the two must
// stay equal.
constexpr int32_t kColorBytes = kSampleWidth * kSampleHeight * 3;

// Writes the grey value to all three channels, so their order does not matter. Pixel (1, 1) starts
// at byte (1 * 128 + 1) * 3 = 387. Coordinates are not checked.
void StorePixel(uint8_t* picture, int32_t x, int32_t y, uint8_t value)
{
    uint8_t* pixel = picture + (y * kSampleWidth + x) * 3;
    pixel[0] = pixel[1] = pixel[2] = value;
}

struct FileCloser
{
    void operator()(FILE* file) const { std::fclose(file); }
};
} // namespace

// Checks the file size first, then takes one of two separate branches, each with its own handle
// and transaction. Both enlarge or shrink to 128 x 96, let AddSample insert the row, and then set
// the region with an UPDATE on the returned id.
int CCategoryDatabase::ImportSamples(CStringObject* path, bool patternFile, int32_t category, int32_t maxCount,
                                     const char* namePrefix, const uint8_t* pictureBytes, int32_t width,
                                     int32_t height, CBoundedCounter* progress)
{
    std::unique_ptr<CStringObject> owned(path);
    if (!path)
        return 0;
    const std::string pathText = path->CStr() ? path->CStr() : "";
    const int32_t size = CFileOps(new CStringObject(pathText.c_str())).GetSize32();
    if (size <= 0)
        return -1;
    int32_t count = 1;
    if (patternFile) {
        count = size / kRecordBytes;
        if (count == 0)
            return -2;
        // 1152 bytes are two records; 1000 bytes give a count of 1, but 576 is not 1000, so the
        // file is refused as a whole rather than read in part.
        if (count * kRecordBytes != size)
            return -3;
    }
    // With a maxCount of zero or less the record loop does not run at all, so nothing is imported
    // and the division by count is never reached.
    if (maxCount < count)
        count = maxCount;

    if (patternFile) {
        std::unique_ptr<FILE, FileCloser> file(std::fopen(pathText.c_str(), "rb"));
        if (!file)
            return 0;
        OwnHandle own(*this);
        if (!own.ok)
            return 0;
        WriteScope write(*this, nullptr);
        if (!write.ok)
            return 0;
        // 24/128 and 24/96 as 32-bit floats, products truncated: source rows and columns 0..23.
        const float scaleX = 0.1875f;
        const float scaleY = 0.25f;
        int32_t number = 1;
        uint8_t record[kRecordBytes];
        for (int32_t i = 0; i < count; ++i) {
            if (progress) {
                // Reports the share finished before this record: four records give 0, 25, 50 and
                // 75. The loop itself therefore never sets 100.
                const int32_t percent = int32_t(int64_t(i) * 100 / count);
                progress->Set(percent > 100 ? 100 : percent);
            }
            // A short read ends the import, but the samples added so far are still committed
            // below.
            if (std::fread(record, 1, kRecordBytes, file.get()) != size_t(kRecordBytes))
                break;
            // Each record is stretched by itself, so a dark pattern does not depend on the others
            // in the file.
            NormalizeGrey(record, kRecordBytes);
            std::vector<uint8_t> picture(kColorBytes, 0);
            for (int32_t y = 0; y < kSampleHeight; ++y) {
                // Every source row fills four target rows, and every source column five or six: x
                // = 5 gives 0.9375 and column 0, x = 6 gives 1.125 and column 1.
                const int32_t row = int32_t(float(y) * scaleY);
                for (int32_t x = 0; x < kSampleWidth; ++x)
                    StorePixel(picture.data(), x, y, record[row * kPatternSide + int32_t(float(x) * scaleX)]);
            }
            char name[256];
            if (namePrefix)
                std::snprintf(name, sizeof name, "%s %d", namePrefix, number);
            else
                std::snprintf(name, sizeof name, "Pattern %d", number);
            int64_t id = 0;
            if (AddSample(picture.data(), category, true, 25, 25, new CStringObject(name), kColorBytes, &id,
                          nullptr) &&
                id > 0) {
                // Counts stored samples, not records, so the names stay consecutive when AddSample
                // fails for one of them.
                ++number;
                Query("UPDATE kategoriendaten SET left=?, top=?, right=?, bottom=? where id=?", {0, 0, 25, 25, id},
                      nullptr);
            }
        }
        write.Commit();
        return 0;
    }

    // In picture mode the file only had to exist and be non-empty; its content is not read here,
    // as the pixels come from pictureBytes, which must hold width * height bytes.
    if (!pictureBytes || width < 1 || height < 1)
        return 0;
    OwnHandle own(*this);
    if (!own.ok)
        return 0;
    WriteScope write(*this, nullptr);
    if (!write.ok)
        return 0;
    std::vector<uint8_t> picture(kColorBytes, 0);
    // Source pixels per target pixel: a 640 x 480 picture gives 5 and 5, so x = 127 reads column
    // 635. The pixels in between are skipped, not averaged. A picture 64 wide gives 0.5, and each
    // column is used twice.
    const float sx = float(width) / 128.0f;
    const float sy = float(height) / 96.0f;
    for (int32_t y = 0; y < kSampleHeight; ++y) {
        const int32_t row = int32_t(float(y) * sy);
        for (int32_t x = 0; x < kSampleWidth; ++x) {
            const int32_t column = int32_t(float(x) * sx);
            // The row offset is computed in 64 bits, because row * width can exceed 32 bits for a
            // very large picture.
            StorePixel(picture.data(), x, y, pictureBytes[int64_t(row) * width + column]);
        }
    }
    // The path is kept exactly (bound, not quoted into the SQL), so the training finds the file.
    std::unique_ptr<CStringObject> fileName(path->FileName());
    // The visible name is the bare file name, or the whole path when there is none; dateiname
    // below receives the full path in either case.
    CStringObject* name = new CStringObject(fileName && fileName->CStr() ? fileName->CStr() : pathText.c_str());
    int64_t id = 0;
    if (AddSample(picture.data(), category, false, width, height, name, kColorBytes, &id, nullptr) && id > 0)
        Query("UPDATE kategoriendaten SET left=?, top=?, right=?, bottom=?, dateiname=? where id=?",
              {0, 0, 25, 25, pathText, id}, nullptr);
    write.Commit();
    return 0;
}
