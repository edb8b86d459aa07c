// A data file that also reads and patches the picture data kept at fixed places behind a
// record's pixels in a picture store: the data of a record starts at its `storePosition` +
// `pixelBytes` (the base); a record with either value 0 has no data there and is refused.
#pragma once

#include "catalogue/CDataFile.h"

#include <cstdint>

struct ImageInfo;

// One stored entry as ReadEntry reads it. `pixels` is a new[] buffer of kPixelBufferBytes
// whose first kPixelBytes hold the picture; the entry's owner frees it.
struct PictureStoreEntry
{
    static constexpr int32_t kPixelBytes = 0x9000;
    static constexpr int32_t kPixelBufferBytes = 0xC000;

    uint8_t* pixels = nullptr;
    uint8_t block600[600] = {};
    uint8_t block300A[300] = {};
    uint8_t block300B[300] = {};
    int32_t value = 0;
    uint8_t flagA = 0;
    uint8_t flagB = 0;
    int32_t rotation = 0;   // 0 to 3
    int32_t values[3] = {};
};

class CPictureStoreFile : public CDataFile
{
public:
    static constexpr int32_t kEntryValueOffset = 1200;
    static constexpr int32_t kMarkOffset = 1205;
    static constexpr int32_t kRotationOffset = 1206;
    static constexpr int32_t kInfoFlagOffset = 1218;

    using CDataFile::CDataFile;

    // Writes the byte at base + 1205.
    virtual bool SetMarkByte(const CPictureRecord* record, uint8_t value);
    // Writes the int32 at base + 1200; true without writing for a record that has no base.
    virtual bool SetEntryValue(const CPictureRecord* record, int32_t value);
    // Reads an entry at `position` into `target`; false when there is none complete.
    virtual bool ReadEntry(int32_t position, PictureStoreEntry* target);
    // Turns the rotation at base + 1206 by one step (or back to 0) and into the record;
    // the new rotation, -1 when it cannot be read or written.
    virtual int32_t Rotate(CPictureRecord* record, bool clockwise, bool reset);
    // Writes the information record at the base (zeros when it holds no Exif) and its flag at
    // base + 1218.
    virtual bool WriteImageInfo(const ImageInfo* info, const CPictureRecord* record);
    virtual int32_t FieldOffset(int32_t kind);

private:
    // The base position of a record's data, or -1 when it has none.
    static int64_t BasePosition(const CPictureRecord* record);
};
