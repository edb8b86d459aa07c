/*
 * Reads and patches the fixed-size data stored behind a picture's pixels. The patching methods get
 * the start of that data from BasePosition, then seek to an offset from it and write there.
 * ReadEntry takes the position of the pixels instead and reads the whole entry in stored order.
 * That order and the offset constants describe one layout, so they have to change together.
 */
#include "catalogue/CPictureStoreFile.h"

#include "catalogue/CPictureRecord.h"
#include "imaging/ImageInfo.h"

#include <limits>
#include <memory>
#include <new>
#include <vector>

int64_t CPictureStoreFile::BasePosition(const CPictureRecord* record)
{
    if (!record || record->storePosition == 0 || record->pixelBytes == 0)
        return -1;
    // Added in 64 bits, so that a sum beyond the 32-bit range is refused below instead of
    // wrapping; the callers' casts to int32_t rely on it.
    const int64_t base = int64_t(record->storePosition) + int64_t(record->pixelBytes);
    // The furthest field must stay within the file's 32-bit positions.
    if (record->storePosition < 0 || base + int64_t(sizeof(ImageInfo)) > std::numeric_limits<int32_t>::max())
        return -1;
    return base;
}

bool CPictureStoreFile::SetMarkByte(const CPictureRecord* record, uint8_t value)
{
    const int64_t base = BasePosition(record);
    return base >= 0 && SeekTo(int32_t(base + kMarkOffset)) && WriteByte(value) == 1;
}

bool CPictureStoreFile::SetEntryValue(const CPictureRecord* record, int32_t value)
{
    if (!record)
        return false;
    const int64_t base = BasePosition(record);
    if (base < 0)
        return true;   // nothing stored for it
    return SeekTo(int32_t(base + kEntryValueOffset)) && WriteInt32(value) == 4;
}

int32_t CPictureStoreFile::Rotate(CPictureRecord* record, bool clockwise, bool reset)
{
    const int64_t base = BasePosition(record);
    if (base < 0 || !SeekTo(int32_t(base + kRotationOffset)))
        return -1;
    shortRead = false;
    int32_t rotation = ReadInt32();
    if (shortRead)
        return -1;
    if (rotation < 1 || rotation > 3)
        rotation = 0;
    // A step back is three steps forward modulo 4: a stored 0 turned counter-clockwise gives (0 +
    // 3) % 4 = 3.
    rotation = reset ? 0 : (rotation + (clockwise ? 1 : 3)) % 4;
    // The read moved past the field, so it is sought again; the record changes only after the
    // write succeeded.
    if (!SeekTo(int32_t(base + kRotationOffset)) || WriteInt32(rotation) != 4)
        return -1;
    record->rotation = rotation;
    return rotation;
}

bool CPictureStoreFile::WriteImageInfo(const ImageInfo* info, const CPictureRecord* record)
{
    const int64_t base = BasePosition(record);
    if (base < 0 || !SeekTo(int32_t(base)))
        return false;
    const bool hasExif = info && info->IsExif;
    const int32_t size = int32_t(sizeof(ImageInfo));
    if (hasExif) {
        if (Write(info, size) != size)
            return false;
    } else {
        const std::vector<uint8_t> zeros(size_t(size), 0);
        if (Write(zeros.data(), size) != size)
            return false;
    }
    return SeekTo(int32_t(base + kInfoFlagOffset)) && WriteInt32(hasExif ? 1 : 0) == 4;
}

bool CPictureStoreFile::ReadEntry(int32_t position, PictureStoreEntry* target)
{
    if (!target || position == 0 || !SeekTo(position))
        return false;
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[PictureStoreEntry::kPixelBufferBytes]());
    if (!pixels)
        return false;
    shortRead = false;
    PictureStoreEntry entry;
    if (!ReadExact(pixels.get(), PictureStoreEntry::kPixelBytes) || !ReadExact(entry.block600, 600) ||
        !ReadExact(entry.block300A, 300) || !ReadExact(entry.block300B, 300))
        return false;
    entry.value = ReadInt32();
    entry.flagA = uint8_t(ReadByte());
    entry.flagB = uint8_t(ReadByte());
    entry.rotation = ReadInt32();
    if (entry.rotation < 0 || entry.rotation > 3)
        entry.rotation = 0;
    for (int32_t& value : entry.values)
        value = ReadInt32();
    if (shortRead)
        return false;
    // The target owns the buffer from here; a pointer it already held is overwritten, not freed.
    // Earlier returns leave the target untouched.
    entry.pixels = pixels.release();
    *target = entry;
    return true;
}

// Offsets from the start of an entry with 0x9000 bytes of pixels: kind 1 is the rotation, 36864 +
// 1206 = 38070, and kinds 2 to 4 are the three int32 values after it.
int32_t CPictureStoreFile::FieldOffset(int32_t kind)
{
    switch (kind) {
    case 1: return 38070;
    case 2: return 38074;
    case 3: return 38078;
    case 4: return 38082;
    default: return 0;
    }
}
