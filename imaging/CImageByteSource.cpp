/*
 * Serves a regular file to parsers through a cached size and position, so that a read or seek
 * beyond the end is refused before the C library is asked. Open measures the file and rewinds it.
 * The multi-byte number readers all go through Read and leave their output untouched on failure.
 */
#include "imaging/CImageByteSource.h"

#include "platform/RegularFile.h"

bool CImageByteSource::Open(const char* path)
{
    // Reset first, so that a failed Open leaves no file and a size of 0 instead of the previous
    // file's state.
    file.reset();
    position = size = 0;
    if (path == nullptr)
        return false;
    std::FILE* f = platform::OpenRegularFileStream(path);
    if (f == nullptr)
        return false;
    file.reset(f);
    if (std::fseek(f, 0, SEEK_END) != 0) {
        file.reset();
        return false;
    }
    const long end = std::ftell(f);
    if (end < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
        file.reset();
        return false;
    }
    size = uint64_t(end);
    return true;
}

bool CImageByteSource::Read(void* buffer, size_t count)
{
    if (!file || count > Remaining())
        return false;
    if (count == 0)
        return true;
    const size_t got = std::fread(buffer, 1, count, file.get());
    // Counts what was really read, so position still matches the stream after a short fread; a
    // request refused above moves nothing.
    position += got;
    return got == count;
}

bool CImageByteSource::Seek(uint64_t offset)
{
    if (!file || offset > size)
        return false;
    if (std::fseek(file.get(), long(offset), SEEK_SET) != 0)
        return false;
    position = offset;
    return true;
}

bool CImageByteSource::ReadU16LE(uint16_t& value)
{
    uint8_t b[2];
    if (!Read(b, 2))
        return false;
    value = uint16_t(b[0] | (b[1] << 8));
    return true;
}

bool CImageByteSource::ReadU32LE(uint32_t& value)
{
    uint8_t b[4];
    if (!Read(b, 4))
        return false;
    // Each byte is widened before its shift: as an int, a top byte of 0x80 or more would reach the
    // sign bit. Bytes 78 56 34 12 give 0x12345678.
    value = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    return true;
}

bool CImageByteSource::ReadU16BE(uint16_t& value)
{
    uint8_t b[2];
    if (!Read(b, 2))
        return false;
    value = uint16_t((b[0] << 8) | b[1]);
    return true;
}

bool CImageByteSource::ReadU32BE(uint32_t& value)
{
    uint8_t b[4];
    if (!Read(b, 4))
        return false;
    value = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
    return true;
}

bool CImageByteSource::ReadU64BE(uint64_t& value)
{
    uint32_t high = 0, low = 0;
    if (!ReadU32BE(high) || !ReadU32BE(low))
        return false;
    value = (uint64_t(high) << 32) | low;
    return true;
}

bool CImageByteSource::ReadWholeFile(const char* path, std::vector<uint8_t>& bytes, uint64_t limit)
{
    CImageByteSource source;
    if (!source.Open(path) || source.Size() > limit)
        return false;
    // The limit is checked before this allocation. An empty file succeeds, because Read returns
    // true for a count of 0 before it touches the buffer.
    bytes.resize(size_t(source.Size()));
    return source.Read(bytes.data(), bytes.size());
}
