// A stand-in LibRaw for the camera-raw plug-in's fuzz target. It is a shared library whose
// name is "libraw.so", linked into the fuzz program, so the plug-in's own load of "libraw.so"
// binds to it; each call then answers from the script the fuzz input describes. The script
// keeps LibRaw's own promises (a record's data are as long as its data_size says, the camera
// list ends with a null), everything else is the input's.
#pragma once

#include <cstdint>

struct FakeRawScript
{
    // Results of the calls: zero is success.
    int32_t initFails = 0;
    int32_t openResult = 0;
    int32_t adjustResult = 0;
    int32_t unpackResult = 0;
    int32_t processResult = 0;
    int32_t thumbUnpackResult = 0;
    // Sizes and orientation as open_file and adjust_sizes_info_only leave them.
    uint16_t width = 0, height = 0, iwidth = 0, iheight = 0;
    int32_t flip = 0;
    char make[64] = {};
    char model[64] = {};
    float isoSpeed = 0, shutter = 0, aperture = 0, focalLength = 0;
    int64_t timestamp = 0;
    // The processed picture; no record at all when imageMissing.
    int32_t imageMissing = 0;
    int32_t imageError = 0;
    uint16_t imageType = 0, imageHeight = 0, imageWidth = 0, imageColors = 0, imageBits = 0;
    uint32_t imageDataSize = 0;
    // The embedded thumbnail.
    int32_t thumbMissing = 0;
    int32_t thumbError = 0;
    uint16_t thumbType = 0;
    uint32_t thumbDataSize = 0;
    // What the progress handler is told during unpacking and processing.
    int32_t progressIteration = 0, progressExpected = 0;
    int32_t cameraCount = 0;
};

extern "C" void fakeraw_use(const FakeRawScript* script);
