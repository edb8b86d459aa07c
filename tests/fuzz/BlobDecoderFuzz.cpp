// Stored thumbnail blobs and JPEG 2000 data over arbitrary bytes: the blob decoder in both
// forms (with a buffer it makes and with a caller's buffer of a stated size) and the JPEG 2000
// coder's decoding into a fixed buffer.
#include "imaging/CImageRecord.h"
#include "imaging/CJpeg2000Coder.h"
#include "imaging/CJpegBlobDecoder.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const int32_t length = int32_t(size);
    CJpegBlobDecoder decoder;
    {
        CImageRecord record;
        std::unique_ptr<uint8_t[]> pixels(decoder.DecodeBlob(&record, data, length, 0, 0, 0));
    }
    {
        // The size the catalogue would store beside the blob.
        std::vector<uint8_t> buffer(48 * 32 * 3);
        CImageRecord record;
        record.pixels = buffer.data();
        decoder.DecodeBlob(&record, data, length, 48, 32, 0);
        decoder.DecodeBlob(&record, data, length, 48, 32, 1);
    }
    CJpeg2000Coder coder;
    std::unique_ptr<uint8_t[]> rgb(coder.Decode(data, 32, 32, length));
    return 0;
}
