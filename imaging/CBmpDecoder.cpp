/*
 * Parses a bitmap's headers and turns its rows into red, green, blue lines for a sink. Open reads
 * the headers, refuses unsupported forms, then loads the bit masks or colour table; width and
 * height stay 0 after a failed Open, and Decode tests them. Decode seeks to the pixel data and
 * either converts row by row or, for run-length data, lets ReadRle paint an index plane that
 * DecodeRle colours. GetImageDataBytes runs the same ReadRle without a plane to measure the data.
 * These methods share one file position, so each seeks before it reads.
 */
#include "imaging/CBmpDecoder.h"

#include "core/CStringObject.h"
#include "imaging/ImageInfo.h"
#include "ui/CDibBitmap.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kMaxSide = 1 << 16;   // a row buffer and the sink must stay reasonable

// Each byte is widened to 32 bits before its shift; as a plain int, p[3] << 24 could run into the
// sign bit.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// Scales the bits of one mask to 0..255.
uint8_t Channel(uint32_t value, uint32_t mask)
{
    // Must come first: countr_zero(0) is 32, and shifting a 32-bit value by 32 is undefined. A
    // colour without a mask reads as 0.
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    const uint32_t v = (value & mask) >> shift;
    // Wide channels keep their top eight bits: a 10-bit 1023 shifted right by 2 gives 255.
    if (bits >= 8)
        return uint8_t(v >> (bits - 8));
    return uint8_t(v << (8 - bits));   // 5-bit 31 gives 248, as the 16-bit layout reads
}

} // namespace

CBmpDecoder::CBmpDecoder() = default;
CBmpDecoder::~CBmpDecoder() = default;

// Fills the header fields from the start of the source, for both Open and ReadImageInfo. The
// fields may already be set when it returns false, which is why Open clears the size again.
bool CBmpDecoder::ReadHeaders(CImageByteSource& source)
{
    // Only the first 40 bytes of the info header are taken, however long it says it is; Open seeks
    // by headerSize to find what follows.
    if (!source.Read(fileHeader.data(), 14) || !source.Read(infoHeader.data(), 40))
        return false;
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M')
        return false;
    pixelOffset = Le32(&fileHeader[10]);
    headerSize = Le32(&infoHeader[0]);
    width = int32_t(Le32(&infoHeader[4]));
    // The height is signed here, so a top-down file arrives negative and falls to the height >= 1
    // test in Open.
    height = int32_t(Le32(&infoHeader[8]));
    bitCount = Le16(&infoHeader[14]);
    compression = int32_t(Le32(&infoHeader[16]));
    return headerSize >= 40;
}

bool CBmpDecoder::Open(const char* path)
{
    width = height = 0;
    file = std::make_unique<CImageByteSource>();
    if (!file->Open(path) || !ReadHeaders(*file)) {
        width = height = 0;
        return false;
    }
    // Compression and depth are accepted in pairs: 0 with every listed depth, 1 with 8 bits, 2
    // with 4 bits, 3 with 16 or 32 bits. The branches below and in Decode rely on this and do not
    // check again.
    const bool valid =
        width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide && WithinPixelLimit(width, height) &&
        ((compression == 0 && (bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 ||
                               bitCount == 24 || bitCount == 32)) ||
         (compression == 1 && bitCount == 8) || (compression == 2 && bitCount == 4) ||
         (compression == 3 && (bitCount == 16 || bitCount == 32)));
    if (!valid) {
        width = height = 0;
        return false;
    }
    // Bit masks follow a 40-byte header (compression 3) or sit inside a longer one.
    if (compression == 3) {
        uint8_t m[12];
        // Offset 54 suits both layouts: it is the end of a 40-byte header, and byte 40 of a longer
        // header that itself starts at offset 14.
        if (!file->Seek(14 + 40) || !file->Read(m, 12)) {
            width = height = 0;
            return false;
        }
        masks[0] = Le32(m);
        masks[1] = Le32(m + 4);
        masks[2] = Le32(m + 8);
    } else if (bitCount == 32) {
        // Plain 32-bit pixels are stored blue, green, red, so a little-endian read leaves blue in
        // the low byte.
        masks[0] = 0xFF0000;
        masks[1] = 0xFF00;
        masks[2] = 0xFF;
    }
    // The colour table follows the info header (and the masks of a 40-byte one).
    const uint32_t used = Le32(&infoHeader[32]);
    if (bitCount <= 8) {
        // A count of 0 means a full table, 16 entries for 4 bits. Larger counts are cut to 256,
        // the room in palette; a smaller one, say 20, reads 80 bytes and leaves indexes from 20 up
        // without a colour.
        paletteEntries = used != 0 ? int32_t(std::min<uint32_t>(used, 256)) : (1 << bitCount);
        // Summed in 64 bits so that a huge headerSize cannot wrap round to a small offset.
        uint64_t at = 14 + uint64_t(headerSize) + (compression == 3 && headerSize == 40 ? 12 : 0);
        if (!file->Seek(at) || !file->Read(palette.data(), size_t(paletteEntries) * 4)) {
            width = height = 0;
            return false;
        }
        hasPalette = true;
    }
    componentCount = 3;
    return true;
}

