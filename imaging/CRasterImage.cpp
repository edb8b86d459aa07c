/*
 * Converts, measures and encodes pixel buffers whose dimensions are fixed by the constructor.
 * Buffers named pixels4 are stepped by 4 bytes whatever the raster's own depth, while others use
 * bytesPerPixel or a step given by the caller. The operations keep no results between calls; they
 * are linked by the layouts they exchange. BlockMeans output suits ExpandBlocks, the histogram
 * builders supply the reduce and compare methods, and the 332, 565 and packed forms have matching
 * decoders. Block methods share one grid of whole blocks, and the hue, saturation and brightness
 * work shares one converter.
 */
#include "imaging/CRasterImage.h"

#include "core/CHsvConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Single-precision weights, summed in double precision: grey (v, v, v) gives v - 1.
uint8_t GreyOf(const uint8_t* p)
{
    // Byte 0 takes the smallest weight and byte 2 the 0.30 one, which fits pixels stored as blue,
    // green, red. The cast below truncates instead of rounding.
    const double g = double(0.11f) * p[0] + double(0.59f) * p[1] + double(0.30f) * p[2];
    return static_cast<uint8_t>(g);
}

uint8_t ClampByte(double v)
{
    // Written as a negated test so that NaN also ends up as 0; casting NaN to an integer is
    // undefined.
    if (!(v > 0.0))
        return 0;
    if (v >= 255.0)
        return 255;
    // Truncates, so 254.9 gives 254.
    return static_cast<uint8_t>(v);
}

// Counts are kept in 32 bits and stored saturated, so a large picture never wraps a bin.
uint16_t Saturate16(uint32_t v)
{
    return static_cast<uint16_t>(std::min<uint32_t>(v, 0xFFFF));
}

// The trailing parentheses zero the buffer, and several callers rely on that for bytes they do not
// write. A failed allocation gives a null pointer instead of an exception.
std::unique_ptr<uint8_t[]> NewBytes(size_t count)
{
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[count]());
}

}  // namespace

// The size_t casts keep the buffer size from overflowing 32 bits during the multiplication. The
// buffer's contents start out uninitialised.
CRasterImage::CRasterImage(int32_t width, int32_t height, int32_t bytesPerPixel)
    : bytesPerPixel(bytesPerPixel)
    , width(width)
    , height(height)
    , pixelBuffer(new uint8_t[size_t(width) * size_t(height) * size_t(bytesPerPixel)])
    , converter(std::make_unique<CHsvConverter>(0))
{
}

// Defined here because the header only forward-declares CHsvConverter, and unique_ptr needs the
// complete type to destroy it.
CRasterImage::~CRasterImage() = default;

// Keeps the input's pixel layout, so the result can go to other operations that step by
// bytesPerPixel. Pixels need at least three bytes, as channels 0-2 are read and written.
std::unique_ptr<uint8_t[]> CRasterImage::ToGreyPixels(const uint8_t* pixels) const
{
    auto out = NewBytes(PixelBytes());
    for (int32_t i = 0; i < width * height; ++i) {
        const uint8_t* p = pixels + i * bytesPerPixel;
        uint8_t* o = out.get() + i * bytesPerPixel;
        const uint8_t g = GreyOf(p);
        o[0] = o[1] = o[2] = g;
        // A fourth byte is carried over unchanged; with three-byte pixels this index would belong
        // to the next pixel.
        if (bytesPerPixel >= 4)
            o[3] = p[3];
    }
    return out;
}

// Same grey value as ToGreyPixels, but packed to one byte per pixel, the layout MeanBrightness
// reads.
std::unique_ptr<uint8_t[]> CRasterImage::ToGreyBytes(const uint8_t* pixels) const
{
    auto out = NewBytes(size_t(width) * height);
    for (int32_t i = 0; i < width * height; ++i)
        out[i] = GreyOf(pixels + i * bytesPerPixel);
    return out;
}

// Does no bounds check: the caller must pass an offset that has a neighbour on all four sides. The
// sum can reach 5 * 255 = 1275, so it is held in an int before the division. Bytes 10, 20, 30, 40
// and 50 give 150 / 5 = 30.
uint8_t CRasterImage::CrossMean(const uint8_t* pixels, int32_t offset) const
{
    const int32_t stride = Stride();
    const int sum = pixels[offset] + pixels[offset - 4] + pixels[offset + 4]
                    + pixels[offset - stride] + pixels[offset + stride];
    return static_cast<uint8_t>(sum / 5);
}

