#include "views/organise/metadata/CMetadataFileWriter.h"

#include "catalogue/CMainCatalog.h"
#include "core/AsciiText.h"
#include "core/CFileOps.h"
#include "core/CStringObject.h"
#include "imaging/CJpegMetadataReader.h"
#include "imaging/CJpegMetadataWriter.h"
#include "imaging/ImageInfo.h"
#include "imaging/IptcDatasetTable.h"
#include "catalogue/CScopedConnection.h"
#include "views/organise/metadata/CPendingWriteBacks.h"
#include "views/organise/metadata/UMetadataIptcPanel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace
{
constexpr int32_t kFirstGpsRow = 21;   // GPS rows live in the Exif GPS directory, not in IPTC
constexpr uint8_t kApp13 = 0xED;
constexpr char kPhotoshopHeader[] = "Photoshop 3.0";   // with its NUL: 14 bytes
constexpr size_t kPhotoshopHeaderSize = 14;
constexpr uint16_t kIptcResource = 1028;
constexpr uint16_t kCopyrightFlagResource = 1034;

std::function<void(const char*)>& BeforeRenameHook()
{
    static std::function<void(const char*)> hook;
    return hook;
}

// The ImageInfo fields of the form's rows 0 to 20 (the IPTC texts).
#define INFO_FIELD(name) {offsetof(ImageInfo, name), sizeof(ImageInfo::name)}
const struct {
    size_t offset;
    size_t size;
} kInfoFields[kFirstGpsRow] = {
    INFO_FIELD(object_name),     INFO_FIELD(caption_abstract), INFO_FIELD(copyright_notice),
    INFO_FIELD(author_creator),  INFO_FIELD(writer_editor),    INFO_FIELD(headline),
    INFO_FIELD(special_instructions), INFO_FIELD(author_title), INFO_FIELD(credit_provider),
    INFO_FIELD(source),          INFO_FIELD(city),             INFO_FIELD(state_province),
    INFO_FIELD(country),         INFO_FIELD(original_transmission_reference), INFO_FIELD(category),
    INFO_FIELD(supplemental_categories), INFO_FIELD(keywords), INFO_FIELD(edit_status),
    INFO_FIELD(fixture_identifier), INFO_FIELD(content_location_name), INFO_FIELD(contact),
};
#undef INFO_FIELD

struct Segment
{
    size_t begin;   // at the 0xFF of the marker
    size_t end;     // one past the payload
    uint8_t marker;
};

// The marker segments before the first scan; false when the bytes are no JPEG file.
bool WalkHeader(const std::vector<uint8_t>& bytes, std::vector<Segment>& segments, size_t& scanStart)
{
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return false;
    size_t at = 2;
    while (at + 4 <= bytes.size()) {
        if (bytes[at] != 0xFF)
            return false;
        const uint8_t marker = bytes[at + 1];
        if (marker == 0xFF) {   // fill byte
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) {
            scanStart = at;
            return marker == 0xDA;
        }
        const size_t length = size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        if (length < 2 || at + 2 + length > bytes.size())
            return false;
        segments.push_back({at, at + 2 + length, marker});
        at += 2 + length;
    }
    return false;
}

bool IsPhotoshopSegment(const std::vector<uint8_t>& bytes, const Segment& s)
{
    return s.marker == kApp13 && s.end - s.begin >= 4 + kPhotoshopHeaderSize &&
           std::memcmp(&bytes[s.begin + 4], kPhotoshopHeader, kPhotoshopHeaderSize) == 0;
}

// Appends the 8BIM resources of a Photoshop payload (after its header) except the IPTC and
// copyright-flag ones, and the IPTC resource's data to `iptc`; false for a malformed block.
bool KeepOtherResources(const uint8_t* p, size_t size, std::vector<uint8_t>& kept, std::vector<uint8_t>& iptc)
{
    size_t at = 0;
    while (at < size) {
        if (size - at < 12 || std::memcmp(p + at, "8BIM", 4) != 0)
            return at == size || std::all_of(p + at, p + size, [](uint8_t b) { return b == 0; });
        const uint16_t id = uint16_t(p[at + 4] << 8 | p[at + 5]);
        size_t name = 1 + size_t(p[at + 6]);
        name += name & 1;
        if (at + 6 + name + 4 > size)
            return false;
        const size_t dataAt = at + 6 + name;
        const size_t length = size_t(p[dataAt]) << 24 | size_t(p[dataAt + 1]) << 16 | size_t(p[dataAt + 2]) << 8 |
                              p[dataAt + 3];
        size_t next = dataAt + 4 + length;
        next += length & 1;
        if (next > size)
            return false;
        if (id != kIptcResource && id != kCopyrightFlagResource)
            kept.insert(kept.end(), p + at, p + next);
        if (id == kIptcResource)
            iptc.insert(iptc.end(), p + dataAt + 4, p + dataAt + 4 + length);
        at = next;
    }
    return true;
}

struct IptcDataset
{
    uint8_t record;
    uint8_t number;
    const uint8_t* begin;   // the whole dataset, marker and size included
    const uint8_t* end;
};

// The datasets of an IPTC stream with standard (two-byte) sizes; the walk stops at anything else.
std::vector<IptcDataset> SplitIptc(const uint8_t* p, size_t size)
{
    std::vector<IptcDataset> out;
    size_t at = 0;
    while (at + 5 <= size && p[at] == 0x1C && !(p[at + 3] & 0x80)) {
        const size_t length = size_t(p[at + 3]) << 8 | p[at + 4];
        if (at + 5 + length > size)
            break;
        out.push_back({p[at + 1], p[at + 2], p + at, p + at + 5 + length});
        at += 5 + length;
    }
    return out;
}

// Whether the metadata writer makes this dataset from the record's texts (it then carries the
// file's own value or the ticked new one).
bool WriterMakes(uint8_t record, uint8_t number)
{
    if (record == 1)
        return number == 90;
    if (record != 2)
        return false;
    for (size_t i = 0; i < IptcDatasetTable::kDatasetCount; ++i)
        if (IptcDatasetTable::kDatasets[i].number == number)
            return true;
    return false;
}

// The writer's IPTC resource with the file's datasets that the writer does not make put back
// (the record version, dates, urgency-like flags, other records): record by record, the
// record version first in record 2.
std::vector<uint8_t> MergedIptc(const std::vector<uint8_t>& written, const std::vector<uint8_t>& original)
{
    const std::vector<IptcDataset> made = SplitIptc(written.data(), written.size());
    std::vector<IptcDataset> kept;
    for (const IptcDataset& d : SplitIptc(original.data(), original.size()))
        if (!WriterMakes(d.record, d.number))
            kept.push_back(d);
    std::vector<uint8_t> out;
    auto append = [&out](const IptcDataset& d) { out.insert(out.end(), d.begin, d.end); };
    for (uint8_t record = 0; record < 0xFF; ++record) {
        for (const IptcDataset& d : kept)
            if (d.record == record && record == 2 && d.number == 0)
                append(d);
        for (const IptcDataset& d : made)
            if (d.record == record)
                append(d);
        for (const IptcDataset& d : kept)
            if (d.record == record && !(record == 2 && d.number == 0))
                append(d);
    }
    return out;
}

// Where the writer's Photoshop block ("Photoshop 3.0", resource 1028 with an empty name, then
// resource 1034) keeps its IPTC data; false when the block is not of that shape.
bool IptcSpan(const std::vector<uint8_t>& block, size_t& dataAt, size_t& length)
{
    dataAt = kPhotoshopHeaderSize + 12;   // "8BIM", id, empty name (two bytes), size (four bytes)
    if (block.size() < dataAt)
        return false;
    length = size_t(block[dataAt - 4]) << 24 | size_t(block[dataAt - 3]) << 16 | size_t(block[dataAt - 2]) << 8 |
             block[dataAt - 1];
    return dataAt + length + (length & 1) <= block.size();
}

// The writer's block with its IPTC data replaced; empty when the block is not of its shape.
std::vector<uint8_t> WithIptc(const std::vector<uint8_t>& block, const std::vector<uint8_t>& iptc)
{
    size_t dataAt = 0, length = 0;
    if (!IptcSpan(block, dataAt, length))
        return {};
    std::vector<uint8_t> out(block.begin(), block.begin() + long(dataAt - 4));
    out.push_back(uint8_t(iptc.size() >> 24));
    out.push_back(uint8_t(iptc.size() >> 16));
    out.push_back(uint8_t(iptc.size() >> 8));
    out.push_back(uint8_t(iptc.size()));
    out.insert(out.end(), iptc.begin(), iptc.end());
    if (iptc.size() & 1)
        out.push_back(0);
    out.insert(out.end(), block.begin() + long(dataAt + length + (length & 1)), block.end());
    return out;
}

// The IPTC block the metadata writer makes of a record's texts.
std::vector<uint8_t> PhotoshopBlock(ImageInfo* info)
{
    CJpegMetadataWriter writer(info);
    int32_t length = 0;
    uint8_t* block = writer.BuildPhotoshopSegment(&length, false);
    std::vector<uint8_t> out;
    if (block != nullptr && length > 0)
        out.assign(block, block + length);
    std::free(block);
    return out;
}

// A record read from a file owns the ICC profile the reader copied for it.
struct InfoDeleter
{
    void operator()(ImageInfo* info) const
    {
        if (info != nullptr)
            std::free(info->IccProfileData);
        delete info;
    }
};
using InfoPtr = std::unique_ptr<ImageInfo, InfoDeleter>;

// The file's texts as the reader sees them (a fresh record; null when not readable).
InfoPtr ReadTexts(const std::vector<uint8_t>& bytes)
{
    InfoPtr info(new ImageInfo{});
    CJpegMetadataReader reader(info.get(), 0, nullptr);
    if (!reader.ReadMemory(bytes.data(), bytes.size()))
        return nullptr;
    return info;
}

bool ReadWhole(const char* path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}
}

