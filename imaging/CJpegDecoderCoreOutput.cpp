// The own JPEG engine: sampling layouts, inverse DCT, colour conversion and scan lines.
#include "imaging/CJpegDecoderCore.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace {
inline uint8_t Clamp255(int32_t value)
{
    return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// Limits Y plus a chroma term (at most -227 .. 481) to 0..255 by one lookup.
constexpr int32_t kRangeOffset = 384;
// Entry i holds i - 384 limited to 0..255: a sum of -227 reads index 157 and gives 0, a sum of 480
// reads index 864 and gives 255. ConvertLines does not check the index, so a wider chroma term
// would need a larger table.
constexpr std::array<uint8_t, 1024> kRangeLimit = [] {
    std::array<uint8_t, 1024> table{};
    for (int32_t i = 0; i < 1024; ++i)
        table[static_cast<size_t>(i)] = static_cast<uint8_t>(std::clamp(i - kRangeOffset, 0, 255));
    return table;
}();

// One 8-point pass of the integer inverse DCT (Loeffler, Ligtenberg and Moschytz, 13-bit
// constants), in T = int32_t for ordinary blocks and int64_t for blocks whose coefficients
// are large enough (only in damaged streams) to overflow 32-bit products.
template <typename T>
struct IdctOutputs {
    T r[8];
};

// Takes eight values in frequency order and returns eight results scaled by 8192. Nothing is
// rounded here, so each caller adds its own half and shifts. With c0 = 10 and the rest 0, all
// eight outputs are 81920.
template <typename T>
inline IdctOutputs<T> IdctPass(T c0, T c1, T c2, T c3, T c4, T c5, T c6, T c7)
{
    const T p3 = 10703 * c2 + 4433 * c6;
    const T p2 = 4433 * c2 - 10704 * c6;
    const T e0 = (c0 + c4) * 8192;
    const T e1 = (c0 - c4) * 8192;
    const T z5 = 9633 * (c7 + c3 + c5 + c1);
    const T z4 = z5 - 3196 * (c5 + c1);
    const T z3 = z5 - 16069 * (c7 + c3);
    const T o3 = 4926 * c1 - 7373 * c7 + z4;
    const T o2 = 4177 * c3 - 20995 * c5 + z3;
    const T o1 = z4 - 4176 * c5 - 20995 * c3;
    const T o0 = z3 - 4927 * c7 - 7373 * c1;
    return {{e0 + p3 + o3, e1 + p2 + o2, e1 - p2 + o1, e0 - p3 + o0, e0 - p3 - o0, e1 - p2 - o1,
             e1 + p2 - o2, e0 + p3 - o3}};
}

// The transform of one block whose coefficients are in block order (row r, column k at
// in[8 * k + r]) into 8 x 8 samples, row by row.
template <typename T>
void Idct(const int16_t* in, uint8_t* out)
{
    int32_t workspace[64];   // pass-1 results, row r at workspace[8 * r]
    if constexpr (sizeof(T) > 4) {
        // Pass 1: rows of coefficients, results scaled by 4; rows without AC values are flat.
        for (int32_t row = 0; row < 8; ++row) {
            int32_t* w = workspace + 8 * row;
            if ((in[8 + row] | in[16 + row] | in[24 + row] | in[32 + row] | in[40 + row] | in[48 + row] |
                 in[56 + row]) == 0) {
                // The full pass would give the same, as (c * 8192 + 1024) >> 11 is c * 4 for each
                // output.
                for (int32_t i = 0; i < 8; ++i)
                    w[i] = in[row] * 4;
                continue;
            }
            const IdctOutputs<T> r = IdctPass<T>(in[row], in[8 + row], in[16 + row], in[24 + row], in[32 + row],
                                                 in[40 + row], in[48 + row], in[56 + row]);
            // 1024 is half of 2048, for rounding. Shifting by 11 instead of 13 keeps two fraction
            // bits for pass 2.
            for (int32_t i = 0; i < 8; ++i)
                w[i] = static_cast<int32_t>((r.r[i] + 1024) >> 11);
        }
        // Pass 2: columns of the pass-1 results, down to samples around 128.
        for (int32_t column = 0; column < 8; ++column) {
            const int32_t* w = workspace + column;
            if ((w[8] | w[16] | w[24] | w[32] | w[40] | w[48] | w[56]) == 0) {
                // w[0] = 160 gives (160 + 16) >> 5 = 5 and a sample of 133. The shift removes the
                // two bits kept by pass 1 and three more for the factor 1/8 of the two-dimensional
                // transform.
                const uint8_t value = Clamp255(((w[0] + 16) >> 5) + 128);
                for (int32_t i = 0; i < 8; ++i)
                    out[8 * i + column] = value;
                continue;
            }
            const IdctOutputs<T> r = IdctPass<T>(w[0], w[8], w[16], w[24], w[32], w[40], w[48], w[56]);
            // The shift of 18 is 13 bits of constants, 2 kept by pass 1 and 3 for the factor 1/8,
            // with 131072 as the rounding half. The cast comes after the shift, when the value
            // fits 32 bits again.
            for (int32_t i = 0; i < 8; ++i)
                out[8 * i + column] = Clamp255(static_cast<int32_t>(((r.r[i] + 131072) >> 18) + 128));
        }
    } else {
        // In 32 bits both passes run eight rows or eight columns side by side (the compiler
        // vectorises the loops); the shortcuts for flat rows and columns give the same values.
        for (int32_t row = 0; row < 8; ++row) {
            const IdctOutputs<T> r = IdctPass<T>(in[row], in[8 + row], in[16 + row], in[24 + row], in[32 + row],
                                                 in[40 + row], in[48 + row], in[56 + row]);
            for (int32_t i = 0; i < 8; ++i)
                workspace[8 * row + i] = (r.r[i] + 1024) >> 11;
        }
        int32_t result[64];
        for (int32_t column = 0; column < 8; ++column) {
            const int32_t* w = workspace + column;
            const IdctOutputs<T> r = IdctPass<T>(w[0], w[8], w[16], w[24], w[32], w[40], w[48], w[56]);
            for (int32_t i = 0; i < 8; ++i)
                result[8 * i + column] = ((r.r[i] + 131072) >> 18) + 128;
        }
        for (int32_t i = 0; i < 64; ++i)
            out[i] = Clamp255(result[i]);
    }
}

// Largest coefficient magnitude for which every 32-bit intermediate of both passes stays in
// range: each pass's outputs and partial sums are at most 61214 times its largest input, and a
// pass-1 output is at most 61214 / 2048 times the largest coefficient (1170 -> 34971 -> 2.14e9).
constexpr int32_t kMaxCoefficientFor32Bits = 1170;

}  // namespace