std::unique_ptr<uint8_t[]> CRasterImage::Smooth(const uint8_t* pixels) const
{
    // The frame keeps the input's values.
    auto out = NewBytes(PixelBytes());
    std::memcpy(out.get(), pixels, PixelBytes());
    // Starting at 1 and ending at size - 2 keeps CrossMean inside the buffer. A picture with a
    // side below 3 pixels has no inner pixels and comes back as a plain copy.
    for (int32_t y = 1; y <= height - 2; ++y)
        for (int32_t x = 1; x <= width - 2; ++x) {
            const int32_t at = y * Stride() + x * bytesPerPixel;
            // Reads from the input and writes to the copy, so values already smoothed do not leak
            // into their neighbours. A fourth byte keeps its copied value.
            for (int c = 0; c < 3; ++c)
                out[at + c] = CrossMean(pixels, at + c);
        }
    return out;
}

std::unique_ptr<uint8_t[]> CRasterImage::Binarize(const uint8_t* pixels) const
{
    auto out = NewBytes(PixelBytes());
    if (!out)
        return nullptr;
    std::memcpy(out.get(), pixels, PixelBytes());
    for (int32_t y = 0; y <= height - 2; ++y)
        for (int32_t x = 0; x <= width - 2; ++x) {
            const int32_t at = y * Stride() + x * bytesPerPixel;
            // The comparison is strict: 128 becomes 0 and 129 becomes 255. Each channel is decided
            // separately, so the result may still be coloured, for example (200, 100, 50) becomes
            // (255, 0, 0).
            for (int c = 0; c < 3; ++c)
                out[at + c] = pixels[at + c] > 128 ? 255 : 0;
        }
    return out;
}

// Reads byte 0 of the pixel and does not check the coordinates. With width 10 and 4 bytes per
// pixel, (3, 2) is pixel 23 and therefore byte 92.
uint8_t CRasterImage::ChannelAt(const uint8_t* pixels, int32_t x, int32_t y) const
{
    return pixels[(x + y * width) * bytesPerPixel];
}

std::unique_ptr<uint8_t[]> CRasterImage::EdgePattern(const uint8_t* pixels) const
{
    // The four side templates (bottom row, left column, top row, right column), three
    // neighbours each besides the centre.
    static constexpr int kSides[4][3][2] = {
        {{-1, 1}, {0, 1}, {1, 1}},
        {{-1, -1}, {-1, 0}, {-1, 1}},
        {{-1, -1}, {0, -1}, {1, -1}},
        {{1, -1}, {1, 0}, {1, 1}},
    };
    auto out = NewBytes(PixelBytes());
    std::memcpy(out.get(), pixels, PixelBytes());
    // The frame is left as copied because the templates look one pixel out in each direction.
    for (int32_t y = 1; y <= height - 2; ++y)
        for (int32_t x = 1; x <= width - 2; ++x) {
            const uint8_t centre = ChannelAt(pixels, x, y);
            const uint8_t inverted = centre <= 128 ? 255 : 0;
            uint8_t value = centre;
            for (int reference : {0, 255})
                for (const auto& side : kSides) {
                    // A side holds when all three of its pixels carry the pass's reference
                    // value while the centre does not: the centre sits on an edge.
                    bool holds = centre != reference;
                    for (const auto& d : side)
                        holds = holds && ChannelAt(pixels, x + d[0], y + d[1]) == reference;
                    value = holds ? inverted : centre;
                }
            uint8_t* o = out.get() + y * Stride() + x * bytesPerPixel;
            o[0] = o[1] = o[2] = value;
        }
    return out;
}

uint32_t CRasterImage::MeanColor(const uint8_t* pixels) const
{
    // 64-bit sums, since 32 bits would overflow at about 16.8 million pixels of value 255.
    uint64_t sum[3] = {};
    for (int32_t i = 0; i < width * height; ++i)
        for (int c = 0; c < 3; ++c)
            sum[c] += pixels[i * bytesPerPixel + c];
    // The divisor is the pixel count, so the picture must have at least one pixel.
    const uint64_t n = uint64_t(width) * height;
    uint32_t colour = 0xFF000000u;
    // Channel c lands in byte c of the result: means of 10, 20 and 30 give 0xFF1E140A.
    for (int c = 0; c < 3; ++c)
        colour |= uint32_t(sum[c] / n & 0xFF) << (8 * c);
    return colour;
}

