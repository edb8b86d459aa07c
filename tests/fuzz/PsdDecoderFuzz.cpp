// The Psd decoder over arbitrary bytes.
#include "DecoderFuzzSupport.h"
#include "imaging/CPsdDecoder.h"

// Decodes the input twice, once through each reader class, with the scratch file written anew each
// time.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CPsdDecoder decoder;
    decoderfuzz::DecodeBytes(decoder, data, size, ".psd");
    CPsdReader large;
    decoderfuzz::DecodeBytes(large, data, size, ".psd");
    return 0;
}