// Must succeed before DecodeScanline delivers lines. A progressive frame is decoded completely
// here, since its rows need all scans; for a baseline frame only the first scan is opened and
// DecodeScanline decodes it row by row. Returns 0 on success and when called again after it, -1 on
// failure.
int32_t CJpegDecoderCore::BeginDecoding()
{
    if (ready)
        return 0;
    if (errorCode || !source)
        return -1;
    try {
        // Goes first because DecodeProgressive sizes its buffers from mcusPerRow and mcuRows.
        SetupOutput();
        if (progressive)
            DecodeProgressive();
        else if (!StartScan())
            Fail(kErrMarker);
        ready = 1;
        return 0;
    } catch (const Failure&) {
        return -1;
    }
}

void CJpegDecoderCore::SetupOutput()
{
    if (componentCount != 1 && componentCount != 3)
        Fail(kErrComponentCount);
    // A zero factor in component 0 would give an MCU size of 0 and a division by zero below.
    for (int32_t c = 0; c < componentCount; ++c)
        if (components[static_cast<size_t>(c)].h == 0 || components[static_cast<size_t>(c)].v == 0)
            Fail(kErrSampling);
    if (componentCount == 1) {
        scanType = 0;
        blocksPerMcu = 1;
        mcuWidth = mcuHeight = 8;
    } else {
        for (int32_t c = 1; c < 3; ++c)
            if (components[static_cast<size_t>(c)].h != 1 || components[static_cast<size_t>(c)].v != 1)
                Fail(kErrSampling);
        const int32_t h = components[0].h;
        const int32_t v = components[0].v;
        if (h > 2 || v > 2)
            Fail(kErrSampling);
        scanType = 1 + (h - 1) + 2 * (v - 1);   // 1x1 -> 1, 2x1 -> 2, 1x2 -> 3, 2x2 -> 4
        // The luminance blocks come first, then one Cb and one Cr block; ConvertLines finds the
        // chroma by this order. A 2x2 layout has 6 blocks.
        blocksPerMcu = h * v + 2;
        mcuWidth = 8 * h;
        mcuHeight = 8 * v;
    }
    mcusPerRow = (width + mcuWidth - 1) / mcuWidth;
    mcuRows = (height + mcuHeight - 1) / mcuHeight;

    bytesPerPixel = componentCount == 1 ? 1 : 4;
    lineLength = width * bytesPerPixel;
    paddedLineLength = ((width + 15) & 0xFFF0) * bytesPerPixel;
    lineA = static_cast<uint8_t*>(Allocate(static_cast<size_t>(paddedLineLength) + 8));
    lineB = static_cast<uint8_t*>(Allocate(static_cast<size_t>(paddedLineLength) + 8));

    // One slot is one 8 x 8 block of the current MCU row. The same slot number indexes
    // coefficients (128 bytes a block), extents (1 byte) and samples (64 bytes), so the three are
    // sized together.
    rowSlots = mcusPerRow * blocksPerMcu;
    if (rowSlots > kMaxRowBlocks)
        Fail(kErrLimits);
    coefficients = static_cast<int16_t*>(Allocate(static_cast<size_t>(rowSlots) * 128));
    extents = static_cast<uint8_t*>(Allocate(static_cast<size_t>(rowSlots)));
    // 64 marks every position as possibly non-zero, so the first baseline row clears all that it
    // does not decode, whatever the new buffer holds.
    std::memset(extents, 64, static_cast<size_t>(rowSlots));
    samples = static_cast<uint8_t*>(Allocate(static_cast<size_t>(rowSlots) * 64));

    linesLeft = height;
    linesLeftInMcuRow = 0;
    BuildColourTables();
}

