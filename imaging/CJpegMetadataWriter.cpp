/*
 * Turns an image-information record into the byte blocks a JPEG, Photoshop or JP2 writer embeds.
 * The Exif builder refills a shared entry list and the Photoshop builder a shared dataset list; a
 * serialiser then lays the list out big-endian. The combined, Exif-resource and JP2 builders call
 * these two and re-frame or join their results, so one writer object cannot run two builds at
 * once. Results leave through one helper as calloc blocks that the receiver releases with free; a
 * null result goes with a length of zero.
 */
#include "imaging/CJpegMetadataWriter.h"

#include "imaging/ImageInfo.h"
#include "imaging/IptcDatasetTable.h"
#include "imaging/MetadataText.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// TIFF field types, written as they stand into the directory entries.
constexpr uint16_t kAscii = 2, kShort = 3, kRational = 5, kSignedRational = 10;
constexpr char kDefaultSoftware[] = "Tovix 2.8";

// Pairs a nominal shutter time with its APEX time value, roughly -log2(seconds): 1/60 s counts as
// 6 although 2^-6 is 1/64.
struct ExposureStep
{
    // Compared for exact equality with the record's float, so it has to stay single precision.
    float seconds;
    int apex;
};
const ExposureStep kExposureTable[] = {
    {30.0f, -5}, {15.0f, -4}, {8.0f, -3}, {4.0f, -2}, {2.0f, -1}, {1.0f, 0}, {1.0f / 2, 1},
    {1.0f / 4, 2}, {1.0f / 8, 3}, {1.0f / 15, 4}, {1.0f / 30, 5}, {1.0f / 60, 6}, {0.008f, 7},
    {0.004f, 8}, {0.002f, 9}, {0.001f, 10}, {0.0005f, 11}};
// The index is the APEX aperture value, 2 log2(N) rounded to a whole stop: f/2.8 sits at index 3.
// Inserting or removing a value would shift the ones after it.
const float kFNumberTable[] = {1.0f, 1.4f, 2.0f, 2.8f, 4.0f, 5.6f, 8.0f, 11.0f, 16.0f, 22.0f, 32.0f};

// High byte first, as both the "MM" byte order of the Exif block and the Photoshop resources
// require. Bits above the sixteenth are dropped.
void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// A zero-filled block of at least the segment capacity holding bytes.
uint8_t* Hand(const std::vector<uint8_t>& bytes, size_t capacity, int32_t* length)
{
    // A capacity of 0 gives a block of exactly the content's size; a larger one leaves a zeroed
    // tail behind it.
    auto* block = static_cast<uint8_t*>(std::calloc(std::max(capacity, bytes.size()), 1));
    if (block == nullptr)
        return nullptr;
    if (!bytes.empty())
        std::memcpy(block, bytes.data(), bytes.size());
    // Reports the bytes in use, not the size of the block. On a failed allocation it stays
    // untouched, which is why the builders zero it first.
    if (length != nullptr)
        *length = int32_t(bytes.size());
    return block;
}

std::string TextOf(const char* area, size_t areaSize)
{
    return std::string(area, MetadataText::AreaLength(area, areaSize));
}

}  // namespace

CJpegMetadataWriter::CJpegMetadataWriter(ImageInfo* info) : record(info), segmentCapacity(kSegmentCapacity) {}

CJpegMetadataWriter::~CJpegMetadataWriter() = default;

