/*
 * Recolours pixels by shifting their channels, passing them through hue, saturation and value, and
 * looking the result up in a contrast table. ApplyAdjustments prepares that table first and then
 * shares the rows out between the calling thread and the pool; the row code only reads the table,
 * so bands can run side by side. Within a row an AVX2 loop takes groups of eight pixels and the
 * scalar code takes the rest, with identical results. Source rows are bottom-up and unpadded,
 * destination rows top-down with 32 bits per pixel. The encoder at the end chains decoding,
 * adjustment, packing and JPEG writing for a single stored image.
 */
#include "imaging/CImageAdjuster.h"

#include "imaging/CImageRecord.h"
#include "imaging/CJpegBlobDecoder.h"
#include "imaging/CJpegWriter.h"
#include "imaging/ImageAdjustments.h"
#include "ui/CDibBitmap.h"
#include "core/CpuFeatures.h"
#include "core/CWorkerPool.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <iterator>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

CImageAdjuster::CImageAdjuster(int32_t bytesPerSourcePixel) : bytesPerPixel(bytesPerSourcePixel) {}

// Pushes levels away from 128 for a positive k and towards it for a negative one; k = 0 leaves
// them unchanged. With k = 100, level 64 becomes 64 - 25 = 39 and 192 becomes 217; with k = -200,
// level 64 becomes 114.
void CImageAdjuster::BuildContrastTable(int32_t k)
{
    // Arithmetic shifts of signed values round toward minus infinity.
    for (int i = 0; i < 128; ++i)
        contrastTable[i] = uint8_t(std::clamp(i - (((128 - i) * k) >> 8), 0, 255));
    for (int i = 128; i < 256; ++i)
        contrastTable[i] = uint8_t(std::clamp(i + ((k * (i - 128)) >> 8), 0, 255));
    // The same values as 32-bit entries, because the AVX2 gather in AdjustRowWide loads whole
    // 32-bit integers.
    std::copy(std::begin(contrastTable), std::end(contrastTable), std::begin(wideTable));
    // Remembered so that ApplyAdjustments rebuilds the tables only when the contrast changes.
    tableAmount = k;
    ++tableBuilds;
}

