#include "search/CDctCodec.h"

#include <algorithm>
#include <cmath>

CDctCodec::CDctCodec(int32_t quality, int32_t width, int32_t height)
    : quality(quality), width(width), height(height)
{
    // The zig-zag walk over the anti-diagonals, alternating direction, starting to the right.
    int32_t n = 0;
    for (int32_t sum = 0; sum <= 14; ++sum) {
        const int32_t first = std::max(0, sum - 7), last = std::min(sum, 7);
        for (int32_t k = first; k <= last; ++k) {
            const int32_t row = (sum % 2 == 1) ? k : sum - k;
            zigZagTable[n][0] = row;
            zigZagTable[n][1] = sum - row;
            ++n;
        }
    }
    const double pi = 3.141592653589793;
    for (int32_t i = 0; i < 8; ++i)
        for (int32_t k = 0; k < 8; ++k) {
            c[i][k] = i == 0 ? 1.0 / std::sqrt(8.0) : 0.5 * std::cos((2 * k + 1) * i * pi / 16.0);
            ct[k][i] = c[i][k];
        }
    for (int32_t i = 0; i < 8; ++i)
        for (int32_t j = 0; j < 8; ++j)
            quant[i][j] = (i + j + 1) * quality + 1;
}

CDctCodec::~CDctCodec() = default;

namespace {

// Row pointers, each row allocated by itself (zeroed).
template <typename T>
T** NewMatrix(int32_t rows, int32_t columns)
{
    auto** m = new T*[rows];
    for (int32_t r = 0; r < rows; ++r)
        m[r] = new T[columns]();
    return m;
}

template <typename T>
void FreeMatrix(T** matrix, int32_t rows)
{
    if (matrix == nullptr)
        return;
    for (int32_t r = 0; r < rows; ++r)
        delete[] matrix[r];
    delete[] matrix;
}

}  // namespace

int32_t** CDctCodec::NewIntMatrix(int32_t rows, int32_t columns) { return NewMatrix<int32_t>(rows, columns); }
uint8_t** CDctCodec::NewByteMatrix(int32_t rows, int32_t columns) { return NewMatrix<uint8_t>(rows, columns); }
double** CDctCodec::NewRealMatrix(int32_t rows, int32_t columns) { return NewMatrix<double>(rows, columns); }
void CDctCodec::FreeIntMatrix(int32_t** matrix, int32_t rows) { FreeMatrix(matrix, rows); }
void CDctCodec::FreeByteMatrix(uint8_t** matrix, int32_t rows) { FreeMatrix(matrix, rows); }
void CDctCodec::FreeRealMatrix(double** matrix, int32_t rows) { FreeMatrix(matrix, rows); }

int32_t** CDctCodec::ForwardDct(uint8_t** block) const
{
    double t[8][8];
    for (int32_t i = 0; i < 8; ++i)
        for (int32_t j = 0; j < 8; ++j) {
            double s = 0;
            for (int32_t k = 0; k < 8; ++k)
                s += (double(block[i][k]) - 128.0) * ct[k][j];
            t[i][j] = s;
        }
    int32_t** out = NewIntMatrix(8, 8);
    for (int32_t i = 0; i < 8; ++i)
        for (int32_t j = 0; j < 8; ++j) {
            double s = 0;
            for (int32_t k = 0; k < 8; ++k)
                s += c[i][k] * t[k][j];
            out[i][j] = static_cast<int32_t>(std::ceil(s));
        }
    return out;
}

int32_t** CDctCodec::Quantize(int32_t** coefficients, bool zigZagOrder) const
{
    int32_t** out = NewIntMatrix(8, 8);
    for (int32_t n = 0; n < 64; ++n) {
        const int32_t i = zigZagOrder ? zigZagTable[n][0] : n / 8;
        const int32_t j = zigZagOrder ? zigZagTable[n][1] : n % 8;
        out[i][j] = coefficients[i][j] / quant[i][j];
    }
    return out;
}

int32_t** CDctCodec::Dequantize(int32_t** coefficients, bool zigZagOrder) const
{
    int32_t** out = NewIntMatrix(8, 8);
    for (int32_t n = 0; n < 64; ++n) {
        const int32_t i = zigZagOrder ? zigZagTable[n][0] : n / 8;
        const int32_t j = zigZagOrder ? zigZagTable[n][1] : n % 8;
        out[i][j] = coefficients[i][j] * quant[i][j];
    }
    return out;
}

int32_t** CDctCodec::InverseDct(int32_t** coefficients) const
{
    double t[8][8];
    for (int32_t i = 0; i < 8; ++i)
        for (int32_t j = 0; j < 8; ++j) {
            double s = 0;
            for (int32_t k = 0; k < 8; ++k)
                s += double(coefficients[i][k]) * c[k][j];
            t[i][j] = s;
        }
    int32_t** out = NewIntMatrix(8, 8);
    for (int32_t i = 0; i < 8; ++i)
        for (int32_t j = 0; j < 8; ++j) {
            double s = 0;
            for (int32_t k = 0; k < 8; ++k)
                s += ct[i][k] * t[k][j];
            const double v = s + 128.0;
            out[i][j] = v < 0.0 ? 0 : v > 255.0 ? 255 : static_cast<int32_t>(std::ceil(v));
        }
    return out;
}