void CJpegMetadataWriter::ToRational(double value, bool preferReciprocal, int64_t& numerator, int64_t& denominator)
{
    numerator = 0;
    denominator = 1;
    if (!std::isfinite(value) || value == 0.0)
        return;
    const double magnitude = std::fabs(value);
    // The values come from single floats, and through the catalogue, which keeps eight
    // decimals: agree to about seven significant digits or to those eight decimals (1/350 s
    // comes back as 0.00285714).
    auto close = [&](double candidate) {
        // For 0.00285714 the reciprocal rounds to 350, and 1/350 differs by about 2.9e-9. The
        // relative bound alone (5.7e-10) would refuse it; the absolute 6e-9 accepts it.
        return std::fabs(candidate - magnitude) <= std::max(magnitude * 2e-7, 6e-9);
    };
    if (preferReciprocal && magnitude < 1.0) {
        const double reciprocal = std::round(1.0 / magnitude);
        // The denominator must fit 32 unsigned bits. A value such as 0.3 fails the closeness test
        // against 1/3 and goes on to the decimals, where it becomes 3/10.
        if (reciprocal >= 1.0 && reciprocal <= 4294967295.0 && close(1.0 / reciprocal)) {
            numerator = value < 0 ? -1 : 1;
            denominator = int64_t(reciprocal);
            return;
        }
    }
    for (int64_t den = 1; den <= 100000; den *= 10) {
        const double num = std::round(magnitude * double(den));
        // The numerator has to fit a signed 32-bit field as well, and larger denominators would
        // only make it grow.
        if (num > 2147483647.0)
            break;
        // Without the lower limit a tiny value such as 1e-9 would be accepted as 0, because it
        // lies within the absolute tolerance.
        if (num >= 1.0 && close(num / double(den))) {
            numerator = int64_t(num);
            denominator = den;
            if (value < 0)
                numerator = -numerator;
            return;
        }
    }
    // Not a short decimal: the closest fraction with a large denominator that still fits.
    int64_t den = 1000000000;
    // For 3.14159274 the denominator drops from 1000000000 to 100000000, giving
    // 314159274/100000000.
    while (den > 1 && magnitude * double(den) > 2147483647.0)
        den /= 10;
    // Values too large even over a denominator of 1 are clamped to the greatest signed 32-bit
    // number.
    numerator = int64_t(std::min(std::round(magnitude * double(den)), 2147483647.0));
    denominator = den;
    if (value < 0)
        numerator = -numerator;
}

// The text must not be null. Once the list is full, further entries are dropped silently, as in
// the other two Add methods for entries.
void CJpegMetadataWriter::AddText(uint16_t tag, const char* text)
{
    if (entries.size() >= kMaxEntries)
        return;
    std::string value(text, MetadataText::Utf8CutLength(text, std::strlen(text), kMaxEntryText));
    // The count includes the closing zero, which is not part of the stored string; the serialiser
    // supplies it.
    entries.push_back({tag, kAscii, uint32_t(value.size() + 1), 0, 0, value});
}

void CJpegMetadataWriter::AddShort(uint16_t tag, int32_t value)
{
    if (entries.size() < kMaxEntries)
        entries.push_back({tag, kShort, 1, value, 0, {}});
}

// Both parts are held in 64 bits so that negative numerators and unsigned denominators up to
// 4294967295 fit alike; they are narrowed on writing.
void CJpegMetadataWriter::AddRational(uint16_t tag, bool isSigned, int64_t numerator, int64_t denominator)
{
    if (entries.size() < kMaxEntries)
        entries.push_back({tag, isSigned ? kSignedRational : kRational, 1, numerator, denominator, {}});
}

// Writes the directory in the order the entries were added and collects longer values in a second
// buffer, which is appended at the end. With 10 entries the value area starts at 8 + 2 + 120 + 4 =
// 134, counted from "MM".
std::vector<uint8_t> CJpegMetadataWriter::SerialiseExif() const
{
    std::vector<uint8_t> out;
    const uint32_t n = uint32_t(entries.size());
    out.insert(out.end(), {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0x00, 0x2A});
    // The directory follows directly on the eight-byte TIFF header.
    Put32(out, 8);
    Put16(out, n);
    // Offsets count from "MM"; the value area follows the directory and its zero link.
    uint32_t valueOffset = 8 + 2 + 12 * n + 4;
    std::vector<uint8_t> values;
    for (const Entry& e : entries) {
        Put16(out, e.tag);
        Put16(out, e.type);
        switch (e.type) {
        case kAscii:
            Put32(out, e.count);
            if (e.count <= 4) {
                // Up to four bytes live in the entry itself.
                uint8_t inline_[4] = {0, 0, 0, 0};
                // A count of at most 4 means at most three characters, so the last byte stays zero
                // and ends the text.
                std::memcpy(inline_, e.text.data(), e.text.size());
                out.insert(out.end(), inline_, inline_ + 4);
            } else {
                Put32(out, valueOffset + uint32_t(values.size()));
                values.insert(values.end(), e.text.begin(), e.text.end());
                values.push_back(0);
            }
            break;
        case kShort:
            Put32(out, 1);
            // A short is left-aligned in the four-byte value field: 6 is written as 00 06 00 00.
            Put32(out, uint32_t(e.value1 & 0xFFFF) << 16);
            break;
        case kRational:
        case kSignedRational:
            Put32(out, 1);
            Put32(out, valueOffset + uint32_t(values.size()));
            // A negative numerator becomes two's complement here, -1 being FF FF FF FF, as the
            // signed rational type expects.
            Put32(values, uint32_t(e.value1));
            Put32(values, uint32_t(e.value2));
            break;
        default:
            Put32(out, 0);
            Put32(out, 0);
        }
    }
    // The zero link says that no further directory follows; it is the last 4 in the starting value
    // offset.
    Put32(out, 0);
    out.insert(out.end(), values.begin(), values.end());
    return out;
}

