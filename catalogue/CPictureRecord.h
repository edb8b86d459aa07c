// The record of one picture (or one folder boundary) that the pattern search, the pattern
// configuration, the pattern filter and the URL grabber fill and hand around: the file's find
// data, its pixels, analysis rasters, signature blocks, a sample region and detection hits.
//
// A record frees none of the buffers it points to: the owner of the record (a picture-record
// list, a holder, or the caller) does. The deep copies below allocate every buffer anew, so a
// copy never shares a buffer with its source.
#pragma once

#include "core/CRootObject.h"
#include "imaging/CImageRecord.h"
#include "platform/Kernel.h"

#include <cstdint>

class CStringObject;

struct CPictureRecord
{
    enum Kind : uint8_t { kFile = 1, kFolderStart = 2, kFolderEnd = 3 };
    static constexpr int32_t kBlockDBytes = 3286;

    CPictureRecord() = default;   // every field zero, no hits
    ~CPictureRecord() = default;  // destroys the hit list only
    CPictureRecord(const CPictureRecord&) = delete;
    CPictureRecord& operator=(const CPictureRecord&) = delete;

    // The signatures the classifier keeps for a picture: 280 16-bit values (a 20 x 14 grid,
    // row-major, little-endian in the 600-byte block) and 280 grey bytes (a 20 x 14 grey patch
    // in the first 300-byte block).
    static constexpr int32_t kSignatureEntries = 20 * 14;

    // The record carries its picture when it has pixels.
    bool CarriesPicture() const { return pixels != nullptr && pixelBytes > 0; }
    uint16_t SignatureValue(int32_t i) const
    {
        return uint16_t(block600[2 * i] | (block600[2 * i + 1] << 8));
    }
    void SetSignatureValue(int32_t i, uint16_t value)
    {
        block600[2 * i] = uint8_t(value & 0xFF);
        block600[2 * i + 1] = uint8_t(value >> 8);
    }
    uint8_t GreySignature(int32_t i) const { return block300A[i]; }
    void SetGreySignature(int32_t i, uint8_t value) { block300A[i] = value; }

    // Frees the buffers a record's owner gave it (pixels, path, block D, rasters and the two
    // texts) and clears their pointers and lengths.
    static void FreeBuffers(CPictureRecord* record);

    WIN32_FIND_DATAA findData{};
    uint16_t pathLength = 0;        // length of `path` with its terminator, 0 without one
    char* path = nullptr;           // folder path of a folder start (ends with a separator)
    CPictureRecord* next = nullptr;
    uint8_t kind = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t markFlag = 0;
    uint32_t pixelBytes = 0;
    int32_t storePosition = 0;      // where the record's data lies in a picture store file
    uint8_t* pixels = nullptr;      // 3 bytes a pixel
    int32_t extraValue = 0;
    int32_t extraValue2 = 0;
    int32_t folderNumber = 0;
    int32_t fileNumber = 0;
    int32_t entryValue = 0;
    int32_t blockDTag = 0;          // every copy sets it to 0
    uint8_t* blockD = nullptr;      // kBlockDBytes
    uint16_t* rasterA = nullptr;    // rasterValues 16-bit values
    uint8_t* rasterB = nullptr;     // rasterValues bytes
    uint8_t* rasterC = nullptr;     // rasterValues bytes
    // Entries of each raster when its maker says (the copies always do); 0 leaves it to the
    // reader's fixed size. A copy refuses rasters of another known size.
    int32_t rasterValues = 0;
    int32_t measureA = 0;
    int32_t measureB = 0;
    int32_t measureC = 0;
    int32_t measureE = 0;
    uint8_t flagE = 0;
    int32_t measureD = 0;
    uint8_t flagF = 0;
    uint8_t block432[432] = {};
    int32_t headerA = 0;
    uint8_t block600[600] = {};     // the 16-bit signature values
    int32_t headerB = 0;
    uint8_t block300A[300] = {};    // the grey signature
    int32_t headerC = 0;
    uint8_t block300B[300] = {};
    int32_t tailA = 0;
    int32_t tailB = 0;
    uint8_t tailFlagA = 0;
    uint8_t tailFlagB = 0;
    int32_t folderTextLength = 0;   // without terminator
    char* folderText = nullptr;     // the folder path (ends with a separator)
    int32_t listValue = 0;          // carried by the list's copies only
    int32_t extraTextLength = 0;
    char* extraText = nullptr;
    int32_t rotation = 0;           // 0 to 3
    int32_t valueG = 0;
    int32_t valueH = 0;
    int32_t valueI = 0;
    int32_t holderValue = 0;        // carried by the holder's copies only
    int32_t sampleId = 0;
    int32_t sampleRect[4] = {};
    PatternHitList hits;
    int32_t valueJ = 0;
    int32_t valueK = 0;
    uint8_t flagG = 0;
};

// How a deep copy treats the parts that differ between the list and the holder.
struct PictureCopyRules
{
    uint32_t pixelLimit;            // pixels copied (and pixelBytes cut) to at most this
    int32_t rasterValues;           // entries of each raster of the copy
    bool copyPath;
    bool copyFolderText;            // else the copy gets `folderTextOverride` when given
    const char* folderTextOverride;
    bool copyExtraText;
    bool keepKind;                  // else kind 1 (a file)
    bool keepNext;                  // else null
    bool firstReservedWord;         // copy findData.dwReserved0
    bool copyListValue;
    bool copyHolderValue;
};

// A new record copied from `source` by the rules; null when it cannot be allocated.
CPictureRecord* CopyPictureRecord(const CPictureRecord& source, const PictureCopyRules& rules);

// Owns a deep copy of one record and a text, so that a record can travel as the extra object
// of a bus message; whoever receives the holder deletes it.
class CPictureRecordHolder : public CRootObject
{
public:
    static constexpr uint32_t kPixelLimit = 0xC000;
    static constexpr int32_t kRasterValues = 160 * 120;

    explicit CPictureRecordHolder(const CPictureRecord* source);
    CPictureRecordHolder(const CPictureRecordHolder&) = delete;
    CPictureRecordHolder& operator=(const CPictureRecordHolder&) = delete;
    ~CPictureRecordHolder() override;

    virtual CPictureRecord* GetRecord();
    // A new holder with its own deep copy of the record and the same text.
    virtual CPictureRecordHolder* Clone();
    virtual void SetText(const char* text);
    // The text; an empty one is created on first use.
    virtual CStringObject* GetText();

private:
    CPictureRecord* record = nullptr;   // owned, null when it could not be allocated
    CStringObject* text = nullptr;      // owned
};
