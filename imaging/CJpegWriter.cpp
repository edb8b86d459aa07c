/*
 * Turns a 32-bit source bitmap into a JPEG stream, in memory or in a file. Write calls
 * EncodeToMemory, which packs the pixels with PackRgb24, borrows a working block from a shelf kept
 * per thread and lets EncodeWithLibrary compress into it. EncodeBaseline is a separate path that
 * does colour conversion, DCT, quantisation and Huffman coding itself. Both encoders put the
 * picture's size and the software text into the image record before they build metadata blocks
 * from it. Bit buffer, tables and sample blocks are members, so one object can run only one encode
 * at a time.
 */
#include "imaging/CJpegWriter.h"

#include "core/CBinaryFile.h"
#include "core/CStringObject.h"
#include "imaging/CJpegMetadataWriter.h"
#include "imaging/CProgressListener.h"
#include "imaging/ImageInfo.h"
#include "ui/CDibBitmap.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "imaging/JpegErrorExit.h"

namespace {


// Extra room beyond the raw picture size for headers and metadata.
constexpr int64_t kExtraCapacity = 200000;

// The encoder's working block stays with the thread for its next picture (an import's reader
// or a preview worker encodes one after the other): fresh, its pages are faulted in again for
// every thumbnail. One block a thread, kept up to a preview's size.
class WorkingBlockShelf
{
public:
    // Hands over the kept block if it is large enough and at most about twice the request,
    // otherwise a fresh one, or null when memory runs out. A kept block of 6,000,000 bytes serves
    // a request for 3,000,000 but not one for 2,000,000.
    std::unique_ptr<uint8_t[]> Take(size_t size)
    {
        if (block && capacity >= size && capacity / 2 <= size) {
            // Capacity 0 marks the shelf as empty while the caller owns the block.
            capacity = 0;
            return std::move(block);
        }
        return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size]);   // the encoder writes it
    }
    // Takes ownership and frees a block still kept from before. A reused block comes back with the
    // size last asked for, which may be less than its real length; the capacity is then a lower
    // bound, and Take still never hands out too small a block.
    void Give(std::unique_ptr<uint8_t[]> given, size_t size)
    {
        // An oversized block is freed when the parameter goes out of scope; the block already kept
        // stays.
        if (size > kKeptUpTo)
            return;
        block = std::move(given);
        capacity = size;
    }

private:
    // 8,388,608 bytes: the block for 1600 x 1200 pixels takes 1600 * 1200 * 3 + 200,000 =
    // 5,960,000 bytes and is kept, the one for 4000 x 3000 takes 36,200,000 and is not.
    static constexpr size_t kKeptUpTo = size_t(8) << 20;
    std::unique_ptr<uint8_t[]> block;
    size_t capacity = 0;
};

thread_local WorkingBlockShelf t_workingBlocks;