bool CBmpDecoder::GetSize(int32_t* outWidth, int32_t* outHeight)
{
    return WriteSize(outWidth, outHeight);
}

// Needs a successful Open. It may follow GetImageDataBytes, which moves the file position, because
// it seeks to the pixels itself; DecodeRle depends on that seek too.
bool CBmpDecoder::Decode(CDibBitmap* sink, bool, const ColorTransformSpec*)
{
    if (sink == nullptr || !file || width < 1 || height < 1)
        return false;
    if (!file->Seek(pixelOffset))
        return false;
    if (compression == 1 || compression == 2)
        return DecodeRle(sink);

    // File rows are padded to four bytes, and the padding must be read along with the pixels. Five
    // 24-bit pixels take 120 bits: (120 + 31) / 32 = 4 words, so 16 bytes of which 15 are used.
    const size_t rowBytes = RowBytes();
    std::vector<uint8_t> fileRow(rowBytes);
    std::vector<uint8_t> rgb(size_t(width) * 3);
    for (int32_t i = 0; i < height; ++i) {
        ReportProgress(i, height);
        if (!file->Read(fileRow.data(), rowBytes))
            return false;    // a cut file is a failed decode, not a half picture
        const uint8_t* s = fileRow.data();
        uint8_t* t = rgb.data();
        for (int32_t x = 0; x < width; ++x, t += 3) {
            // Packed indexes start at the high bits. In a 4-bit row pixel 0 is the high nibble and
            // pixel 1 the low one; in a 1-bit row pixel 10 is bit 5 of byte 1.
            if (hasPalette) {
                int index;
                if (bitCount == 8)
                    index = s[x];
                else if (bitCount == 4)
                    index = (s[x / 2] >> ((x & 1) ? 0 : 4)) & 0x0F;
                else
                    index = (s[x / 8] >> (7 - (x & 7))) & 1;
                // An index beyond a short colour table takes entry 0 instead of an entry that was
                // not read from the file.
                if (index >= paletteEntries)
                    index = 0;
                // The table stores blue first and the output row wants red first, hence offsets 2,
                // 1, 0; 24-bit pixels are swapped the same way.
                t[0] = palette[size_t(index) * 4 + 2];
                t[1] = palette[size_t(index) * 4 + 1];
                t[2] = palette[size_t(index) * 4];
            } else if (bitCount == 24) {
                t[0] = s[x * 3 + 2];
                t[1] = s[x * 3 + 1];
                t[2] = s[x * 3];
            } else if (bitCount == 16) {
                const uint32_t v = Le16(s + x * 2);
                t[0] = Channel(v, masks[0]);
                t[1] = Channel(v, masks[1]);
                t[2] = Channel(v, masks[2]);
            } else {
                const uint32_t v = Le32(s + x * 4);
                t[0] = Channel(v, masks[0]);
                t[1] = Channel(v, masks[1]);
                t[2] = Channel(v, masks[2]);
            }
        }
        // File row 0 is the bottom of the picture: with a height of 100 it goes to sink row 99.
        sink->ConvertRow(rgb.data(), sink->GetRow(height - 1 - i), 3);
    }
    sink->UpdateHandle();
    return true;
}

// Mirrors what the decode allocates: one index byte per pixel for run-length data, so 1000 x 800
// adds 800000 bytes, and otherwise a single file row. A change to those buffers belongs here too.
int64_t CBmpDecoder::GetBytesHeld()
{
    if (compression == 1 || compression == 2)
        return CImageDecoder::GetBytesHeld() + int64_t(width) * height;
    return CImageDecoder::GetBytesHeld() + int64_t(RowBytes());
}