CMetadataFileWriter::CMetadataFileWriter(CMainCatalog* catalogueToUpdate) : catalogue(catalogueToUpdate) {}

void CMetadataFileWriter::SetBeforeRenameHook(std::function<void(const char*)> hook)
{
    BeforeRenameHook() = std::move(hook);
}

bool CMetadataFileWriter::BuildFile(const std::vector<uint8_t>& original, const IptcPresetRecord& record,
                                    std::vector<uint8_t>& out)
{
    std::vector<Segment> segments;
    size_t scanStart = 0;
    if (!WalkHeader(original, segments, scanStart))
        return false;
    InfoPtr info = ReadTexts(original);
    if (!info)
        return false;
    for (int32_t row = 0; row < kFirstGpsRow; ++row) {
        if (!record.editFlags[row])
            continue;
        const std::string text = UMetadataIptcPanel::FieldText(record, row);
        ascii::CopyBounded(reinterpret_cast<char*>(info.get()) + kInfoFields[row].offset, text.c_str(),
                           kInfoFields[row].size - 1);
    }
    std::vector<uint8_t> block = PhotoshopBlock(info.get());
    if (block.size() < kPhotoshopHeaderSize)
        return false;

    // One Photoshop segment: the file's other resources, then the new IPTC resources.
    std::vector<uint8_t> payload(block.begin(), block.begin() + kPhotoshopHeaderSize);
    std::vector<uint8_t> originalIptc;
    size_t insertAt = 0;
    bool havePhotoshop = false;
    for (const Segment& s : segments) {
        if (!IsPhotoshopSegment(original, s))
            continue;
        if (!havePhotoshop)
            insertAt = s.begin;
        havePhotoshop = true;
        const size_t resources = s.begin + 4 + kPhotoshopHeaderSize;
        if (!KeepOtherResources(&original[resources], s.end - resources, payload, originalIptc))
            return false;
    }
    if (!originalIptc.empty()) {
        // The file's datasets the program does not write stay with their values.
        size_t dataAt = 0, length = 0;
        if (!IptcSpan(block, dataAt, length))
            return false;
        const std::vector<uint8_t> written(block.begin() + long(dataAt), block.begin() + long(dataAt + length));
        block = WithIptc(block, MergedIptc(written, originalIptc));
    }
    payload.insert(payload.end(), block.begin() + kPhotoshopHeaderSize, block.end());
    if (payload.size() + 2 > 0xFFFF)
        return false;   // more than one segment carries
    if (!havePhotoshop) {
        // After the leading application segments (JFIF, Exif, ...), before the tables.
        insertAt = 2;
        for (const Segment& s : segments) {
            if (s.marker < 0xE0 || s.marker > 0xEF)
                break;
            insertAt = s.end;
        }
    }

    std::vector<uint8_t> result(original.begin(), original.begin() + long(insertAt));
    result.push_back(0xFF);
    result.push_back(kApp13);
    result.push_back(uint8_t((payload.size() + 2) >> 8));
    result.push_back(uint8_t((payload.size() + 2) & 0xFF));
    result.insert(result.end(), payload.begin(), payload.end());
    for (const Segment& s : segments)
        if (s.begin >= insertAt && !IsPhotoshopSegment(original, s))
            result.insert(result.end(), original.begin() + long(s.begin), original.begin() + long(s.end));
    result.insert(result.end(), original.begin() + long(scanStart), original.end());
    out.swap(result);
    return true;
}