namespace {

// The record's values as the per-pixel formula uses them.
struct PixelAdjustment
{
    // Multiplies value; 1 leaves it unchanged.
    float valueFactor;
    // In degrees, added to the hue.
    float hueShift;
    float saturationFactor;
    // Added to the first, second and third source byte, in byte units, before the conversion to
    // hue.
    float o0, o1, o2;
};

// A channel value 0..1 (or beyond) to a byte: x 255, clamped, truncated.
inline int ToByte(float channel)
{
    const float scaled = channel * 255.0f;
    // Written as a negated test so that a NaN also ends as 0 and never reaches the conversion to
    // int, which would be undefined.
    if (!(scaled > 0.0f))
        return 0;
    if (scaled > 255.0f)
        return 255;
    return int(scaled);
}

// One pixel through the hue-saturation-value round trip; channel bytes before the contrast table.
inline void AdjustPixel(const uint8_t* s, const PixelAdjustment& a, int* out0, int* out1, int* out2)
{
    // The sums may fall below 0 or exceed 255; nothing is clamped until ToByte at the end.
    const float x0 = float(s[0]) + a.o0;
    const float x1 = float(s[1]) + a.o1;
    const float x2 = float(s[2]) + a.o2;

    // To hue, saturation and value, x0 in the role of red.
    float maximum, minimum, hue = 0.0f, saturation = 0.0f, value = 0.0f;
    int strongest;
    // Ties matter for matching the wide version: x2 must be strictly above both others, x1
    // strictly above x0, and x0 takes what remains, including greys.
    if (x2 > x1 && x2 > x0) {
        maximum = x2; minimum = std::min(x0, x1); strongest = 2;
    } else if (x1 > x0) {
        maximum = x1; minimum = std::min(x0, x2); strongest = 1;
    } else {
        maximum = x0; minimum = std::min(x1, x2); strongest = 0;
    }
    const float d0 = maximum - minimum;
    // A maximum of 0 would be a zero divisor, so such a pixel keeps hue, saturation and value at
    // 0.
    if (maximum != 0.0f) {
        saturation = d0 != 0.0f ? d0 / maximum : 0.0f;
        value = maximum / 255.0f;
        float h;
        // h counts sixths of the colour circle: -1 to 1 around x0, 1 to 3 around x1, 3 to 5 around
        // x2. Bytes 200, 100, 50 give a spread of 150, saturation 0.75 and h = 50 / 150, so a hue
        // of 20 degrees. Equal channels have no spread, and the inner tests avoid 0 / 0.
        if (strongest == 0)
            h = d0 != 0.0f ? (x1 - x2) / d0 : 0.0f;
        else if (strongest == 1)
            h = (d0 != 0.0f ? (x2 - x0) / d0 : 0.0f) + 2.0f;
        else
            h = (d0 != 0.0f ? (x0 - x1) / d0 : 0.0f) + 4.0f;
        hue = 60.0f * h;
        if (hue < 0.0f)
            hue += 360.0f;
    }

    // Hue settings from 0 to 100 shift by -90 to 90 degrees, so one wrap in either direction is
    // enough.
    hue += a.hueShift;
    if (hue > 360.0f)
        hue -= 360.0f;
    if (hue < 0.0f)
        hue += 360.0f;
    value *= a.valueFactor;
    saturation *= a.saturationFactor;

    float c0, c1, c2;
    if (value == 0.0f) {
        c0 = c1 = c2 = 0.0f;
    } else if (saturation == 0.0f) {
        c0 = c1 = c2 = value;
    } else {
        const float hh = hue / 60.0f;
        const int i = int(std::floor(hh));
        const float f = hh - float(i);
        // p, q and t are the weakest, the falling and the rising channel of a sector. A saturation
        // pushed above 1 makes p negative, which ToByte turns into 0. For hue 20 and saturation
        // 0.75, p is a quarter of value and t half of it, which leads back to about 200, 100 and
        // 50.
        const float p = value * (1.0f - saturation);
        const float q = value * (1.0f - saturation * f);
        const float t = value * (1.0f - saturation * (1.0f - f));
        switch (i) {
        // A hue of exactly 360 is not wrapped above and lands in sector 6 with f = 0, the same
        // colour as the start of sector 0.
        case 0: case 6: c0 = value; c1 = t; c2 = p; break;
        case 1: c0 = q; c1 = value; c2 = p; break;
        case 2: c0 = p; c1 = value; c2 = t; break;
        case 3: c0 = p; c1 = q; c2 = value; break;
        case 4: c0 = t; c1 = p; c2 = value; break;
        default: c0 = value; c1 = p; c2 = q; break;   // 5 or -1
        }
    }
    *out0 = ToByte(c0);
    *out1 = ToByte(c1);
    *out2 = ToByte(c2);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Lanes whose sector is n.
__attribute__((target("avx2"))) inline __m256 SectorIs(__m256i sector, int32_t n)
{
    // Matching lanes become all ones, the others all zeros; the cast only relabels the bits so
    // that they can serve as a blend mask.
    return _mm256_castsi256_ps(_mm256_cmpeq_epi32(sector, _mm256_set1_epi32(n)));
}

// ToByte of eight channels; the max with 0 also turns a NaN into 0, as "not above 0" does there.
__attribute__((target("avx2"))) inline __m256i ToBytes(__m256 channel)
{
    const __m256 c255 = _mm256_set1_ps(255.0f);
    // The zero has to stay the second operand of the max, since that is the one returned when the
    // other is a NaN. The last conversion truncates, like int() in ToByte.
    return _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(channel, c255), _mm256_setzero_ps()), c255));
}

