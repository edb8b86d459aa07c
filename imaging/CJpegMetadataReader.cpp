#include "imaging/CJpegMetadataReader.h"

#include "imaging/CXmpMetadata.h"
#include "imaging/ImageInfo.h"
#include "imaging/IptcDatasetTable.h"
#include "imaging/MetadataNumbers.h"
#include "imaging/MetadataText.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Bytes per component by TIFF type code 1..12.
constexpr int kFormatSize[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
constexpr int kMaxDirectoryDepth = 32;   // with the visited set this bounds the recursion

constexpr char kXmpIdentifier[] = "http://ns.adobe.com/xap/1.0/";   // 28 characters + zero

int32_t ToInt(double v)
{
    return MetadataNumbers::ClampToInt(v);
}

float ToFloat(double v)
{
    return MetadataNumbers::ClampToFloat(v);
}

// The Exif unit code as the length of the unit in inches; false leaves the field unchanged.
bool UnitLength(int32_t code, float& length)
{
    switch (code) {
    case 1:
    case 2: length = 1.0f; return true;
    case 3: length = 0.3937008f; return true;
    case 4: length = 0.03937008f; return true;
    case 5: length = 0.00003937008f; return true;
    default: return false;
    }
}

}  // namespace

// Where the segment bytes come from: a file or a memory block.
class CJpegMetadataReader::Source
{
public:
    virtual ~Source() = default;
    virtual int Get() = 0;                              // next byte or -1
    virtual bool Read(uint8_t* out, size_t count) = 0;  // exactly count bytes
};

