// The Bmp decoder over arbitrary bytes.
#include "DecoderFuzzSupport.h"
#include "imaging/CBmpDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CBmpDecoder decoder;
    decoderfuzz::DecodeBytes(decoder, data, size, ".bmp");
    return 0;
}
