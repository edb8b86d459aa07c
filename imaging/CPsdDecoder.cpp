/*
 * Reads the merged picture of Photoshop documents. Open walks the sections in file order and
 * leaves the file just behind the compression field, where the image data starts. Decode collects
 * the sink's row pointers, and the method for the colour mode lets ReadChannels spread the
 * separately stored channels over the 4-byte pixels before it converts them in place. Both classes
 * share this code; the version given to the constructor sets which header is accepted and how wide
 * some length fields are. ReadImageInfo needs no Open, as it reads the file through a source of
 * its own.
 */
#include "imaging/CPsdDecoder.h"

#include "core/CStringObject.h"
#include "imaging/CJpegMetadataReader.h"
#include "imaging/ImageInfo.h"
#include "ui/CDibBitmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kSignature = 0x38425053;   // "8BPS"
constexpr uint32_t kMaxSide = 300000;
constexpr uint16_t kMaxChannels = 56;   // the most the format allows

} // namespace

CPsdDecoder::CPsdDecoder() : CPsdDecoder(1) {}
CPsdDecoder::CPsdDecoder(uint16_t fileVersion) : version(fileVersion) {}
CPsdDecoder::~CPsdDecoder() = default;

CPsdReader::CPsdReader() : CPsdDecoder(2) {}
CPsdReader::~CPsdReader() = default;

// The fields are read in file order, height before width, and the && chain keeps that order while
// stopping at the first failed read. A document of the other version is refused here, because its
// later length fields have other widths.
bool CPsdDecoder::ReadHeader(CImageByteSource& source, Header& header) const
{
    uint32_t signature = 0;
    return source.ReadU32BE(signature) && signature == kSignature &&
           source.ReadU16BE(header.version) && header.version == version && source.Skip(6) &&
           source.ReadU16BE(header.channels) && source.ReadU32BE(header.height) &&
           source.ReadU32BE(header.width) && source.ReadU16BE(header.depth) &&
           source.ReadU16BE(header.mode);
}

// Modes 1 to 4 are grey, indexed, RGB and CMYK, the ones Decode has a method for. The side limits
// also make the later casts to int32_t lossless.
bool CPsdDecoder::HeaderUsable(const Header& header) const
{
    return header.mode >= 1 && header.mode <= 4 && header.channels > 0 && header.channels <= kMaxChannels &&
           (header.depth == 8 || header.depth == 16) && header.width >= 1 &&
           header.height >= 1 && header.width <= kMaxSide && header.height <= kMaxSide &&
           WithinPixelLimit(header.width, header.height);
}

bool CPsdDecoder::Open(const char* path)
{
    // Width and height stay 0 until every section has been accepted, so Decode refuses to run
    // after a failed Open.
    width = height = 0;
    file = std::make_unique<CImageByteSource>();
    Header header;
    if (!file->Open(path) || !ReadHeader(*file, header) || !HeaderUsable(header))
        return false;
    channels = header.channels;
    depth = header.depth;
    colourMode = header.mode;
    uint32_t modeLength = 0;
    if (!file->ReadU32BE(modeLength))
        return false;
    if (colourMode == 2) {
        // An indexed document without its 256-entry colour table cannot be shown.
        if (modeLength != 768 || !file->Read(red.data(), 256) || !file->Read(green.data(), 256) ||
            !file->Read(blue.data(), 256))
            return false;
    } else if (!file->Skip(modeLength)) {
        return false;
    }
    // The resources are passed over here; ReadImageInfo is what parses them.
    uint32_t resourcesLength = 0;
    if (!file->ReadU32BE(resourcesLength) || !file->Skip(resourcesLength))
        return false;
    uint64_t layerLength = 0;
    // Version 1 stores the length of the layer section in 4 bytes, version 2 in 8. Reading the
    // wrong width would misplace everything behind it.
    if (version == 1) {
        uint32_t length32 = 0;
        if (!file->ReadU32BE(length32))
            return false;
        layerLength = length32;
    } else if (!file->ReadU64BE(layerLength)) {
        return false;
    }
    if (!file->Skip(layerLength) || !file->ReadU16BE(compression))
        return false;
    // Modes need their channels: RGB three, CMYK four.
    if ((colourMode == 3 && channels < 3) || (colourMode == 4 && channels < 4))
        return false;
    width = int32_t(header.width);
    height = int32_t(header.height);
    // Indexed pictures count as three components, since their pixels leave the decoder as RGB.
    componentCount = colourMode == 4 ? 4 : (colourMode == 1 ? 1 : 3);
    return true;
}