int64_t CBmpDecoder::GetImageDataBytes()
{
    // The seek comes first because ReadRle and Remaining both work from the current position.
    if (!file || !file->Seek(pixelOffset))
        return 0;
    if (compression == 1 || compression == 2)
        return std::max<int64_t>(ReadRle(nullptr), 0);
    // A file cut before its last row is no picture (Decode fails).
    const uint64_t rows = uint64_t(RowBytes()) * uint64_t(height);
    // All or nothing: ten rows of 16 bytes count as 160, but with 159 bytes left the answer is 0.
    return file->Remaining() >= rows ? int64_t(rows) : 0;
}

// Each command is two bytes, a count and a value; a count of 0 makes the value an escape.
// Measuring and painting take the same path, so both reject the same broken data.
int64_t CBmpDecoder::ReadRle(uint8_t* picture)
{
    // Pixels the commands skip stay index 0.
    const bool four = compression == 2;
    const uint64_t start = file->Position();
    int32_t x = 0, y = 0;   // y counts file rows from the bottom
    // x moves on even when nothing is painted, so a run that passes the right edge loses its tail
    // instead of wrapping into the next row.
    auto put = [&](int index) {
        if (picture != nullptr && x < width && y < height)
            picture[size_t(y) * size_t(width) + size_t(x)] = uint8_t(index);
        ++x;
    };
    uint8_t command[2];
    uint8_t run[256];
    while (true) {
        if (!file->Read(command, 2))
            return -1;
        const int count = command[0], value = command[1];
        // In 4-bit data the value holds two indexes used in turn: count 5 with value 0x3A paints
        // 3, 10, 3, 10, 3.
        if (count > 0) {
            for (int i = 0; i < count; ++i)
                put(four ? ((i & 1) ? value & 0x0F : value >> 4) : value);
            continue;
        }
        if (value == 0) {           // end of line
            x = 0;
            ++y;
            // y may equal height, since an end of line can follow the top row before the end of
            // the bitmap; one more is an error.
            if (y > height)
                return -1;
        } else if (value == 1) {    // end of bitmap
            return int64_t(file->Position() - start);
        } else if (value == 2) {    // delta
            // The command buffer can be reused because count and value were copied out. The two
            // bytes move right and up, y being counted from the bottom.
            if (!file->Read(command, 2))
                return -1;
            x += command[0];
            y += command[1];
            if (y > height)
                return -1;
        } else {                    // absolute run of value pixels, padded to 16 bits
            const size_t bytes = four ? (size_t(value) + 1) / 2 : size_t(value);
            // Five 4-bit pixels need 3 bytes and read 4; five 8-bit pixels need 5 and read 6. The
            // largest case, 255 8-bit pixels, reads 256 bytes and just fills run.
            if (!file->Read(run, (bytes + 1) & ~size_t(1)))
                return -1;
            for (int i = 0; i < value; ++i)
                put(four ? ((i & 1) ? run[i / 2] & 0x0F : run[i / 2] >> 4) : run[i]);
        }
    }
}

// Decode has already placed the file at the first command. The sink gets no row until the whole
// command stream has been followed, so broken data fails before anything is drawn.
bool CBmpDecoder::DecodeRle(CDibBitmap* sink)
{
    // The commands paint an index picture bottom-up, read from the file as they come.
    std::vector<uint8_t> picture(size_t(width) * size_t(height), 0);
    if (ReadRle(picture.data()) < 0)
        return false;
    std::vector<uint8_t> rgb(size_t(width) * 3);
    for (int32_t i = 0; i < height; ++i) {
        ReportProgress(i, height);
        const uint8_t* row = picture.data() + size_t(i) * size_t(width);
        for (int32_t px = 0; px < width; ++px) {
            // Same fallback as in Decode for an index beyond a short table.
            const int index = row[px] < paletteEntries ? row[px] : 0;
            rgb[size_t(px) * 3] = palette[size_t(index) * 4 + 2];
            rgb[size_t(px) * 3 + 1] = palette[size_t(index) * 4 + 1];
            rgb[size_t(px) * 3 + 2] = palette[size_t(index) * 4];
        }
        sink->ConvertRow(rgb.data(), sink->GetRow(height - 1 - i), 3);
    }
    sink->UpdateHandle();
    return true;
}

// Takes over path and deletes it, whether or not the file could be read. A local source is used,
// so the file held by Open keeps its position.
ImageInfo* CBmpDecoder::ReadImageInfo(CStringObject* path)
{
    ImageInfo* info = NewImageInfo();
    if (info != nullptr && path != nullptr) {
        CImageByteSource source;
        if (source.Open(path->CStr()) && ReadHeaders(source)) {
            info->orig_breite = width;
            info->orig_hoehe = height;
            info->colorspace = 1;
            info->IsExif = 1;
        }
    }
    delete path;
    return info;
}