// AdjustPixel for eight pixels at once: the same single-precision operations in the same
// order (no fused multiply-add; divisions and floor are exact in both), so every pixel comes
// out bit for bit as from AdjustPixel. Lanes a branch of AdjustPixel would not compute are
// computed too and then masked away. Returns the pixels done (a multiple of eight).
__attribute__((target("avx2"))) int32_t AdjustRowWide(const uint8_t* s, uint32_t* d, int32_t width,
                                                      int32_t bytesPerPixel, const PixelAdjustment& a,
                                                      const int32_t* table)
{
    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 c60 = _mm256_set1_ps(60.0f);
    const __m256 c255 = _mm256_set1_ps(255.0f);
    const __m256 c360 = _mm256_set1_ps(360.0f);
    const __m256 o0 = _mm256_set1_ps(a.o0), o1 = _mm256_set1_ps(a.o1), o2 = _mm256_set1_ps(a.o2);
    const __m256 hueShift = _mm256_set1_ps(a.hueShift);
    const __m256 valueFactor = _mm256_set1_ps(a.valueFactor);
    const __m256 saturationFactor = _mm256_set1_ps(a.saturationFactor);
    const __m256i byteMask = _mm256_set1_epi32(0xFF);
    // Four 3-byte pixels to four 4-byte ones.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);

    int32_t x = 0;
    // Stops before a group that would run past the row; the caller finishes the up to seven pixels
    // left.
    for (; x + 8 <= width; x += 8, s += 8 * bytesPerPixel) {
        __m256i px;
        if (bytesPerPixel == 4) {
            px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        } else {
            // Exactly the 24 bytes of the eight pixels are read.
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const __m128i rest = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 16));
            // Pixels 4 to 7 occupy bytes 12 to 23. Joining the last four bytes of low with the
            // eight of rest moves them to the front, so one shuffle pattern serves both halves.
            const __m128i high = _mm_alignr_epi8(rest, low, 12);
            px = _mm256_set_m128i(_mm_shuffle_epi8(high, spread), _mm_shuffle_epi8(low, spread));
        }
        const __m256 x0 = _mm256_add_ps(_mm256_cvtepi32_ps(_mm256_and_si256(px, byteMask)), o0);
        const __m256 x1 = _mm256_add_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(px, 8), byteMask)), o1);
        const __m256 x2 = _mm256_add_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(px, 16), byteMask)), o2);

        const __m256 strongest2 = _mm256_and_ps(_mm256_cmp_ps(x2, x1, _CMP_GT_OQ), _mm256_cmp_ps(x2, x0, _CMP_GT_OQ));
        // Lanes already given to x2 are taken out, which reproduces the order of the if chain in
        // AdjustPixel. Lanes in neither mask belong to x0.
        const __m256 strongest1 = _mm256_andnot_ps(strongest2, _mm256_cmp_ps(x1, x0, _CMP_GT_OQ));
        const __m256 maximum = _mm256_blendv_ps(_mm256_blendv_ps(x0, x1, strongest1), x2, strongest2);
        const __m256 minimum = _mm256_blendv_ps(_mm256_blendv_ps(_mm256_min_ps(x1, x2), _mm256_min_ps(x0, x2), strongest1),
                                                _mm256_min_ps(x0, x1), strongest2);
        const __m256 d0 = _mm256_sub_ps(maximum, minimum);
        const __m256 hasMaximum = _mm256_cmp_ps(maximum, zero, _CMP_NEQ_UQ);
        const __m256 hasSpread = _mm256_cmp_ps(d0, zero, _CMP_NEQ_UQ);

        // Every lane divides, even by 0. The masks then clear the lanes without a maximum or a
        // spread, giving the zeros that AdjustPixel assigns without dividing.
        __m256 saturation = _mm256_and_ps(_mm256_and_ps(_mm256_div_ps(d0, maximum), hasSpread), hasMaximum);
        __m256 value = _mm256_and_ps(_mm256_div_ps(maximum, c255), hasMaximum);
        const __m256 difference = _mm256_blendv_ps(_mm256_blendv_ps(_mm256_sub_ps(x1, x2), _mm256_sub_ps(x2, x0), strongest1),
                                                   _mm256_sub_ps(x0, x1), strongest2);
        const __m256 quotient = _mm256_and_ps(_mm256_div_ps(difference, d0), hasSpread);
        const __m256 sector = _mm256_blendv_ps(_mm256_set1_ps(2.0f), _mm256_set1_ps(4.0f), strongest2);
        // Only lanes led by x1 or x2 add their 2 or 4; lanes led by x0 keep the bare quotient.
        const __m256 h = _mm256_blendv_ps(quotient, _mm256_add_ps(quotient, sector), _mm256_or_ps(strongest1, strongest2));
        __m256 hue = _mm256_mul_ps(c60, h);
        hue = _mm256_blendv_ps(hue, _mm256_add_ps(hue, c360), _mm256_cmp_ps(hue, zero, _CMP_LT_OQ));
        hue = _mm256_and_ps(hue, hasMaximum);

        hue = _mm256_add_ps(hue, hueShift);
        hue = _mm256_blendv_ps(hue, _mm256_sub_ps(hue, c360), _mm256_cmp_ps(hue, c360, _CMP_GT_OQ));
        hue = _mm256_blendv_ps(hue, _mm256_add_ps(hue, c360), _mm256_cmp_ps(hue, zero, _CMP_LT_OQ));
        value = _mm256_mul_ps(value, valueFactor);
        saturation = _mm256_mul_ps(saturation, saturationFactor);

        const __m256 hh = _mm256_div_ps(hue, c60);
        const __m256 whole = _mm256_floor_ps(hh);
        const __m256i i = _mm256_cvttps_epi32(whole);
        const __m256 f = _mm256_sub_ps(hh, whole);
        const __m256 p = _mm256_mul_ps(value, _mm256_sub_ps(one, saturation));
        const __m256 q = _mm256_mul_ps(value, _mm256_sub_ps(one, _mm256_mul_ps(saturation, f)));
        const __m256 t = _mm256_mul_ps(value, _mm256_sub_ps(one, _mm256_mul_ps(saturation, _mm256_sub_ps(one, f))));
        const __m256 s0 = _mm256_or_ps(SectorIs(i, 0), SectorIs(i, 6)), s1 = SectorIs(i, 1), s2 = SectorIs(i, 2),
                     s3 = SectorIs(i, 3), s4 = SectorIs(i, 4);
        // Sector 5 (and anything else) first, then the others over it.
        __m256 c0 = value, c1 = p, c2 = q;
        // The sector masks never overlap, so each blend replaces only lanes still holding the
        // sector 5 default. The three channels together repeat the switch table of AdjustPixel.
        c0 = _mm256_blendv_ps(c0, q, s1); c0 = _mm256_blendv_ps(c0, p, _mm256_or_ps(s2, s3)); c0 = _mm256_blendv_ps(c0, t, s4);
        c1 = _mm256_blendv_ps(c1, t, s0); c1 = _mm256_blendv_ps(c1, value, _mm256_or_ps(s1, s2)); c1 = _mm256_blendv_ps(c1, q, s3);
        c2 = _mm256_blendv_ps(c2, p, _mm256_or_ps(s0, s1)); c2 = _mm256_blendv_ps(c2, t, s2);
        c2 = _mm256_blendv_ps(c2, value, _mm256_or_ps(s3, s4));
        const __m256 grey = _mm256_cmp_ps(saturation, zero, _CMP_EQ_OQ);
        const __m256 black = _mm256_cmp_ps(value, zero, _CMP_EQ_OQ);
        // Grey is blended in first and black cleared last, because AdjustPixel tests value for 0
        // before it looks at saturation.
        c0 = _mm256_andnot_ps(black, _mm256_blendv_ps(c0, value, grey));
        c1 = _mm256_andnot_ps(black, _mm256_blendv_ps(c1, value, grey));
        c2 = _mm256_andnot_ps(black, _mm256_blendv_ps(c2, value, grey));

        // ToBytes keeps each index within 0 to 255, so the gather stays inside the 256 entries;
        // the scale of 4 is the size of one entry.
        const __m256i t0 = _mm256_i32gather_epi32(table, ToBytes(c0), 4);
        const __m256i t1 = _mm256_i32gather_epi32(table, ToBytes(c1), 4);
        const __m256i t2 = _mm256_i32gather_epi32(table, ToBytes(c2), 4);
        const __m256i out = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(t2, 16), _mm256_slli_epi32(t1, 8)), t0);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), out);
    }
    return x;
}
#else
// Reporting no pixels done leaves the whole row to the scalar loop in AdjustRows.
int32_t AdjustRowWide(const uint8_t*, uint32_t*, int32_t, int32_t, const PixelAdjustment&, const int32_t*) { return 0; }
#endif

} // namespace