std::unique_ptr<uint8_t[]> CRasterImage::BlockMeans(const uint8_t* pixels4) const
{
    // Integer division drops partial blocks: a width of 100 gives 12 columns, and the last 4 pixel
    // columns do not enter any mean.
    const int32_t columns = width / blockSize;
    const int32_t rows = height / blockSize;
    auto out = NewBytes(size_t(columns) * rows * 4);
    uint8_t* o = out.get();
    for (int32_t by = 0; by < rows; ++by)
        for (int32_t bx = 0; bx < columns; ++bx) {
            // 64 pixels of at most 255 sum to 16320, so 32 bits are ample.
            uint32_t sum[3] = {};
            for (int32_t y = 0; y < blockSize; ++y)
                for (int32_t x = 0; x < blockSize; ++x) {
                    const uint8_t* p =
                        pixels4 + ((by * blockSize + y) * width + bx * blockSize + x) * 4;
                    for (int c = 0; c < 3; ++c)
                        sum[c] += p[c];
                }
            // Blocks are emitted row by row, four bytes each with the last set to 255, which is
            // the indexing ExpandBlocks uses.
            for (int c = 0; c < 3; ++c)
                *o++ = static_cast<uint8_t>(sum[c] / uint32_t(blockSize * blockSize));
            *o++ = 255;
        }
    return out;
}

std::unique_ptr<uint8_t[]> CRasterImage::ExpandBlocks(const uint8_t* blockColours) const
{
    const int32_t columns = width / blockSize;
    const int32_t rows = height / blockSize;
    // Pixels to the right of or below the last whole block are not painted and keep the zeros from
    // NewBytes, including any fourth byte.
    auto out = NewBytes(PixelBytes());
    for (int32_t by = 0; by < rows; ++by)
        for (int32_t bx = 0; bx < columns; ++bx) {
            const uint8_t* b = blockColours + (by * columns + bx) * 4;
            for (int32_t y = 0; y < blockSize; ++y)
                for (int32_t x = 0; x < blockSize; ++x) {
                    uint8_t* o = out.get() + (by * blockSize + y) * Stride()
                                 + (bx * blockSize + x) * bytesPerPixel;
                    // Bytes 0 and 2 trade places here, so a block colour of (10, 20, 30) is
                    // painted as (30, 20, 10).
                    o[0] = b[2];
                    o[1] = b[1];
                    o[2] = b[0];
                    if (bytesPerPixel >= 4)
                        o[3] = 255;
                }
        }
    return out;
}

std::unique_ptr<ColorHistogramBlock> CRasterImage::RgbHistogram(const uint8_t* pixels,
                                                                int32_t step) const
{
    auto block = std::make_unique<ColorHistogramBlock>();
    std::memset(block.get(), 0, sizeof(ColorHistogramBlock));
    // Null pixels give a zeroed block rather than a null result, so callers can still read the
    // bins.
    if (pixels == nullptr)
        return block;
    std::vector<uint32_t> counts(3 * 256, 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = pixels + (y * width + x) * step;
            for (int c = 0; c < 3; ++c)
                ++counts[c * 256 + p[c]];
        }
    for (int c = 0; c < 3; ++c) {
        uint16_t* bins = block->channel[c];
        uint32_t largest = 0;
        for (int i = 0; i < 256; ++i) {
            bins[i] = Saturate16(counts[c * 256 + i]);
            largest = std::max(largest, counts[c * 256 + i]);
        }
        // The maximum comes from the raw counts, before the smoothing below, so it can be larger
        // than any bin left in the channel.
        block->channelMax[c] = Saturate16(largest);
        // Each pass works in place, so bin j - 1 has already been averaged when bin j uses it, and
        // counts spread towards higher bins. A lone 100 in bin 10 becomes 50 after the first pass,
        // followed by 25 in bin 11 and 12 in bin 12. Bin 0 has no left neighbour and stays as
        // counted.
        for (int pass = 0; pass < 5; ++pass)
            for (int j = 1; j < 256; ++j)
                bins[j] = static_cast<uint16_t>((bins[j - 1] + bins[j]) / 2);
    }
    return block;
}

