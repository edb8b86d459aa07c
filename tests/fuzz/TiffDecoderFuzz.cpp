// The TIFF decoder (libtiff) over arbitrary bytes: picture and image information.
#include "DecoderFuzzSupport.h"
#include "core/CStringObject.h"
#include "imaging/CTiffDecoder.h"
#include "imaging/ImageInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CTiffDecoder decoder;
    decoderfuzz::DecodeBytes(decoder, data, size, ".tif");
    CTiffDecoder reader;
    DiscardImageInfo(reader.ReadImageInfo(new CStringObject(decoderfuzz::ScratchPath(".tif").c_str())));
    return 0;
}
