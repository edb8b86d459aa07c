/*
 * Walks the entries of the directory behind the 8-byte TIFF header and collects one metadata
 * packet and the GPS position. ReadXmpPacket opens the file, fixes the byte order from the header
 * and returns the packet as a heap block; on the same walk it follows the GPS directory and stores
 * letters and angles in the members. FormatGps only formats those members, so it needs an earlier
 * ReadXmpPacket call. ReadXmpPacket does not clear them, so Reset belongs between two files read
 * with one object.
 */
#include "imaging/CTiffMetadataReader.h"

#include "core/CStringObject.h"
#include "core/TakenText.h"
#include "imaging/MetadataNumbers.h"
#include "platform/RegularFile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Bounded reads of a TIFF file in its byte order.
class TiffFile
{
public:
    // The stream may be null after this; the reading methods hand it straight to the C library, so
    // IsOpen must be asked first.
    explicit TiffFile(const char* path) : file(platform::OpenRegularFileStream(path)) {}
    ~TiffFile()
    {
        if (file != nullptr)
            std::fclose(file);
    }
    bool IsOpen() const { return file != nullptr; }
    bool Seek(uint32_t offset) { return std::fseek(file, long(offset), SEEK_SET) == 0; }
    long Position() const { return std::ftell(file); }
    bool Read(void* out, size_t n) { return std::fread(out, 1, n, file) == n; }
    bool Skip(long n) { return std::fseek(file, n, SEEK_CUR) == 0; }
    bool U16(uint32_t& v)
    {
        uint8_t b[2];
        if (!Read(b, 2))
            return false;
        // Bytes 01 02 give 258 in big-endian order and 513 in little-endian order.
        v = bigEndian ? (uint32_t(b[0]) << 8) | b[1] : (uint32_t(b[1]) << 8) | b[0];
        return true;
    }
    bool U32(uint32_t& v)
    {
        uint8_t b[4];
        if (!Read(b, 4))
            return false;
        v = bigEndian ? (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3]
                      : (uint32_t(b[3]) << 24) | (uint32_t(b[2]) << 16) | (uint32_t(b[1]) << 8) | b[0];
        return true;
    }
    bool bigEndian = true;

private:
    std::FILE* file;
};

float Rational(uint32_t numerator, uint32_t denominator)
{
    // A zero denominator yields 0 instead of a division by zero. Dividing as double keeps all 32
    // bits of both operands, which float could not hold.
    return denominator == 0 ? 0.0f : float(double(numerator) / double(denominator));
}


}  // namespace

CTiffMetadataReader::CTiffMetadataReader()
{
    Reset();
}

CTiffMetadataReader::~CTiffMetadataReader() = default;

void CTiffMetadataReader::Reset()
{
    altitudeReference = 0;
    std::memset(gpsVersion, 0, sizeof gpsVersion);
    std::memset(latitudeReference, 0, sizeof latitudeReference);
    std::memset(longitudeReference, 0, sizeof longitudeReference);
    latitudeDegrees = latitudeMinutes = latitudeSeconds = 0.0f;
    longitudeDegrees = longitudeMinutes = longitudeSeconds = 0.0f;
}

uint8_t* CTiffMetadataReader::ReadXmpPacket(CStringObject* path, int32_t* length)
{
    return ReadXmpPacket(std::string_view(TakeText(path)), length).release();
}