void CImageAdjuster::ApplyAdjustments(const uint8_t* source, uint32_t* destination, int32_t width, int32_t height,
                                      int32_t, const ImageAdjustments* adjustments, bool swapRedBlue, CWorkerPool* pool)
{
    if (source == nullptr || destination == nullptr || adjustments == nullptr || width <= 0 || height <= 0)
        return;
    // A contrast of 50 gives k = 0, the unchanged table. The table must be finished before the
    // first Submit, as the tasks read it without a lock; for the same reason one adjuster must not
    // serve two calls with different contrast at once.
    const int32_t k = 4 * adjustments->contrast - 200;
    if (k != tableAmount)
        BuildContrastTable(k);
    // Every pixel stands alone: bands of rows on the pool give the same pixels as one pass.
    // The calling thread makes the last band itself.
    const int32_t bands = pool ? std::min(pool->GetThreadCount() + 1, height / kRowsPerBand) : 0;
    if (bands < 2) {
        AdjustRows(source, destination, width, height, 0, height, adjustments, swapRedBlue);
        return;
    }
    std::vector<uint64_t> tickets;
    for (int32_t b = 0; b < bands - 1; ++b) {
        // Each band starts where the one before ends, so no row is missed or made twice: 1000 rows
        // in 3 bands split at 333 and 666. The 64-bit product cannot overflow for tall images.
        const int32_t first = int32_t(int64_t(height) * b / bands);
        const int32_t end = int32_t(int64_t(height) * (b + 1) / bands);
        // The task copies the pointers, not the pixels or the adjustments, so all three must stay
        // valid until it has run.
        const uint64_t ticket = pool->Submit([=, this] {
            AdjustRows(source, destination, width, height, first, end, adjustments, swapRedBlue);
        });
        // A pool that stops takes no task: those rows are made here.
        if (ticket == 0)
            AdjustRows(source, destination, width, height, first, end, adjustments, swapRedBlue);
        else
            tickets.push_back(ticket);
    }
    AdjustRows(source, destination, width, height, int32_t(int64_t(height) * (bands - 1) / bands), height,
               adjustments, swapRedBlue);
    // Returning earlier would let the caller free or read buffers that tasks are still using.
    for (uint64_t ticket : tickets)
        pool->WaitFor(ticket);
}