std::unique_ptr<ColorHistogramBlock> CRasterImage::HsvHistogram(const uint8_t* pixels4,
                                                                int32_t pictureWidth,
                                                                int32_t pictureHeight) const
{
    auto block = std::unique_ptr<ColorHistogramBlock>(new (std::nothrow) ColorHistogramBlock);
    if (!block)
        return nullptr;
    std::memset(block.get(), 0, sizeof(ColorHistogramBlock));
    if (pixels4 == nullptr)
        return block;
    std::vector<uint32_t> hue(360, 0), saturation(256, 0), brightness(256, 0);
    // The raster's own size drives the loop; the picture size passed in only sets the divisor
    // further down.
    for (int32_t i = 0; i < width * height; ++i) {
        const uint8_t* p = pixels4 + i * 4;
        float h = 0, s = 0, v = 0;
        converter->RgbToHsv(p[0], p[1], p[2], &h, &s, &v);
        // The upper limits keep a value at the very top of its range inside the table: a
        // saturation of 1.0 gives index 255, and a quantised hue of 360 would go to bin 359.
        ++hue[std::min(static_cast<int32_t>(converter->QuantizeHue(h)), 359)];
        ++saturation[std::min(static_cast<int32_t>(s * 255.0f), 255)];
        ++brightness[std::min(static_cast<int32_t>(v * 255.0f), 255)];
    }
    // The full pixel count: a 16-bit divisor would turn 256 x 256 into 0.
    const uint32_t divisor =
        std::max<uint32_t>(1, uint32_t(std::max(pictureWidth, 0)) * uint32_t(std::max(pictureHeight, 0)));
    for (int i = 0; i < 360; ++i)
        block->hue[i] = Saturate16(hue[i] / divisor);
    for (int i = 0; i < 256; ++i) {
        block->saturation[i] = Saturate16(saturation[i] / divisor);
        block->brightness[i] = Saturate16(brightness[i] / divisor);
    }
    return block;
}

// Counts the bins where b is at least as high as a in all three channels at once. The test is not
// symmetric, so swapping the arguments can change the result. Bins empty in both blocks count too:
// two zeroed blocks give 256.
int32_t CRasterImage::CountCoveringBins(const ColorHistogramBlock* a,
                                        const ColorHistogramBlock* b) const
{
    if (a == nullptr || b == nullptr)
        return 0;
    int32_t count = 0;
    for (int i = 0; i < 256; ++i)
        if (b->channel[0][i] >= a->channel[0][i] && b->channel[1][i] >= a->channel[1][i]
            && b->channel[2][i] >= a->channel[2][i])
            ++count;
    return count;
}

// True when the values differ by at most 8: for a = 100, b may be 92 to 108. The sums are done in
// 32 bits so that values near 65535 do not wrap.
bool CRasterImage::IsNear(uint16_t a, uint16_t b)
{
    return std::max(int32_t(a) - 8, 0) <= b && int32_t(b) <= int32_t(a) + 8;
}

int32_t CRasterImage::CountMatchingHueBins(const ColorHistogramBlock* a,
                                           const ColorHistogramBlock* b) const
{
    if (a == nullptr || b == nullptr)
        return 0;
    int32_t count = 0;
    // The nonzero tests keep empty bins out of the count, since IsNear(0, 0) is true and would
    // make them match.
    for (int i = 0; i < 72; ++i)
        if (a->hue[i] != 0 && b->hue[i] != 0 && IsNear(a->hue[i], b->hue[i]))
            ++count;
    return count;
}

// Averages neighbouring bins into coarser ones: four at a time for saturation and brightness (64 *
// 4 = 256), five at a time for hue (72 * 5 = 360). The caller supplies output arrays of exactly
// those lengths.
void CRasterImage::ReduceHsvHistogram(const ColorHistogramBlock& block, uint16_t hue72[72],
                                      uint16_t saturation64[64], uint16_t brightness64[64]) const
{
    // 32-bit sums: the reduced bins are means and never wrap.
    for (int k = 0; k < 64; ++k) {
        uint32_t s = 0, v = 0;
        for (int i = 4 * k; i < 4 * k + 4; ++i) {
            s += block.saturation[i];
            v += block.brightness[i];
        }
        // The shift by 2 divides by the four bins summed; bins 4, 6, 8 and 10 give 28 >> 2 = 7.
        saturation64[k] = static_cast<uint16_t>(s >> 2);
        brightness64[k] = static_cast<uint16_t>(v >> 2);
    }
    for (int k = 0; k < 72; ++k) {
        uint32_t h = 0;
        for (int i = 5 * k; i < 5 * k + 5; ++i)
            h += block.hue[i];
        // Reduced bin 3, for example, is the mean of hue bins 15 to 19.
        hue72[k] = static_cast<uint16_t>(h / 5);
    }
}

