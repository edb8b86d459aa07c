/*
 * Decodes the first frame of a GIF onto a sink the size of the logical screen. Open reads the
 * screen header and colour table, lets FindFrame stop at the first image, and measures its
 * compressed data with ReadSubBlocks. Decode later returns to that spot, where ReadFrame gathers
 * the data, DecodeLzw expands them to colour indexes and the indexes are painted over the
 * background. The frame fields set by Open carry over to Decode, which uses up the file: another
 * decode needs another Open.
 */
#include "imaging/CGifDecoder.h"

#include "core/CStringObject.h"
#include "imaging/ImageInfo.h"
#include "ui/CDibBitmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Codes are at most 12 bits wide, so 4096 entries cover every code that can be read.
constexpr int kMaxCodes = 4096;

// Next row of a frame in GIF order; interlaced frames come in four passes.
struct RowWalker
{
    int32_t height;
    bool interlaced;
    int pass = 0;
    int32_t row = 0;

    // Moves to the next row to fill. An interlaced frame of 10 rows goes 0, 8, then 4, then 2, 6,
    // then 1, 3, 5, 7, 9. After the last row, row is at or past height, which DecodeLzw takes as
    // the end.
    void Advance()
    {
        if (!interlaced) {
            ++row;
            return;
        }
        static constexpr int kStart[4] = {0, 4, 2, 1};
        static constexpr int kStep[4] = {8, 8, 4, 2};
        row += kStep[pass];
        // A loop, because small frames skip whole passes: with 2 rows, passes 1 and 2 start at
        // rows 4 and 2, both outside, and pass 3 gives row 1.
        while (row >= height && pass < 3) {
            ++pass;
            row = kStart[pass];
        }
    }
};

} // namespace

CGifDecoder::CGifDecoder() = default;

CGifDecoder::~CGifDecoder()
{
    Close();
}

void CGifDecoder::Close()
{
    file.reset();
    path.clear();
}

// True means that the screen header was read, not that a frame exists. Without a usable frame
// frameDataStart stays 0, GetSize still has the screen size, and Decode fails.
bool CGifDecoder::Open(const char* filePath)
{
    width = height = 0;
    if (filePath == nullptr)
        return false;
    path = filePath;
    file = std::make_unique<CImageByteSource>();
    if (!file->Open(filePath))
        return false;
    uint8_t signature[6];
    // Only the three letters are compared; the version that follows them is not checked.
    if (!file->Read(signature, 6) || std::memcmp(signature, "GIF", 3) != 0)
        return false;
    if (!file->ReadU16LE(screenWidth) || !file->ReadU16LE(screenHeight) ||
        !file->ReadU8(screenFlags) || !file->ReadU8(backgroundIndex) || !file->ReadU8(pixelAspect))
        return false;
    colourBits = (screenFlags & 7) + 1;
    if (!WithinPixelLimit(screenWidth, screenHeight))
        return false;
    if (screenFlags & 0x80) {
        // The low three flag bits give the table size: 7 means 8 bits, 256 entries and 768 bytes.
        // Without a table the indexes become a grey ramp.
        const size_t entries = size_t(1) << colourBits;
        if (!file->Read(palette.data(), entries * 3))
            return false;
    } else {
        for (int i = 0; i < 256; ++i)
            palette[i * 3] = palette[i * 3 + 1] = palette[i * 3 + 2] = uint8_t(i);
    }
    width = screenWidth;
    height = screenHeight;
    componentCount = 3;
    // The frame's data are measured now: the decode gathers them whole, and a file's bytes
    // beyond them are no picture.
    frameDataStart = 0;
    frameDataBytes = 0;
    if (FindFrame()) {
        const uint64_t start = file->Position();
        // A null target only counts. The position was saved before because counting runs to the
        // end of the data; broken data give -1 and leave the frame unset.
        const int64_t bytes = ReadSubBlocks(nullptr);
        if (bytes >= 0 && file->Seek(start)) {
            frameDataStart = start;
            frameDataBytes = bytes;
        }
    }
    return true;
}

