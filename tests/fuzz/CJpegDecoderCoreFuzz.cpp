// Feeds arbitrary bytes through the own JPEG engine: headers, scans and every scan line.
#include "imaging/CJpegDecoderCore.h"
#include "imaging/CJpegInputStream.h"

#include <cstddef>
#include <cstdint>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return 0;
    CJpegInputStream stream;
    stream.SetData(data, static_cast<int32_t>(size));
    CJpegDecoderCore engine;
    engine.Open(&stream);
    if (engine.GetErrorCode() != 0)
        return 0;
    // The header is all that huge frames add; keep each input quick.
    if (static_cast<int64_t>(engine.GetWidth()) * engine.GetHeight() > (1 << 20))
        return 0;
    if (engine.BeginDecoding() != 0)
        return 0;
    uint32_t sum = 0;
    for (int32_t i = 0; i <= engine.GetHeight(); ++i) {
        uint8_t* line = nullptr;
        int32_t length = 0;
        if (engine.DecodeScanline(&line, &length) != 0)
            break;
        // Touch every byte handed out, so that the sanitizer sees a short line buffer.
        for (int32_t x = 0; x < length; ++x)
            sum += line[x];
    }
    return sum == 0xFFFFFFFFu ? 1 : 0;
}