void CRasterImage::ReduceRgbHistogram(const ColorHistogramBlock& block, uint16_t out0[16],
                                      uint16_t out1[16], uint16_t out2[16]) const
{
    uint16_t* outs[3] = {out0, out1, out2};
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 16; ++k) {
            uint32_t sum = 0;
            // Sixteen bins go into each output, so output 2 covers bins 32 to 47, and the shift by
            // 4 below divides by that number.
            for (int i = 16 * k; i < 16 * k + 16; ++i)
                sum += block.channel[c][i];
            outs[c][k] = static_cast<uint16_t>(sum >> 4);
        }
}

std::unique_ptr<uint8_t[]> CRasterImage::To332(const uint8_t* pixels4, int32_t* size) const
{
    if (size != nullptr)
        *size = 0;
    // The product is taken in 64 bits so that a huge picture cannot wrap round and slip under the
    // limit.
    if (pixels4 == nullptr || int64_t(width) * height > kPixels332)
        return nullptr;
    // The buffer has the full limit size whatever the picture's size, and the reported size
    // matches it. A smaller picture leaves the tail at zero.
    auto out = NewBytes(kPixels332);
    for (int32_t i = 0; i < width * height; ++i) {
        const uint8_t* p = pixels4 + i * 4;
        // Byte 0 keeps its top two bits in bits 0-1, byte 2 its top three in bits 2-4, and byte 1
        // its top three in bits 5-7. The pixel (200, 100, 50) gives 0x03 | 0x60 | 0x04 = 0x67.
        out[i] = static_cast<uint8_t>(((p[0] & 0xC0) >> 6) | (p[1] & 0xE0) | ((p[2] & 0xE0) >> 3));
    }
    if (size != nullptr)
        *size = kPixels332;
    return out;
}

std::unique_ptr<uint8_t[]> CRasterImage::From332(const uint8_t* bytes,
                                                 const uint8_t* residual) const
{
    if (bytes == nullptr || int64_t(width) * height > kPixels332)
        return nullptr;
    auto out = NewBytes(kPixels332 * 4);
    for (int32_t i = 0; i < width * height; ++i) {
        const uint8_t b = bytes[i];
        uint8_t* o = out.get() + i * 4;
        // Moves the bits back to the top of each channel, with the lost low bits at zero: 0x67
        // gives (192, 96, 32).
        o[0] = static_cast<uint8_t>((b & 0x03) << 6);
        o[1] = b & 0xE0;
        o[2] = static_cast<uint8_t>((b & 0x1C) << 3);
        // The optional residual has three bytes per pixel in the same channel order. It is merged
        // with OR, so its bits add to the decoded value only where that value has zeros. The
        // fourth output byte stays 0.
        if (residual != nullptr)
            for (int c = 0; c < 3; ++c)
                o[c] |= residual[i * 3 + c];
    }
    return out;
}

// Two bytes per pixel; To565 uses it both to allocate and to report the size, so the two agree.
int32_t CRasterImage::Size565() const
{
    return width * height * 2;
}

std::unique_ptr<uint8_t[]> CRasterImage::To565(const uint8_t* pixels4, int32_t* size) const
{
    if (size != nullptr)
        *size = 0;
    if (pixels4 == nullptr)
        return nullptr;
    auto out = NewBytes(Size565());
    for (int32_t i = 0; i < width * height; ++i) {
        const uint8_t* p = pixels4 + i * 4;
        // The first byte holds five bits of byte 0 and the upper three bits of byte 1's six; the
        // second holds the other three and five bits of byte 2. The pixel (200, 100, 50) gives
        // 0xCB, 0x26.
        out[2 * i] = static_cast<uint8_t>((p[0] & 0xF8) | (p[1] >> 5));
        out[2 * i + 1] = static_cast<uint8_t>(((p[1] << 3) & 0xE0) | (p[2] >> 3));
    }
    if (size != nullptr)
        *size = Size565();
    return out;
}