bool CPsdDecoder::GetSize(int32_t* outWidth, int32_t* outHeight)
{
    return WriteSize(outWidth, outHeight);
}

// Reading starts where Open left the file and moves it on, so each decode needs a fresh Open.
bool CPsdDecoder::Decode(CDibBitmap* sink, bool, const ColorTransformSpec* colour)
{
    if (sink == nullptr || !file || width < 1 || height < 1)
        return false;
    // These pointers belong to the sink; the colour methods below work through them instead of
    // taking the sink.
    rows.resize(size_t(height));
    for (int32_t i = 0; i < height; ++i)
        rows[size_t(i)] = sink->GetRow(i);
    // Channel k goes to byte k of the pixel; DecodeGrey alone rearranges this.
    static constexpr int32_t kOffsets[4] = {0, 1, 2, 3};
    bool ok = false;
    switch (colourMode) {
    case 4: ok = DecodeCmyk(kOffsets, colour); break;
    case 3: ok = DecodeRgb(kOffsets, colour); break;
    case 1: ok = DecodeGrey(kOffsets, colour); break;
    case 2: ok = DecodeIndexed(kOffsets); break;
    default: break;
    }
    if (!ok)
        return false;
    sink->UpdateHandle();
    return true;
}

// The length table counts only for PackBits data: 3 channels of 1000 rows add 12000 bytes.
int64_t CPsdDecoder::GetBytesHeld()
{
    const int64_t table = compression == 1 ? int64_t(channels) * height * int64_t(sizeof(uint32_t)) : 0;
    return CImageDecoder::GetBytesHeld() + int64_t(height) * int64_t(sizeof(uint8_t*)) + table;
}

int64_t CPsdDecoder::GetImageDataBytes()
{
    if (!file)
        return 0;
    // Open leaves the file at the image data, where Decode reads on.
    const uint64_t start = file->Position();
    // All channels of the document count, including those Decode does not use. Raw 8-bit RGB of
    // 100 by 50 pixels gives 150 rows of 100 bytes, 15000 in all.
    const uint64_t rowCount = uint64_t(channels) * uint64_t(height);
    uint64_t bytes = rowCount * uint64_t(width) * (depth / 8);
    if (compression == 1) {
        const uint32_t entry = version == 1 ? 2 : 4;
        bytes = rowCount * entry;
        // Adds up the packed rows' lengths on top of the table itself. Once the sum reaches the
        // file's size the answer can no longer be a usable one, so the rest of the table need not
        // be read.
        for (uint64_t i = 0; i < rowCount && bytes < file->Size(); ++i) {
            uint16_t length16 = 0;
            uint32_t length = 0;
            if (version == 1 ? !file->ReadU16BE(length16) : !file->ReadU32BE(length))
                break;
            bytes += version == 1 ? length16 : length;
        }
        // Decode reads from this same position, so it must be put back after the table was walked.
        file->Seek(start);
    }
    // A file cut before the last row is no picture (Decode fails).
    return bytes <= file->Size() - start ? int64_t(bytes) : 0;
}

