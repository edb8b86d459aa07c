// JPEG 2000 writer: hands the picture as R, G, B to the JPEG 2000 coder, which writes a JP2
// file at a rate derived from the quality (1..100; 100 is lossless), and optionally adds the
// record's Exif and IPTC data.
#pragma once

#include "imaging/CImageWriter.h"

class CJpeg2000Writer : public CImageWriter
{
public:
    // With a record and writeMetadata set, the record's Exif and IPTC data follow the
    // picture as JP2 "uuid" boxes.
    CJpeg2000Writer(const char* extension, int32_t quality, ImageInfo* info = nullptr, bool writeMetadata = false);
    bool Write(CStringObject* path, SECURITY_ATTRIBUTES* attributes) override;
    // All width x height source pixels in memory order as R, G, B (delete[]), or null.
    virtual uint8_t* PackImageRgb(const uint8_t* pixels);

    int32_t Quality() const { return quality; }
    // The rate the coder gets for a quality: 1 / (101 - quality).
    static float RateForQuality(int32_t quality);

private:
    bool AppendMetadata(const char* file);

    int32_t quality;
    bool writeMetadata;
};
