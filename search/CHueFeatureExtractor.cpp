#include "search/CHueFeatureExtractor.h"

#include "catalogue/HueSortFeatures.h"
#include "core/CHsvConverter.h"

CHueFeatureExtractor::CHueFeatureExtractor(const CHsvConverter* shared)
    : ownConverter(shared ? nullptr : std::make_unique<CHsvConverter>(0))
    , converter(shared ? shared : ownConverter.get())
{
}

CHueFeatureExtractor::~CHueFeatureExtractor() = default;

int32_t CHueFeatureExtractor::ComputeGrid(const uint8_t* pixels, int32_t width, int32_t height,
                                          HueSortFeatures* features) const
{
    if (!features)
        return 1;
    const int32_t w3 = width / 3;
    const int32_t h3 = height / 3;
    // The first column and row take one pixel more than a third, the last ones the remainder.
    const int32_t columns[3][2] = {{0, w3}, {w3 + 1, 2 * w3}, {2 * w3 + 1, width - 1}};
    const int32_t rows[3][2] = {{0, h3}, {h3 + 1, 2 * h3}, {2 * h3 + 1, height - 1}};
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 3; ++c) {
            const int32_t cell = r * 3 + c;
            features->hue[cell] = MeanHue(pixels, width, height, columns[c][0], rows[r][0], columns[c][1],
                                          rows[r][1], &features->brightness[cell]);
        }
    features->hue[9] = MeanHue(pixels, width, height, 0, 0, width - 1, height - 1, &features->brightness[9]);
    return 1;
}

int32_t CHueFeatureExtractor::MeanHue(const uint8_t* pixels, int32_t width, int32_t /*height*/, int32_t x0,
                                      int32_t y0, int32_t x1, int32_t y1, int32_t* brightness) const
{
    if (brightness)
        *brightness = 0;
    if (!pixels || x1 < x0 || y1 < y0 || x0 < 0 || y0 < 0 || x1 >= width)
        return 0;
    const int64_t stride = int64_t(width) * bytesPerPixel;
    // Single-precision sums as the stored features were always made; thumbnails are small
    // enough that they stay exact.
    float sum0 = 0.0f, sum1 = 0.0f, sum2 = 0.0f;
    int32_t count = 0;
    for (int32_t y = y0; y <= y1; ++y) {
        const uint8_t* p = pixels + y * stride + int64_t(x0) * bytesPerPixel;
        for (int32_t x = x0; x <= x1; ++x, p += bytesPerPixel) {
            sum0 += float(p[0]);
            sum1 += float(p[1]);
            sum2 += float(p[2]);
            ++count;
        }
    }
    const float n = float(count);
    float hue = 0.0f, saturation = 0.0f, value = 0.0f;
    converter->RgbToHsv(sum0 / n, sum1 / n, sum2 / n, &hue, &saturation, &value);
    if (brightness)
        *brightness = static_cast<int32_t>(value * 255.0f);
    return static_cast<int32_t>(hue);
}