// Fixed point with 16 fraction bits: 91882 / 65536 is 1.402 and 116130 / 65536 is 1.772. The
// offsets centre the chroma on 128 and include the rounding half, so crToR[128] is 32768 >> 16 =
// 0. The green tables stay unshifted because their sum is shifted once; only cbToG carries the
// half.
void CJpegDecoderCore::BuildColourTables()
{
    for (int32_t i = 0; i < 256; ++i) {
        crToR[static_cast<size_t>(i)] = (91882 * i - 11728128) >> 16;
        cbToB[static_cast<size_t>(i)] = (116130 * i - 14831872) >> 16;
        crToG[static_cast<size_t>(i)] = 5990656 - 46802 * i;
        cbToG[static_cast<size_t>(i)] = 2919680 - 22554 * i;
    }
}

// Returns 0 with a line, 1 after the last line, -1 without a successful BeginDecoding or after an
// error, and kErrCorruptData when a row fails to decode. The line returned lies in lineA or lineB,
// which later calls overwrite, so the caller has to use or copy it first.
int32_t CJpegDecoderCore::DecodeScanline(uint8_t** line, int32_t* length)
{
    if (errorCode || !ready)
        return -1;
    if (linesLeft <= 0)
        return 1;
    if (linesLeftInMcuRow == 0) {
        try {
            if (progressive)
                LoadProgressiveRow();
            else
                DecodeBaselineRow();
            // True in the last MCU row: with 20 lines and 16-line MCUs, linesLeft is 20 at the
            // first row and 4 at the second.
            if (linesLeft <= mcuHeight)
                FinishFrame();
            TransformRow();
        } catch (const Failure&) {
            return kErrCorruptData;
        }
        linesLeftInMcuRow = mcuHeight;
    }
    const int32_t l = mcuHeight - linesLeftInMcuRow;
    uint8_t* result = lineA;
    if (scanType == 0) {
        for (int32_t m = 0; m < mcusPerRow; ++m)
            std::memcpy(lineA + 8 * m, samples + 64 * m + 8 * l, 8);
    } else if (scanType <= 2) {
        ConvertLines(l, lineA, nullptr);
    } else if (linesLeftInMcuRow & 1) {
        result = lineB;   // converted with the line above it
    } else {
        // The MCU height is 16 here, so an even count is the upper line of a pair. Both lines use
        // the same chroma row and are converted together; the next call just returns lineB.
        ConvertLines(l, lineA, lineB);
    }
    if (line)
        *line = result;
    if (length)
        *length = lineLength;
    --linesLeftInMcuRow;
    --linesLeft;
    return 0;
}