// Fills destination rows firstRow up to, but not including, endRow. It changes no member and
// touches no other destination row, which is what allows several bands at once. The contrast table
// must already match the adjustments.
void CImageAdjuster::AdjustRows(const uint8_t* source, uint32_t* destination, int32_t width, int32_t height,
                                int32_t firstRow, int32_t endRow, const ImageAdjustments* adjustments,
                                bool swapRedBlue) const
{
    PixelAdjustment a{};
    // A setting of 50 is neutral throughout: factor 1 for brightness and saturation, 0 degrees for
    // hue, offset 0 for each colour. A setting of 100 doubles brightness or saturation, turns the
    // hue by 90 degrees or adds 50 to a channel.
    a.valueFactor = float(adjustments->brightness) * 0.02f;
    a.hueShift = (float(adjustments->hue) * 0.02f) * 90.0f - 90.0f;
    a.saturationFactor = float(adjustments->saturation) * 0.02f;
    a.o0 = float(adjustments->red - 50);
    a.o1 = float(adjustments->green - 50);
    a.o2 = float(adjustments->blue - 50);
    // Only the offsets change places, so that red's goes to the third byte; the pixel bytes keep
    // their order from source to destination.
    if (swapRedBlue)
        std::swap(a.o0, a.o2);

    // AdjustRowWide is built with AVX2 instructions, which a processor without them cannot
    // execute, so this has to be asked at run time.
    const bool wide = HasAvx2();
    const size_t stride = size_t(width) * size_t(bytesPerPixel);
    for (int32_t j = firstRow; j < endRow; ++j) {
        // Destination row 0 comes from the last source row. The stride has no padding: 5 pixels of
        // 3 bytes take 15 bytes, not 16.
        const uint8_t* row = source + size_t(height - 1 - j) * stride;
        uint32_t* d = destination + size_t(j) * size_t(width);
        // For a width of 21 the wide loop makes 16 pixels and the scalar loop the last 5.
        const int32_t done = wide ? AdjustRowWide(row, d, width, bytesPerPixel, a, wideTable) : 0;
        const uint8_t* s = row + size_t(done) * size_t(bytesPerPixel);
        for (int32_t x = done; x < width; ++x, s += bytesPerPixel) {
            int c0 = 0, c1 = 0, c2 = 0;
            AdjustPixel(s, a, &c0, &c1, &c2);
            d[x] = uint32_t(contrastTable[c2]) << 16 | uint32_t(contrastTable[c1]) << 8 | uint32_t(contrastTable[c0]);
        }
    }
}

