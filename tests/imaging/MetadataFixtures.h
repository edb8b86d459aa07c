// Small builders for hand-made metadata fixtures: JPEG marker segments, big- and
// little-endian TIFF directories, IPTC datasets and Photoshop resources.
#pragma once

#include "imaging/ImageInfo.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace fixtures {

using Bytes = std::vector<uint8_t>;

struct InfoDeleter
{
    void operator()(ImageInfo* info) const { DiscardImageInfo(info); }
};
using InfoPtr = std::unique_ptr<ImageInfo, InfoDeleter>;
inline InfoPtr NewInfo() { return InfoPtr(NewImageInfo()); }

inline void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }
inline void Append(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

inline void Put16(Bytes& out, uint32_t v, bool big = true)
{
    if (big) {
        out.push_back(uint8_t(v >> 8));
        out.push_back(uint8_t(v));
    } else {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    }
}

inline void Put32(Bytes& out, uint32_t v, bool big = true)
{
    if (big) {
        Put16(out, v >> 16, true);
        Put16(out, v & 0xFFFF, true);
    } else {
        Put16(out, v & 0xFFFF, false);
        Put16(out, v >> 16, false);
    }
}

// One marker segment: FF marker, length, payload.
inline Bytes Segment(uint8_t marker, const Bytes& payload)
{
    Bytes out{0xFF, marker};
    Put16(out, uint32_t(payload.size() + 2));
    Append(out, payload);
    return out;
}

inline Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A frame header payload for a 3-component picture of the given size.
inline Bytes FrameHeader(uint16_t width, uint16_t height)
{
    Bytes p{8};
    Put16(p, height);
    Put16(p, width);
    p.insert(p.end(), {3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1});
    return p;
}

// SOI, the given segments, a frame header, a scan header and a few scan bytes, EOI.
inline Bytes Jpeg(const std::vector<Bytes>& segments)
{
    Bytes out{0xFF, 0xD8};
    for (const Bytes& s : segments)
        Append(out, s);
    Append(out, Segment(0xC0, FrameHeader(64, 48)));
    Append(out, Segment(0xDA, Bytes{3, 1, 0, 2, 0x11, 3, 0x11, 0, 63, 0}));
    out.insert(out.end(), {0x12, 0x34, 0x56, 0xFF, 0xD9});
    return out;
}

// A TIFF directory builder: entries with values inline or in a value area that follows.
struct TiffEntry
{
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    Bytes value;    // raw bytes in the file's byte order (inline when 4 or fewer)
};

class Tiff
{
public:
    explicit Tiff(bool bigEndian) : big(bigEndian) {}
    bool big;

    Bytes U16(uint32_t v) const { Bytes b; Put16(b, v, big); return b; }
    Bytes U32(uint32_t v) const { Bytes b; Put32(b, v, big); return b; }
    Bytes Rationals(std::initializer_list<std::pair<uint32_t, uint32_t>> list) const
    {
        Bytes b;
        for (auto [n, d] : list) {
            Put32(b, n, big);
            Put32(b, d, big);
        }
        return b;
    }
    TiffEntry Short(uint16_t tag, uint32_t v) const { Bytes b = U16(v); b.resize(4); return {tag, 3, 1, b}; }
    TiffEntry Long(uint16_t tag, uint32_t v) const { return {tag, 4, 1, U32(v)}; }
    TiffEntry Ascii(uint16_t tag, const std::string& s) const
    {
        Bytes b(s.begin(), s.end());
        b.push_back(0);
        uint32_t n = uint32_t(b.size());
        if (b.size() < 4)
            b.resize(4);
        return {tag, 2, n, b};
    }
    TiffEntry Rational(uint16_t tag, uint32_t n, uint32_t d) const { return {tag, 5, 1, Rationals({{n, d}})}; }

    // Writes a directory at offset `at` of out (out grows as needed); values that do not fit
    // the entry go behind the directory. Returns the offset behind everything written.
    size_t Directory(Bytes& out, size_t at, const std::vector<TiffEntry>& entries, uint32_t next) const
    {
        size_t valueAt = at + 2 + 12 * entries.size() + 4;
        Bytes dir = U16(uint32_t(entries.size()));
        Bytes values;
        for (const TiffEntry& e : entries) {
            Append(dir, U16(e.tag));
            Append(dir, U16(e.type));
            Append(dir, U32(e.count));
            if (e.value.size() <= 4) {
                Bytes v = e.value;
                v.resize(4);
                Append(dir, v);
            } else {
                Append(dir, U32(uint32_t(valueAt + values.size())));
                Append(values, e.value);
            }
        }
        Append(dir, U32(next));
        Append(dir, values);
        if (out.size() < at + dir.size())
            out.resize(at + dir.size());
        std::copy(dir.begin(), dir.end(), out.begin() + long(at));
        return at + dir.size();
    }

    // "II"/"MM", 42, first directory at 8.
    Bytes Header() const
    {
        Bytes out = big ? Bytes{'M', 'M'} : Bytes{'I', 'I'};
        Append(out, U16(42));
        Append(out, U32(8));
        return out;
    }
};

// "Exif", two zero bytes, then the TIFF data.
inline Bytes ExifPayload(const Bytes& tiff)
{
    Bytes out{'E', 'x', 'i', 'f', 0, 0};
    Append(out, tiff);
    return out;
}

// An IPTC dataset with a 16-bit length.
inline Bytes Dataset(uint8_t record, uint8_t number, const std::string& data)
{
    Bytes out{0x1C, record, number};
    Put16(out, uint32_t(data.size()));
    Append(out, data);
    return out;
}

// One Photoshop image resource with an empty name.
inline Bytes Resource(uint16_t id, const Bytes& data)
{
    Bytes out{'8', 'B', 'I', 'M'};
    Put16(out, id);
    Put16(out, 0);
    Put32(out, uint32_t(data.size()));
    Append(out, data);
    if (data.size() & 1)
        out.push_back(0);
    return out;
}

inline Bytes PhotoshopPayload(const std::vector<Bytes>& resources)
{
    Bytes out = Text(std::string("Photoshop 3.0") + '\0');
    for (const Bytes& r : resources)
        Append(out, r);
    return out;
}

inline std::string TempPath(const std::string& name)
{
    return std::string(TOVIX_BINARY_DIR) + "/" + name;
}

inline void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f != nullptr) {
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

// The standard output of a shell command (tests run exiftool and our tools with it).
inline std::string RunCommand(const std::string& command)
{
    std::string output;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

}  // namespace fixtures
