// The libjpeg-based decoder over arbitrary bytes: full size, scaled into a box, and the image
// information of the file.
#include "DecoderFuzzSupport.h"
#include "core/CStringObject.h"
#include "imaging/CJpegDecoder.h"
#include "imaging/ImageInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CJpegDecoder decoder;
    decoderfuzz::DecodeBytes(decoder, data, size, ".jpg");
    CJpegDecoder scaled;
    scaled.SetDecodeBox(8, 8);
    decoderfuzz::DecodeBytes(scaled, data, size, ".jpg");
    CJpegDecoder reader;
    DiscardImageInfo(reader.ReadImageInfo(new CStringObject(decoderfuzz::ScratchPath(".jpg").c_str())));
    return 0;
}
