// Applies an adjustment record (brightness, hue, saturation, contrast, channel offsets) to
// rows of pixels, and the plain conversions used when no adjustment is wanted.
#pragma once

#include <cstdint>

struct ImageAdjustments;
class CJpegBlobDecoder;
class CWorkerPool;

class CImageAdjuster
{
public:
    explicit CImageAdjuster(int32_t bytesPerSourcePixel);
    ~CImageAdjuster() = default;

    // Source: height rows of width x bytes-per-pixel bytes, last row first. Destination:
    // width x height 32-bit pixels, top row first, first byte in bits 0..7. With a pool, bands
    // of rows are adjusted side by side on its threads (the same pixels); the call returns
    // when all are done.
    void ApplyAdjustments(const uint8_t* source, uint32_t* destination, int32_t width, int32_t height,
                          int32_t unused, const ImageAdjustments* adjustments, bool swapRedBlue,
                          CWorkerPool* pool = nullptr);
    void ConvertToTopDown32(const uint8_t* source, uint32_t* destination, int32_t width, int32_t height);
    void PackTo24(uint8_t* destination, const uint32_t* source, int32_t width, int32_t height,
                  int32_t bytesPerDestinationPixel, bool bottomUp);
    static void CopyPixels24(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                             int32_t sourceStep, int32_t destinationStep);

    // The contrast table in use (exposed for checks of its shape).
    const uint8_t* ContrastTable() const { return contrastTable; }
    int32_t TableBuilds() const { return tableBuilds; }

private:
    // A band shorter than this is not worth a thread.
    static constexpr int32_t kRowsPerBand = 32;

    void BuildContrastTable(int32_t amount);
    // Destination rows firstRow .. endRow - 1 of ApplyAdjustments; reads only the table.
    void AdjustRows(const uint8_t* source, uint32_t* destination, int32_t width, int32_t height, int32_t firstRow,
                    int32_t endRow, const ImageAdjustments* adjustments, bool swapRedBlue) const;

    int32_t bytesPerPixel;
    uint8_t contrastTable[256] = {};
    int32_t wideTable[256] = {};    // the same entries, for eight lookups at once
    int32_t tableAmount = 100000;   // no amount is this large, so the first use builds the table
    int32_t tableBuilds = 0;
};

// Re-encodes a stored thumbnail or preview blob with an adjustment record applied.
class CAdjustedJpegEncoder
{
public:
    explicit CAdjustedJpegEncoder(int32_t quality);
    virtual ~CAdjustedJpegEncoder();
    CAdjustedJpegEncoder(const CAdjustedJpegEncoder&) = delete;
    CAdjustedJpegEncoder& operator=(const CAdjustedJpegEncoder&) = delete;

    // A new JPEG stream (free with delete[]) and its size, or null with size 0.
    virtual uint8_t* Encode(const uint8_t* data, int32_t size, int32_t width, int32_t height, int32_t encoding,
                            const ImageAdjustments* adjustments, int32_t* outSize);

private:
    int32_t quality;
    CJpegBlobDecoder* decoder;
};
