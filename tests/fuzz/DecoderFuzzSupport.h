// Shared by the decoder fuzz targets: the decoders read files, so each input is written to a
// scratch file of this process and decoded from there into a sink of bounded size.
#pragma once

#include "imaging/CImageDecoder.h"
#include "ui/CDibBitmap.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

namespace decoderfuzz {

inline const std::string& ScratchPath(const char* extension)
{
    struct Scratch
    {
        std::string path;
        ~Scratch() { std::remove(path.c_str()); }
    };
    static const Scratch scratch{[extension] {
        std::random_device random;
        return (std::filesystem::temp_directory_path() /
                ("tovix-fuzz-" + std::to_string(random()) + extension)).string();
    }()};
    return scratch.path;
}

// Writes the bytes to the scratch file and runs the decoder's whole life cycle over it.
inline void DecodeBytes(CImageDecoder& decoder, const uint8_t* data, size_t size, const char* extension)
{
    const std::string& path = ScratchPath(extension);
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        if (size > 0)
            std::fwrite(data, 1, size, file);
        std::fclose(file);
    } else {
        return;
    }
    if (!decoder.Open(path.c_str()))
        return;
    // A decoder asked for a box delivers its reduced size.
    int32_t width = 0, height = 0;
    decoder.GetDecodeSize(&width, &height);
    if (width < 1 || height < 1 || int64_t(width) * height > (int64_t(1) << 22))
        return;     // keep the sink small; the parsers' own limits are tested elsewhere
    CDibBitmap sink(width, height, false);
    if (sink.Create())
        decoder.Decode(&sink, false, nullptr);
}

} // namespace decoderfuzz