CTiffMetadataReader::Packet CTiffMetadataReader::ReadXmpPacket(std::string_view pathText, int32_t* length)
{
    // Set before the first return, so every failure leaves 0.
    if (length != nullptr)
        *length = 0;
    const std::string path(pathText);
    TiffFile file(path.c_str());
    uint8_t header[8];
    if (!file.IsOpen() || !file.Read(header, 8))
        return nullptr;
    // Must be settled before the first U16 or U32; anything but "II" counts as big-endian.
    file.bigEndian = !(header[0] == 'I' && header[1] == 'I');
    uint32_t entries = 0;
    if (!file.Seek(8) || !file.U16(entries))
        return nullptr;

    uint8_t* packet = nullptr;
    for (uint32_t i = 0; i < entries; ++i) {
        uint32_t tag = 0, type = 0, count = 0, value = 0;
        if (!file.U16(tag) || !file.U16(type) || !file.U32(count))
            break;
        // Eight bytes of the 12-byte entry are read, so the next one starts behind the 4-byte
        // value field: entry at 10, position 18, next 22.
        const long next = file.Position() + 4;
        // Up to four bytes would sit in the value field itself; only a larger count makes that
        // field a file offset.
        if ((type == 1 || type == 7) && count > 4) {
            // The packet is stored as bytes; some writers give it the type "undefined".
            if (!file.U32(value))
                break;
            if (tag == 700 && packet == nullptr && file.Seek(value)) {
                // One byte stays free for the closing zero: a count of 5,000,000 is cut to
                // 1,999,999.
                const uint32_t n = count < kPacketBufferSize - 1 ? count : kPacketBufferSize - 1;
                packet = static_cast<uint8_t*>(std::malloc(kPacketBufferSize));
                if (packet != nullptr) {
                    if (file.Read(packet, n)) {
                        packet[n] = 0;
                        if (length != nullptr)
                            *length = int32_t(n);
                    } else {
                        std::free(packet);
                        packet = nullptr;
                    }
                }
            }
        } else if (type == 4 && tag == 34853) {
            if (!file.U32(value))
                break;
            // GPS directory: tag, type, count, then the value field.
            uint32_t gpsEntries = 0;
            // Only noted during the walk; the angles are read afterwards, since seeking to them
            // here would lose the place in the directory.
            uint32_t latitudeOffset = 0, longitudeOffset = 0;
            if (file.Seek(value) && file.U16(gpsEntries)) {
                for (uint32_t g = 0; g < gpsEntries; ++g) {
                    uint32_t gTag = 0, gType = 0, gCount = 0;
                    uint8_t field[4];
                    if (!file.U16(gTag) || !file.U16(gType) || !file.U32(gCount))
                        break;
                    const long fieldPosition = file.Position();
                    if (!file.Read(field, 4))
                        break;
                    uint32_t offset = 0;
                    switch (gTag) {
                    case 0: std::memcpy(gpsVersion, field, 4); break;
                    case 1: latitudeReference[0] = char(field[0]); break;
                    case 3: longitudeReference[0] = char(field[0]); break;
                    case 5: altitudeReference = field[0]; break;
                    case 2:
                    case 4:
                        // Goes back over the same four bytes to read them in the file's byte
                        // order, which leaves the stream at the next entry again.
                        if (!file.Seek(uint32_t(fieldPosition)) || !file.U32(offset))
                            break;
                        (gTag == 2 ? latitudeOffset : longitudeOffset) = offset;
                        break;
                    default: break;
                    }
                }
                // Three numerator and denominator pairs make one angle: 48/1, 51/1, 2345/100
                // become 48, 51 and 23.45. The targets change only after all six numbers are read,
                // so a truncated angle leaves them as they were.
                auto readRationals = [&](uint32_t offset, float& d, float& m, float& s) {
                    uint32_t n[6];
                    if (offset == 0 || !file.Seek(offset))
                        return;
                    for (uint32_t& v : n)
                        if (!file.U32(v))
                            return;
                    d = Rational(n[0], n[1]);
                    m = Rational(n[2], n[3]);
                    s = Rational(n[4], n[5]);
                };
                readRationals(latitudeOffset, latitudeDegrees, latitudeMinutes, latitudeSeconds);
                readRationals(longitudeOffset, longitudeDegrees, longitudeMinutes, longitudeSeconds);
            }
        }
        // The branches above may have moved anywhere in the file.
        if (!file.Seek(uint32_t(next)))
            break;
    }
    return Packet(packet);
}

CStringObject* CTiffMetadataReader::FormatGps(int longitude)
{
    const char reference = longitude ? longitudeReference[0] : latitudeReference[0];
    if (reference == '\0')
        return new CStringObject("");
    const float d = longitude ? longitudeDegrees : latitudeDegrees;
    const float m = longitude ? longitudeMinutes : latitudeMinutes;
    const float s = longitude ? longitudeSeconds : latitudeSeconds;
    char text[128];
    // The letter N with 48, 51 and 23.45 gives "N 48d 51m 23.450s".
    std::snprintf(text, sizeof text, "%c %dd %dm %5.3fs", reference, MetadataNumbers::ClampToInt(d), MetadataNumbers::ClampToInt(m), double(s));
    return new CStringObject(text);
}
