/*
 * Averages cells of factor x factor pixels from rows that arrive one at a time. AddRow adds a row
 * into four running sums per target pixel; once a band of rows is full or the picture ends, Flush
 * divides the sums, writes one target row and clears them. A caller picks the factor with
 * FactorForBox and sizes the sink with Reduced; a sink of another width, or with too few rows,
 * gets nothing written.
 */
#include "imaging/CRowReducer.h"

#include "ui/CDibBitmap.h"

#include <algorithm>
#include <cstring>

int32_t CRowReducer::FactorForBox(int32_t width, int32_t height, int32_t boxWidth, int32_t boxHeight)
{
    if (width < 1 || height < 1 || boxWidth < 1 || boxHeight < 1)
        return 1;
    // Reduced(side, f) >= box holds exactly while f <= (side - 1) / (box - 1) (for box > 1).
    auto largest = [](int32_t side, int32_t box) {
        // Width 1000 for a box of 300 gives 999 / 299 = 3: a third is 334 wide, a quarter only
        // 250.
        return box <= 1 ? side : std::max<int32_t>(1, (side - 1) / (box - 1));
    };
    int32_t factor = std::min(largest(width, boxWidth), largest(height, boxHeight));
    while (factor > 1 && (Reduced(width, factor) < boxWidth || Reduced(height, factor) < boxHeight))
        --factor;
    return std::max(factor, 1);
}

CRowReducer::CRowReducer(CDibBitmap* target, int32_t w, int32_t h, int32_t f, int32_t plane)
    : sink(target), width(w), height(h), factor(std::max(f, 1)), targetWidth(Reduced(w, std::max(f, 1))),
      channel(plane >= 0 && plane < 4 ? plane : -1), sums(size_t(targetWidth) * 4, 0)
{
    // Rows are written only into a sink of the reduced size.
    int32_t sinkWidth = 0, sinkHeight = 0;
    if (sink != nullptr)
        sink->GetSize(&sinkWidth, &sinkHeight);
    if (sinkWidth != targetWidth || sinkHeight < Reduced(height, factor))
        sink = nullptr;
}

int64_t CRowReducer::BytesHeld(int32_t w, int32_t f)
{
    return int64_t(Reduced(w, std::max(f, 1))) * 4 * int64_t(sizeof(uint64_t));
}

namespace {

// Adds one row's pixels into the sums of their cells. A step known when compiled (1, 3, 4;
// 0: `runtimeStep`) lets the compiler unroll the inner loop.
template <int Step>
void AddCells(const uint8_t* source, int32_t width, int32_t factor, int32_t runtimeStep, uint64_t* sum)
{
    const int32_t step = Step != 0 ? Step : runtimeStep;
    for (int32_t x = 0; x < width; x += factor, sum += 4) {
        // The last cell may be narrower: width 10 with factor 4 makes cells of 4, 4 and 2.
        const int32_t end = std::min(x + factor, width);
        uint64_t r = 0, g = 0, b = 0, a = 0;
        if (step < 3) {
            // Grey: the one byte is red, green and blue.
            for (int32_t i = x; i < end; ++i, source += step)
                r += source[0];
            g = b = r;
        } else {
            for (int32_t i = x; i < end; ++i, source += step) {
                r += source[0];
                g += source[1];
                b += source[2];
                if (step >= 4)
                    a += source[3];
            }
        }
        sum[0] += r;
        sum[1] += g;
        sum[2] += b;
        sum[3] += a;
    }
}

} // namespace

void CRowReducer::AddRow(const uint8_t* source, int32_t step)
{
    // Rows beyond the height are ignored, and a single plane takes only one-byte pixels.
    if (row >= height || source == nullptr || step < 1 || (channel >= 0 && step != 1))
        return;
    switch (step) {
    case 1: AddCells<1>(source, width, factor, step, sums.data()); break;
    case 3: AddCells<3>(source, width, factor, step, sums.data()); break;
    case 4: AddCells<4>(source, width, factor, step, sums.data()); break;
    default: AddCells<0>(source, width, factor, step, sums.data()); break;
    }
    ++row;
    ++rowsInBand;
    if (rowsInBand == factor || row == height)
        Flush();
}

void CRowReducer::Flush()
{
    // The row just added is already counted, hence the - 1: after row 10 of 10 with factor 4, 9 /
    // 4 gives target row 2.
    uint8_t* target = sink != nullptr ? sink->GetRow((row - 1) / factor) : nullptr;
    if (target != nullptr) {
        const uint64_t* sum = sums.data();
        for (int32_t tx = 0; tx < targetWidth; ++tx, sum += 4, target += 4) {
            const uint64_t columns = uint64_t(std::min(factor, width - tx * factor));
            // Only pixels really added are counted, so edge cells do not come out too dark. Half
            // the count rounds the mean: a sum of 10 over 4 pixels gives (10 + 2) / 4 = 3.
            const uint64_t count = columns * uint64_t(rowsInBand);
            if (channel >= 0)
                target[channel] = uint8_t((sum[0] + count / 2) / count);
            else
                for (int c = 0; c < 4; ++c)
                    target[c] = uint8_t((sum[c] + count / 2) / count);
        }
    }
    std::fill(sums.begin(), sums.end(), 0);
    rowsInBand = 0;
}