namespace {
// Borrows the open file and never closes it; reading starts at the file's current position.
class FileSource final : public CJpegMetadataReader::Source
{
public:
    explicit FileSource(std::FILE* f) : file(f) {}
    int Get() override { return std::fgetc(file); }
    bool Read(uint8_t* out, size_t count) override { return std::fread(out, 1, count, file) == count; }

private:
    std::FILE* file;
};

// Borrows the block, which has to outlive the read. The position never passes the size, so the
// subtraction in Read cannot wrap, and a request that does not fit copies nothing and leaves the
// position where it was.
class MemorySource final : public CJpegMetadataReader::Source
{
public:
    MemorySource(const uint8_t* d, size_t n) : data(d), size(n) {}
    int Get() override { return pos < size ? data[pos++] : -1; }
    bool Read(uint8_t* out, size_t count) override
    {
        if (count > size - pos)
            return false;
        if (count > 0)
            std::memcpy(out, data + pos, count);
        pos += count;
        return true;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};
}  // namespace

// State shared by the directories of one Exif block. Offsets in the data count from the TIFF
// header at tiff, not from the start of the segment, and visited holds the directory offsets
// already entered, so that linked directories cannot send the walk round in circles.
struct CJpegMetadataReader::ExifWalk
{
    const uint8_t* tiff;
    size_t length;
    std::vector<size_t> visited;
};

// Without a record from the caller the reader makes its own and remembers that it must release it;
// a caller's record is filled in place and left alone by the destructor.
CJpegMetadataReader::CJpegMetadataReader(ImageInfo* info, int32_t readXmpFlag,
                                         const CXmpIptcAssignmentTable* table)
    : record(info), exifImageWidth(0), motorola(0), sections{}, sectionCount(0), ownsRecord(0),
      readXmp(readXmpFlag), assignments(table)
{
    lastError[0] = '\0';
    if (record == nullptr) {
        record = NewImageInfo();
        if (record == nullptr)
            throw std::bad_alloc();
        ownsRecord = 1;
    }
}

CJpegMetadataReader::~CJpegMetadataReader()
{
    for (int32_t i = 0; i < sectionCount; ++i)
        delete[] sections[i].data;
    if (ownsRecord) {
        // The reader never copies the thumbnail: its pointer is into buffers, not a heap block.
        record->ThumbnailData = nullptr;
        record->ThumbnailSize = 0;
        DiscardImageInfo(record);
    }
}

// Keeps only the latest message, cut to the buffer size. It does not stop anything by itself: some
// callers return false afterwards, while others, such as the orientation check, note the problem
// and carry on.
void CJpegMetadataReader::Fail(const char* message)
{
    std::snprintf(lastError, sizeof lastError, "%s", message);
}

// Byte order follows motorola, which ParseExif sets from the block's alignment mark, so this is
// meant for Exif data only. The bytes 01 02 give 0x0102 when it is set and 0x0201 otherwise. JPEG
// and Photoshop fields are big-endian whatever the Exif order and go through Get16Be and Get32Be.
uint32_t CJpegMetadataReader::Get16(const uint8_t* p) const
{
    return motorola ? (uint32_t(p[0]) << 8) | p[1] : (uint32_t(p[1]) << 8) | p[0];
}

uint32_t CJpegMetadataReader::Get32(const uint8_t* p) const
{
    return motorola ? Get32Be(p) : (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

bool CJpegMetadataReader::ReadFile(std::FILE* file)
{
    if (file == nullptr)
        return false;
    FileSource source(file);
    return ReadSegments(source);
}

bool CJpegMetadataReader::ReadMemory(const uint8_t* data, size_t size)
{
    if (data == nullptr)
        return false;
    MemorySource source(data, size);
    return ReadSegments(source);
}

// Frees the newest segment and gives its slot back, so that it no longer counts towards
// kMaxSections. At least one section must exist, and nothing in the record may point into its
// buffer.
void CJpegMetadataReader::DropLastSection()
{
    --sectionCount;
    delete[] sections[sectionCount].data;
    sections[sectionCount] = Section{};
}

// Runs once the scan marker is reached, when the segments before it have been parsed. A field that
// another source has already filled keeps its text, wherever that source stood relative to the
// Exif segment.
void CJpegMetadataReader::ApplyExifCredits()
{
    auto fill = [](char* area, size_t maxBytes, const std::string& text) {
        if (area[0] == '\0' && !text.empty())
            MetadataText::StoreText(area, maxBytes, reinterpret_cast<const uint8_t*>(text.data()),
                                    text.size());
    };
    fill(record->author_creator, 31, exifArtist);
    fill(record->copyright_notice, 127, exifCopyright);
}

// Returns true only when a scan marker is reached. Values stored before a failure stay in the
// record, but the held-back Exif credits are then not applied.
bool CJpegMetadataReader::ReadSegments(Source& source)
{
    if (source.Get() != 0xFF || source.Get() != 0xD8)
        return false;
    bool haveComment = false;
    for (;;) {
        if (sectionCount >= kMaxSections) {
            Fail("Too many sections in jpg file");
            return false;
        }
        int marker = 0;
        // Up to six 0xFF bytes may come before the marker code, since JPEG allows fill bytes
        // there; a seventh ends the read without a message.
        for (int a = 0;; ++a) {
            marker = source.Get();
            if (marker < 0) {
                Fail("Premature end of file?");
                return false;
            }
            if (marker != 0xFF)
                break;
            if (a >= 6)
                return false;
        }
        int high = source.Get();
        int low = source.Get();
        if (high < 0 || low < 0) {
            Fail("Premature end of file?");
            return false;
        }
        // The stored length counts its own two bytes, so a value of 16 means 14 bytes of payload,
        // and a value below 2 would make the later subtraction wrap around.
        const size_t itemLength = (size_t(high) << 8) | size_t(low);
        if (itemLength < 2) {
            Fail("invalid marker");
            return false;
        }
        uint8_t* data = new (std::nothrow) uint8_t[itemLength];
        if (data == nullptr) {
            Fail("Could not allocate memory");
            return false;
        }
        data[0] = uint8_t(high);
        data[1] = uint8_t(low);
        // The buffer is registered before its content is read, so the destructor frees it even
        // when the read fails halfway.
        sections[sectionCount] = Section{data, marker, int32_t(itemLength)};
        ++sectionCount;
        if (!source.Read(data + 2, itemLength - 2)) {
            Fail("Premature end of file?");
            return false;
        }
        uint8_t* payload = data + 2;
        const size_t length = itemLength - 2;

        switch (marker) {
        case 0xD9:
            return false;
        case 0xDA:
            ApplyExifCredits();
            return true;   // the scan itself is not read
        case 0xE0:
            DropLastSection();
            break;
        case 0xE1:
            if (length >= 4 && std::memcmp(payload, "Exif", 4) == 0) {
                // This section is kept because the walk may leave ThumbnailData pointing into it.
                record->IsExif = ParseExif(payload, length) ? 1 : 0;
            } else if (readXmp == 1 && length >= sizeof kXmpIdentifier &&
                       std::memcmp(payload, kXmpIdentifier, sizeof kXmpIdentifier) == 0) {
                // The array size includes the closing zero, which is also part of the segment, so
                // the packet starts at payload byte 29.
                ApplyXmpPacket(payload + sizeof kXmpIdentifier, length - sizeof kXmpIdentifier);
            } else {
                DropLastSection();
            }
            break;
        case 0xE2:
            ParseIccChunk(payload, length);
            break;
        case 0xED:
            ParsePhotoshopResources(payload, length, true);
            break;
        case 0xFE:
            if (haveComment) {
                DropLastSection();
            } else {
                haveComment = true;
                ParseComment(payload, length);
            }
            break;
        default:
            // The codes C0 to CF are frame headers except for C4 (Huffman tables), C8 (reserved)
            // and CC (arithmetic coding conditions), whose payloads have a different layout.
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
                ParseFrameHeader(payload, length, marker);
            break;
        }
    }
}

// The payload holds the sample precision, a two-byte height, a two-byte width and the component
// count. For 08 04 38 07 80 03 the height is 0x0438 = 1080, the width is 0x0780 = 1920 and the
// three components set iscolor to 1.
void CJpegMetadataReader::ParseFrameHeader(const uint8_t* payload, size_t length, int marker)
{
    if (length < 6)
        return;
    record->orig_hoehe = int32_t(Get16Be(payload + 1));
    record->orig_breite = int32_t(Get16Be(payload + 3));
    record->iscolor = payload[5] == 3 ? 1 : 0;
    record->process = marker;
}

// Takes at most 198 bytes, which fit the local buffer because the output never grows beyond the
// input. A carriage return directly before a line feed is dropped; a lone one becomes a question
// mark, like other control characters apart from tab and line feed.
void CJpegMetadataReader::ParseComment(const uint8_t* payload, size_t length)
{
    const size_t n = std::min<size_t>(length, 198);
    uint8_t text[200];
    size_t out = 0;
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = payload[i];
        if (c == '\r' && i + 1 < n && payload[i + 1] == '\n')
            continue;
        text[out++] = (c > 31 || c == '\n' || c == '\t') ? c : '?';
    }
    MetadataText::StoreText(record->comments, sizeof record->comments - 1, text, out);
}

// Builds the joined profile in a new block and swaps it in only when complete, so a failed
// allocation or a total above INT32_MAX leaves the old profile untouched. The block comes from
// malloc to match the free below, and the bytes are copied, so the source buffer may go away
// afterwards.
void CJpegMetadataReader::AppendIccProfile(const uint8_t* bytes, size_t length)
{
    const size_t old = record->IccProfileData != nullptr ? size_t(std::max(record->IccProfileSize, 0)) : 0;
    if (length > size_t(INT32_MAX) - old)
        return;
    auto* block = static_cast<uint8_t*>(std::malloc(old + length > 0 ? old + length : 1));
    if (block == nullptr)
        return;
    if (old > 0)
        std::memcpy(block, record->IccProfileData, old);
    if (length > 0)
        std::memcpy(block + old, bytes, length);
    std::free(record->IccProfileData);
    record->IccProfileData = block;
    record->IccProfileSize = int32_t(old + length);
}

namespace {
// Reads the colour space signature at bytes 16 to 19 of the ICC header. The result is 1 for RGB, 2
// for CMYK and 3 for grey, with 0 for anything else or for data too short to hold the signature.
int16_t ColourSpaceOfProfile(const uint8_t* profile, size_t size)
{
    if (size < 20)
        return 0;
    const char* space = reinterpret_cast<const char*>(profile + 16);
    if (MetadataText::EqualsNoCase(space, "RGB", 3))
        return 1;
    if (std::memcmp(space, "CMYK", 4) == 0)
        return 2;
    if (std::memcmp(space, "GRAY", 4) == 0)
        return 3;
    return 0;
}
}  // namespace

void CJpegMetadataReader::ParseIccChunk(const uint8_t* payload, size_t length)
{
    const void* zero = std::memchr(payload, 0, length);
    const size_t idLength = zero != nullptr ? size_t(static_cast<const uint8_t*>(zero) - payload) : length;
    // The length is compared first, so the text comparison never looks at more bytes than the
    // payload has.
    if (idLength != 11 || !MetadataText::EqualsNoCase(reinterpret_cast<const char*>(payload), "ICC_PROFILE", 11)) {
        record->colorspace = 0;
        return;
    }
    // Behind the identifier: its zero byte, the chunk's sequence number and the chunk count.
    if (length < idLength + 3)
        return;
    // Has to be determined before the append. A large profile is spread over several segments and
    // only the first piece carries the ICC header, so the colour space is taken once and later
    // pieces are just added in file order.
    const bool first = record->IccProfileData == nullptr || record->IccProfileSize <= 0;
    AppendIccProfile(payload + idLength + 3, length - idLength - 3);
    if (first && record->IccProfileData != nullptr)
        record->colorspace = ColourSpaceOfProfile(record->IccProfileData, size_t(record->IccProfileSize));
}

// Input that does not begin with the packet header is ignored without a message. The packet is
// parsed into a temporary object, which then transfers its values to the record using the
// assignment table given to the constructor.
void CJpegMetadataReader::ApplyXmpPacket(const uint8_t* packet, size_t length)
{
    if (length < 9 || std::memcmp(packet, "<?xpacket", 9) != 0)
        return;
    CXmpMetadata xmp(nullptr, assignments);
    xmp.ParsePacket(reinterpret_cast<const char*>(packet), int64_t(length));
    xmp.ApplyToImageInfo(record);
}

// The caller must make sure that v has all bytes of one component, up to eight for formats 5, 10
// and 12. A rational is numerator over denominator, so 1 and 125 give 0.008, and a zero
// denominator yields 0 instead of a division by zero.
double CJpegMetadataReader::ConvertNumber(const uint8_t* v, int format) const
{
    switch (format) {
    case 1: return v[0];
    case 6: return int8_t(v[0]);
    case 3: return Get16(v);
    // Going through the 16-bit type restores the sign: 0xFFFF becomes -1, not 65535.
    case 8: return int16_t(uint16_t(Get16(v)));
    case 4: return Get32(v);
    case 9: return int32_t(Get32(v));
    case 5: {
        uint32_t den = Get32(v + 4);
        return den == 0 ? 0.0 : double(Get32(v)) / double(den);
    }
    case 10: {
        int32_t den = int32_t(Get32(v + 4));
        return den == 0 ? 0.0 : double(int32_t(Get32(v))) / double(den);
    }
    case 11: {
        uint32_t bits = Get32(v);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    case 12: {
        uint64_t first = Get32(v), second = Get32(v + 4);
        // Get32 fixes the order inside each half, but which half comes first also depends on the
        // byte order: the high half leads in big-endian data.
        uint64_t bits = motorola ? (first << 32) | second : (second << 32) | first;
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    default:
        return 0.0;   // ASCII and undefined
    }
}

// Expects the six-byte Exif identifier in front of the TIFF header and is used for both the APP1
// segment and Photoshop resource 1058. The payload must stay allocated after the call, because the
// thumbnail is recorded as a pointer into it.
bool CJpegMetadataReader::ParseExif(const uint8_t* payload, size_t length)
{
    record->flashused = 0;
    std::memset(record->comments, 0, sizeof record->comments);
    exifImageWidth = 0;
    if (payload == nullptr || length < 6 || std::memcmp(payload, "Exif\0\0", 6) != 0) {
        Fail("Incorrect Exif header");
        return false;
    }
    ExifWalk walk{payload + 6, length - 6, {}};
    if (walk.length < 8) {
        Fail("Invalid Exif start (1)");
        return false;
    }
    if (std::memcmp(walk.tiff, "II", 2) == 0) {
        motorola = 0;
    } else if (std::memcmp(walk.tiff, "MM", 2) == 0) {
        motorola = 1;
    } else {
        Fail("Invalid Exif alignment marker.");
        return false;
    }
    // This check comes after the byte order is set because 42 is itself stored in that order: 2A
    // 00 behind II, 00 2A behind MM.
    if (Get16(walk.tiff + 2) != 42) {
        Fail("Invalid Exif start (1)");
        return false;
    }
    // Editing programs often put the first directory behind other data: any place behind the
    // header where a directory count fits is valid.
    const uint32_t firstOffset = Get32(walk.tiff + 4);
    // The length was checked to be at least 8 above, so subtracting 2 cannot wrap.
    if (firstOffset < 8 || firstOffset > walk.length - 2) {
        Fail("Suspicious offset of first IFD value");
        return false;
    }
    if (!WalkDirectory(walk, firstOffset, 0, false))
        return false;
    // Pixels divided by pixels per unit, times the unit's length in inches, gives the sensor width
    // in inches. With 3000 pixels, a resolution of 1200 and centimetres (0.3937008) the result is
    // about 0.984. It has to wait for the whole walk, as the three values may come in any order.
    if (record->FocalplaneXRes != 0.0f)
        record->CCDWidth = ToFloat(double(exifImageWidth) * record->FocalplaneUnits / record->FocalplaneXRes);
    return true;
}

// Reads one directory, then follows its subdirectories and the link to the next one. A false
// result means that this directory was given up; fields set from its earlier entries remain.
bool CJpegMetadataReader::WalkDirectory(ExifWalk& walk, size_t dirOffset, int depth, bool thumbnailDirectory)
{
    // A directory already walked (a link loop) or a chain deeper than any real file ends here.
    if (depth > kMaxDirectoryDepth ||
        std::find(walk.visited.begin(), walk.visited.end(), dirOffset) != walk.visited.end())
        return true;
    // Entered before any link is followed, so that a directory pointing to itself is caught too.
    walk.visited.push_back(dirOffset);

    const uint8_t* tiff = walk.tiff;
    const size_t length = walk.length;
    if (dirOffset > length || length - dirOffset < 2) {
        Fail("Illegally sized directory");
        return false;
    }
    const size_t entries = Get16(tiff + dirOffset);
    // A directory is a two-byte count followed by 12-byte entries, so three entries need 38 bytes.
    // Once this holds, the entry reads in the loop and the link position behind them stay inside
    // the block.
    if (2 + 12 * entries > length - dirOffset) {
        Fail("Illegally sized directory");
        return false;
    }
    uint32_t thumbnailOffset = 0, thumbnailLength = 0;
    for (size_t i = 0; i < entries; ++i) {
        const uint8_t* entry = tiff + dirOffset + 2 + 12 * i;
        const uint32_t tag = Get16(entry);
        const uint32_t format = Get16(entry + 2);
        const uint32_t components = Get32(entry + 4);
        if (format < 1 || format > 12) {
            Fail("Illegal format code in EXIF dir");
            return false;
        }
        // Computed in 64 bits, since a component count near the 32-bit limit times eight would
        // otherwise wrap to a small number and pass the range check.
        const uint64_t byteCount = uint64_t(components) * kFormatSize[format];
        const uint8_t* value = entry + 8;
        // Values of up to four bytes sit in the entry itself; larger ones are replaced by an
        // offset. Two 16-bit numbers are stored inline, while a single rational takes eight bytes
        // and is stored elsewhere.
        if (byteCount > 4) {
            const uint32_t offset = Get32(entry + 8);
            if (offset > length || byteCount > length - offset) {
                Fail("Illegal pointer offset value in EXIF.");
                return false;
            }
            value = tiff + offset;
        }
        // The first component as a number; 0 when the entry holds no whole component.
        const double number = byteCount >= uint64_t(kFormatSize[format]) && components > 0
                                  ? ConvertNumber(value, int(format)) : 0.0;
        const size_t textLength = size_t(std::min<uint64_t>(byteCount, 65536));
        auto text = [&](char* area, size_t maxBytes) {
            MetadataText::StoreText(area, maxBytes, value, std::min(textLength, maxBytes));
        };
        // The directories behind the first describe the embedded thumbnail: its orientation,
        // size or resolution are not the picture's.
        if (thumbnailDirectory && tag != 259 && tag != 513 && tag != 514)
            continue;
        switch (tag) {
        case 259: record->jpgformat = ToInt(number); break;
        case 271: text(record->cameramake, 31); break;
        case 272: text(record->cameramodel, 39); break;
        case 274:
            record->orientation = ToInt(number);
            if (record->orientation < 1 || record->orientation > 8) {
                record->orientation = 0;
                Fail("Undefined rotation value");
            }
            break;
        case 282: record->Xresolution = ToFloat(number); break;
        case 283: record->Yresolution = ToFloat(number); break;
        case 296: UnitLength(ToInt(number), record->ResolutionUnit); break;
        case 305: text(record->software, 63); break;
        // Kept aside rather than written to the record, so that ApplyExifCredits can give
        // precedence to text from other segments.
        case 315: exifArtist.assign(reinterpret_cast<const char*>(value), std::min<size_t>(textLength, 64)); break;
        case 33432:
            exifCopyright.assign(reinterpret_cast<const char*>(value), std::min<size_t>(textLength, 256));
            break;
        // Offset and length are only collected here and checked together after the loop, as either
        // may come first. Negative values become 0, which counts as absent.
        case 513: thumbnailOffset = uint32_t(std::max(ToInt(number), 0)); break;
        case 514: thumbnailLength = uint32_t(std::max(ToInt(number), 0)); break;
        case 33434: record->ExposureTime = ToFloat(number); break;
        case 33437: record->ApertureFNumber = ToFloat(number); break;
        case 34850: record->ExposureProgram = ToInt(number); break;
        case 34853: {
            const uint32_t offset = Get32(entry + 8);
            if (offset < length)
                ReadGpsDirectory(walk, offset);
            break;
        }
        // Old cameras stored a speed code below 10 here; real speeds (phones go down to
        // ISO 25) are taken as they are.
        case 34855: record->ISOequivalent = ToInt(number < 10 ? number * 200 : number); break;
        case 36864: text(record->version, 4); break;
        case 36867: text(record->datum, 19); break;
        case 37122: record->CompressionLevel = ToInt(number); break;
        // The shutter speed is stored as a base-2 logarithm, so 7 means 1/128 second. It is only a
        // substitute: a direct exposure time in tag 33434 wins, whether it comes before or after.
        case 37377:
            if (record->ExposureTime == 0.0f)
                record->ExposureTime = ToFloat(1.0 / std::exp(number * std::log(2.0)));
            break;
        // The aperture is stored as twice the base-2 logarithm of the f-number, so a value of 4
        // gives 2 to the power of 2, or f/4. As with the exposure time, a direct f-number takes
        // precedence.
        case 37378:
        case 37381:
            if (record->ApertureFNumber == 0.0f)
                record->ApertureFNumber = ToFloat(std::exp(number * std::log(2.0) * 0.5));
            break;
        case 37379: record->Brightness = ToFloat(number); break;
        case 37380: record->ExposureBias = ToFloat(number); break;
        case 37382: record->Distance = ToFloat(number); break;
        case 37383: record->MeteringMode = ToInt(number); break;
        case 37384: record->Whitebalance = ToInt(number); break;
        case 37385: record->flashused = ToInt(number) & 0x7F; break;
        case 37386: record->FocalLength = ToFloat(number); break;
        case 37510: {
            if (textLength >= 8 && std::memcmp(value, "UNICODE\0", 8) == 0) {
                // UTF-16 in the block's byte order.
                std::string text;
                MetadataText::AppendUtf16AsUtf8(value + 8, textLength - 8, motorola != 0, text);
                while (!text.empty() && text.back() == ' ')
                    text.pop_back();
                MetadataText::StoreText(record->comments, 199, text.data(), text.size());
                break;
            }
            // Trailing blanks end the comment; an "ASCII" header is passed over.
            size_t n = textLength;
            while (n > 0 && (value[n - 1] == ' ' || value[n - 1] == '\0'))
                --n;
            size_t start = 0;
            if (n >= 5 && std::memcmp(value, "ASCII", 5) == 0) {
                // Starts at n to mean that no text was found. The search passes the padding behind
                // the five letters: for ASCII, three zero bytes and Hi, n is 10 and the first
                // letter is at index 8, so only Hi is stored.
                start = n;
                for (size_t a = 5; a <= 9 && a < n; ++a) {
                    if (value[a] != '\0' && value[a] != ' ') {
                        start = a;
                        break;
                    }
                }
                if (start == n)
                    break;
            }
            MetadataText::StoreText(record->comments, 199, value + start, std::min<size_t>(n - start, 199));
            break;
        }
        case 40961:
            // Only fills a gap: a colour space already known, for example from an ICC profile, is
            // kept.
            if (ToInt(number) == 1 && record->colorspace == 0)
                record->colorspace = 1;
            break;
        case 40962:
        case 40963:
            // Takes the larger of the two dimension tags, so in a portrait picture this is the
            // height.
            exifImageWidth = std::max(exifImageWidth, ToInt(number));
            break;
        case 41486: record->FocalplaneXRes = ToFloat(number); break;
        case 41487: record->FocalplaneYRes = ToFloat(number); break;
        case 41488: UnitLength(ToInt(number), record->FocalplaneUnits); break;
        case 34665:
        case 40965: {
            const uint32_t offset = Get32(entry + 8);
            if (offset >= length) {
                Fail("Illegal subdirectory link");
                return false;
            }
            // The result is not checked: a damaged subdirectory leaves its message but does not
            // stop the entries that follow here.
            WalkDirectory(walk, offset, depth + 1, thumbnailDirectory);
            break;
        }
        default:
            break;
        }
    }
    const size_t linkPosition = dirOffset + 2 + 12 * entries;
    // Some blocks end right behind the last entry; fewer than four remaining bytes count as having
    // no next directory.
    if (length - linkPosition >= 4) {
        const uint32_t next = Get32(tiff + linkPosition);
        if (next != 0) {
            if (next >= length) {
                Fail("Illegal subdirectory link");
                return false;
            }
            WalkDirectory(walk, next, depth + 1, true);
        }
    }
    // Runs after the linked directories have been walked. The length is compared with what remains
    // behind the offset, which avoids a sum that could overflow.
    if (thumbnailOffset != 0 && thumbnailLength != 0 && thumbnailOffset <= length &&
        thumbnailLength <= length - thumbnailOffset) {
        record->ThumbnailData = const_cast<uint8_t*>(tiff + thumbnailOffset);
        record->ThumbnailSize = int32_t(thumbnailLength);
    }
    return true;
}

// Turns the GPS entries into display text. Unlike WalkDirectory it passes over an entry with a bad
// format or offset and stops at the first one that does not fit, keeping what it has read so far.
void CJpegMetadataReader::ReadGpsDirectory(ExifWalk& walk, size_t dirOffset)
{
    const uint8_t* tiff = walk.tiff;
    const size_t length = walk.length;
    record->GpsInfoPresent = 1;
    std::memset(record->GpsLat, 0, sizeof record->GpsLat);
    std::memset(record->GpsLong, 0, sizeof record->GpsLong);
    std::memset(record->GpsAlt, 0, sizeof record->GpsAlt);
    // Position 0 is for the hemisphere letter and position 1 stays blank as a separator; the
    // coordinate text starts at position 2. The letter and the coordinate can therefore arrive in
    // either order.
    std::memcpy(record->GpsLat, "   ", 3);
    std::memcpy(record->GpsLong, "   ", 3);
    const size_t entries = length - dirOffset >= 2 ? Get16(tiff + dirOffset) : 0;
    if (entries == 0) {
        record->GpsInfoPresent = 0;
        record->GpsLat[0] = '\0';
        record->GpsLong[0] = '\0';
        return;
    }
    auto referenceLetter = [](uint8_t c) { return (c >= 0x20 && c < 0x7F) ? char(c) : ' '; };
    for (size_t i = 0; i < entries; ++i) {
        const size_t entryOffset = dirOffset + 2 + 12 * i;
        if (entryOffset > length || length - entryOffset < 12)
            break;
        const uint8_t* entry = tiff + entryOffset;
        const uint32_t tag = Get16(entry);
        const uint32_t format = Get16(entry + 2);
        const uint32_t components = Get32(entry + 4);
        if (format < 1 || format > 12)
            continue;
        const int size = kFormatSize[format];
        const uint64_t byteCount = uint64_t(components) * size;
        const uint8_t* value = entry + 8;
        if (byteCount > 4) {
            const uint32_t offset = Get32(entry + 8);
            if (offset > length || byteCount > length - offset)
                continue;
            value = tiff + offset;
        }
        switch (tag) {
        case 1: record->GpsLat[0] = referenceLetter(value[0]); break;
        case 3: record->GpsLong[0] = referenceLetter(value[0]); break;
        // Only the sign position is written here and the number goes behind it, so the two
        // altitude tags may come in either order. An altitude of 35.5 below sea level reads
        // -35.50m.
        case 5: record->GpsAlt[0] = value[0] != 0 ? '-' : ' '; break;
        case 6:
            if (components > 0 && byteCount >= uint64_t(size)) {
                // Without a reference the altitude counts as above sea level.
                if (record->GpsAlt[0] == '\0')
                    record->GpsAlt[0] = ' ';
                std::snprintf(record->GpsAlt + 1, sizeof record->GpsAlt - 1, "%.2fm", ConvertNumber(value, int(format)));
            }
            break;
        case 2:
        case 4: {
            if (components < 3)
                break;
            double numbers[3];
            int decimals[3];
            for (int k = 0; k < 3; ++k) {
                const uint8_t* part = value + k * size;
                numbers[k] = ConvertNumber(part, int(format));
                uint32_t denominator = (format == 5 || format == 10) ? Get32(part + 4) : 1;
                int digits = 0;
                // The denominator decides how many decimals are worth showing: 100 is divided down
                // to 1 in two steps and gives two decimals, and the count stops at six.
                while (denominator > 1 && digits < 6) {
                    denominator /= 10;
                    ++digits;
                }
                decimals[k] = digits;
            }
            char text[256];
            // Room for two integer digits, plus the point and the decimals if there are any. The
            // parts 52/1, 3012/100 and 0/1 give "52d 30.12m  0s".
            auto width = [](int d) { return d == 0 ? 2 : d + 3; };
            std::snprintf(text, sizeof text, "%*.*fd %*.*fm %*.*fs", width(decimals[0]), decimals[0], numbers[0],
                          width(decimals[1]), decimals[1], numbers[1], width(decimals[2]), decimals[2], numbers[2]);
            char* target = tag == 2 ? record->GpsLat : record->GpsLong;
            // Clears the rest of the field first, so the copied text is followed by zeros. The
            // size of GpsLat is used for both targets, so the two fields must stay equally large.
            std::memset(target + 2, 0, sizeof record->GpsLat - 2);
            std::memcpy(target + 2, text, std::min<size_t>(std::strlen(text), 29));
            break;
        }
        default:
            break;
        }
    }
}

// Walks a list of Photoshop resource blocks, with the signature in front if expectHeader is set
// and without it for a bare list. A malformed block ends the walk with false, but the blocks
// before it have already taken effect.
bool CJpegMetadataReader::ParsePhotoshopResources(const uint8_t* data, size_t length, bool expectHeader)
{
    size_t pos = 0;
    if (expectHeader) {
        if (data == nullptr || length < 14 || std::memcmp(data, "Photoshop 3.0\0", 14) != 0) {
            Fail("Incorrect Exif header");
            return false;
        }
        pos = 14;
    }
    while (pos < length) {
        // "8BIM", id, Pascal name padded to an even size, 32-bit data size.
        if (length - pos < 12 || std::memcmp(data + pos, "8BIM", 4) != 0) {
            Fail("Incorrect 8BIM header");
            return false;
        }
        const uint32_t id = Get16Be(data + pos + 4);
        // Length byte plus name, rounded up to an even total: an empty name takes 2 bytes, a name
        // of 3 takes 4 and a name of 4 takes 6.
        const size_t nameBytes = (size_t(data[pos + 6]) + 2) & ~size_t(1);
        const size_t sizePosition = pos + 6 + nameBytes;
        if (sizePosition > length || length - sizePosition < 4) {
            Fail("Incorrect 8BIM header");
            return false;
        }
        const size_t size = Get32Be(data + sizePosition);
        const size_t start = sizePosition + 4;
        if (size > length - start) {
            Fail("Incorrect 8BIM header");
            return false;
        }
        const uint8_t* d = data + start;
        switch (id) {
        case 1028:
            IptcDatasetTable::ReadStream(record, d, size);
            // Also set for IPTC data, so the flag does not prove that an Exif block was found.
            record->IsExif = 1;
            break;
        case 1034:
            if (size >= 1)
                record->copyrightflag = d[0];
            break;
        case 1036:
            // The thumbnail resource has a 28-byte header in which format 1 means JPEG and the
            // compressed size is at byte 20. The pointer refers to the caller's buffer, so that
            // buffer has to be kept.
            if (size >= 28 && Get32Be(d) == 1) {
                const size_t thumbnail = Get32Be(d + 20);
                if (thumbnail <= size - 28) {
                    record->ThumbnailData = const_cast<uint8_t*>(d + 28);
                    record->ThumbnailSize = int32_t(thumbnail);
                }
            }
            break;
        case 1039:
            // The embedded profile is used only when none has been collected yet; appending it to
            // an existing one would garble both.
            if (record->IccProfileData == nullptr && size > 0)
                AppendIccProfile(d, size);
            if (size >= 20) {
                if (std::memcmp(d + 16, "CMYK", 4) == 0)
                    record->colorspace = 2;
                else if (std::memcmp(d + 16, "RGB ", 4) == 0)
                    record->colorspace = 1;
                else if (std::memcmp(d + 16, "GRAY", 4) == 0)
                    record->colorspace = 3;
            }
            break;
        case 1058: {
            // The Exif parser wants the APP1 framing; the block lives as long as the reader
            // because the thumbnail pointer may point into it.
            std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size + 6]);
            if (block) {
                std::memcpy(block.get(), "Exif\0\0", 6);
                if (size > 0)
                    std::memcpy(block.get() + 6, d, size);
                ParseExif(block.get(), size + 6);
                // Moving the owner does not move the bytes, so a thumbnail pointer set by
                // ParseExif remains valid.
                extraBlocks.push_back(std::move(block));
            }
            break;
        }
        case 1060:
            if (readXmp == 1)
                ApplyXmpPacket(d, size);
            break;
        default:
            break;
        }
        // Data is padded to an even size, so 5 bytes occupy 6. If the final pad byte is absent,
        // the position lands past the end and the loop simply finishes.
        pos = start + size + (size & 1);
    }
    return true;
}