std::unique_ptr<uint8_t[]> CRasterImage::From565(const uint8_t* bytes,
                                                 const uint8_t* residual) const
{
    if (bytes == nullptr)
        return nullptr;
    // Output pixels are three bytes wide, unlike the four-byte pixels To565 reads.
    auto out = NewBytes(size_t(width) * height * 3);
    for (int32_t i = 0; i < width * height; ++i) {
        const uint8_t first = bytes[2 * i];
        const uint8_t second = bytes[2 * i + 1];
        uint8_t* o = out.get() + i * 3;
        o[0] = first & 0xF8;
        // Joins the two halves of the six-bit channel. With 0xCB, 0x26 this is 0x60 | 0x04 = 100,
        // and the whole pixel decodes to (200, 100, 48).
        o[1] = static_cast<uint8_t>(((first << 5) & 0xE0) | ((second >> 3) & 0x1C));
        o[2] = static_cast<uint8_t>((second << 3) & 0xFF);
        if (residual != nullptr)
            for (int c = 0; c < 3; ++c)
                o[c] |= residual[i * 3 + c];
    }
    return out;
}

std::unique_ptr<uint8_t[]> CRasterImage::ToLumaNibble(const uint8_t* pixels) const
{
    auto out = NewBytes(size_t(width) * height * 3);
    for (int32_t i = 0; i < width * height; ++i) {
        const uint8_t* p = pixels + i * bytesPerPixel;
        const float y = 0.114f * p[0] + 0.587f * p[1] + 0.299f * p[2];
        // Keeps the upper four bits of the luma: (200, 100, 50) weighs to about 96.45, is cut to
        // 96 and stored as 0x60.
        out[i] = static_cast<uint8_t>(static_cast<int32_t>(y) & 0xF0);
    }
    return out;
}

std::unique_ptr<uint8_t[]> CRasterImage::FromLumaNibble(const uint8_t* bytes) const
{
    auto out = NewBytes(PixelBytes());
    for (int32_t i = 0; i < width * height; ++i) {
        const uint8_t b = bytes[i];
        const double y = b & 0xF0;
        // Channels are clamped to a byte: the offsets can carry a value past 255.
        const uint8_t c0 = ClampByte(std::trunc(y + (b & 0xC0) * 1.1402508));
        const uint8_t c2 = ClampByte(std::trunc(y + (b & 0x03) * 2.0283976));
        // Computed last because it solves the luma equation for the middle channel and needs the
        // other two already clamped.
        const uint8_t c1 = ClampByte(std::trunc((y - 0.114 * c0 - 0.299 * c2) / 0.587));
        uint8_t* o = out.get() + i * bytesPerPixel;
        o[0] = c0;
        o[1] = c1;
        o[2] = c2;
    }
    return out;
}

// Number of whole blocks in the grid, which is also the length of the array BlockHues returns. It
// is 0 when either side is shorter than a block.
int32_t CRasterImage::GetBlockHueCount() const
{
    return (width / blockSize) * (height / blockSize);
}

// Brightness uses the same grid as hue, so entry b of both arrays describes the same block.
int32_t CRasterImage::GetBlockBrightnessCount() const
{
    return GetBlockHueCount();
}

int32_t CRasterImage::GetBlockSize() const
{
    return blockSize;
}

std::unique_ptr<uint16_t[]> CRasterImage::BlockHues(const uint8_t* pixels4) const
{
    const int32_t columns = width / blockSize;
    auto out = std::make_unique<uint16_t[]>(GetBlockHueCount());
    for (int32_t b = 0; b < GetBlockHueCount(); ++b) {
        double sum = 0;
        for (int32_t y = 0; y < blockSize; ++y)
            for (int32_t x = 0; x < blockSize; ++x) {
                // b / columns is the block's row and b % columns its column: with 12 columns,
                // block 14 is row 1, column 2 and starts at pixel (16, 8). If there are no columns
                // the block count is 0 and the division is not reached.
                const uint8_t* p = pixels4
                    + (((b / columns) * blockSize + y) * width + (b % columns) * blockSize + x) * 4;
                float h = 0;
                // Byte 2 is passed as the first component, the reverse of the order in
                // HsvHistogram and ToHsvPixels. The null pointers stand for the two results not
                // needed here.
                converter->RgbToHsv(p[2], p[1], p[0], &h, nullptr, nullptr);
                sum += h;
            }
        // A plain mean of the pixel hues, with its fraction cut off.
        out[b] = static_cast<uint16_t>(sum / (blockSize * blockSize));
    }
    return out;
}

