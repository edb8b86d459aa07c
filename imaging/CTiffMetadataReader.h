// Pulls the XMP packet (tag 700) and the GPS position (the GPS directory, tag 34853) out of a
// TIFF-structured camera raw file without decoding the image.
#pragma once

#include "core/CRootObject.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

class CStringObject;

class CTiffMetadataReader : public CRootObject
{
public:
    struct PacketFree
    {
        void operator()(uint8_t* packet) const { std::free(packet); }
    };
    using Packet = std::unique_ptr<uint8_t[], PacketFree>;

    static constexpr uint32_t kPacketBufferSize = 2000000;

    CTiffMetadataReader();
    ~CTiffMetadataReader() override;

    virtual void Reset();
    // Returns the packet of tag 700 (zero-terminated, at most 1,999,999 bytes; the caller
    // frees it with std::free) or null; its length goes to length (0 first). Fills the GPS
    // fields on the way. Deletes the path object.
    virtual uint8_t* ReadXmpPacket(CStringObject* path, int32_t* length);
    Packet ReadXmpPacket(std::string_view path, int32_t* length);
    // "%c %dd %dm %5.3fs" of the latitude (0) or the longitude (1); empty without a GPS
    // directory. The caller owns the new string.
    virtual CStringObject* FormatGps(int longitude);

private:
    uint8_t altitudeReference;
    uint8_t gpsVersion[4];
    char latitudeReference[4];
    char longitudeReference[4];
    float latitudeDegrees, latitudeMinutes, latitudeSeconds;
    float longitudeDegrees, longitudeMinutes, longitudeSeconds;
};