// The file holds one whole channel after the other. Each row is read or unpacked into a buffer and
// then written to every fourth byte of the sink row, so the pixels are complete only after the
// last channel.
bool CPsdDecoder::ReadChannels(int32_t count, const int32_t* offsets)
{
    if (compression != 0 && compression != 1)
        return false;   // zip-compressed image data is not read
    const size_t sampleBytes = depth / 8;
    const size_t rowBytes = size_t(width) * sampleBytes;
    // The table lists the rows of all channels, and the packed data begins behind the whole of it.
    // It must therefore be read in full even when count is smaller than channels.
    const uint64_t rowCount = uint64_t(channels) * uint64_t(height);
    std::vector<uint32_t> packedLengths;
    if (compression == 1) {
        // The byte-count table gives each packed row's length; it is sized only when the file
        // holds it.
        if (file->Remaining() / (version == 1 ? 2 : 4) < rowCount)
            return false;
        packedLengths.resize(size_t(rowCount));
        for (auto& length : packedLengths) {
            if (version == 1) {
                uint16_t v = 0;
                if (!file->ReadU16BE(v))
                    return false;
                length = v;
            } else if (!file->ReadU32BE(length)) {
                return false;
            }
        }
    } else if (file->Remaining() < uint64_t(count) * uint64_t(height) * rowBytes) {
        return false;
    }
    std::vector<uint8_t> packed;
    std::vector<uint8_t> row(rowBytes);
    const int64_t total = int64_t(height) * count;
    for (int32_t k = 0; k < count; ++k) {
        for (int32_t y = 0; y < height; ++y) {
            // Progress runs over the rows of all channels read: with 3 channels of 50 rows, the
            // second channel starts at 50 of 150.
            ReportProgress(int64_t(k) * height + y, total);
            if (compression == 1) {
                // The table is ordered by channel, then row: at a height of 50, row 3 of channel 2
                // is entry 103.
                const uint32_t length = packedLengths[size_t(k) * size_t(height) + size_t(y)];
                // Checked before the buffer is resized, so a damaged length cannot ask for more
                // memory than the file has bytes left.
                if (length > file->Remaining())
                    return false;
                packed.resize(length);
                if (!file->Read(packed.data(), length) ||
                    UnpackBitsChecked(packed.data(), length, row.data(), rowBytes) < 0)
                    return false;
            } else if (!file->Read(row.data(), rowBytes)) {
                return false;
            }
            uint8_t* target = rows[size_t(y)] + offsets[k];
            const uint8_t* source = row.data();   // 16 bits: the first (most significant) byte
            // The source steps by the sample size: at 16 bits a sample 0x80FF is stored as 0x80
            // and its low byte is passed over.
            for (int32_t x = 0; x < width; ++x, target += 4, source += sampleBytes)
                *target = *source;
        }
    }
    return true;
}

// A fourth channel lands in byte 3; from the fifth on, channels are not read. When no transform is
// created, the samples stay as stored.
bool CPsdDecoder::DecodeRgb(const int32_t* offsets, const ColorTransformSpec* colour)
{
    if (!ReadChannels(std::min<int32_t>(channels, 4), offsets))
        return false;
    if (cmsHTRANSFORM transform = CreateDecoderTransform(colour, TYPE_RGBA_8, TYPE_RGBA_8)) {
        TransformRows(transform, rows, width);
        cmsDeleteTransform(transform);
    }
    return true;
}

// The four inks first fill the sink's pixels and are then replaced by RGB in the same place, which
// works because both forms take 4 bytes.
bool CPsdDecoder::DecodeCmyk(const int32_t* offsets, const ColorTransformSpec* colour)
{
    if (!ReadChannels(4, offsets))
        return false;
    // Photoshop stores CMYK inverted: 255 means no ink.
    if (cmsHTRANSFORM transform = CreateDecoderTransform(colour, TYPE_CMYK_8_REV, TYPE_RGBA_8)) {
        TransformRows(transform, rows, width);
        cmsDeleteTransform(transform);
    } else {
        for (uint8_t* row : rows)
            CmykRowToRgb(row, 4, row, 4, width, true);
    }
    // Byte 3 held the black ink until now, so it may be cleared only after the conversion has used
    // it.
    for (uint8_t* row : rows)
        for (int32_t x = 0; x < width; ++x)
            row[size_t(x) * 4 + 3] = 0;
    return true;
}