// zigzag index -> natural (row-major) position.
constexpr uint8_t kNatural[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                  35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                  58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// ITU-T T.81 Annex K, Tables K.1 (luminance) and K.2 (chrominance), natural order.
constexpr uint8_t kBaseQuant[2][64] = {
    {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
     14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
     18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
     49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99},
    {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
     99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
     99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99}};

// Annex K.3: code counts per length 1..16 and the values, in the order DC luminance, DC
// chrominance, AC luminance, AC chrominance.
constexpr uint8_t kDcLumBits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
constexpr uint8_t kDcChromBits[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
constexpr uint8_t kDcValues[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr uint8_t kAcLumBits[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
constexpr uint8_t kAcLumValues[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
    0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
    0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
    0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
    0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
constexpr uint8_t kAcChromBits[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
constexpr uint8_t kAcChromValues[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
    0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
    0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
    0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
    0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
    0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
    0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

// Canonical Huffman codes by symbol value.
struct HuffmanCodes
{
    uint16_t code[256] = {};
    // Length 0 marks a symbol without a code.
    uint8_t length[256] = {};

    // Codes of one length count upwards, and a 0-bit is appended on each step to the next length.
    // With the luminance DC table, value 0 gets 00, values 1 to 5 get 010 to 110, value 6 gets
    // 1110 and value 7 gets 11110.
    HuffmanCodes(const uint8_t* bits, const uint8_t* values)
    {
        uint16_t next = 0;
        int k = 0;
        for (int len = 1; len <= 16; ++len) {
            for (int i = 0; i < bits[len - 1]; ++i, ++k) {
                code[values[k]] = next++;
                length[values[k]] = uint8_t(len);
            }
            next = uint16_t(next << 1);
        }
    }
};

// The code tables are built once, on the first call, and shared by all writers; table 0 is
// luminance, any other number chrominance.
const HuffmanCodes& DcCodes(int table)
{
    static const HuffmanCodes lum(kDcLumBits, kDcValues), chrom(kDcChromBits, kDcValues);
    return table == 0 ? lum : chrom;
}

const HuffmanCodes& AcCodes(int table)
{
    static const HuffmanCodes lum(kAcLumBits, kAcLumValues), chrom(kAcChromBits, kAcChromValues);
    return table == 0 ? lum : chrom;
}

// The number of bits a magnitude needs: 0 gives 0, 5 gives 3, 255 gives 8. Callers pass the
// absolute value, since a negative one would give 0.
int SizeClass(int magnitude)
{
    int bits = 0;
    while (magnitude > 0) {
        ++bits;
        magnitude >>= 1;
    }
    return bits;
}

// The forward DCT of one row or column (stride apart), k and m as the pass asks.
void Dct8(int16_t* v, int stride, int k, int m)
{
    // All eight inputs are read before the first result is stored, so the transform can work in
    // place. The factors are cosines scaled by 1024, and each pass leaves its results larger than
    // an orthonormal DCT by the square root of 8.
    const int x0 = v[0], x1 = v[stride], x2 = v[2 * stride], x3 = v[3 * stride];
    const int x4 = v[4 * stride], x5 = v[5 * stride], x6 = v[6 * stride], x7 = v[7 * stride];
    const int s07 = x0 + x7, s16 = x1 + x6, s25 = x2 + x5, s34 = x3 + x4;
    const int d07 = x0 - x7, d16 = x1 - x6, d25 = x2 - x5, d34 = x3 - x4;
    const int a = s07 - s34, b = s16 - s25;
    // The sums carry no factor of 1024, so they have their own shift: k is always m + 10. Rows use
    // 10 and 0, columns 13 and 3, where the extra 3 removes the factor 8 of both passes. A flat
    // block of 100 gives 800 after the rows and 6400 >> 3 = 800 after the columns.
    v[0] = int16_t((s07 + s34 + s16 + s25) >> m);
    v[4 * stride] = int16_t((s07 + s34 - s16 - s25) >> m);
    v[2 * stride] = int16_t((1338 * a + 554 * b) >> k);
    v[6 * stride] = int16_t((554 * a - 1338 * b) >> k);
    v[1 * stride] = int16_t((1420 * d07 + 1204 * d16 + 805 * d25 + 283 * d34) >> k);
    v[3 * stride] = int16_t((1204 * d07 - 283 * d16 - 1420 * d25 - 805 * d34) >> k);
    v[5 * stride] = int16_t((805 * d07 - 1420 * d16 + 283 * d25 + 1204 * d34) >> k);
    v[7 * stride] = int16_t((283 * d07 - 805 * d16 + 1204 * d25 - 1420 * d34) >> k);
}

// A bounded byte sink for the baseline encoder.
struct ByteSink
{
    uint8_t* next;
    uint8_t* end;
    bool overflow = false;

    // A full sink drops the byte and sets a flag that stays set, so the encoder can write without
    // checks and ask once at the end.
    void Put(uint8_t b)
    {
        if (next < end)
            *next++ = b;
        else
            overflow = true;
    }
    void Put16(uint16_t v)
    {
        Put(uint8_t(v >> 8));
        Put(uint8_t(v));
    }
    void PutBytes(const uint8_t* bytes, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            Put(bytes[i]);
    }
};

} // namespace

CJpegWriter::CJpegWriter(const char* ext, int32_t jpegQuality, ImageInfo* info, bool metadata)
    : CImageWriter(ext), quality(jpegQuality), writeMetadata(metadata ? 1 : 0)
{
    // The record is a member of the base class and may be null; both encoders then write no
    // metadata. The metadata flag is read by EncodeWithLibrary only, and there it governs Exif and
    // Photoshop data, not the ICC profile.
    imageInfo = info;
}

uint8_t* CJpegWriter::PackRgb24(const uint8_t* pixels)
{
    if (pixels == nullptr || width <= 0 || height <= 0)
        return nullptr;
    auto* out = new (std::nothrow) uint8_t[size_t(width) * size_t(height) * 3];
    if (out == nullptr)
        return nullptr;
    for (int32_t i = 0; i < height; ++i) {
        // Source pixels are four bytes wide without row padding. With bottomUp and a height of 3,
        // output row 0 comes from source row 2. The fourth byte is dropped.
        const uint8_t* s = pixels + size_t(bottomUp ? height - 1 - i : i) * size_t(width) * 4;
        uint8_t* d = out + size_t(i) * size_t(width) * 3;
        for (int32_t x = 0; x < width; ++x, s += 4, d += 3) {
            d[0] = swapRedBlue ? s[2] : s[0];
            d[1] = s[1];
            d[2] = swapRedBlue ? s[0] : s[2];
        }
    }
    return out;
}

int32_t CJpegWriter::EncodeWithLibrary(const uint8_t* input, uint8_t** output, int32_t* size, int32_t jpegQuality,
                                       int32_t w, int32_t h, int32_t smoothing)
{
    // The block in *output must come from new[], because it is released with delete[] when a
    // larger one replaces it. Bad arguments return 0 and leave *size as it was.
    if (input == nullptr || output == nullptr || *output == nullptr || size == nullptr || w <= 0 || h <= 0)
        return 0;
    if (imageInfo != nullptr) {
        // The embedded Exif data carries the written size.
        imageInfo->orig_hoehe = h;
        imageInfo->orig_breite = w;
    }
    // Kept for comparison: the library changes its buffer pointer when it moves the stream to a
    // larger block.
    uint8_t* const given = *output;
    unsigned char* buffer = given;
    unsigned long length = static_cast<unsigned long>(*size);

    jpeg_compress_struct info{};
    JpegErrorExit errors{};
    info.err = errors.Install();
    // Locals changed after setjmp and read after a jump are volatile.
    volatile bool created = false;
    // Library errors jump back to this point. The flag is still false if the jump comes out of
    // jpeg_create_compress, so a structure that was never set up is not destroyed.
    if (setjmp(errors.jump)) {
        if (created)
            jpeg_destroy_compress(&info);
        if (buffer != given)
            std::free(buffer);
        *size = 0;
        return 0;
    }
    jpeg_create_compress(&info);
    created = true;
    // The given block is used up to its capacity; beyond that the library allocates with malloc,
    // which is why such a buffer is released with std::free and not delete[].
    jpeg_mem_dest(&info, &buffer, &length);
    info.image_width = JDIMENSION(w);
    info.image_height = JDIMENSION(h);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Needs the input colour space set above. It resets the quality, JFIF and Adobe settings, so
    // those have to follow it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, jpegQuality, TRUE);
    info.write_JFIF_header = TRUE;
    // Unit 1 means dots per inch, so the header states 300 dpi.
    info.density_unit = 1;
    info.X_density = 300;
    info.Y_density = 300;
    info.write_Adobe_marker = TRUE;
    info.smoothing_factor = smoothing;
    // Writes the start-of-image marker and the JFIF and Adobe headers. Extra markers are accepted
    // only after this call and before the first scanline, so the metadata has to be written in
    // between.
    jpeg_start_compress(&info, TRUE);

    if (imageInfo != nullptr) {
        StoreSoftwareText(imageInfo);
        CJpegMetadataWriter metadata(imageInfo);
        // Takes over the block, which the metadata writer allocated with malloc, and frees it
        // after writing. A null or empty block adds no marker.
        auto addSegment = [&info](int marker, uint8_t* block, int32_t blockLength) {
            std::unique_ptr<uint8_t, decltype(&std::free)> owned(block, &std::free);
            if (block != nullptr && blockLength > 0)
                jpeg_write_marker(&info, marker, block, unsigned(blockLength));
        };
        int32_t blockLength = 0;
        if (writeMetadata) {
            uint8_t* exif = metadata.BuildExifSegment(&blockLength);
            addSegment(JPEG_APP0 + 1, exif, blockLength);
            blockLength = 0;
            uint8_t* iptc = metadata.BuildPhotoshopSegment(&blockLength, true);
            addSegment(JPEG_APP0 + 13, iptc, blockLength);
        }
        // The profile is written whatever the metadata flag says, since it determines how the
        // colours are to be read.
        blockLength = 0;
        uint8_t* icc = metadata.BuildIccSegment(&blockLength);
        addSegment(JPEG_APP0 + 2, icc, blockLength);
    }

    const size_t stride = size_t(w) * 3;
    // The library advances next_scanline itself with each row it takes. The cast is needed because
    // its row type is not const; the input is not changed.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(input + size_t(info.next_scanline) * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    // Flushes the last bytes and only then stores the final buffer address and stream length, so
    // neither may be read earlier.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    created = false;

    // The length is returned as a signed 32-bit number, so a longer stream counts as a failure.
    if (length > 0x7FFFFFFFul) {
        if (buffer != given)
            std::free(buffer);
        *size = 0;
        return 0;
    }
    if (buffer != given) {
        // The stream outgrew the given buffer and the library moved it to a larger one.
        auto* larger = new (std::nothrow) uint8_t[length];
        // The caller releases with delete[], so the malloc buffer is copied instead of handed on.
        // If that fails, *output still holds the caller's own block.
        if (larger == nullptr) {
            std::free(buffer);
            *size = 0;
            return 0;
        }
        std::memcpy(larger, buffer, length);
        std::free(buffer);
        delete[] given;
        *output = larger;
    }
    *size = int32_t(length);
    return *size;
}

uint8_t* CJpegWriter::EncodeToMemory(int32_t* size)
{
    bitBuffer = 0;
    bitCount = 0;
    if (sourceBitmap == nullptr || width <= 0 || height <= 0)
        return nullptr;
    const int64_t n = int64_t(width) * int64_t(height) * 3;
    // The block size must fit a signed 32-bit number, which allows at most 715,761,215 pixels.
    if (n + kExtraCapacity > 0x7FFFFFFF)
        return nullptr;
    const uint8_t* pixels = sourceBitmap->GetBits();
    if (pixels == nullptr)
        return nullptr;
    std::unique_ptr<uint8_t[]> packed(PackRgb24(pixels));
    if (!packed)
        return nullptr;
    const int32_t allocated = int32_t(n + kExtraCapacity);
    std::unique_ptr<uint8_t[]> working = t_workingBlocks.Take(size_t(allocated));
    if (!working)
        return nullptr;
    // Ownership is given up for the call, because EncodeWithLibrary deletes this block when it
    // replaces it; a smart pointer still holding it would free it twice.
    uint8_t* const block = working.release();
    uint8_t* output = block;
    int32_t capacity = allocated;
    // The result is not needed: capacity comes back as the stream length, or as 0 after a failure.
    EncodeWithLibrary(packed.get(), &output, &capacity, quality, width, height, 10);
    if (output != block) {
        // The stream outgrew the block: the library's larger one (the block is freed) is the result.
        if (size != nullptr)
            *size = capacity;
        return output;
    }
    // The block was not replaced, so it is owned again and can go back to the shelf.
    working.reset(block);
    // Streams are often kept a while (an import's thumbnails wait in their records to be
    // written): one gets a block of its own length, and the working block serves the thread's
    // next picture. Kept, a working block would sit above the memory freed after it, and every
    // later picture's memory would come from fresh pages that have to be faulted in.
    uint8_t* stream = nullptr;
    if (capacity > 0) {
        stream = new (std::nothrow) uint8_t[size_t(capacity)];
        if (stream != nullptr)
            std::memcpy(stream, block, size_t(capacity));
    }
    t_workingBlocks.Give(std::move(working), size_t(allocated));
    // The early returns above leave *size alone; from here on it holds the stream length or 0.
    if (size != nullptr)
        *size = stream != nullptr ? capacity : 0;
    return stream;
}

bool CJpegWriter::Write(CStringObject* newPath, SECURITY_ATTRIBUTES* attributes)
{
    // The writer owns the path object it is given and frees the one from the previous call.
    delete path;
    path = newPath;
    int32_t length = 0;
    std::unique_ptr<uint8_t[]> stream(EncodeToMemory(&length));
    if (!stream || length <= 0 || path == nullptr || path->CStr() == nullptr)
        return false;
    // The path comes without its extension, which is added here.
    const std::string name = std::string(path->CStr()) + extension;
    CBinaryFile file(attributes);
    if (!file.Open(name.c_str(), 2, attributes))
        return false;
    // A short write gives false, but the file is closed in either case and stays on disk.
    const bool complete = file.Write(stream.get(), length) == length;
    file.Close();
    return complete;
}

uint8_t* CJpegWriter::EncodeBaseline(const uint8_t* rgb, uint8_t* output, size_t capacity, int32_t scale,
                                     int32_t w, int32_t h)
{
    // The frame header stores width and height in 16 bits each, hence the limit of 65535.
    if (rgb == nullptr || output == nullptr || w <= 0 || h <= 0 || w > 65535 || h > 65535)
        return nullptr;
    bitBuffer = 0;
    bitCount = 0;
    // Y, Cb, Cr of every pixel, each kept in one byte.
    const size_t count = size_t(w) * size_t(h);
    std::vector<uint8_t> ycc(count * 3);
    for (size_t i = 0; i < count; ++i) {
        const int r = rgb[i * 3], g = rgb[i * 3 + 1], b = rgb[i * 3 + 2];
        // The luma weights add up to 256 and each chroma row to 0, so white gives Y 255 and every
        // grey gives Cb and Cr 128. The results stay within a byte: pure blue gives Cb (32640 >>
        // 8) + 128 = 255, pure yellow gives 0.
        ycc[i * 3] = uint8_t((77 * r + 150 * g + 29 * b) >> 8);
        ycc[i * 3 + 1] = uint8_t(((128 * b - 43 * r - 85 * g) >> 8) + 128);
        ycc[i * 3 + 2] = uint8_t(((128 * r - 107 * g - 21 * b) >> 8) + 128);
    }
    if (imageInfo != nullptr) {
        imageInfo->orig_breite = w;
        imageInfo->orig_hoehe = h;
    }

    uint8_t zigzagOf[64];
    // Inverts kNatural: it maps 2 to 8, so zigzagOf[8] is 2.
    for (int z = 0; z < 64; ++z)
        zigzagOf[kNatural[z]] = uint8_t(z);
    for (int t = 0; t < 2; ++t) {
        for (int i = 0; i < 64; ++i) {
            // Scales with rounding: at 512 the entry 11 becomes (5632 + 512) >> 10 = 6. The clamp
            // keeps the division below from meeting 0 and the value within the one byte of an
            // 8-bit table.
            int q = (kBaseQuant[t][i] * scale + 512) >> 10;
            q = std::clamp(q, 1, 255);
            quantTables[t][zigzagOf[i]] = uint8_t(q);
            // Indexed in natural order, like the DCT output, while quantTables is in zigzag order,
            // as the file wants it. An entry of 16 gives 32767 / 16 = 2047.
            reciprocals[t][i] = uint16_t(32767 / q);
        }
    }

    ByteSink sink{output, output + capacity};
    sink.Put16(0xFFD8);
    if (imageInfo != nullptr) {
        StoreSoftwareText(imageInfo);
        CJpegMetadataWriter metadata(imageInfo);
        int32_t length = 0;
        // Already complete with markers and lengths, so the block is copied as it is.
        std::unique_ptr<uint8_t, decltype(&std::free)> block(metadata.BuildCombinedSegments(&length), &std::free);
        if (block && length > 0)
            sink.PutBytes(block.get(), size_t(length));
    }
    sink.Put16(0xFFDB);
    // Segment length: 2 for itself plus 2 * (1 + 64) for two tables with their id bytes.
    sink.Put16(132);
    sink.Put(0x00);
    sink.PutBytes(quantTables[0], 64);
    sink.Put(0x01);
    sink.PutBytes(quantTables[1], 64);

    sink.Put16(0xFFC4);
    // 2 + 2 * (1 + 16 + 12) for the DC tables + 2 * (1 + 16 + 162) for the AC tables = 418. In the
    // id bytes the high half is 1 for AC and the low half is the table number.
    sink.Put16(418);
    sink.Put(0x00);
    sink.PutBytes(kDcLumBits, 16);
    sink.PutBytes(kDcValues, 12);
    sink.Put(0x01);
    sink.PutBytes(kDcChromBits, 16);
    sink.PutBytes(kDcValues, 12);
    sink.Put(0x10);
    sink.PutBytes(kAcLumBits, 16);
    sink.PutBytes(kAcLumValues, 162);
    sink.Put(0x11);
    sink.PutBytes(kAcChromBits, 16);
    sink.PutBytes(kAcChromValues, 162);

    sink.Put16(0xFFC0);
    sink.Put16(17);
    sink.Put(8);
    sink.Put16(uint16_t(h));
    sink.Put16(uint16_t(w));
    sink.Put(3);
    // For each component its id, sampling 1 x 1 and quantisation table: Y uses table 0, Cb and Cr
    // share table 1.
    const uint8_t components[9] = {1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1};
    sink.PutBytes(components, 9);

    sink.Put16(0xFFDA);
    sink.Put16(12);
    sink.Put(3);
    // Each pair is a component id and its DC and AC table numbers, which must match the tables
    // chosen in the block loop.
    const uint8_t scan[6] = {1, 0x00, 2, 0x11, 3, 0x11};
    sink.PutBytes(scan, 6);
    sink.Put(0);
    sink.Put(63);
    sink.Put(0);

    // Sends the bits highest first and stores each full byte. A 0xFF byte is followed by 0x00, or
    // a decoder would take it for a marker.
    auto putBits = [&](uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i) {
            bitBuffer = (bitBuffer << 1) | ((code >> i) & 1u);
            if (++bitCount == 8) {
                const uint8_t byte = uint8_t(bitBuffer);
                sink.Put(byte);
                if (byte == 0xFF)
                    sink.Put(0x00);
                bitBuffer = 0;
                bitCount = 0;
            }
        }
    };

    const int across = (w + 7) / 8, down = (h + 7) / 8;
    // Pixels in the last column and row of blocks: a width of 17 gives 3 blocks across and a last
    // width of 1, a width of 16 gives 2 and 8.
    const int lastWidth = w - 8 * (across - 1), lastHeight = h - 8 * (down - 1);
    // The previous DC value of each component; a scan starts from 0.
    int predictor[3] = {0, 0, 0};
    const int totalBlocks = std::max(across * down, 1);
    int done = 0;
    for (int by = 0; by < down; ++by) {
        for (int bx = 0; bx < across; ++bx, ++done) {
            if (progress != nullptr)
                Report(done, totalBlocks);
            const int rows = by == down - 1 ? lastHeight : 8;
            const int cols = bx == across - 1 ? lastWidth : 8;
            for (int y = 0; y < 8; ++y) {
                // Beyond the picture's edge the last row and column are repeated, which avoids an
                // artificial step inside the block and reads outside the pixel data.
                const int sy = by * 8 + std::min(y, rows - 1);
                for (int x = 0; x < 8; ++x) {
                    const int sx = bx * 8 + std::min(x, cols - 1);
                    const uint8_t* p = &ycc[(size_t(sy) * size_t(w) + size_t(sx)) * 3];
                    samples[0][y * 8 + x] = p[0];
                    samples[4][y * 8 + x] = p[1];
                    samples[5][y * 8 + x] = p[2];
                }
            }
            for (int c = 0; c < 3; ++c) {
                // Y lies in samples[0], Cb in samples[4] and Cr in samples[5], as filled above.
                int16_t* block = samples[c == 0 ? 0 : c + 3];
                const int table = c == 0 ? 0 : 1;
                for (int i = 0; i < 64; ++i)
                    block[i] = int16_t(block[i] - 128);
                for (int r = 0; r < 8; ++r)
                    Dct8(block + r * 8, 1, 10, 0);
                for (int col = 0; col < 8; ++col)
                    Dct8(block + col, 8, 13, 3);
                // Divides by multiplying with the reciprocal, rounds and moves to zigzag order in
                // one step. With a table entry of 16, 800 gives (800 * 2047 + 16384) >> 15 = 50.
                for (int i = 0; i < 64; ++i)
                    quantised[zigzagOf[i]] = int16_t((int32_t(block[i]) * reciprocals[table][i] + 16384) >> 15);

                const HuffmanCodes& dc = DcCodes(table);
                const HuffmanCodes& ac = AcCodes(table);
                const int diff = quantised[0] - predictor[c];
                predictor[c] = quantised[0];
                const int dcClass = SizeClass(diff < 0 ? -diff : diff);
                putBits(dc.code[dcClass], dc.length[dcClass]);
                // A negative value is sent as the low bits of the value less one: -5 has class 3
                // and goes out as -6 & 7 = 010, where 5 would be 101. Class 0 has no extra bits.
                if (dcClass > 0)
                    putBits(uint32_t(diff < 0 ? diff - 1 : diff) & ((1u << dcClass) - 1), dcClass);
                int run = 0;
                for (int z = 1; z < 64; ++z) {
                    const int v = quantised[z];
                    if (v == 0) {
                        ++run;
                        continue;
                    }
                    // A symbol has room for a run of up to 15, so each 16 zeros before a value
                    // take symbol 0xF0. After 20 zeros a 3 is sent as 0xF0, then symbol 0x42 (run
                    // 4, size 2) and the bits 11.
                    while (run >= 16) {
                        putBits(ac.code[0xF0], ac.length[0xF0]);
                        run -= 16;
                    }
                    const int s = SizeClass(v < 0 ? -v : v);
                    const int symbol = (run << 4) | s;
                    putBits(ac.code[symbol], ac.length[symbol]);
                    putBits(uint32_t(v < 0 ? v - 1 : v) & ((1u << s) - 1), s);
                    run = 0;
                }
                // Zeros at the end are replaced by one end-of-block code; a block whose last
                // coefficient is not zero must not have it.
                if (run > 0)
                    putBits(ac.code[0x00], ac.length[0x00]);
            }
        }
    }
    // The last byte is padded with 1-bits.
    if (bitCount > 0)
        putBits(0xFFu, 8 - bitCount);
    sink.Put16(0xFFD9);
    // Overflow is only looked at here, so on null the output may already hold part of a stream.
    return sink.overflow ? nullptr : sink.next;
}