std::unique_ptr<int32_t[]> CDctCodec::EncodeImage(const uint8_t* pixels, int32_t* size,
                                                  int32_t* level) const
{
    auto out = std::make_unique<int32_t[]>(size_t(width) * height * 4);
    if (level != nullptr)
        *level = 128;
    int32_t produced = 0;
    size_t at = 0;
    for (int32_t y0 = 0; y0 + blockSize <= height; y0 += blockSize)
        for (int32_t x0 = 0; x0 + blockSize <= width; x0 += blockSize) {
            int32_t** quantised[3];
            for (int32_t ch = 0; ch < 3; ++ch) {
                uint8_t** block = NewByteMatrix(8, 8);
                for (int32_t i = 0; i < 8; ++i)
                    for (int32_t j = 0; j < 8; ++j)
                        block[i][j] = pixels[((y0 + i) * width + x0 + j) * 4 + ch];
                int32_t** f = ForwardDct(block);
                quantised[ch] = Quantize(f, zigZag);
                FreeIntMatrix(f, 8);
                FreeByteMatrix(block, 8);
            }
            for (int32_t i = 0; i < 8; ++i)
                for (int32_t j = 0; j < 8; ++j) {
                    for (int32_t ch = 0; ch < 3; ++ch)
                        out[at++] = quantised[ch][i][j];
                    produced += 6;
                }
            for (auto* m : quantised)
                FreeIntMatrix(m, 8);
        }
    if (size != nullptr)
        *size = produced;
    return out;
}

std::unique_ptr<uint8_t[]> CDctCodec::DecodeImage(const int32_t* coefficients) const
{
    auto out = std::make_unique<uint8_t[]>(size_t(width) * height * 4);
    size_t at = 0;
    for (int32_t y0 = 0; y0 + blockSize <= height; y0 += blockSize)
        for (int32_t x0 = 0; x0 + blockSize <= width; x0 += blockSize) {
            int32_t** f[3];
            for (auto*& m : f)
                m = NewIntMatrix(8, 8);
            for (int32_t i = 0; i < 8; ++i)
                for (int32_t j = 0; j < 8; ++j)
                    for (int32_t ch = 0; ch < 3; ++ch)
                        f[ch][i][j] = coefficients[at++];
            for (int32_t ch = 0; ch < 3; ++ch) {
                int32_t** d = Dequantize(f[ch], zigZag);
                int32_t** x = InverseDct(d);
                for (int32_t i = 0; i < 8; ++i)
                    for (int32_t j = 0; j < 8; ++j)
                        out[((y0 + i) * width + x0 + j) * 4 + ch] = static_cast<uint8_t>(x[i][j]);
                FreeIntMatrix(x, 8);
                FreeIntMatrix(d, 8);
                FreeIntMatrix(f[ch], 8);
            }
            for (int32_t i = 0; i < 8; ++i)
                for (int32_t j = 0; j < 8; ++j)
                    out[((y0 + i) * width + x0 + j) * 4 + 3] = 255;
        }
    return out;
}

std::unique_ptr<int32_t[]> CDctCodec::PackRuns(const int32_t* values, int32_t* packedCount) const
{
    const size_t count = size_t(width) * height;
    // A lone marker value takes three slots: room for the worst case.
    auto out = std::make_unique<int32_t[]>(3 * count + 1);
    size_t at = 0;
    for (size_t i = 0; i < count;) {
        size_t run = 1;
        while (i + run < count && values[i + run] == values[i])
            ++run;
        if (run >= 5 || values[i] == kRunMarker) {
            out[at++] = kRunMarker;
            out[at++] = values[i];
            out[at++] = static_cast<int32_t>(run);
        } else {
            for (size_t k = 0; k < run; ++k)
                out[at++] = values[i];
        }
        i += run;
    }
    if (packedCount != nullptr)
        *packedCount = static_cast<int32_t>(at);
    return out;
}

std::unique_ptr<int32_t[]> CDctCodec::UnpackRuns(const int32_t* packed, int32_t packedCount) const
{
    const size_t count = size_t(width) * height;
    auto out = std::make_unique<int32_t[]>(count);
    size_t produced = 0;
    for (int32_t i = 0; i < packedCount && produced < count;) {
        if (packed[i] != kRunMarker) {
            out[produced++] = packed[i++];
            continue;
        }
        if (i + 2 >= packedCount || packed[i + 2] < 0)
            return nullptr;
        const size_t run = std::min(size_t(packed[i + 2]), count - produced);
        std::fill_n(out.get() + produced, run, packed[i + 1]);
        produced += run;
        i += 3;
    }
    return out;
}