// On success the file stands at the first data sub-block, just past the minimum code size, and the
// frame fields are filled. Extensions on the way are walked through, and bytes that start no known
// block are passed over singly.
bool CGifDecoder::FindFrame()
{
    uint8_t introducer = 0;
    while (file->ReadU8(introducer)) {
        if (introducer == '!') {
            uint8_t label = 0, size = 0;
            if (!file->ReadU8(label))
                return false;
            while (file->ReadU8(size) && size != 0) {
                uint8_t block[255];
                if (!file->Read(block, size))
                    return false;
                // Bit 0 says whether byte 3 names a transparent index. -1 equals no index byte, so
                // nothing is then skipped. The last such block before the frame counts.
                if (label == 0xF9 && size >= 4)
                    transparentIndex = (block[0] & 1) ? block[3] : -1;
            }
            // A size still set here means that the loop stopped on a failed read, not on the zero
            // that ends the blocks.
            if (size != 0)
                return false;
        } else if (introducer == ',') {
            if (!file->ReadU16LE(frameLeft) || !file->ReadU16LE(frameTop) || !file->ReadU16LE(frameWidth) ||
                !file->ReadU16LE(frameHeight) || !file->ReadU8(frameFlags))
                return false;
            if (frameFlags & 0x80) {
                const size_t entries = size_t(1) << ((frameFlags & 7) + 1);
                // A table with fewer than 256 entries leaves the rest black instead of keeping
                // colours from an earlier frame.
                framePalette.fill(0);
                if (!file->Read(framePalette.data(), entries * 3))
                    return false;
            }
            // With a limit of 11 the first code is at most 12 bits wide; DecodeLzw enforces the
            // same range.
            return file->ReadU8(minimumCodeSize) && minimumCodeSize >= 1 && minimumCodeSize <= 11;
        } else if (introducer == ';') {
            return false;
        }
    }
    return false;
}

// Follows length-prefixed blocks to the zero length that ends them. Lengths 255, 255, 40, 0 return
// 550: the length bytes themselves are not counted. A file that ends first gives -1.
int64_t CGifDecoder::ReadSubBlocks(std::vector<uint8_t>* data)
{
    int64_t bytes = 0;
    uint8_t size = 0;
    uint8_t block[255];
    while (true) {
        if (!file->ReadU8(size))
            return -1;
        if (size == 0)
            return bytes;
        uint8_t* target = block;
        if (data != nullptr) {
            data->resize(data->size() + size);
            // Taken after the resize, which may move the buffer.
            target = data->data() + data->size() - size;
        }
        if (!file->Read(target, size))
            return -1;
        bytes += size;
    }
}

int32_t CGifDecoder::KeptWidth() const
{
    // On a screen 100 wide, a frame 30 wide at column 90 keeps 10 columns; one that starts at
    // column 100 or later keeps none.
    return frameLeft < width ? std::min<int32_t>(frameWidth, width - frameLeft) : 0;
}

int32_t CGifDecoder::KeptRows() const
{
    return frameTop < height ? std::min<int32_t>(frameHeight, height - frameTop) : 0;
}

int64_t CGifDecoder::GetBytesHeld()
{
    // The index buffer and the gathered data, as ReadFrame allocates them. Open must have measured
    // frameDataBytes first.
    return CImageDecoder::GetBytesHeld() + int64_t(KeptWidth()) * KeptRows() + frameDataBytes;
}

bool CGifDecoder::GetSize(int32_t* outWidth, int32_t* outHeight)
{
    return WriteSize(outWidth, outHeight);
}

bool CGifDecoder::Decode(CDibBitmap* sink, bool, const ColorTransformSpec*)
{
    if (sink == nullptr || !file || !file->IsOpen() || width < 1 || height < 1)
        return false;
    // The sink is the screen (R, G, B, 0 per pixel): no second picture-sized buffer.
    int32_t sinkWidth = 0, sinkHeight = 0;
    sink->GetSize(&sinkWidth, &sinkHeight);
    // ReadFrame writes straight into the sink's rows using the screen's width and height, so any
    // other size would put pixels out of place or outside the rows.
    if (sinkWidth != width || sinkHeight != height || sink->GetBits() == nullptr)
        return false;
    const bool decoded = frameDataStart != 0 && file->Seek(frameDataStart) && ReadFrame(sink);
    // Released on success and failure alike.
    file.reset();
    if (!decoded)
        return false;
    sink->UpdateHandle();
    return true;
}

