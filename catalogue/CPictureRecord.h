// The record of one picture with its decoded pixels and its pattern hits, as the pattern
// filter tests it and the picture lists hold it. The pixels are the filler's: the record does
// not free them.
#pragma once

#include "imaging/CImageRecord.h"

#include <cstdint>

class CPictureRecord
{
public:
    static constexpr int kSignatureSize = 280;   // 20 x 14, row-major

    CPictureRecord() = default;
    virtual ~CPictureRecord() = default;
    // The deleting form.
    void Destroy(int) { delete this; }

    int32_t pixelsPresent = 0;   // 1 when decoded pixels are attached
    int32_t width = 0;
    int32_t height = 0;
    uint8_t* pixels = nullptr;   // 3 bytes per pixel, rows of exactly 3 x width bytes, top row first
    int32_t pixelByteCount = 0;
    int32_t id = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    uint16_t signature[kSignatureSize] = {};
    uint8_t greySignature[kSignatureSize] = {};
    PatternHitList hits;
};