std::unique_ptr<uint8_t[]> CRasterImage::BlockBrightness(const uint8_t* pixels4) const
{
    const int32_t columns = width / blockSize;
    auto out = NewBytes(GetBlockBrightnessCount());
    for (int32_t b = 0; b < GetBlockBrightnessCount(); ++b) {
        double sum = 0;
        for (int32_t y = 0; y < blockSize; ++y)
            for (int32_t x = 0; x < blockSize; ++x) {
                const uint8_t* p = pixels4
                    + (((b / columns) * blockSize + y) * width + (b % columns) * blockSize + x) * 4;
                float v = 0;
                converter->RgbToHsv(p[2], p[1], p[0], nullptr, nullptr, &v);
                // Capped so that the mean fits the byte it is stored in.
                sum += std::min(v * 255.0f, 255.0f);
            }
        out[b] = static_cast<uint8_t>(sum / (blockSize * blockSize));
    }
    return out;
}

// Interleaves hue, saturation and brightness per pixel. Saturation and brightness are scaled by
// 255 here, and FromHsvPixels divides by 255 again, so the two must change together.
std::unique_ptr<float[]> CRasterImage::ToHsvPixels(const uint8_t* pixels4) const
{
    auto out = std::make_unique<float[]>(size_t(width) * height * 3);
    for (int32_t i = 0; i < width * height; ++i) {
        const uint8_t* p = pixels4 + i * 4;
        float h = 0, s = 0, v = 0;
        converter->RgbToHsv(p[0], p[1], p[2], &h, &s, &v);
        out[3 * i] = h;
        out[3 * i + 1] = s * 255.0f;
        out[3 * i + 2] = v * 255.0f;
    }
    return out;
}

// Takes the interleaved layout ToHsvPixels produces and splits it into three arrays, each provided
// by the caller with room for one entry per pixel.
void CRasterImage::QuantizeHsvPixels(const float* hsv, uint16_t* hues, uint8_t* saturations,
                                     uint8_t* brightnesses) const
{
    for (int32_t i = 0; i < width * height; ++i) {
        hues[i] = static_cast<uint16_t>(converter->QuantizeHue(hsv[3 * i]));
        saturations[i] = static_cast<uint8_t>(converter->QuantizeLevel(hsv[3 * i + 1]));
        brightnesses[i] = static_cast<uint8_t>(converter->QuantizeLevel(hsv[3 * i + 2]));
    }
}

void CRasterImage::HsvBytesToRgb(uint8_t hue, uint8_t saturation, uint8_t value, uint8_t* red,
                                 uint8_t* green, uint8_t* blue) const
{
    const float h = hue / 255.0f, s = saturation / 255.0f, v = value / 255.0f;
    // The byte hue covers the full circle in six sectors, and the remainder brings hue 255 (6.0)
    // back to sector 0, the same as hue 0.
    float d = std::fmod(6.0f * h, 6.0f);
    if (d < 0.0f)
        d += 6.0f;
    const int sector = static_cast<int>(d);
    // The position inside the sector drives the falling value q and the rising value t. Hue 100 at
    // full saturation and value gives sector 2 with f of about 0.35, so red is 0, green 255 and
    // blue about 90.
    const float f = d - static_cast<float>(sector);
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    float r = v, g = p, b = q;   // sector 5
    switch (sector) {
    case 0: r = v; g = t; b = p; break;
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    default: break;
    }
    *red = static_cast<uint8_t>(r * 255.0f);
    *green = static_cast<uint8_t>(g * 255.0f);
    *blue = static_cast<uint8_t>(b * 255.0f);
}

// Reverses ToHsvPixels into pixels of the given step, which must be at least 3. Bytes 0-2 take the
// converter's red, green and blue in that order.
std::unique_ptr<uint8_t[]> CRasterImage::FromHsvPixels(const float* hsv, int32_t step) const
{
    auto out = NewBytes(size_t(width) * height * step);
    for (int32_t i = 0; i < width * height; ++i) {
        float r = 0, g = 0, b = 0;
        converter->HsvToRgb(hsv[3 * i], hsv[3 * i + 1] / 255.0f, hsv[3 * i + 2] / 255.0f, &r,
                            &g, &b);
        uint8_t* o = out.get() + i * step;
        // The converter's results are cast without scaling, so this relies on them being in the 0
        // to 255 range already.
        o[0] = static_cast<uint8_t>(r);
        o[1] = static_cast<uint8_t>(g);
        o[2] = static_cast<uint8_t>(b);
        if (step >= 4)
            o[3] = 255;
    }
    return out;
}