// Gives the row order and byte layout of AdjustRows without any adjustment: the first source byte
// goes to the lowest bits, the top byte is 0, and a fourth source byte is ignored.
void CImageAdjuster::ConvertToTopDown32(const uint8_t* source, uint32_t* destination, int32_t width, int32_t height)
{
    if (source == nullptr || destination == nullptr || width <= 0 || height <= 0)
        return;
    const size_t stride = size_t(width) * size_t(bytesPerPixel);
    for (int32_t j = 0; j < height; ++j) {
        const uint8_t* s = source + size_t(height - 1 - j) * stride;
        uint32_t* d = destination + size_t(j) * size_t(width);
        for (int32_t x = 0; x < width; ++x, s += bytesPerPixel)
            d[x] = uint32_t(s[0]) | uint32_t(s[1]) << 8 | uint32_t(s[2]) << 16;
    }
}

// Reverses the channel order on the way: a pixel 0x00332211 is stored as the bytes 33, 22, 11.
// With 4 bytes per destination pixel the fourth is not written and keeps what the buffer held.
void CImageAdjuster::PackTo24(uint8_t* destination, const uint32_t* source, int32_t width, int32_t height,
                              int32_t bytesPerDestinationPixel, bool bottomUp)
{
    if (destination == nullptr || source == nullptr || width <= 0 || height <= 0)
        return;
    const size_t stride = size_t(width) * size_t(bytesPerDestinationPixel);
    for (int32_t i = 0; i < height; ++i) {
        const uint32_t* s = source + size_t(i) * size_t(width);
        uint8_t* d = destination + size_t(bottomUp ? height - 1 - i : i) * stride;
        for (int32_t x = 0; x < width; ++x, d += bytesPerDestinationPixel) {
            d[0] = uint8_t(s[x] >> 16);
            d[1] = uint8_t(s[x] >> 8);
            d[2] = uint8_t(s[x]);
        }
    }
}

