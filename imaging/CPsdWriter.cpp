/*
 * Writes the picture as a flat three-channel Photoshop document. Write first gathers the image
 * resource blocks in memory, because their total length must precede them in the file. It then
 * sends the complete header in one call, followed by the pixels as three separate planes, one row
 * at a time. The size and the source bitmap are inherited state that must be in place before Write
 * gets there. A short write or a missing row ends the loops and makes the result false.
 */
#include "imaging/CPsdWriter.h"

#include "core/CBinaryFile.h"
#include "core/CStringObject.h"
#include "imaging/CJpegMetadataWriter.h"
#include "ui/CDibBitmap.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Appends the low bytes of v, most significant first, as the format requires: 0x0102 with a count
// of 2 gives 01 02. Higher bits are dropped, and the count must not exceed 4.
void PutBig(std::vector<uint8_t>& out, uint32_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(uint8_t(v >> (8 * i)));
}

using Block = std::unique_ptr<uint8_t, decltype(&std::free)>;

} // namespace

CPsdWriter::CPsdWriter(const char* ext, ImageInfo* info, bool metadata)
    : CImageWriter(ext), writeMetadata(metadata ? 1 : 0)
{
    imageInfo = info;
}

bool CPsdWriter::Write(CStringObject* newPath, SECURITY_ATTRIBUTES* attributes)
{
    std::unique_ptr<CBinaryFile> file(OpenTarget(newPath, attributes));
    if (!file)
        return false;

    // The image resources: Exif (1058), IPTC and copyright flag (1028, 1034), ICC (1039).
    std::vector<uint8_t> resources;
    if (imageInfo != nullptr) {
        StoreSoftwareText(imageInfo);
        CJpegMetadataWriter metadata(imageInfo);
        int32_t length = 0;
        if (writeMetadata) {
            Block exif(metadata.BuildExifResource(&length), &std::free);
            if (exif && length > 0)
                resources.insert(resources.end(), exif.get(), exif.get() + length);
            // Cleared so that a length left by the previous builder is not paired with the next
            // block.
            length = 0;
            constexpr int32_t kSignature = 14;   // "Photoshop 3.0" and its NUL
            Block iptc(metadata.BuildPhotoshopSegment(&length, false), &std::free);
            if (iptc && length > kSignature)
                resources.insert(resources.end(), iptc.get() + kSignature, iptc.get() + length);
        }
        // The ICC profile lies outside the metadata switch, so it is requested even without Exif
        // and IPTC.
        length = 0;
        Block icc(metadata.BuildIccResource(&length), &std::free);
        if (icc && length > 0)
            resources.insert(resources.end(), icc.get(), icc.get() + length);
    }

    std::vector<uint8_t> head = {'8', 'B', 'P', 'S'};
    PutBig(head, 1, 2);          // version
    PutBig(head, 0, 4);          // reserved
    // The six reserved bytes need two calls because PutBig handles at most four.
    PutBig(head, 0, 2);
    PutBig(head, 3, 2);          // channels
    PutBig(head, uint32_t(height), 4);
    PutBig(head, uint32_t(width), 4);
    PutBig(head, 8, 2);          // bits per channel
    PutBig(head, 3, 2);          // RGB
    PutBig(head, 0, 4);          // colour mode data
    PutBig(head, uint32_t(resources.size()), 4);
    head.insert(head.end(), resources.begin(), resources.end());
    PutBig(head, 0, 4);          // layer and mask information
    PutBig(head, 0, 2);          // raw image data
    bool complete = file->Write(head.data(), int32_t(head.size())) == int32_t(head.size());

    // Planes R, G, B (bytes 2, 1, 0 of each pixel), top row of the picture first.
    std::vector<uint8_t> plane(static_cast<size_t>(width));
    // 64 bits, since three times the height may exceed 32.
    const int64_t totalRows = int64_t(height) * 3;
    for (int channel = 0; channel < 3 && complete; ++channel) {
        const int byteIndex = 2 - channel;
        for (int32_t j = 0; j < height && complete; ++j) {
            Report(int64_t(channel) * height + j, totalRows);
            // GetRow counts from the bottom: with height 4, j = 0 fetches row 3.
            const uint8_t* row = sourceBitmap->GetRow(height - 1 - j);
            if (row == nullptr) {
                complete = false;
                break;
            }
            for (int32_t x = 0; x < width; ++x)
                plane[size_t(x)] = row[size_t(x) * 4 + size_t(byteIndex)];
            complete = file->Write(plane.data(), width) == width;
        }
    }
    file->Close();
    return complete;
}