uint8_t CRasterImage::MeanBrightness(const uint8_t* bytes) const
{
    const uint64_t n = uint64_t(width) * height;
    uint64_t sum = 0;
    for (uint64_t i = 0; i < n; ++i)
        sum += bytes[i];
    // The quotient is the mean in 1/256 steps; the byte keeps its whole part. Pictures of
    // fewer than 256 pixels (whose divisor would be 0) take the plain mean.
    const uint64_t mean =
        n < 256 ? (n == 0 ? 0 : sum / n) : std::min<uint64_t>((sum / (n / 256)) >> 8, 255);
    if (mean == 0 && sum > n)
        return 1;
    return static_cast<uint8_t>(mean);
}

bool CRasterImage::CountColors(const uint8_t* pixels, int32_t flag) const
{
    return pixels != nullptr && flag != 0;
}

std::unique_ptr<uint8_t[]> CRasterImage::PackPlanes(const uint8_t* pixels4, int32_t* size,
                                                    bool flag)
{
    if (size != nullptr)
        *size = 0;
    if (pixels4 == nullptr)
        return nullptr;
    // Room for the encoder's worst case too, which tiny pictures can exceed.
    const size_t worstRow = size_t(width) + size_t(width) / 127 + 1;
    // A row without repeats grows when encoded: a 1 x 1 picture needs up to 6 bytes against 4 for
    // the raw pixels, so the larger of the two sizes is allocated.
    const size_t capacity = std::max(size_t(width) * height * 4, 3 * size_t(height) * worstRow);
    auto out = NewBytes(capacity);
    if (!out)
        return nullptr;
    size_t used = 0;
    if (!flag) {
        for (int32_t i = 0; i < width * height; ++i)
            for (int c = 0; c < 3; ++c)
                out[used++] = pixels4[i * 4 + c];
    } else {
        std::vector<uint8_t> row(width);
        // Channels are written one after the other, and each row is encoded on its own, so no run
        // crosses a row boundary. UnpackPlanes walks the data in exactly this order.
        for (int c = 0; c < 3; ++c)
            for (int32_t y = 0; y < height; ++y) {
                for (int32_t x = 0; x < width; ++x)
                    row[x] = pixels4[(y * width + x) * 4 + c];
                // The encoder's return value moves the write position; no row lengths are stored
                // in the data.
                used += RleEncode(row.data(), out.get() + used, row.size());
            }
    }
    if (size != nullptr)
        *size = static_cast<int32_t>(used);
    return out;
}

std::unique_ptr<uint8_t[]> CRasterImage::UnpackPlanes(const uint8_t* data, int32_t size,
                                                      bool flag)
{
    if (data == nullptr || size < 0)
        return nullptr;
    auto out = NewBytes(size_t(width) * height * 4);
    if (!out)
        return nullptr;
    const size_t pixelCount = size_t(width) * height;
    if (!flag) {
        // Checked before the copy so that a short input is refused instead of read past its end.
        // Surplus bytes are ignored.
        if (size_t(size) < pixelCount * 3)
            return nullptr;
        std::memcpy(out.get(), data, pixelCount * 3);
        return out;
    }
    // The packed data comes from outside: every row is decoded within the given size.
    std::vector<uint8_t> row(width);
    size_t at = 0;
    for (int c = 0; c < 3; ++c)
        for (int32_t y = 0; y < height; ++y) {
            // The decoder gets only the bytes still left and returns how many it consumed, which
            // is how the start of the next row is found. A negative result rejects the whole
            // picture, and the partly filled buffer is released.
            const ptrdiff_t used =
                RleDecodeChecked(data + at, size_t(size) - at, row.data(), row.size());
            if (used < 0)
                return nullptr;
            at += size_t(used);
            for (int32_t x = 0; x < width; ++x)
                out[(y * width + x) * 3 + c] = row[x];
        }
    return out;
}
