// The Pgm decoder over arbitrary bytes.
#include "DecoderFuzzSupport.h"
#include "imaging/CPgmDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CPgmDecoder decoder;
    decoderfuzz::DecodeBytes(decoder, data, size, ".pgm");
    return 0;
}