// Zero numbers and empty texts in the record count as unset and mostly produce no entry; the
// software name falls back to a default and a few entries are written regardless. Returns null
// without a record, when the block exceeds one segment, or when allocation fails.
uint8_t* CJpegMetadataWriter::BuildExifSegment(int32_t* length)
{
    if (length != nullptr)
        *length = 0;
    if (record == nullptr)
        return nullptr;
    // The list outlives the call, and the resource, combined and JP2 builders all come through
    // here, so old entries must go first.
    entries.clear();
    const ImageInfo& r = *record;
    const std::string software = TextOf(r.software, sizeof r.software);
    AddText(305, software.empty() ? kDefaultSoftware : software.c_str());
    const std::string datum = TextOf(r.datum, sizeof r.datum);
    // A picture without a date gets none: the time of writing is not when it was taken.
    if (!datum.empty())
        AddText(36867, datum.c_str());
    int64_t num, den;
    if (r.ExposureTime != 0.0f) {
        // Exposure times prefer the reciprocal form, so 0.008 s is stored as 1/125.
        ToRational(r.ExposureTime, true, num, den);
        AddRational(33434, false, num, den);
        for (const ExposureStep& step : kExposureTable) {
            // Only an exact table time gets the APEX shutter value as well; 1/350 s is stored as
            // the exposure time alone.
            if (step.seconds == r.ExposureTime) {
                AddRational(37377, true, step.apex, 1);
                break;
            }
        }
    }
    if (r.ApertureFNumber != 0.0f) {
        int index = -1;
        for (int i = 0; i < int(sizeof kFNumberTable / sizeof kFNumberTable[0]); ++i)
            if (kFNumberTable[i] == r.ApertureFNumber)
                index = i;
        if (index >= 0) {
            AddRational(37378, false, index, 1);
        } else {
            // Off the table: the APEX aperture value 2 log2(N), to a hundredth.
            const double apex = 2.0 * std::log2(double(r.ApertureFNumber));
            // The field is unsigned, so f-numbers below 1 get no APEX value; the comparison also
            // rejects NaN and infinity. f/3.5 gives 3.6147 and is stored as 361/100.
            if (apex > 0.0 && apex < 1000.0)
                AddRational(37378, false, int64_t(std::lround(apex * 100)), 100);
        }
        ToRational(r.ApertureFNumber, false, num, den);
        AddRational(33437, false, num, den);
    }
    if (r.ExposureProgram != 0)
        AddShort(34850, r.ExposureProgram);
    if (r.flashused != 0)
        AddShort(37385, r.flashused);
    // The bound keeps the value times 1000 within a signed 32-bit numerator. A bias of -0.33 is
    // stored as -330/1000.
    if (r.ExposureBias != 0.0f && std::isfinite(r.ExposureBias) && std::fabs(r.ExposureBias) < 2e6f)
        AddRational(37380, true, std::lround(double(r.ExposureBias) * 1000.0), 1000);
    if (r.Whitebalance != 0)
        AddShort(37384, r.Whitebalance);
    if (r.Brightness != 0.0f) {
        ToRational(r.Brightness, false, num, den);
        AddRational(37379, true, num, den);
    }
    if (r.FocalLength != 0.0f) {
        ToRational(r.FocalLength, false, num, den);
        AddRational(37386, false, num, den);
    }
    if (r.Distance != 0.0f) {
        ToRational(r.Distance, false, num, den);
        AddRational(37382, false, num, den);
    }
    if (r.MeteringMode != 0)
        AddShort(37383, r.MeteringMode);
    if (r.ISOequivalent != 0)
        AddShort(34855, r.ISOequivalent);
    // These two are constants, not taken from the record; orientation 1 is the upright one.
    AddShort(259, 6);
    AddShort(274, 1);
    const std::string make = TextOf(r.cameramake, sizeof r.cameramake);
    if (!make.empty())
        AddText(271, make.c_str());
    const std::string model = TextOf(r.cameramodel, sizeof r.cameramodel);
    if (!model.empty())
        AddText(272, model.c_str());
    const std::string artist = TextOf(r.author_creator, sizeof r.author_creator);
    if (!artist.empty())
        AddText(315, artist.c_str());
    const std::string copyright = TextOf(r.copyright_notice, sizeof r.copyright_notice);
    if (!copyright.empty())
        AddText(33432, copyright.c_str());
    AddShort(40961, r.colorspace);
    AddRational(282, false, 300, 1);
    AddRational(283, false, 300, 1);
    AddShort(296, 1);
    AddText(36864, "0220");

    std::vector<uint8_t> bytes = SerialiseExif();
    // An oversized block is refused whole rather than cut, since a cut would leave entries
    // pointing past its end.
    if (bytes.size() > kMaxSegmentPayload)
        return nullptr;
    return Hand(bytes, segmentCapacity, length);
}

