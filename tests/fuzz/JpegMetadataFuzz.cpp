// The JPEG metadata reader over arbitrary bytes, then the metadata writer over the record it
// filled (odd values from a file must not break the writer either).
#include "imaging/CJpegMetadataReader.h"
#include "imaging/CJpegMetadataWriter.h"
#include "imaging/ImageInfo.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CJpegMetadataReader reader(nullptr, 1, nullptr);
    reader.ReadMemory(data, size);
    ImageInfo* record = reader.GetRecord();
    // Touch the thumbnail the reader points at: it must lie inside the reader's buffers.
    volatile uint32_t sum = 0;
    for (int32_t i = 0; i < record->ThumbnailSize; ++i)
        sum = sum + record->ThumbnailData[i];
    CJpegMetadataWriter writer(record);
    int32_t length = 0;
    std::free(writer.BuildExifSegment(&length));
    std::free(writer.BuildPhotoshopSegment(&length, true));
    std::free(writer.BuildIccSegment(&length));
    return 0;
}
