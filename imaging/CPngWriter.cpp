/*
 * Writes the picture as an RGB PNG that is built whole in memory and handed to the file in one
 * call. Write takes the rows from RowFromTop, drops each pixel's fourth byte, deflates the result
 * with zlib and wraps it in chunks, each closed by its CRC. The CRC table is filled in the
 * constructor, so Crc works as soon as a writer exists.
 */
#include "imaging/CPngWriter.h"

#include "core/CBinaryFile.h"
#include "core/CStringObject.h"
#include "ui/CDibBitmap.h"

#include <cstring>
#include <memory>
#include <vector>

#include <zlib.h>

namespace {

// Most significant byte first, as PNG stores its integers: 300 becomes 0, 0, 1, 44.
void PutBig32(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

} // namespace

CPngWriter::CPngWriter(const char* ext) : CImageWriter(ext)
{
    MakeCrcTable();
}

// Each entry is the CRC register after eight shifts of one byte value, low bit first. For 128,
// seven shifts leave 1 and the eighth gives 0xEDB88320.
void CPngWriter::MakeCrcTable()
{
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        crcTable[n] = c;
    }
}

// Works on the bare register without the inversions that Crc adds at both ends, so data may be fed
// in several pieces.
uint32_t CPngWriter::UpdateCrc(uint32_t crc, const uint8_t* data, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        crc = crcTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

uint32_t CPngWriter::Crc(const uint8_t* data, size_t length)
{
    return UpdateCrc(0xFFFFFFFFu, data, length) ^ 0xFFFFFFFFu;
}

bool CPngWriter::Write(CStringObject* newPath, SECURITY_ATTRIBUTES* attributes)
{
    std::unique_ptr<CBinaryFile> file(OpenTarget(newPath, attributes));
    if (!file)
        return false;
    // The filtered rows (filter type 0), top of the picture first, deflated in one go.
    bool complete = true;
    // One filter byte leads each row: a width of 100 gives 301 bytes.
    const size_t rowBytes = size_t(width) * 3 + 1;
    std::vector<uint8_t> raw(rowBytes * size_t(height));
    for (int32_t j = 0; j < height && complete; ++j) {
        const uint8_t* row = RowFromTop(j);
        if (row == nullptr) {
            complete = false;
            break;
        }
        uint8_t* d = &raw[size_t(j) * rowBytes];
        *d++ = 0;
        // The source holds blue first in 4-byte pixels, PNG wants red first in 3, so bytes 0 and 2
        // change places.
        for (int32_t x = 0; x < width; ++x, row += 4, d += 3) {
            d[0] = row[2];
            d[1] = row[1];
            d[2] = row[0];
        }
    }
    // Before compress2 this is the buffer's capacity, the worst case for this input; afterwards it
    // is the size really used, to which the buffer is cut.
    uLongf length = compressBound(uLong(raw.size()));
    std::vector<uint8_t> compressed(length);
    complete = complete && compress2(compressed.data(), &length, raw.data(), uLong(raw.size()),
                                     Z_DEFAULT_COMPRESSION) == Z_OK;
    compressed.resize(length);
    if (!complete) {
        file->Close();
        return false;
    }

    std::vector<uint8_t> out = {137, 80, 78, 71, 13, 10, 26, 10};
    auto chunk = [&](const char* type, const uint8_t* data, size_t length) {
        PutBig32(out, uint32_t(length));
        // The CRC covers type and data but not the length field, so its start is noted after the
        // length is written.
        const size_t start = out.size();
        out.insert(out.end(), type, type + 4);
        if (length > 0)
            out.insert(out.end(), data, data + length);
        PutBig32(out, Crc(&out[start], length + 4));
    };
    std::vector<uint8_t> header;
    PutBig32(header, uint32_t(width));
    PutBig32(header, uint32_t(height));
    const uint8_t tail[5] = {8, 2, 0, 0, 0};   // 8 bits, RGB, deflate, no filter choice, no interlace
    header.insert(header.end(), tail, tail + 5);
    chunk("IHDR", header.data(), header.size());
    static const char kText[] = "Exported By Tovix";   // a keyword with an empty text
    // sizeof counts the terminating zero too, which tEXt needs as the separator behind its
    // keyword.
    chunk("tEXt", reinterpret_cast<const uint8_t*>(kText), sizeof(kText));
    chunk("IDAT", compressed.data(), compressed.size());
    chunk("IEND", nullptr, 0);
    complete = file->Write(out.data(), int32_t(out.size())) == int32_t(out.size());
    file->Close();
    return complete;
}
