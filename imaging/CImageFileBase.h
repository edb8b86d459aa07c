// Data-less root of the image decoders and writers: the run-length codecs that several file
// formats share (PackBits-style packets and a simpler signed-count form).
#pragma once

#include <cstddef>
#include <cstdint>

class CBinaryFile;

class CImageFileBase
{
public:
    CImageFileBase() = default;
    virtual ~CImageFileBase();

    // Expands PackBits packets from memory until length bytes exist (or the source ends when
    // sourceLength is given). Returns the address behind the last source byte used.
    virtual const uint8_t* UnpackBitsFromMemory(const uint8_t* source, uint8_t* destination,
                                                size_t length);
    // The same from a file; false when a packet cannot be read in full.
    virtual bool UnpackBitsFromStream(CBinaryFile* file, uint8_t* destination, size_t length);
    // Packs length bytes into PackBits packets; returns the number of bytes written. The
    // destination must hold length + length / 128 + 2 bytes.
    virtual size_t PackBitsToMemory(const uint8_t* data, size_t length, uint8_t* destination);
    // The same packets written through the file.
    virtual void PackBitsToStream(const uint8_t* data, size_t length, CBinaryFile* file);
    // Simple signed-count run length: returns the number of bytes written (destination must
    // hold length + length / 127 + 1 bytes).
    virtual size_t RleEncode(const uint8_t* source, uint8_t* destination, size_t length);
    // Returns the number of source bytes consumed producing length bytes.
    virtual size_t RleDecode(const uint8_t* source, uint8_t* destination, size_t length);

    // Bounds-checked unpacking for parsers of outside data: reads at most sourceLength bytes.
    // Returns the number of source bytes used, or -1 when the source ends before length bytes
    // were produced.
    static ptrdiff_t UnpackBitsChecked(const uint8_t* source, size_t sourceLength,
                                       uint8_t* destination, size_t length);
    // Bounds-checked form of RleDecode; -1 when the source ends too early.
    static ptrdiff_t RleDecodeChecked(const uint8_t* source, size_t sourceLength,
                                      uint8_t* destination, size_t length);
};