bool CPsdDecoder::DecodeGrey(const int32_t* offsets, const ColorTransformSpec*)
{
    // Channel 0 is the grey value; a second channel is the alpha.
    const int32_t count = std::min<int32_t>(channels, 2);
    // The second channel is sent to byte 3, because the loop below overwrites bytes 1 and 2 with
    // copies of the grey value.
    const int32_t greyOffsets[2] = {offsets[0], offsets[3]};
    if (!ReadChannels(count, greyOffsets))
        return false;
    for (uint8_t* row : rows)
        for (int32_t x = 0; x < width; ++x)
            row[size_t(x) * 4 + 1] = row[size_t(x) * 4 + 2] = row[size_t(x) * 4];
    return true;
}

bool CPsdDecoder::DecodeIndexed(const int32_t* offsets)
{
    if (!ReadChannels(1, offsets))
        return false;
    for (uint8_t* row : rows) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = row + size_t(x) * 4;
            // The index sits in byte 0, which the red value is about to replace, so it is taken
            // out first.
            const uint8_t i = p[0];
            p[0] = red[i];
            p[1] = green[i];
            p[2] = blue[i];
        }
    }
    return true;
}

void CPsdDecoder::ReadResources(const std::vector<uint8_t>& resources, ImageInfo* info) const
{
    // The resources are parsed into a second record; the result takes it over whole, with
    // its own copies of the thumbnail and the profile.
    ImageInfo* parsed = NewImageInfo();
    if (parsed == nullptr)
        return;
    {
        // The reader works on parsed, so the inner block ends its life before parsed is freed.
        CJpegMetadataReader reader(parsed, readXmpSidecar, version == 1 ? xmpAssignments : nullptr);
        reader.ParsePhotoshopResources(resources.data(), resources.size(), false);
        const uint8_t* thumbnail = parsed->ThumbnailData;
        const int32_t thumbnailSize = parsed->ThumbnailSize;
        // This plain copy shares the pointers of parsed. The thumbnail is therefore cleared at
        // once and set again only when its own copy exists; if malloc fails, the result simply has
        // none.
        std::memcpy(info, parsed, sizeof(ImageInfo));
        info->ThumbnailData = nullptr;
        info->ThumbnailSize = 0;
        if (thumbnail != nullptr && thumbnailSize > 0) {
            if (auto* copy = static_cast<uint8_t*>(std::malloc(size_t(thumbnailSize)))) {
                std::memcpy(copy, thumbnail, size_t(thumbnailSize));
                info->ThumbnailData = copy;
                info->ThumbnailSize = thumbnailSize;
            }
        }
        // The profile block moves to the result.
        parsed->IccProfileData = nullptr;
        parsed->IccProfileSize = 0;
        parsed->ThumbnailData = nullptr;
    }
    std::free(parsed);
}

// Takes ownership of path and deletes it in every case. A null path, or a file whose header cannot
// be read, still yields the record as NewImageInfo made it.
ImageInfo* CPsdDecoder::ReadImageInfo(CStringObject* path)
{
    ImageInfo* info = NewImageInfo();
    if (info != nullptr && path != nullptr) {
        CImageByteSource source;
        Header header;
        if (source.Open(path->CStr()) && ReadHeader(source, header)) {
            uint32_t modeLength = 0, resourcesLength = 0;
            // Size and channel limits are not tested as in HeaderUsable, so a document too large
            // to decode can still report its details. The resources must fit in the rest of the
            // file before a buffer is made for them.
            if (header.mode >= 1 && header.mode <= 4 && header.channels != 0 &&
                (header.depth == 8 || header.depth == 16) && source.ReadU32BE(modeLength) &&
                source.Skip(modeLength) && source.ReadU32BE(resourcesLength) && resourcesLength > 0 &&
                resourcesLength <= source.Remaining()) {
                std::vector<uint8_t> resources(resourcesLength);
                if (source.Read(resources.data(), resources.size()))
                    ReadResources(resources, info);
            }
            // Has to come after ReadResources, which overwrites the whole record.
            info->orig_breite = int32_t(header.width);
            info->orig_hoehe = int32_t(header.height);
            // Grey is recorded as 3, CMYK as 2, RGB and indexed as 1.
            if (header.mode >= 1 && header.mode <= 4)
                info->colorspace = header.mode == 1 ? 3 : (header.mode == 4 ? 2 : 1);
        }
    }
    delete path;
    return info;
}