void CJpegDecoderCore::FinishFrame()
{
    // The scan reader may hold bits read ahead, which must go before ReadMarkers reads on. A
    // progressive frame has already read past its scans in DecodeProgressive.
    if (!progressive) {
        bitBuffer = 0;
        bitCount = 0;
        ReadMarkers();
    }
    bytesRead -= inputLeft;
}

void CJpegDecoderCore::TransformRow()
{
    for (int32_t slot = 0; slot < rowSlots; ++slot) {
        const int16_t* block = coefficients + 64 * slot;
        uint8_t* out = samples + 64 * slot;
        // With block[0] = 40 the flat value is (160 + 16) >> 5 = 5, so all 64 samples become 133,
        // as they would after both full passes.
        if (extents[slot] <= 1) {
            // Only the DC coefficient: the transform gives one flat value.
            std::memset(out, Clamp255(((block[0] * 4 + 16) >> 5) + 128), 64);
        } else {
            IdctInteger(block, out);
        }
    }
}

// The coefficients are widened before abs, so -32768 counts as 32768. A single value above 1170
// sends the whole block through the 64-bit version.
void CJpegDecoderCore::IdctInteger(const int16_t* in, uint8_t* out)
{
    int32_t largest = 0;
    for (int32_t i = 0; i < 64; ++i)
        largest = std::max(largest, std::abs(static_cast<int32_t>(in[i])));
    if (largest <= kMaxCoefficientFor32Bits)
        Idct<int32_t>(in, out);
    else
        Idct<int64_t>(in, out);
}

