// Photoshop writer: an uncompressed three-channel RGB document, optionally with the record's
// Exif, IPTC and ICC data as image resources.
#pragma once

#include "imaging/CImageWriter.h"

class CPsdWriter : public CImageWriter
{
public:
    CPsdWriter(const char* extension, ImageInfo* info, bool writeMetadata);
    bool Write(CStringObject* path, SECURITY_ATTRIBUTES* attributes) override;

private:
    uint8_t writeMetadata;
};
