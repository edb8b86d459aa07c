// The PNG decoder (libpng) over arbitrary bytes.
#include "DecoderFuzzSupport.h"
#include "imaging/CPngDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CPngDecoder decoder;
    decoderfuzz::DecodeBytes(decoder, data, size, ".png");
    return 0;
}
