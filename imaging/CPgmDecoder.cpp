/*
 * Reads binary grey maps (P5) with one byte per sample into a 32-bit bitmap. Open parses the text
 * header, checks the size and leaves the file at the first pixel, and Decode and GetImageDataBytes
 * both rely on that position. Width and height stay 0 until the header has passed every check, so
 * after a failed Open there is nothing to decode.
 */
#include "imaging/CPgmDecoder.h"

#include "ui/CDibBitmap.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t kMaxSide = 0x8000;
// The whole header, comments included, must end within this many bytes.
constexpr size_t kHeaderLimit = 512;

int64_t ToNumber(const std::string& token)
{
    // Decimal digits only; anything else (or nothing) reads as 0.
    int64_t value = 0;
    for (char c : token) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
        // Stops long before the 64-bit value could overflow; the resulting 0 is refused by Open.
        if (value > (int64_t(1) << 40))
            return 0;
    }
    return value;
}

// The end of the string is checked too, so a longer word such as P52 does not match.
bool IsP5(const char* magic)
{
    return (magic[0] == 'P' || magic[0] == 'p') && magic[1] == '5' && magic[2] == '\0';
}

} // namespace

CPgmDecoder::CPgmDecoder() = default;
CPgmDecoder::~CPgmDecoder() = default;

// Returns the number of header bytes, or -1 if four tokens do not end within the limit. For "P5",
// a comment line "# x", "4 3" and "255", each line closed by one line feed, it returns 3 + 4 + 4 +
// 4 = 15.
int32_t CPgmDecoder::ParseHeader(const uint8_t* bytes, size_t length, Header& header)
{
    header = Header{};
    std::string token;
    int tokens = 0;
    bool inComment = false;
    const size_t limit = std::min(length, kHeaderLimit);
    auto store = [&]() {
        switch (tokens) {
        case 0: std::strncpy(header.magic, token.c_str(), 11); break;
        case 1: header.width = ToNumber(token); break;
        case 2: header.height = ToNumber(token); break;
        default: header.maximum = ToNumber(token); break;
        }
        ++tokens;
        token.clear();
    };
    for (size_t i = 0; i < limit; ++i) {
        const char c = char(bytes[i]);
        if (inComment) {
            if (c == '\r' || c == '\n')
                inComment = false;
            continue;
        }
        if (c == '#') {
            inComment = true;
            // A comment drops a token begun directly before it, and the line end that closes it
            // stores nothing.
            token.clear();
        } else if (c == ' ' || c == '\r' || c == '\n') {
            store();
            // Exactly one separator follows the maximum. Skipping more would swallow pixels whose
            // value happens to be that of a space or line end.
            if (tokens == 4)
                return int32_t(i + 1);
        } else if (token.size() < 1023) {
            token += c;
        }
    }
    return -1;
}

bool CPgmDecoder::Open(const char* path)
{
    width = height = 0;
    file = std::make_unique<CImageByteSource>();
    if (!file->Open(path))
        return false;
    uint8_t head[kHeaderLimit];
    const size_t length = size_t(std::min<uint64_t>(file->Size(), kHeaderLimit));
    if (!file->Read(head, length))
        return false;
    Header header;
    const int32_t used = ParseHeader(head, length, header);
    // A maximum of 255 means one byte per sample, which Decode relies on. The seek comes last,
    // once the header is accepted.
    if (used < 0 || !IsP5(header.magic) || header.maximum != 255 ||
        header.width <= 0 || header.width > kMaxSide || header.height <= 0 ||
        header.height > kMaxSide || !WithinPixelLimit(header.width, header.height) || !file->Seek(uint64_t(used)))
        return false;
    width = int32_t(header.width);
    height = int32_t(header.height);
    return true;
}

bool CPgmDecoder::GetSize(int32_t* outWidth, int32_t* outHeight)
{
    return WriteSize(outWidth, outHeight);
}

bool CPgmDecoder::Decode(CDibBitmap* sink, bool, const ColorTransformSpec*)
{
    if (sink == nullptr || !file || width < 1 || height < 1)
        return false;
    // The whole pixel block must be there: a cut file fails instead of showing black rows.
    if (file->Remaining() < uint64_t(width) * uint64_t(height))
        return false;
    std::vector<uint8_t> row(static_cast<size_t>(width));
    // Rows are stored top first, and each grey value goes into three of the four bytes of a pixel;
    // the fourth is left alone.
    for (int32_t i = 0; i < height; ++i) {
        ReportProgress(i, height);
        if (!file->Read(row.data(), row.size()))
            return false;
        uint8_t* target = sink->GetRow(i);
        for (int32_t x = 0; x < width; ++x, target += 4)
            target[0] = target[1] = target[2] = row[size_t(x)];
    }
    sink->UpdateHandle();
    return true;
}

// Meant for the time between Open and Decode, because Decode moves the file past the pixels and
// less than a block may then remain.
int64_t CPgmDecoder::GetImageDataBytes()
{
    // Open leaves the file at the pixel block; a file cut before its end is no picture.
    const uint64_t block = uint64_t(width) * uint64_t(height);
    return file && file->Remaining() >= block ? int64_t(block) : 0;
}