void CImageAdjuster::CopyPixels24(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                                  int32_t sourceStep, int32_t destinationStep)
{
    if (source == nullptr || destination == nullptr || width <= 0 || height <= 0)
        return;
    // Both images are walked as one run of pixels, so neither may have padding at its row ends.
    // The two steps let 3-byte and 4-byte pixels be converted into each other, a fourth
    // destination byte staying untouched.
    const size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; ++i, source += sourceStep, destination += destinationStep) {
        destination[0] = source[0];
        destination[1] = source[1];
        destination[2] = source[2];
    }
}

CAdjustedJpegEncoder::CAdjustedJpegEncoder(int32_t jpegQuality)
    : quality(jpegQuality), decoder(new CJpegBlobDecoder())
{
}

CAdjustedJpegEncoder::~CAdjustedJpegEncoder()
{
    delete decoder;
}

uint8_t* CAdjustedJpegEncoder::Encode(const uint8_t* data, int32_t size, int32_t width, int32_t height,
                                      int32_t encoding, const ImageAdjustments* adjustments, int32_t* outSize)
{
    // Cleared first so that the early null returns below leave a size of 0.
    if (outSize != nullptr)
        *outSize = 0;
    // Both sides must be at least 17 pixels.
    if (adjustments == nullptr || data == nullptr || width <= 16 || height <= 16)
        return nullptr;
    const size_t count = size_t(width) * size_t(height);
    CImageRecord record;
    // The raw form needs the caller's buffer; a JPEG blob gets one here.
    std::unique_ptr<uint8_t[]> raw;
    if (encoding == 1) {
        raw.reset(new (std::nothrow) uint8_t[count * 3]());
        if (!raw)
            return nullptr;
        record.pixels = raw.get();
    }
    uint8_t* pixels = decoder->DecodeBlob(&record, data, size, width, height, encoding);
    // For encoding 1 the pixels live in raw, which frees them itself; owning them here as well
    // would delete them twice. For other encodings the decoder's buffer is released through this
    // pointer.
    std::unique_ptr<uint8_t[]> owned(encoding == 1 ? nullptr : pixels);
    if (pixels == nullptr)
        return nullptr;
    // A JPEG blob whose real size differs from the stored one is taken at its real size.
    if (encoding == 0) {
        int32_t w = 0, h = 0;
        decoder->GetSize(&w, &h);
        // The steps below walk the pixels with the caller's width and height, so a blob of another
        // size ends here with null.
        if (w != width || h != height)
            return nullptr;
    }

    std::unique_ptr<uint32_t[]> adjusted(new (std::nothrow) uint32_t[count]);
    // Zeroed because PackTo24 leaves the fourth byte of each pixel alone.
    std::unique_ptr<uint8_t[]> packed(new (std::nothrow) uint8_t[count * 4]());
    if (!adjusted || !packed)
        return nullptr;
    CImageAdjuster adjuster(3);
    adjuster.ApplyAdjustments(pixels, adjusted.get(), width, height, 0, adjustments, false);
    // ApplyAdjustments turned the rows over; packing bottom-up turns them back, so packed has the
    // decoder's row order again, with the first and third channel exchanged.
    adjuster.PackTo24(packed.get(), adjusted.get(), width, height, 4, true);

    CDibBitmap bitmap(width, height, false);
    if (!bitmap.Create() || !bitmap.SetPixelsRGB(packed.get(), 4))
        return nullptr;
    CJpegWriter writer(".jpg", quality, nullptr, false);
    writer.SetSize(width, height);
    // The writer is given a pointer to the local bitmap, so the encoding has to happen before this
    // function returns.
    writer.SetSource(&bitmap);
    writer.SetBottomUp(0);
    writer.SetSwapRedBlue(0);
    return writer.EncodeToMemory(outSize);
}