void CGifDecoder::ClearScreen(CDibBitmap* sink) const
{
    uint8_t background[4] = {0, 0, 0, 0};
    // The background index refers to the screen's own table; without one the background is black.
    if (screenFlags & 0x80)
        std::memcpy(background, &palette[size_t(backgroundIndex) * 3], 3);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = sink->GetRow(y);
        for (int32_t x = 0; x < width; ++x, row += 4)
            std::memcpy(row, background, 4);
    }
}

bool CGifDecoder::ReadFrame(CDibBitmap* sink)
{
    // A frame's own table replaces the screen's one for the whole frame.
    const uint8_t* colours = (frameFlags & 0x80) ? framePalette.data() : palette.data();
    const bool interlaced = (frameFlags & 0x40) != 0;
    // The data sub-blocks, gathered into one buffer of the size Open measured.
    std::vector<uint8_t> data;
    data.reserve(size_t(frameDataBytes));
    // A second read that fails gives -1, which cannot equal the measured size.
    if (ReadSubBlocks(&data) != frameDataBytes)
        return false;
    // An empty frame, or one that lies off the screen, leaves the cleared screen.
    if (frameWidth == 0 || frameHeight == 0 || frameLeft >= width || frameTop >= height) {
        ClearScreen(sink);
        return true;
    }

    // Only the part of the frame that lies on the screen is kept. The index buffer comes
    // zeroed from calloc, whose fresh pages cost nothing until the decoder writes them; the
    // screen is cleared only once the frame's data decoded.
    const int32_t keptWidth = KeptWidth();
    const int32_t keptRows = KeptRows();
    std::unique_ptr<uint8_t, decltype(&std::free)> indices(
        static_cast<uint8_t*>(std::calloc(size_t(keptWidth) * size_t(keptRows), 1)), &std::free);
    if (!indices || DecodeLzw(data.data(), data.size(), indices.get(), minimumCodeSize, keptWidth, frameWidth,
                              frameHeight, interlaced, keptRows) == 0)
        return false;

    ClearScreen(sink);
    for (int32_t y = 0; y < keptRows; ++y) {
        const uint8_t* row = indices.get() + size_t(y) * size_t(keptWidth);
        uint8_t* target = sink->GetRow(frameTop + y) + size_t(frameLeft) * 4;
        for (int32_t x = 0; x < keptWidth; ++x, target += 4) {
            // Transparent pixels keep the background that ClearScreen put there.
            if (row[x] == transparentIndex)
                continue;
            const uint8_t* c = colours + size_t(row[x]) * 3;
            target[0] = c[0];
            target[1] = c[1];
            target[2] = c[2];
        }
    }
    return true;
}

