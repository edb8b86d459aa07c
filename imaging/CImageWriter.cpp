/*
 * Writes the picture held in a 32-bit bitmap to disk, either as a 24-bit Windows bitmap or as a
 * binary grey-level file. The base class keeps the settings, the target path and the shared steps,
 * while each writer supplies its own header and pixel conversion. Write opens the target through
 * OpenTarget, sends the header and then one row at a time, and stops at the first missing row or
 * short write. The size and the source must be set before Write, because OpenTarget refuses to
 * create a file without them.
 */
#include "imaging/CImageWriter.h"

#include "core/CBinaryFile.h"
#include "core/CStringObject.h"
#include "imaging/CProgressListener.h"
#include "imaging/ImageInfo.h"
#include "ui/CDibBitmap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {
constexpr const char* kSoftware = "Tovix 2.8";
}

CImageWriter::CImageWriter(const char* ext)
{
    if (ext != nullptr)
        std::snprintf(extension, sizeof(extension), "%s", ext);
    std::snprintf(softwareText, sizeof(softwareText), "%s", kSoftware);
}

CImageWriter::~CImageWriter()
{
    delete path;
}

void CImageWriter::SetSource(CDibBitmap* bitmap) { sourceBitmap = bitmap; }

void CImageWriter::SetSize(int32_t w, int32_t h)
{
    width = w;
    height = h;
}

void CImageWriter::SetProgress(CProgressListener* listener) { progress = listener; }
void CImageWriter::SetBottomUp(uint8_t flag) { bottomUp = flag; }
void CImageWriter::SetSwapRedBlue(uint8_t flag) { swapRedBlue = flag; }
void CImageWriter::SetImageInfo(ImageInfo* info) { imageInfo = info; }

void CImageWriter::SetSoftwareText(const char* text)
{
    // Null clears the text. Longer texts are cut to the array, whose last byte stays the
    // terminator.
    std::snprintf(softwareText, sizeof(softwareText), "%s", text != nullptr ? text : "");
}

// Ownership of newPath passes here even when the call fails, so the caller must not delete it
// afterwards. The returned file belongs to the caller; both Write methods hold it in a unique_ptr
// so that every return frees it.
CBinaryFile* CImageWriter::OpenTarget(CStringObject* newPath, SECURITY_ATTRIBUTES* attributes)
{
    delete path;
    path = newPath;
    if (path == nullptr || path->CStr() == nullptr || width <= 0 || height <= 0 || sourceBitmap == nullptr)
        return nullptr;
    std::string name = std::string(path->CStr()) + extension;
    auto* file = new (std::nothrow) CBinaryFile(attributes);
    if (file == nullptr)
        return nullptr;
    if (!file->Open(name.c_str(), 2, attributes)) {
        delete file;
        return nullptr;
    }
    return file;
}

// Memory row 0 is the bottom of the picture, so the index is mirrored: with height 100, j = 0
// reads row 99 and j = 99 reads row 0.
const uint8_t* CImageWriter::RowFromTop(int32_t j)
{
    Report(j, height);
    return sourceBitmap->GetRow(height - 1 - j);
}

void CImageWriter::Report(int64_t done, int64_t total)
{
    // The product is formed in 64 bits, so large counts do not overflow before the division. 50 of
    // 200 gives 25, and a total of 0 gives 0 instead of a division by zero.
    if (progress != nullptr)
        progress->SetPercent(total > 0 ? int32_t(done * 100 / total) : 0);
}

void CImageWriter::StoreSoftwareText(ImageInfo* info) const
{
    if (info == nullptr)
        return;
    // One byte of the field is kept for the terminator, which memcpy does not add when the text is
    // cut.
    const size_t length = std::min(std::strlen(softwareText), sizeof(info->software) - 1);
    std::memcpy(info->software, softwareText, length);
    info->software[length] = '\0';
}

CBmpWriter::CBmpWriter(const char* ext) : CImageWriter(ext) {}

// The source bytes are already in the B, G, R order that the bitmap file uses, so packing only
// drops every fourth byte: 5 pixels shrink from 20 bytes to 15.
uint8_t* CBmpWriter::PackBgr24(const uint8_t* pixels, int32_t count)
{
    if (pixels == nullptr || count <= 0)
        return nullptr;
    auto* out = new (std::nothrow) uint8_t[size_t(count) * 3];
    if (out == nullptr)
        return nullptr;
    for (int32_t i = 0; i < count; ++i)
        std::memcpy(out + size_t(i) * 3, pixels + size_t(i) * 4, 3);
    return out;
}

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Writes the whole block; false when the file took fewer bytes.
bool WriteAll(CBinaryFile& file, const void* bytes, size_t count)
{
    // The test for 0 matters for rows that need no padding: they succeed without a call to the
    // file.
    return count == 0 || file.Write(bytes, int32_t(count)) == int32_t(count);
}

} // namespace

