// A read-only file for the decoders' own parsers: every read is checked against the end of
// the file, numbers are read in either byte order, and nothing is read past a failed read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

class CImageByteSource
{
public:
    CImageByteSource() = default;
    explicit CImageByteSource(const char* path) { Open(path); }
    CImageByteSource(const CImageByteSource&) = delete;
    CImageByteSource& operator=(const CImageByteSource&) = delete;

    bool Open(const char* path);
    bool IsOpen() const { return file != nullptr; }
    void Close() { file.reset(); }

    // Reads exactly count bytes; false (and nothing guaranteed in buffer) on a short read.
    bool Read(void* buffer, size_t count);
    bool Skip(uint64_t count) { return Seek(Position() + count); }
    bool Seek(uint64_t offset);
    uint64_t Position() const { return position; }
    uint64_t Size() const { return size; }
    uint64_t Remaining() const { return position < size ? size - position : 0; }

    bool ReadU8(uint8_t& value) { return Read(&value, 1); }
    bool ReadU16LE(uint16_t& value);
    bool ReadU32LE(uint32_t& value);
    bool ReadU16BE(uint16_t& value);
    bool ReadU32BE(uint32_t& value);
    bool ReadU64BE(uint64_t& value);

    // Reads the rest of a file of at most limit bytes into memory.
    static bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes,
                              uint64_t limit = uint64_t(1) << 31);

private:
    struct Closer { void operator()(std::FILE* f) const { std::fclose(f); } };
    std::unique_ptr<std::FILE, Closer> file;
    uint64_t position = 0;
    uint64_t size = 0;
};
