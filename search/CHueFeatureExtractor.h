// The colour signature of one picture for the hue search: mean hue and brightness of each cell
// of a 3 x 3 grid laid over the picture (row by row) and of the whole picture.
#pragma once

#include <cstdint>
#include <memory>

class CHsvConverter;
struct HueSortFeatures;

class CHueFeatureExtractor
{
public:
    // With a converter the extractor uses it (not owned); with null it makes its own.
    explicit CHueFeatureExtractor(const CHsvConverter* converter = nullptr);
    virtual ~CHueFeatureExtractor();
    CHueFeatureExtractor(const CHueFeatureExtractor&) = delete;
    CHueFeatureExtractor& operator=(const CHueFeatureExtractor&) = delete;

    // Pixels: rows of width x 3 bytes (red, green, blue), top row first; the picture is at
    // least 3 x 3. Fills hue and brightness of cells 0..8 and of the whole picture (9).
    // Returns 1.
    virtual int32_t ComputeGrid(const uint8_t* pixels, int32_t width, int32_t height,
                                HueSortFeatures* features) const;
    // Mean hue (whole degrees) of the inclusive rectangle and its mean brightness (0..255)
    // through `brightness`; an empty rectangle gives 0 and 0. `height` is not needed.
    virtual int32_t MeanHue(const uint8_t* pixels, int32_t width, int32_t height, int32_t x0, int32_t y0,
                            int32_t x1, int32_t y1, int32_t* brightness) const;

private:
    std::unique_ptr<CHsvConverter> ownConverter;
    const CHsvConverter* converter;
    int32_t bytesPerPixel = 3;
};
