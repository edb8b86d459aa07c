// Quantised 8 x 8 discrete cosine transform of the first three channels of a picture of
// 4-byte pixels and back, with a linear quantisation table scaled by a quality value, the
// JPEG zig-zag order as an optional visiting order, and a run packing of integer arrays.
// Block matrices are arrays of separately allocated rows; every matrix an operation returns
// is new and belongs to the caller (free with the matching Free... operation).
#pragma once

#include <cstdint>
#include <memory>

class CDctCodec
{
public:
    static constexpr int32_t kRunMarker = 255;

    CDctCodec(int32_t quality, int32_t width, int32_t height);
    virtual ~CDctCodec();

    void SetZigZag(bool flag) { zigZag = flag; }
    int32_t QuantAt(int32_t row, int32_t column) const { return quant[row][column]; }
    int32_t ZigZagRow(int32_t index) const { return zigZagTable[index][0]; }
    int32_t ZigZagColumn(int32_t index) const { return zigZagTable[index][1]; }

    static int32_t** NewIntMatrix(int32_t rows, int32_t columns);
    static uint8_t** NewByteMatrix(int32_t rows, int32_t columns);
    static double** NewRealMatrix(int32_t rows, int32_t columns);
    static void FreeIntMatrix(int32_t** matrix, int32_t rows);
    static void FreeByteMatrix(uint8_t** matrix, int32_t rows);
    static void FreeRealMatrix(double** matrix, int32_t rows);

    int32_t** ForwardDct(uint8_t** block) const;
    int32_t** Quantize(int32_t** coefficients, bool zigZagOrder) const;
    int32_t** Dequantize(int32_t** coefficients, bool zigZagOrder) const;
    int32_t** InverseDct(int32_t** coefficients) const;

    // Three int32 per pixel position (channels 0-2), block after block; `level` is the
    // sample offset (128) and `size` grows by 6 per coefficient position.
    std::unique_ptr<int32_t[]> EncodeImage(const uint8_t* pixels, int32_t* size,
                                           int32_t* level) const;
    std::unique_ptr<uint8_t[]> DecodeImage(const int32_t* coefficients) const;

    // Runs of five or more equal values become (marker, value, count); a value equal to the
    // marker is always written as such a run, so that unpacking never mistakes it.
    // `packedCount` receives the number of values written.
    std::unique_ptr<int32_t[]> PackRuns(const int32_t* values, int32_t* packedCount) const;
    // Reads at most `packedCount` values and produces width x height values (the rest 0);
    // null when a run runs past the input's end.
    std::unique_ptr<int32_t[]> UnpackRuns(const int32_t* packed, int32_t packedCount) const;

private:
    bool zigZag = false;
    int32_t blockSize = 8;
    int32_t quality;
    int32_t width;
    int32_t height;
    int32_t zigZagTable[64][2];
    double c[8][8];
    double ct[8][8];
    int32_t quant[8][8];
};
