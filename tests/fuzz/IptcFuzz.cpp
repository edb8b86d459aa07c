// Photoshop resource blocks (with and without the "Photoshop 3.0" header) and raw IPTC
// dataset streams over arbitrary bytes.
#include "imaging/CJpegMetadataReader.h"
#include "imaging/CIptcTextConverter.h"
#include "imaging/ImageInfo.h"
#include "imaging/IptcDatasetTable.h"

#include <cstdint>
#include <cstring>

// Runs the bytes through two separate routes. A metadata reader parses them as Photoshop resource
// blocks and has its thumbnail read back; then a fresh record takes them as a raw dataset stream
// and goes through the text converter before it is discarded.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        // The length is tested first, so the 13-byte comparison stays inside the input.
        const bool header = size >= 14 && std::memcmp(data, "Photoshop 3.0", 13) == 0;
        CJpegMetadataReader reader(nullptr, 1, nullptr);
        reader.ParsePhotoshopResources(data, size, header);
        ImageInfo* record = reader.GetRecord();
        // Being volatile, the sum keeps the compiler from dropping the thumbnail reads.
        volatile uint32_t sum = 0;
        for (int32_t i = 0; i < record->ThumbnailSize; ++i)
            sum = sum + record->ThumbnailData[i];
    }
    ImageInfo* record = NewImageInfo();
    IptcDatasetTable::ReadStream(record, data, size);
    CIptcTextConverter converter;
    converter.FromUtf8(record);
    DiscardImageInfo(record);
    return 0;
}