// l is a line within the MCU row. Whole MCUs are written, also past the image width, so out must
// have room for them. outBelow is used only by the two layouts with halved chroma height, which
// need an even l.
void CJpegDecoderCore::ConvertLines(int32_t l, uint8_t* out, uint8_t* outBelow) const
{
    // Chroma is replicated: one Cb/Cr pair serves 1, 2 or 4 luminance samples.
    auto put = [](uint8_t* pixel, int32_t y, int32_t r, int32_t g, int32_t b) {
        const uint8_t red = kRangeLimit[kRangeOffset + y + r];
        const uint8_t green = kRangeLimit[kRangeOffset + y + g];
        const uint8_t blue = kRangeLimit[kRangeOffset + y + b];
        if constexpr (std::endian::native == std::endian::little) {
            const uint32_t value = uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16;
            std::memcpy(pixel, &value, 4);   // one store for R, G, B, 0
        } else {
            pixel[0] = red;
            pixel[1] = green;
            pixel[2] = blue;
            pixel[3] = 0;
        }
    };
    const int32_t* rTable = crToR.data();
    const int32_t* bTable = cbToB.data();
    const int32_t* gCrTable = crToG.data();
    const int32_t* gCbTable = cbToG.data();
    const int32_t mcuBytes = 64 * blocksPerMcu;
    switch (scanType) {
    case 1:
        for (int32_t m = 0; m < mcusPerRow; ++m) {
            const uint8_t* y = samples + mcuBytes * m + 8 * l;
            const uint8_t* cb = y + 64;
            const uint8_t* cr = y + 128;
            uint8_t* o = out + 32 * m;
            // The green terms are added before the shift, so their fractions count: Cb = Cr = 128
            // gives (0 + 32768) >> 16 = 0.
            for (int32_t x = 0; x < 8; ++x)
                put(o + 4 * x, y[x], rTable[cr[x]], (gCrTable[cr[x]] + gCbTable[cb[x]]) >> 16, bTable[cb[x]]);
        }
        break;
    case 2:
        for (int32_t m = 0; m < mcusPerRow; ++m) {
            const uint8_t* mcu = samples + mcuBytes * m;
            const uint8_t* cb = mcu + 128 + 8 * l;
            const uint8_t* cr = mcu + 192 + 8 * l;
            for (int32_t half = 0; half < 2; ++half) {   // left and right luminance block
                const uint8_t* y = mcu + 64 * half + 8 * l;
                uint8_t* o = out + 64 * m + 32 * half;
                for (int32_t x = 0; x < 4; ++x) {
                    // The left block uses chroma 0..3 and the right one 4..7: half = 1 and x = 2
                    // takes chroma 6 for pixels 12 and 13.
                    const int32_t c = 4 * half + x;
                    const int32_t r = rTable[cr[c]], b = bTable[cb[c]];
                    const int32_t g = (gCrTable[cr[c]] + gCbTable[cb[c]]) >> 16;
                    put(o + 8 * x, y[2 * x], r, g, b);
                    put(o + 8 * x + 4, y[2 * x + 1], r, g, b);
                }
            }
        }
        break;
    case 3:
        for (int32_t m = 0; m < mcusPerRow; ++m) {
            const uint8_t* mcu = samples + mcuBytes * m;
            // The two luminance blocks lie one above the other: l = 10 is row 2 of the second
            // block and chroma row 5.
            const uint8_t* y = mcu + 64 * (l / 8) + 8 * (l % 8);
            const uint8_t* cb = mcu + 128 + 8 * (l / 2);
            const uint8_t* cr = mcu + 192 + 8 * (l / 2);
            uint8_t* o = out + 32 * m;
            uint8_t* ob = outBelow + 32 * m;
            for (int32_t x = 0; x < 8; ++x) {
                const int32_t r = rTable[cr[x]], b = bTable[cb[x]];
                const int32_t g = (gCrTable[cr[x]] + gCbTable[cb[x]]) >> 16;
                put(o + 4 * x, y[x], r, g, b);
                // y + 8 is the next row of the same block, because an even l makes l % 8 at most
                // 6.
                put(ob + 4 * x, y[x + 8], r, g, b);
            }
        }
        break;
    default:
        for (int32_t m = 0; m < mcusPerRow; ++m) {
            const uint8_t* mcu = samples + mcuBytes * m;
            const uint8_t* cb = mcu + 256 + 8 * (l / 2);
            const uint8_t* cr = mcu + 320 + 8 * (l / 2);
            for (int32_t half = 0; half < 2; ++half) {   // left and right luminance block
                // The blocks are top left, top right, bottom left, bottom right: l = 10 and half =
                // 1 give 128 + 64 + 16 = 208, row 2 of the last one.
                const uint8_t* y = mcu + 128 * (l / 8) + 64 * half + 8 * (l % 8);
                uint8_t* o = out + 64 * m + 32 * half;
                uint8_t* ob = outBelow + 64 * m + 32 * half;
                for (int32_t x = 0; x < 4; ++x) {
                    const int32_t c = 4 * half + x;
                    const int32_t r = rTable[cr[c]], b = bTable[cb[c]];
                    const int32_t g = (gCrTable[cr[c]] + gCbTable[cb[c]]) >> 16;
                    put(o + 8 * x, y[2 * x], r, g, b);
                    put(o + 8 * x + 4, y[2 * x + 1], r, g, b);
                    put(ob + 8 * x, y[2 * x + 8], r, g, b);
                    put(ob + 8 * x + 4, y[2 * x + 9], r, g, b);
                }
            }
        }
        break;
    }
}