bool CMetadataFileWriter::WriteImage(int64_t fileId, const char* path, const IptcPresetRecord& record,
                                     WriteResult* result)
{
    WriteResult unused;
    WriteResult& outcome = result ? *result : unused;
    outcome = WriteResult::kNothingTicked;
    bool anyText = false;
    for (int32_t row = 0; row < kFirstGpsRow; ++row)
        anyText = anyText || record.editFlags[row] != 0;
    if (!anyText || path == nullptr)
        return false;
    // The stamp before the read: the file must still be this one when the new one replaces it.
    CFileOps file(new CStringObject(path));
    CFileOps::Stamp stamp;
    std::vector<uint8_t> original;
    outcome = WriteResult::kUnreadable;
    if (!file.GetStamp(&stamp) || !ReadWhole(path, original))
        return false;
    std::vector<uint8_t> updated;
    outcome = WriteResult::kNotJpeg;
    if (!BuildFile(original, record, updated))
        return false;
    InfoPtr wanted = ReadTexts(updated);
    if (!wanted)
        return false;
    const std::vector<uint8_t> wantedBlock = PhotoshopBlock(wanted.get());
    std::vector<Segment> originalSegments;
    size_t originalScan = 0;
    WalkHeader(original, originalSegments, originalScan);

    CFileOps::ReplaceResult replace = CFileOps::ReplaceResult::kFailed;
    const bool replaced = file.ReplaceWith(
        updated.data(), updated.size(),
        [&](const char* temporary) {
            // The copy on the disk must give back the texts and the untouched picture data.
            std::vector<uint8_t> written;
            if (!ReadWhole(temporary, written) || written != updated)
                return false;
            InfoPtr got = ReadTexts(written);
            if (!got || PhotoshopBlock(got.get()) != wantedBlock)
                return false;
            const size_t tail = original.size() - originalScan;
            if (written.size() < tail ||
                !std::equal(original.begin() + long(originalScan), original.end(), written.end() - long(tail)))
                return false;
            if (BeforeRenameHook())
                BeforeRenameHook()(temporary);
            return true;
        },
        &stamp, &replace);
    if (!replaced) {
        switch (replace) {
        case CFileOps::ReplaceResult::kReadOnly:
            outcome = WriteResult::kReadOnly;
            break;
        case CFileOps::ReplaceResult::kLinked:
            outcome = WriteResult::kLinked;
            break;
        case CFileOps::ReplaceResult::kChanged:
            outcome = WriteResult::kChanged;
            break;
        case CFileOps::ReplaceResult::kDenied:
            outcome = WriteResult::kDenied;
            break;
        case CFileOps::ReplaceResult::kDiskFull:
            outcome = WriteResult::kDiskFull;
            break;
        default:
            outcome = WriteResult::kWriteFailed;
            break;
        }
        std::fprintf(stderr, "tovix: the texts could not be written into %s\n", path);
        return false;
    }
    outcome = WriteResult::kWritten;
    WIN32_FIND_DATAA found{};
    if (catalogue != nullptr && file.Exists(&found) == 1) {
        CScopedConnection session(catalogue, true);
        if (session.IsOpen())
            catalogue->SetFileWriteTime(session.get(), fileId, found.ftLastWriteTime);
    }
    return true;
}

