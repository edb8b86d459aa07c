// The Gif decoder over arbitrary bytes.
#include "DecoderFuzzSupport.h"
#include "imaging/CGifDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CGifDecoder decoder;
    decoderfuzz::DecodeBytes(decoder, data, size, ".gif");
    // The LZW decoder straight on the bytes: first byte the code size, second the width.
    if (size >= 2) {
        const int32_t minimum = data[0] % 12;
        const int32_t width = data[1] % 64 + 1;
        uint8_t indices[64 * 64];
        CGifDecoder lzw;
        lzw.DecodeLzw(data + 2, size - 2, indices, minimum, width, width, 64, (data[1] & 0x80) != 0);
    }
    return 0;
}