// Expands the codes into indexes, keeping only the part inside rowStride and keptRows; a negative
// keptRows keeps every row. Returns the bits read, or 0 for bad arguments or data that are broken
// or too short. A complete frame has read at least one code, so success is never 0.
uint64_t CGifDecoder::DecodeLzw(const uint8_t* data, size_t dataLength, uint8_t* indices,
                                int32_t minimumCodeSize, int32_t rowStride, int32_t fWidth,
                                int32_t fHeight, bool interlaced, int32_t keptRows)
{
    if (keptRows < 0)
        keptRows = fHeight;
    if (data == nullptr || indices == nullptr || minimumCodeSize < 1 || minimumCodeSize > 11 ||
        fWidth < 1 || fHeight < 1)
        return 0;
    // A minimum size of 8 gives colours 0 to 255, clear code 256, end code 257, first free code
    // 258 and codes of 9 bits.
    const int clearCode = 1 << minimumCodeSize;
    const int endCode = clearCode + 1;
    int codeSize = minimumCodeSize + 1;
    int nextCode = clearCode + 2;
    int previous = clearCode;
    std::vector<uint16_t> prefix(kMaxCodes, 0);
    std::vector<uint8_t> suffix(kMaxCodes, 0);
    std::vector<uint8_t> stack(kMaxCodes + 1);
    for (int i = 0; i < clearCode; ++i)
        suffix[i] = uint8_t(i);

    const uint64_t totalBits = uint64_t(dataLength) * 8;
    uint64_t bitPosition = 0;
    int64_t remaining = int64_t(fWidth) * fHeight;
    RowWalker rows{fHeight, interlaced};
    int32_t column = 0;
    uint8_t previousFirst = 0;

    while (remaining > 0) {
        if (bitPosition + uint64_t(codeSize) > totalBits)
            return 0;   // the data ends before the picture is complete
        uint32_t word = 0;
        const size_t at = size_t(bitPosition / 8);
        // Three bytes always hold a code: it starts at most 7 bits into the first byte and is at
        // most 12 bits long, 19 in all. Bytes past the end of the data are left 0.
        for (size_t i = 0; i < 3 && at + i < dataLength; ++i)
            word |= uint32_t(data[at + i]) << (8 * i);
        const int code = int((word >> (bitPosition % 8)) & ((1u << codeSize) - 1));
        bitPosition += uint64_t(codeSize);

        if (code == endCode)
            return 0;   // ended early: the frame is incomplete
        if (code == clearCode) {
            codeSize = minimumCodeSize + 1;
            nextCode = clearCode + 2;
            previous = clearCode;
            continue;
        }
        size_t depth = 0;
        int walk = code;
        if (code >= nextCode) {
            // Only the code about to be defined may appear: previous string + its first byte.
            if (code != nextCode || previous == clearCode)
                return 0;
            // Pushed first so that it comes off the stack last. If the previous string was AB, the
            // new one is ABA.
            stack[depth++] = previousFirst;
            walk = previous;
        } else if (previous == clearCode && code > clearCode) {
            return 0;   // the first code after a clear must be a root
        }
        // Follows the prefixes back to a single colour, so the string lands on the stack last byte
        // first. The clear and end codes have no string, and the depth test keeps the stack within
        // its buffer.
        while (walk >= clearCode) {
            if (walk == clearCode || walk == endCode || depth >= size_t(kMaxCodes))
                return 0;
            stack[depth++] = suffix[walk];
            walk = prefix[walk];
        }
        stack[depth++] = suffix[walk];
        const uint8_t first = stack[depth - 1];

        // The code right after a clear has no predecessor and adds no entry. Once 4096 entries
        // exist the table stays as it is until the next clear.
        if (previous != clearCode && nextCode < kMaxCodes) {
            prefix[nextCode] = uint16_t(previous);
            suffix[nextCode] = first;
            ++nextCode;
            // Codes widen as soon as the next free one needs another bit: at 512 the size goes
            // from 9 to 10. It stops at 12.
            if (nextCode == (1 << codeSize) && codeSize < 12)
                ++codeSize;
        }
        previous = code;
        previousFirst = first;

        // The string's bytes come off the stack in order.
        while (depth > 0 && remaining > 0) {
            // The row changes when the next pixel arrives, not after the last one of a row, so a
            // complete frame does not step past its end.
            if (column == fWidth) {
                ReportProgress(rows.row, height > 0 ? height : fHeight);
                rows.Advance();
                column = 0;
                if (rows.row >= fHeight)
                    return 0;
            }
            const uint8_t value = stack[--depth];
            // Pixels outside the kept area are still counted through column and remaining, so that
            // the later ones land in the right place.
            if (rows.row < keptRows && column < rowStride)
                indices[size_t(rows.row) * size_t(rowStride) + size_t(column)] = value;
            ++column;
            --remaining;
        }
    }
    return bitPosition;
}

void CGifDecoder::ExpandIndices(CDibBitmap* sink, const uint8_t* screen)
{
    // The screen already holds colours; each row goes to the sink as 4-byte pixels.
    for (int32_t y = 0; y < height; ++y)
        sink->AppendRow(const_cast<uint8_t*>(screen + size_t(y) * size_t(width) * 4), 4);
}

// Reads the signature and screen size through its own source, leaving an open decoder untouched.
// If the file cannot be read, the size fields stay as NewImageInfo set them. pathObject is deleted
// in every case.
ImageInfo* CGifDecoder::ReadImageInfo(CStringObject* pathObject)
{
    ImageInfo* info = NewImageInfo();
    if (info != nullptr && pathObject != nullptr) {
        CImageByteSource source;
        uint8_t signature[6];
        uint16_t w = 0, h = 0;
        if (source.Open(pathObject->CStr()) && source.Read(signature, 6) && source.ReadU16LE(w) &&
            source.ReadU16LE(h)) {
            info->orig_breite = w;
            info->orig_hoehe = h;
        }
        info->colorspace = 1;
        info->IsExif = 1;
    }
    delete pathObject;
    return info;
}