std::vector<CMetadataFileWriter::Failure> CMetadataFileWriter::WriteAll(
    const std::vector<std::pair<int64_t, std::string>>& files, const IptcPresetRecord& record,
    CPendingWriteBacks& pending)
{
    std::vector<Failure> failures;
    for (const auto& [fileId, path] : files) {
        WriteResult result = WriteResult::kWritten;
        if (!WriteImage(fileId, path.c_str(), record, &result)) {
            if (const int32_t message = MessageId(result)) {
                failures.push_back({fileId, path, message});
                continue;   // told; still in the record until it is shown
            }
        }
        pending.Done(path);
    }
    return failures;
}

int32_t CMetadataFileWriter::MessageId(WriteResult result)
{
    switch (result) {
    case WriteResult::kWritten:
    case WriteResult::kNothingTicked:
        return 0;
    case WriteResult::kNotJpeg:
        return 1969;
    case WriteResult::kUnreadable:
        return 1676;
    case WriteResult::kReadOnly:
        return 1677;
    case WriteResult::kLinked:
        return 1678;
    case WriteResult::kChanged:
        return 1679;
    case WriteResult::kDenied:
        return 1968;
    case WriteResult::kDiskFull:
        return 1972;
    case WriteResult::kWriteFailed:
        return 1680;
    }
    return 1680;
}
