// The TIFF metadata reader (XMP packet and GPS directory of camera raw files) over arbitrary
// bytes.
#include "DecoderFuzzSupport.h"
#include "core/CStringObject.h"
#include "imaging/CTiffMetadataReader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = decoderfuzz::ScratchPath(".tif");
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        if (size > 0)
            std::fwrite(data, 1, size, file);
        std::fclose(file);
    } else {
        return 0;
    }
    CTiffMetadataReader reader;
    int32_t length = 0;
    std::free(reader.ReadXmpPacket(new CStringObject(path.c_str()), &length));
    delete reader.FormatGps(0);
    delete reader.FormatGps(1);
    return 0;
}