bool CBmpWriter::Write(CStringObject* newPath, SECURITY_ATTRIBUTES* attributes)
{
    std::unique_ptr<CBinaryFile> file(OpenTarget(newPath, attributes));
    if (!file)
        return false;
    // Bitmap rows are padded to a multiple of 4 bytes. A width of 5 gives 15 + 3 = 18, rounded
    // down to 16, so padCount below is 1; a width of 4 gives 12 and no padding.
    const uint32_t rowSize = (uint32_t(width) * 3 + 3) & ~3u;
    const uint64_t imageSize64 = uint64_t(rowSize) * uint64_t(height);
    // Calculated in 64 bits so that the limit is tested before the size is narrowed for the 32-bit
    // header fields. 54 is the file header of 14 bytes plus the information header of 40.
    if (imageSize64 + 54 > 0x7FFFFFFFu) {
        file->Close();
        return false;
    }
    const uint32_t imageSize = uint32_t(imageSize64);
    std::vector<uint8_t> header;
    header.reserve(54);
    header.push_back('B');
    header.push_back('M');
    Put32(header, imageSize + 54);
    Put16(header, 0);
    Put16(header, 0);
    Put32(header, 54);
    Put32(header, 40);
    Put32(header, uint32_t(width));
    // A positive height declares the rows bottom row first, which is the order of the bitmap in
    // memory, so the loop below reads GetRow(i) without mirroring.
    Put32(header, uint32_t(height));
    Put16(header, 1);
    Put16(header, 24);
    Put32(header, 0);
    Put32(header, imageSize);
    Put32(header, 11810);   // 300 dots per inch
    Put32(header, 11810);
    Put32(header, 0);
    Put32(header, 0);
    bool complete = WriteAll(*file, header.data(), header.size());

    const uint8_t padding[3] = {0, 0, 0};
    const size_t padCount = rowSize - size_t(width) * 3;
    for (int32_t i = 0; i < height && complete; ++i) {
        const uint8_t* row = sourceBitmap->GetRow(i);
        if (row == nullptr) {
            complete = false;   // a missing row leaves the file short
            continue;
        }
        // A one-row picture reports 0 rather than dividing by zero.
        if (progress != nullptr)
            Report(i, height > 1 ? height - 1 : 1);
        std::unique_ptr<uint8_t[]> packed(PackBgr24(row, width));
        if (!packed) {
            complete = false;
            continue;
        }
        complete = WriteAll(*file, packed.get(), size_t(width) * 3) && WriteAll(*file, padding, padCount);
    }
    file->Close();
    return complete;
}

CPgmWriter::CPgmWriter(const char* ext) : CImageWriter(ext) {}

bool CPgmWriter::Write(CStringObject* newPath, SECURITY_ATTRIBUTES* attributes)
{
    std::unique_ptr<CBinaryFile> file(OpenTarget(newPath, attributes));
    if (!file)
        return false;
    // "P5", the width, the height and the maximum 255, each on its own line.
    char header[64];
    const int length = std::snprintf(header, sizeof(header), "P5\n%d %d\n255\n", width, height);
    bool complete = WriteAll(*file, header, size_t(length));
    std::vector<uint8_t> grey(static_cast<size_t>(width));
    for (int32_t j = 0; j < height && complete; ++j) {
        const uint8_t* row = RowFromTop(j);
        if (row == nullptr) {
            complete = false;
            break;
        }
        // Rec. 601 luma of the B, G, R bytes, rounded.
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = row + size_t(x) * 4;
            // The weights add up to 1000 and the 500 rounds to nearest, so white gives 255500 /
            // 1000 = 255 and the result cannot exceed a byte. Pure red gives 76745 / 1000 = 76.
            grey[size_t(x)] = uint8_t((114 * p[0] + 587 * p[1] + 299 * p[2] + 500) / 1000);
        }
        complete = WriteAll(*file, grey.data(), grey.size());
    }
    file->Close();
    return complete;
}
