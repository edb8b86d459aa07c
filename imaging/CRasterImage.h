// Geometry of one in-memory picture and a set of analysis operations on pixel buffers of that
// geometry: grey conversion, smoothing, thresholds, block and whole-picture means, colour
// histograms and their comparisons, compact colour encodings and per-channel run packing.
// The operations never touch the raster's own buffer: each reads the caller's pixels and
// returns a new result that belongs to the caller.
#pragma once

#include "imaging/CImageFileBase.h"

#include <cstdint>
#include <memory>

class CHsvConverter;

// Histograms of one picture in a fixed layout; RgbHistogram fills the channel histograms and
// their maxima, HsvHistogram the hue, saturation and brightness histograms.
struct ColorHistogramBlock
{
    uint16_t channel[3][256];
    uint16_t channelMax[3];
    uint16_t hue[360];
    uint16_t saturation[256];
    uint16_t brightness[256];
};
static_assert(sizeof(ColorHistogramBlock) == 3286);

class CRasterImage : public CImageFileBase
{
public:
    static constexpr int32_t kPixels332 = 160 * 120;   // the 8-bit encoding's picture limit

    CRasterImage(int32_t width, int32_t height, int32_t bytesPerPixel);
    ~CRasterImage() override;
    CRasterImage(const CRasterImage&) = delete;
    CRasterImage& operator=(const CRasterImage&) = delete;

    virtual std::unique_ptr<uint8_t[]> ToGreyPixels(const uint8_t* pixels) const;
    virtual std::unique_ptr<uint8_t[]> ToGreyBytes(const uint8_t* pixels) const;
    virtual std::unique_ptr<uint8_t[]> Smooth(const uint8_t* pixels) const;
    virtual std::unique_ptr<uint8_t[]> Binarize(const uint8_t* pixels) const;
    // Expects a binarised picture; channels 0-2 of the result are equal.
    virtual std::unique_ptr<uint8_t[]> EdgePattern(const uint8_t* pixels) const;
    // Mean of channels 0-2 in bytes 0-2; byte 3 is 255.
    virtual uint32_t MeanColor(const uint8_t* pixels) const;
    virtual std::unique_ptr<uint8_t[]> ExpandBlocks(const uint8_t* blockColours) const;
    virtual std::unique_ptr<uint8_t[]> BlockMeans(const uint8_t* pixels4) const;
    // The picture's buffer must hold the raster's width x height pixels, `step` bytes each.
    virtual std::unique_ptr<ColorHistogramBlock> RgbHistogram(const uint8_t* pixels,
                                                              int32_t step) const;
    // 4-byte pixels of a picture of the raster's size; the bins are divided by the picture's
    // pixel count.
    virtual std::unique_ptr<ColorHistogramBlock> HsvHistogram(const uint8_t* pixels4,
                                                              int32_t pictureWidth,
                                                              int32_t pictureHeight) const;
    virtual int32_t CountCoveringBins(const ColorHistogramBlock* a,
                                      const ColorHistogramBlock* b) const;
    virtual int32_t CountMatchingHueBins(const ColorHistogramBlock* a,
                                         const ColorHistogramBlock* b) const;
    virtual void ReduceHsvHistogram(const ColorHistogramBlock& block, uint16_t hue72[72],
                                    uint16_t saturation64[64], uint16_t brightness64[64]) const;
    virtual void ReduceRgbHistogram(const ColorHistogramBlock& block, uint16_t out0[16],
                                    uint16_t out1[16], uint16_t out2[16]) const;
    // Null (size 0) for null pixels or a picture of more than kPixels332 pixels.
    virtual std::unique_ptr<uint8_t[]> To332(const uint8_t* pixels4, int32_t* size) const;
    virtual std::unique_ptr<uint8_t[]> From332(const uint8_t* bytes,
                                               const uint8_t* residual) const;
    virtual int32_t Size565() const;
    virtual std::unique_ptr<uint8_t[]> To565(const uint8_t* pixels4, int32_t* size) const;
    virtual std::unique_ptr<uint8_t[]> From565(const uint8_t* bytes,
                                               const uint8_t* residual) const;
    virtual std::unique_ptr<uint8_t[]> ToLumaNibble(const uint8_t* pixels) const;
    virtual std::unique_ptr<uint8_t[]> FromLumaNibble(const uint8_t* bytes) const;
    virtual std::unique_ptr<uint16_t[]> BlockHues(const uint8_t* pixels4) const;
    virtual std::unique_ptr<uint8_t[]> BlockBrightness(const uint8_t* pixels4) const;
    virtual int32_t GetBlockHueCount() const;
    virtual int32_t GetBlockBrightnessCount() const;
    // Three floats per pixel: hue in degrees, saturation and brightness 0..255.
    virtual std::unique_ptr<float[]> ToHsvPixels(const uint8_t* pixels4) const;
    virtual void QuantizeHsvPixels(const float* hsv, uint16_t* hues, uint8_t* saturations,
                                   uint8_t* brightnesses) const;
    virtual void HsvBytesToRgb(uint8_t hue, uint8_t saturation, uint8_t value, uint8_t* red,
                               uint8_t* green, uint8_t* blue) const;
    virtual std::unique_ptr<uint8_t[]> FromHsvPixels(const float* hsv, int32_t step) const;
    virtual uint8_t MeanBrightness(const uint8_t* bytes) const;
    virtual bool CountColors(const uint8_t* pixels, int32_t flag) const;
    // Flag clear: 3-byte pixels; flag set: each channel's rows run-length encoded.
    virtual std::unique_ptr<uint8_t[]> PackPlanes(const uint8_t* pixels4, int32_t* size,
                                                  bool flag);
    // Null when the packed data ends before the picture is complete.
    virtual std::unique_ptr<uint8_t[]> UnpackPlanes(const uint8_t* data, int32_t size, bool flag);
    virtual int32_t GetBlockSize() const;

    static bool IsNear(uint16_t a, uint16_t b);
    uint8_t ChannelAt(const uint8_t* pixels, int32_t x, int32_t y) const;
    // Mean of the byte at `offset` and its four neighbours (4 bytes and one row apart).
    uint8_t CrossMean(const uint8_t* pixels, int32_t offset) const;

private:
    int32_t PixelBytes() const { return width * height * bytesPerPixel; }
    int32_t Stride() const { return width * bytesPerPixel; }

    int32_t bytesPerPixel;
    int32_t width;
    int32_t height;
    std::unique_ptr<uint8_t[]> pixelBuffer;
    int32_t blockSize = 8;
    std::unique_ptr<CHsvConverter> converter;
};