// Adds a record 2 text. The limit is one byte short of the maximum to leave room for the zero
// byte; datasets beyond the list's capacity are dropped silently.
void CJpegMetadataWriter::AddDataset(uint8_t number, const char* text)
{
    if (datasets.size() >= kMaxDatasets)
        return;
    std::string data(text, MetadataText::Utf8CutLength(text, std::strlen(text), kMaxDatasetData - 1));
    data.push_back('\0');   // texts are written with their zero byte
    datasets.push_back({2, number, data});
}

std::vector<uint8_t> CJpegMetadataWriter::SerialisePhotoshop(bool padToEven) const
{
    // Header, resource 1028 header, pad, resource 1034, final pad.
    constexpr size_t kFixed = 14 + 12 + 1 + 14 + 1;
    std::vector<uint8_t> stream;
    for (const Dataset& d : datasets) {
        // Record 2 datasets are raised to an even length; the character-set marker stays as
        // IPTC defines it.
        const bool pad = d.record == 2 && (d.data.size() & 1);
        // The size written includes the pad: "lake" with its zero is 5 bytes and is stored as 6,
        // while "sea" with its zero is 4 and needs none.
        size_t size = d.data.size() + (pad ? 1 : 0);
        // The 5 is the dataset header. Skipping instead of stopping lets a later, shorter dataset
        // still use the remaining room.
        if (kFixed + stream.size() + 5 + size > kMaxSegmentPayload)
            continue;   // does not fit one segment: left out
        stream.push_back(0x1C);
        stream.push_back(d.record);
        stream.push_back(d.number);
        Put16(stream, uint32_t(size));
        stream.insert(stream.end(), d.data.begin(), d.data.end());
        if (pad)
            stream.push_back(0);
    }
    std::vector<uint8_t> out;
    const char header[] = "Photoshop 3.0";
    // Thirteen characters and the terminating zero of the literal.
    out.insert(out.end(), header, header + 14);
    out.insert(out.end(), {'8', 'B', 'I', 'M'});
    Put16(out, 1028);
    // An empty resource name: a zero length byte and its pad.
    Put16(out, 0);
    Put32(out, uint32_t(stream.size()));
    out.insert(out.end(), stream.begin(), stream.end());
    // A record 2 dataset takes 5 header bytes plus even data, so an odd number of them makes the
    // stream odd. The pad is not counted in the size above.
    if (stream.size() & 1)
        out.push_back(0);
    out.insert(out.end(), {'8', 'B', 'I', 'M'});
    Put16(out, 1034);
    Put16(out, 0);
    // A one-byte resource and its pad byte.
    Put32(out, 1);
    out.push_back(uint8_t(record->copyrightflag & 1));
    out.push_back(0);
    if (padToEven && (out.size() & 1))
        out.push_back(0);
    return out;
}

