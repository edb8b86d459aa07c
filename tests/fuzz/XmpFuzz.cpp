// XMP packets over arbitrary bytes, with the default paths and with user assignments that
// turn single properties into lists.
#include "imaging/CXmpIptcAssignmentTable.h"
#include "imaging/CXmpMetadata.h"
#include "imaging/ImageInfo.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CXmpIptcAssignmentTable* table = [] {
        auto* t = new CXmpIptcAssignmentTable;
        t->Add("city", "photoshop:City", 1);
        t->Add("GpsLat", "exif:GPSLatitude|rdf:li", 1);
        t->Add("headline", "a:b|c:d|e:f", 0);
        return t;
    }();
    ImageInfo* record = NewImageInfo();
    for (const CXmpIptcAssignmentTable* assignments : {static_cast<const CXmpIptcAssignmentTable*>(nullptr),
                                                       static_cast<const CXmpIptcAssignmentTable*>(table)}) {
        CXmpMetadata xmp(nullptr, assignments);
        xmp.ParsePacket(reinterpret_cast<const char*>(data), int64_t(size));
        xmp.ApplyToImageInfo(record);
    }
    DiscardImageInfo(record);
    return 0;
}
