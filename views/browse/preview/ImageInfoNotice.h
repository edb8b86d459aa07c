// What the big preview tells the image information view about the picture it shows (bus::kImageShown):
// valid only during the call.
#pragma once

#include <cstdint>

class CImageRecord;
struct ImageInfo;

struct ImageInfoNotice {
    CImageRecord* record;
    ImageInfo* info;
    int32_t metadataLoaded;
};