uint8_t* CJpegMetadataWriter::BuildPhotoshopSegment(int32_t* length, bool padToEven)
{
    if (length != nullptr)
        *length = 0;
    if (record == nullptr)
        return nullptr;
    // The character set must come before the texts it describes. It and the urgency bypass
    // AddDataset, which would append a zero byte to them.
    datasets.clear();
    const auto* base = reinterpret_cast<const char*>(record);
    // The texts are UTF-8: the coded character set dataset says so to other readers.
    datasets.push_back({1, 90, std::string("\x1b%G")});
    // No urgency set, no dataset: a zero byte would read as an urgency of its own.
    if (record->urgency != 0)
        datasets.push_back({2, 10, std::string(1, char(record->urgency))});
    for (size_t i = 0; i < IptcDatasetTable::kDatasetCount; ++i) {
        const IptcDatasetTable::Dataset& d = IptcDatasetTable::kDatasets[i];
        if (d.kind == IptcDatasetTable::Kind::Urgency)
            continue;
        // The table gives the text's place as a byte offset into the record; the extra byte is the
        // room for the terminator.
        const std::string text = TextOf(base + d.offset, d.maxBytes + 1);
        if (text.empty())
            continue;
        if (d.number == 25 && text.find(',') != std::string::npos) {
            // One dataset per keyword.
            size_t start = 0;
            for (;;) {
                const size_t comma = text.find(',', start);
                // "sea, , sky" gives two datasets, "sea" and "sky": blanks around a part are
                // trimmed and empty parts skipped.
                const std::string part = MetadataText::TrimBlanks(
                    text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
                if (!part.empty())
                    AddDataset(25, part.c_str());
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
        } else {
            AddDataset(d.number, text.c_str());
        }
    }
    return Hand(SerialisePhotoshop(padToEven), segmentCapacity, length);
}

// Writes the profile as a single chunk, and gives null when there is no profile or it does not fit
// one segment.
uint8_t* CJpegMetadataWriter::BuildIccSegment(int32_t* length)
{
    if (length != nullptr)
        *length = 0;
    if (record == nullptr || record->IccProfileData == nullptr || record->IccProfileSize <= 0)
        return nullptr;
    const size_t size = size_t(record->IccProfileSize);
    if (14 + size > kMaxSegmentPayload)
        return nullptr;   // more than one chunk can carry
    std::vector<uint8_t> out;
    const char id[] = "ICC_PROFILE";
    out.insert(out.end(), id, id + 12);
    // Chunk number 1 of a total of 1; with the 12-byte identifier this makes the 14 bytes counted
    // above.
    out.push_back(1);
    out.push_back(1);
    out.insert(out.end(), record->IccProfileData, record->IccProfileData + size);
    return Hand(out, segmentCapacity, length);
}

// A bare image resource without the "Photoshop 3.0" header. Its size field has 32 bits, so the
// limit of one JPEG segment is not applied.
uint8_t* CJpegMetadataWriter::BuildIccResource(int32_t* length)
{
    if (length != nullptr)
        *length = 0;
    if (record == nullptr || record->IccProfileData == nullptr || record->IccProfileSize <= 0)
        return nullptr;
    const size_t size = size_t(record->IccProfileSize);
    std::vector<uint8_t> out{'8', 'B', 'I', 'M'};
    Put16(out, 1039);
    Put16(out, 0);
    Put32(out, uint32_t(size));
    out.insert(out.end(), record->IccProfileData, record->IccProfileData + size);
    // Resource data are padded to an even length, but the size field keeps the true length.
    if (size & 1)
        out.push_back(0);
    return Hand(out, segmentCapacity, length);
}

uint8_t* CJpegMetadataWriter::BuildExifResource(int32_t* length)
{
    if (length != nullptr)
        *length = 0;
    int32_t exifLength = 0;
    uint8_t* exif = BuildExifSegment(&exifLength);
    // Six bytes are "Exif" and its two zeros, which the resource leaves out; nothing beyond them
    // means nothing to store.
    if (exif == nullptr || exifLength <= 6) {
        std::free(exif);
        return nullptr;
    }
    const uint32_t size = uint32_t(exifLength - 6);
    std::vector<uint8_t> out{'8', 'B', 'I', 'M'};
    Put16(out, 1058);
    Put16(out, 0);
    Put32(out, size);
    out.insert(out.end(), exif + 6, exif + exifLength);
    if (size & 1)
        out.push_back(0);
    std::free(exif);
    return Hand(out, segmentCapacity, length);
}

uint8_t* CJpegMetadataWriter::BuildCombinedSegments(int32_t* length)
{
    if (length != nullptr)
        *length = 0;
    std::vector<uint8_t> out;
    // Takes over the payload and frees it whether or not it was used; a null one adds nothing, so
    // a failed Exif block does not hold back the Photoshop segment.
    auto append = [&](uint8_t marker, uint8_t* payload, int32_t size) {
        if (payload != nullptr && size > 0) {
            out.push_back(0xFF);
            out.push_back(marker);
            // The segment length counts its own two bytes but not the marker: a payload of 100 is
            // written as 102.
            Put16(out, uint32_t(size + 2));
            out.insert(out.end(), payload, payload + size);
        }
        std::free(payload);
    };
    int32_t size = 0;
    uint8_t* exif = BuildExifSegment(&size);
    append(0xE1, exif, size);
    size = 0;
    uint8_t* photoshop = BuildPhotoshopSegment(&size, true);
    append(0xED, photoshop, size);
    if (out.empty())
        return nullptr;
    return Hand(out, segmentCapacity, length);
}

uint8_t* CJpegMetadataWriter::BuildJp2MetadataBoxes(int32_t* length)
{
    if (length != nullptr)
        *length = 0;
    static const uint8_t kExifId[16] = {'J', 'p', 'g', 'T', 'i', 'f', 'f', 'E', 'x', 'i', 'f', '-', '>', 'J', 'P', '2'};
    static const uint8_t kIptcId[16] = {0x33, 0xC7, 0xA4, 0xD2, 0xB8, 0x1D, 0x47, 0x23,
                                        0xA0, 0xBA, 0xF1, 0xA3, 0xE0, 0x97, 0xAD, 0x38};
    std::vector<uint8_t> out;
    auto box = [&](const uint8_t* id, const uint8_t* data, size_t size) {
        // The box length covers itself, the type and the identifier: 100 data bytes give 124.
        Put32(out, uint32_t(8 + 16 + size));
        out.insert(out.end(), {'u', 'u', 'i', 'd'});
        out.insert(out.end(), id, id + 16);
        out.insert(out.end(), data, data + size);
    };
    int32_t size = 0;
    uint8_t* exif = BuildExifSegment(&size);
    if (exif != nullptr && size > 6)
        box(kExifId, exif + 6, size_t(size - 6));   // the TIFF structure without "Exif" and its zeros
    std::free(exif);
    size = 0;
    uint8_t* photoshop = BuildPhotoshopSegment(&size, false);
    // "Photoshop 3.0" and its zero (14 bytes), then resource 1028: "8BIM", id, empty name,
    // 32-bit size, the datasets.
    constexpr size_t kStreamAt = 14 + 12;
    if (photoshop != nullptr && size_t(size) > kStreamAt) {
        const uint8_t* p = photoshop + kStreamAt - 4;
        const size_t stream = (size_t(p[0]) << 24) | (size_t(p[1]) << 16) | (size_t(p[2]) << 8) | p[3];
        if (stream > 0 && kStreamAt + stream <= size_t(size))
            box(kIptcId, photoshop + kStreamAt, stream);
    }
    std::free(photoshop);
    if (out.empty())
        return nullptr;
    return Hand(out, 0, length);
}
