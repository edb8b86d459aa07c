// Bitmaps, the DIB copy calls and the blits. Between 32-bit surfaces without a world transform
// every blit works on rows of memory directly; painter drawing is the fallback for transformed
// contexts and printers.
#include "platform/ExactDivider.h"
#include "platform/GdiPrivate.h"

#include <QPainter>
#include <QLinearGradient>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

using namespace platform::gdi;

namespace {

// Pixels that are written in full before they are read: the allocator leaves them uninitialised
// (a vector of them does not clear what the resampler overwrites anyway).
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <class U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) { ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...); }
};
using PixelBuffer = std::vector<uint32_t, UninitialisedAllocator<uint32_t>>;

// ---------------------------------------------------------------------------------------------
// Resampling: separable weights per axis, four byte channels.

struct Taps {
    std::vector<int> first;       // per destination index: first source index
    std::vector<int> count;       // number of taps
    std::vector<int> offset;      // into weights
    std::vector<uint32_t> weights;
    uint32_t denominator = 1;
};

// srcLength source pixels onto dstLength pixels; indexes are relative to the source start
// (the caller clamps them to the surface so that edges repeat).
Taps MakeTaps(int srcLength, int dstLength, bool smooth)
{
    Taps taps;
    taps.first.resize(size_t(dstLength));
    taps.count.resize(size_t(dstLength));
    taps.offset.resize(size_t(dstLength));
    const int64_t sl = srcLength;
    const int64_t dl = dstLength;
    if (!smooth) {
        for (int64_t i = 0; i < dl; ++i) {
            taps.offset[size_t(i)] = int(taps.weights.size());
            taps.first[size_t(i)] = int(((2 * i + 1) * sl) / (2 * dl));
            taps.count[size_t(i)] = 1;
            taps.weights.push_back(1);
        }
        taps.denominator = 1;
    } else if (dl < sl) {
        // Area average: destination pixel i covers [i * sl, (i + 1) * sl) in units of 1/dl
        // source pixels; each source pixel weighs by its overlap.
        for (int64_t i = 0; i < dl; ++i) {
            taps.offset[size_t(i)] = int(taps.weights.size());
            const int64_t lo = i * sl;
            const int64_t hi = (i + 1) * sl;
            const int64_t k0 = lo / dl;
            const int64_t k1 = (hi - 1) / dl;
            taps.first[size_t(i)] = int(k0);
            taps.count[size_t(i)] = int(k1 - k0 + 1);
            for (int64_t k = k0; k <= k1; ++k)
                taps.weights.push_back(uint32_t(std::min((k + 1) * dl, hi) - std::max(k * dl, lo)));
        }
        taps.denominator = uint32_t(sl);
    } else {
        // Enlarging: linear interpolation between the two nearest source pixel centres.
        for (int64_t i = 0; i < dl; ++i) {
            taps.offset[size_t(i)] = int(taps.weights.size());
            const int64_t pos = ((2 * i + 1) * sl * 256) / (2 * dl) - 128;
            int64_t k0 = pos >= 0 ? pos / 256 : -1;
            int64_t frac = pos - k0 * 256;
            if (k0 < 0) { k0 = 0; frac = 0; }
            if (k0 >= sl - 1) { k0 = sl - 1; frac = 0; }
            taps.first[size_t(i)] = int(k0);
            taps.count[size_t(i)] = frac ? 2 : 1;
            taps.weights.push_back(uint32_t(256 - frac));
            if (frac) taps.weights.push_back(uint32_t(frac));
        }
        taps.denominator = 256;
    }
    return taps;
}

// The weighted rows: H holds one horizontal sum, A the sum over the vertical taps (both wide
// enough for 255 times their weights).
template <class H, class A, class Line>
void SmoothRows(const Surface& src, const Taps& tx, const Taps& ty, const std::vector<int>& xIndex, int dw,
                int firstRow, int endRow, uint64_t denominator, Line line, PixelBuffer& out)
{
    std::vector<A> sum(size_t(dw) * 4);
    const A half = A(denominator / 2);
    const A den = A(denominator);
    const double inverse = 1.0 / double(denominator);
    // A sum is at most 255 times the denominator: with the half for rounding, below 256 times.
    const bool small = denominator < (uint64_t(1) << 28);   // the divider needs 256 * d * d in 64 bits
    const platform::ExactDivider exact(small ? denominator : 1, small ? denominator * 256 : 1);
    auto divide = [&](A value) {
        const A total = value + half;
        if (small) return uint32_t(std::min<uint64_t>(exact(uint64_t(total)), 255));
        // Too wide for the divider: a reciprocal, corrected to the exact quotient.
        A q = A(double(total) * inverse);
        if (q * den > total) --q;
        else if ((q + 1) * den <= total) ++q;
        return uint32_t(std::min<A>(q, 255));
    };
    for (int j = firstRow; j < endRow; ++j) {
        std::fill(sum.begin(), sum.end(), A(0));
        const int yCount = ty.count[size_t(j)];
        for (int t = 0; t < yCount; ++t) {
            const A wy = A(ty.weights[size_t(ty.offset[size_t(j)] + t)]);
            const auto* row = reinterpret_cast<const uint32_t*>(src.Row(line(ty.first[size_t(j)] + t)));
            A* s = sum.data();
            for (int i = 0; i < dw; ++i, s += 4) {
                H b = 0, g = 0, r = 0, a = 0;
                const int offset = tx.offset[size_t(i)];
                const int n = tx.count[size_t(i)];
                const uint32_t* w = tx.weights.data() + offset;
                const int* xi = xIndex.data() + offset;
                for (int u = 0; u < n; ++u) {
                    const uint32_t p = row[xi[u]];
                    const H wu = H(w[u]);
                    b += wu * H(p & 0xFF);
                    g += wu * H((p >> 8) & 0xFF);
                    r += wu * H((p >> 16) & 0xFF);
                    a += wu * H(p >> 24);
                }
                s[0] += wy * A(b);
                s[1] += wy * A(g);
                s[2] += wy * A(r);
                s[3] += wy * A(a);
            }
        }
        uint32_t* dst = out.data() + size_t(j - firstRow) * size_t(dw);
        const A* s = sum.data();
        for (int i = 0; i < dw; ++i, s += 4)
            dst[i] = divide(s[0]) | (divide(s[1]) << 8) | (divide(s[2]) << 16) | (divide(s[3]) << 24);
    }
}

// The four channels of a pixel side by side (B, G, R, A), summed in one vector operation each.
using Lanes = int32_t __attribute__((vector_size(16)));
using ByteLanes = uint8_t __attribute__((vector_size(4)));
using DoubleLanes = double __attribute__((vector_size(32)));

inline Lanes Channels(const uint32_t& p)
{
    ByteLanes bytes;
    std::memcpy(&bytes, &p, sizeof bytes);
    return __builtin_convertvector(bytes, Lanes);
}

// The weighted rows when every sum (with the half for rounding) stays below 2^31: each source
// row's horizontal sums are made once and kept while the destination rows that weigh it are
// made (neighbouring destination rows share their edge rows), the channels of a pixel are summed
// together, and the quotient is taken through a reciprocal: with sums below 2^31 and a
// denominator below 2^23, the product is within 2^-44 of the true quotient while a quotient that
// is not whole lies at least 1/denominator (above 2^-30) from the next whole one, so adding 2^-30
// before truncating gives the exact integer division. Made for two processor levels: the lanes'
// 32-bit products and the byte widening are one instruction each from SSE4.1 on. (Not under
// ThreadSanitizer: the loader runs the choice of version before the sanitizer's runtime is up,
// and its instrumented code crashes there.)
#if !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void SmoothRowsNarrow(const Surface& src, int sy, const Taps& tx, const Taps& ty, const std::vector<int>& xIndex,
                      int dw, int firstRow, int endRow, uint32_t denominator, PixelBuffer& out)
{
    const QRect area = src.Area();
    auto line = [&](int k) { return std::clamp(sy + k, area.top(), area.bottom()); };
    int window = 1;   // the most source rows one destination row weighs
    for (int j = firstRow; j < endRow; ++j) window = std::max(window, ty.count[size_t(j)]);
    std::vector<Lanes> rows(size_t(window) * size_t(dw));   // a ring of horizontal sums, by source row
    std::vector<Lanes> sum(static_cast<size_t>(dw));
    int first = 0, count = 0;   // the source rows (relative to the rectangle) the ring holds
    auto slot = [&](int k) { return rows.data() + size_t(k % window) * size_t(dw); };
    auto sumRow = [&](int k) {
        const auto* row = reinterpret_cast<const uint32_t*>(src.Row(line(k)));
        Lanes* h = slot(k);
        for (int i = 0; i < dw; ++i) {
            const int offset = tx.offset[size_t(i)];
            const int n = tx.count[size_t(i)];
            const uint32_t* w = tx.weights.data() + offset;
            const int* xi = xIndex.data() + offset;
            Lanes acc = Channels(row[xi[0]]) * int32_t(w[0]);
            for (int u = 1; u < n; ++u) acc += Channels(row[xi[u]]) * int32_t(w[u]);
            h[i] = acc;
        }
    };
    const Lanes half = Lanes{} + int32_t(denominator / 2);
    const DoubleLanes inverse = DoubleLanes{} + 1.0 / double(denominator);
    const DoubleLanes nudge = DoubleLanes{} + 0x1p-30;
    for (int j = firstRow; j < endRow; ++j) {
        const int top = ty.first[size_t(j)];
        const int yCount = ty.count[size_t(j)];
        if (top < first || top >= first + count) {
            first = top;
            count = 0;
        } else {
            count -= top - first;
            first = top;
        }
        for (; count < yCount; ++count) sumRow(first + count);
        const uint32_t* wy = ty.weights.data() + ty.offset[size_t(j)];
        const Lanes* h = slot(first);
        for (int i = 0; i < dw; ++i) sum[size_t(i)] = h[i] * int32_t(wy[0]);
        for (int t = 1; t < yCount; ++t) {
            h = slot(first + t);
            for (int i = 0; i < dw; ++i) sum[size_t(i)] += h[i] * int32_t(wy[t]);
        }
        uint32_t* dst = out.data() + size_t(j - firstRow) * size_t(dw);
        for (int i = 0; i < dw; ++i) {
            const DoubleLanes quotient = __builtin_convertvector(sum[size_t(i)] + half, DoubleLanes) * inverse + nudge;
            Lanes q = __builtin_convertvector(quotient, Lanes);
            q = q > 255 ? Lanes{} + 255 : q;
            const ByteLanes bytes = __builtin_convertvector(q, ByteLanes);
            std::memcpy(dst + i, &bytes, sizeof bytes);
        }
    }
}

// The picture of a source rectangle scaled to dw x dh pixels, top-down, 32 bits: its rows
// [firstRow, endRow) (all of them by default). Every row is made from the source alone, so
// that rows made apart are the rows of the whole.
// `out` is resized to the rows (its memory used again when it holds them).
void ResampleInto(PixelBuffer& out, const Surface& src, int sx, int sy, int sw, int sh, int dw, int dh, bool smooth,
                  int firstRow, int endRow)
{
    out.resize(size_t(dw) * size_t(endRow - firstRow));   // every pixel is written below
    const Taps tx = MakeTaps(sw, dw, smooth);
    const Taps ty = MakeTaps(sh, dh, smooth);
    const QRect area = src.Area();
    auto column = [&](int k) { return std::clamp(sx + k, area.left(), area.right()); };
    auto line = [&](int k) { return std::clamp(sy + k, area.top(), area.bottom()); };
    if (!smooth) {
        std::vector<int> xs(static_cast<size_t>(dw));
        for (int i = 0; i < dw; ++i) xs[size_t(i)] = column(tx.first[size_t(i)]);
        for (int j = firstRow; j < endRow; ++j) {
            const auto* row = reinterpret_cast<const uint32_t*>(src.Row(line(ty.first[size_t(j)])));
            uint32_t* dst = out.data() + size_t(j - firstRow) * size_t(dw);
            for (int i = 0; i < dw; ++i) dst[i] = row[xs[size_t(i)]];
        }
        return;
    }
    // Absolute, clamped source columns of every horizontal tap.
    std::vector<int> xIndex(tx.weights.size());
    for (int i = 0; i < dw; ++i)
        for (int u = 0; u < tx.count[size_t(i)]; ++u)
            xIndex[size_t(tx.offset[size_t(i)] + u)] = column(tx.first[size_t(i)] + u);
    const uint64_t denominator = uint64_t(tx.denominator) * ty.denominator;
    if (uint64_t(tx.denominator) * 255 > UINT32_MAX)
        SmoothRows<uint64_t, uint64_t>(src, tx, ty, xIndex, dw, firstRow, endRow, denominator, line, out);
    else if (denominator * 256 > INT32_MAX)
        SmoothRows<uint32_t, uint64_t>(src, tx, ty, xIndex, dw, firstRow, endRow, denominator, line, out);
    else
        SmoothRowsNarrow(src, sy, tx, ty, xIndex, dw, firstRow, endRow, uint32_t(denominator), out);
}

PixelBuffer Resample(const Surface& src, int sx, int sy, int sw, int sh, int dw, int dh, bool smooth,
                     int firstRow = 0, int endRow = -1)
{
    PixelBuffer out;
    ResampleInto(out, src, sx, sy, sw, sh, dw, dh, smooth, firstRow, endRow < 0 ? dh : endRow);
    return out;
}

// A source prepared for one blit: a surface (rows) plus the origin of the wanted rectangle,
// or a scaled copy when the sizes differ.
struct Source {
    PixelBuffer scaled;   // top-down, width x height, when not direct
    const Surface* surface = nullptr;
    int x = 0, y = 0;               // origin in the surface (direct)
    int width = 0, height = 0;
    bool mirrorX = false, mirrorY = false;

    const uint32_t* Row(int j) const
    {
        if (surface) return reinterpret_cast<const uint32_t*>(surface->Row(y + j)) + x;
        return scaled.data() + size_t(j) * size_t(width);
    }
};

// Sets up the source of a destination rectangle of dw x dh (both positive; mirroring flags
// given separately) from the source rectangle (sx, sy, sw, sh).
Source PrepareSource(const Surface& src, int sx, int sy, int sw, int sh, int dw, int dh, bool smooth,
                     bool mirrorX, bool mirrorY, bool sameSurface)
{
    Source s;
    s.width = dw;
    s.height = dh;
    const QRect held = src.Area();
    const bool inside = sx >= held.left() && sy >= held.top() && sx + sw <= held.left() + held.width() &&
                        sy + sh <= held.top() + held.height();
    if (sw == dw && sh == dh && inside && !mirrorX && !mirrorY && !sameSurface) {
        s.surface = &src;
        s.x = sx;
        s.y = sy;
        return s;
    }
    s.scaled = Resample(src, sx, sy, sw, sh, dw, dh, smooth && (sw != dw || sh != dh));
    if (mirrorX) {
        for (int j = 0; j < dh; ++j) std::reverse(s.scaled.begin() + ptrdiff_t(j) * dw, s.scaled.begin() + ptrdiff_t(j + 1) * dw);
    }
    if (mirrorY) {
        for (int j = 0; j < dh / 2; ++j)
            std::swap_ranges(s.scaled.begin() + ptrdiff_t(j) * dw, s.scaled.begin() + ptrdiff_t(j + 1) * dw,
                             s.scaled.begin() + ptrdiff_t(dh - 1 - j) * dw);
    }
    return s;
}

// A top-down image of the source for painter drawing (transformed contexts and printers).
QImage SourceImage(const Source& s, QImage::Format format)
{
    QImage image(s.width, s.height, format);
    for (int j = 0; j < s.height; ++j) std::memcpy(image.scanLine(j), s.Row(j), size_t(s.width) * 4);
    return image;
}

bool IsSourceRop(DWORD rop)
{
    switch (rop & 0x00FFFFFF) {
    case SRCCOPY: case SRCPAINT: case SRCAND: case SRCINVERT: case SRCERASE:
    case NOTSRCCOPY: case NOTSRCERASE: case MERGEPAINT: case MERGECOPY:
        return true;
    default: return false;
    }
}

void CombineRow(uint32_t* d, const uint32_t* s, int n, DWORD rop, uint32_t pattern)
{
    constexpr uint32_t rgb = 0x00FFFFFF;
    switch (rop & 0x00FFFFFF) {
    case SRCCOPY: std::memmove(d, s, size_t(n) * 4); break;
    case SRCPAINT: for (int i = 0; i < n; ++i) d[i] |= s[i]; break;
    case SRCAND: for (int i = 0; i < n; ++i) d[i] &= s[i]; break;
    case SRCINVERT: for (int i = 0; i < n; ++i) d[i] ^= s[i]; break;
    case SRCERASE: for (int i = 0; i < n; ++i) d[i] = s[i] & ~d[i] & rgb; break;
    case NOTSRCCOPY: for (int i = 0; i < n; ++i) d[i] = ~s[i] & rgb; break;
    case NOTSRCERASE: for (int i = 0; i < n; ++i) d[i] = ~(s[i] | d[i]) & rgb; break;
    case MERGEPAINT: for (int i = 0; i < n; ++i) d[i] = (~s[i] & rgb) | d[i]; break;
    case MERGECOPY: for (int i = 0; i < n; ++i) d[i] = s[i] & pattern; break;
    default: break;
    }
}

void PatternRow(uint32_t* d, int n, DWORD rop, uint32_t pattern)
{
    constexpr uint32_t rgb = 0x00FFFFFF;
    switch (rop & 0x00FFFFFF) {
    case PATCOPY: std::fill(d, d + n, pattern); break;
    case PATINVERT: for (int i = 0; i < n; ++i) d[i] ^= pattern; break;
    case DSTINVERT: for (int i = 0; i < n; ++i) d[i] = ~d[i] & rgb; break;
    case BLACKNESS: std::fill(d, d + n, 0u); break;
    case WHITENESS: std::fill(d, d + n, rgb); break;
    default: break;
    }
}

QRect Normalized(int x, int y, int w, int h)
{
    if (w < 0) { x += w; w = -w; }
    if (h < 0) { y += h; h = -h; }
    return QRect(x, y, w, h);
}

// Runs fn(part) for every clip rectangle part of the destination rectangle (device space).
template <class Fn>
void ForEachPart(DeviceContext* dc, const Surface& dst, const QRect& dest, Fn fn)
{
    const QRegion clip = EffectiveClip(dc, dst) & QRegion(dest);
    for (const QRect& part : clip) fn(part);
    if (!clip.isEmpty()) MarkDirty(dc, clip.boundingRect());
}

bool SameBits(const Surface& a, const Surface& b) { return a.bits && a.bits == b.bits; }

// The mutex that guards a window context's image; null for other contexts.
std::recursive_mutex* WindowImageMutex(const DeviceContext* dc)
{
    const WindowHooks* hooks = dc->kind == DcKind::Window ? GetWindowHooks() : nullptr;
    return hooks ? &hooks->mutex(dc->hwnd) : nullptr;
}

// Locks two contexts' surfaces; a window surface locks its window. Two windows are locked in
// one order (by mutex address) whichever is the source, so that threads blitting between the
// same windows in opposite directions cannot wait for each other; AcquireSurface then takes
// the recursive mutexes once more.
struct SurfacePair {
    std::unique_lock<std::recursive_mutex> first, second;
    Surface dst, src;
    bool ok = false;
    SurfacePair(DeviceContext* d, DeviceContext* s)
    {
        std::recursive_mutex* a = WindowImageMutex(d);
        std::recursive_mutex* b = WindowImageMutex(s);
        if (a && b && a != b) {
            if (std::less<std::recursive_mutex*>()(b, a)) std::swap(a, b);
            first = std::unique_lock(*a);
            second = std::unique_lock(*b);
        }
        ok = AcquireSurface(d, dst) && AcquireSurface(s, src, Access::Read) && src.HasPixels();
    }
};

// The general transfer: (x, y, w, h) on the destination from (sx, sy, sw, sh) of the source.
// combine(destRow, sourceRow, n) does the pixel work on the row path; painterFallback draws
// the prepared source image when the destination has no rows or a world transform.
template <class Combine, class PainterDraw>
BOOL Transfer(DeviceContext* ddc, Surface& dst, const Surface& src, int x, int y, int w, int h, int sx, int sy,
              int sw, int sh, bool smooth, Combine combine, PainterDraw painterDraw)
{
    if (w == 0 || h == 0 || sw == 0 || sh == 0) return TRUE;
    const bool mirrorX = (w < 0) != (sw < 0);
    const bool mirrorY = (h < 0) != (sh < 0);
    const QRect dest = Normalized(x, y, w, h);
    const QRect from = Normalized(sx, sy, sw, sh);
    const bool same = SameBits(dst, src);
    if (dst.HasPixels() && IsIdentity(ddc)) {
        // The source is read in place when nothing scales, else scaled once for the whole rectangle.
        const Source source = PrepareSource(src, from.x(), from.y(), from.width(), from.height(), dest.width(),
                                            dest.height(), smooth, mirrorX, mirrorY, same);
        ForEachPart(ddc, dst, dest, [&](const QRect& part) {
            for (int row = part.top(); row <= part.bottom(); ++row) {
                auto* d = reinterpret_cast<uint32_t*>(dst.Row(row)) + part.left();
                const uint32_t* s = source.Row(row - dest.top()) + (part.left() - dest.left());
                combine(d, s, part.width());
            }
        });
        return TRUE;
    }
    if (!dst.CanPaint()) return FALSE;
    const Source source = PrepareSource(src, from.x(), from.y(), from.width(), from.height(), from.width(),
                                        from.height(), false, mirrorX, mirrorY, true);
    Paint(ddc, dst, [&](QPainter& painter) { painterDraw(painter, source, QRectF(dest)); });
    return TRUE;
}

}  // namespace

bool platform::StretchBitmapRows(HBITMAP source, HBITMAP target, int firstRow, int endRow)
{
    Bitmap* from = FindBitmap(source);
    Bitmap* to = FindBitmap(target);
    if (!from || !to || from == to || !from->bits || !to->bits || from->bitsPerPixel != 32 || to->bitsPerPixel != 32 ||
        !to->sharedPixels.isNull())
        return false;
    auto surface = [](const Bitmap* bitmap) {
        Surface s;
        s.bits = bitmap->bits.get();
        s.stride = bitmap->stride;
        s.width = bitmap->width;
        s.height = bitmap->height;
        s.bottomUp = bitmap->bottomUp;
        return s;
    };
    const Surface src = surface(from);
    const Surface dst = surface(to);
    firstRow = std::clamp(firstRow, 0, dst.height);
    endRow = std::clamp(endRow, firstRow, dst.height);
    if (!src.HasPixels() || !dst.HasPixels() || firstRow == endRow) return true;
    // As StretchBlt in HALFTONE mode scales the whole rectangle, row for row.
    const bool smooth = src.width != dst.width || src.height != dst.height;
    // The rows' buffer stays with the thread: an import's readers and the grids' workers scale
    // one picture after another, and a fresh buffer's pages are faulted in each time.
    thread_local PixelBuffer rows;
    ResampleInto(rows, src, 0, 0, src.width, src.height, dst.width, dst.height, smooth, firstRow, endRow);
    for (int j = firstRow; j < endRow; ++j)
        std::memcpy(dst.Row(j), rows.data() + size_t(j - firstRow) * size_t(dst.width), size_t(dst.width) * 4);
    constexpr size_t kKeptRowBytes = size_t(4) << 20;   // a preview's band; a whole big picture is let go
    if (rows.capacity() * 4 > kKeptRowBytes) {
        rows.clear();
        rows.shrink_to_fit();
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Bitmaps

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset)
{
    (void)hdc;
    (void)offset;
    if (bits) *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS || section) return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biBitCount != 32 || (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS)) return nullptr;
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == std::numeric_limits<LONG>::min()) return nullptr;
    const int height = h.biHeight > 0 ? h.biHeight : -h.biHeight;
    // The header's image size may ask for more than the rows need (rows padded to an
    // allocation width of up to 32 more pixels are honoured); beyond that a bad header could
    // allocate without bound, and the rows' own size is used.
    const size_t rowsBytes = size_t(h.biWidth) * size_t(height) * 4;
    const size_t padded = rowsBytes + size_t(height) * 32 * 4 + 4096;
    const size_t minimum = h.biSizeImage <= padded ? h.biSizeImage : rowsBytes;
    Bitmap* bitmap = NewBitmap(h.biWidth, height, h.biHeight > 0, true, minimum);
    if (!bitmap) return nullptr;
    if (bits) *bits = bitmap->bits.get();
    return bitmap;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height)
{
    if (hdc && !FindDC(hdc)) return nullptr;
    if (width == 0 || height == 0) {
        Bitmap* mono = NewBitmap(1, 1, false, false);
        if (mono) mono->bitsPerPixel = 1;
        return mono;
    }
    return NewBitmap(std::abs(width), std::abs(height), false, false);
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits)
{
    if (planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 32)) return nullptr;
    Bitmap* bitmap = NewBitmap(width, height, false, false);
    if (!bitmap) return nullptr;
    bitmap->bitsPerPixel = int(bitsPerPixel);
    if (bits) {
        const auto* in = static_cast<const uint8_t*>(bits);
        if (bitsPerPixel == 32) {
            std::memcpy(bitmap->bits.get(), in, size_t(width) * size_t(height) * 4);
        } else {
            const size_t inStride = size_t((width + 15) / 16) * 2;   // rows of whole 16-bit words
            for (int y = 0; y < height; ++y) {
                auto* out = reinterpret_cast<uint32_t*>(bitmap->bits.get() + size_t(y) * size_t(bitmap->stride));
                for (int x = 0; x < width; ++x)
                    out[x] = (in[size_t(y) * inStride + size_t(x / 8)] & (0x80 >> (x % 8))) ? 0x00FFFFFFu : 0u;
            }
        }
    }
    return bitmap;
}

namespace {

int DibStride(const BITMAPINFOHEADER& h) { return ((h.biWidth * h.biBitCount + 31) / 32) * 4; }

bool DibFormatSupported(const BITMAPINFOHEADER& h)
{
    return (h.biBitCount == 32 || h.biBitCount == 24) &&
           (h.biCompression == BI_RGB || (h.biCompression == BI_BITFIELDS && h.biBitCount == 32)) && h.biWidth > 0 &&
           h.biHeight != 0 && h.biHeight != std::numeric_limits<LONG>::min() && h.biWidth <= (1 << 20);
}

// Picture row of scan line `scan` of a DIB of `height` rows in the header's order.
int PictureRow(const BITMAPINFOHEADER& h, int height, int scan) { return h.biHeight > 0 ? height - 1 - scan : scan; }

}  // namespace

int GetDIBits(HDC hdc, HBITMAP handle, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info, UINT usage)
{
    (void)hdc;
    Bitmap* bitmap = FindBitmap(handle);
    if (!bitmap || !info || usage != DIB_RGB_COLORS) return 0;
    BITMAPINFOHEADER& h = info->bmiHeader;
    if (!bits) {
        if (h.biBitCount == 0) h.biBitCount = 32;
        h.biSize = sizeof(BITMAPINFOHEADER);
        h.biWidth = bitmap->width;
        h.biHeight = bitmap->height;
        h.biPlanes = 1;
        h.biCompression = BI_RGB;
        h.biSizeImage = DWORD(DibStride(h)) * DWORD(bitmap->height);
        return bitmap->height;
    }
    if (!DibFormatSupported(h)) return 0;
    const int height = std::abs(h.biHeight);
    const int stride = DibStride(h);
    const int width = std::min<int>(h.biWidth, bitmap->width);
    auto* out = static_cast<uint8_t*>(bits);
    int copied = 0;
    for (UINT i = 0; i < lines; ++i) {
        const int scan = int(start + i);
        if (scan >= height) break;
        const int y = PictureRow(h, height, scan);
        if (y < 0 || y >= bitmap->height) continue;
        const uint8_t* in = bitmap->bits.get() + qsizetype(bitmap->bottomUp ? bitmap->height - 1 - y : y) * bitmap->stride;
        uint8_t* line = out + size_t(i) * size_t(stride);
        if (h.biBitCount == 32) {
            std::memcpy(line, in, size_t(width) * 4);
        } else {
            for (int x = 0; x < width; ++x) std::memcpy(line + x * 3, in + x * 4, 3);
        }
        ++copied;
    }
    return copied;
}

int SetDIBits(HDC hdc, HBITMAP handle, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage)
{
    (void)hdc;
    Bitmap* bitmap = FindBitmap(handle);
    if (!bitmap || !info || !bits || usage != DIB_RGB_COLORS || !OwnPixels(bitmap)) return 0;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (!DibFormatSupported(h)) return 0;
    const int height = std::abs(h.biHeight);
    const int stride = DibStride(h);
    const int width = std::min<int>(h.biWidth, bitmap->width);
    const auto* in = static_cast<const uint8_t*>(bits);
    int copied = 0;
    for (UINT i = 0; i < lines; ++i) {
        const int scan = int(start + i);
        if (scan >= height) break;
        const int y = PictureRow(h, height, scan);
        if (y < 0 || y >= bitmap->height) continue;
        uint8_t* out = bitmap->bits.get() + qsizetype(bitmap->bottomUp ? bitmap->height - 1 - y : y) * bitmap->stride;
        const uint8_t* line = in + size_t(i) * size_t(stride);
        if (out == line) { ++copied; continue; }   // the section's own bits
        if (h.biBitCount == 32) {
            std::memmove(out, line, size_t(width) * 4);
        } else {
            for (int x = 0; x < width; ++x) {
                std::memcpy(out + x * 4, line + x * 3, 3);
                out[x * 4 + 3] = 0;
            }
        }
        ++copied;
    }
    return copied;
}

namespace {

// A DIB given by header and bits as a 32-bit surface (24-bit rows are widened into `store`).
bool DibSurface(const BITMAPINFO* info, const void* bits, std::vector<uint32_t>& store, Surface& surface)
{
    if (!info || !bits || !DibFormatSupported(info->bmiHeader)) return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biBitCount == 32) return SurfaceFromDib(info, bits, surface);
    const int height = std::abs(h.biHeight);
    const int stride = DibStride(h);
    store.assign(size_t(h.biWidth) * size_t(height), 0);
    const auto* in = static_cast<const uint8_t*>(bits);
    for (int r = 0; r < height; ++r)
        for (int x = 0; x < h.biWidth; ++x) {
            const uint8_t* p = in + size_t(r) * size_t(stride) + size_t(x) * 3;
            store[size_t(r) * size_t(h.biWidth) + size_t(x)] = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
        }
    BITMAPINFO wide = *info;
    wide.bmiHeader.biBitCount = 32;
    return SurfaceFromDib(&wide, store.data(), surface);
}

}  // namespace

int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc,
                      UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage)
{
    DeviceContext* dc = FindDC(hdc);
    if (!dc || usage != DIB_RGB_COLORS) return 0;
    std::vector<uint32_t> store;
    Surface src;
    if (!DibSurface(info, bits, store, src)) return 0;
    // Only the scan lines startScan .. startScan + lines - 1 are in the buffer.
    const int dibHeight = src.height;
    const int available = std::min<int>(int(lines), dibHeight - int(startScan));
    if (available <= 0) return 0;
    src.height = available;
    // Source rectangle in picture coordinates: a bottom-up DIB counts ySrc from its bottom.
    const int w = int(width), h = int(height);
    int top = src.bottomUp ? dibHeight - ySrc - h : ySrc;
    // Picture row of the partial buffer's first picture row.
    const int firstRow = src.bottomUp ? dibHeight - int(startScan) - available : int(startScan);
    top -= firstRow;
    Surface dst;
    if (!AcquireSurface(dc, dst)) return 0;
    Transfer(dc, dst, src, xDest, yDest, w, h, xSrc, top, w, h, false,
             [](uint32_t* d, const uint32_t* s, int n) { std::memcpy(d, s, size_t(n) * 4); },
             [](QPainter& p, const auto& source, const QRectF& r) { p.drawImage(r, SourceImage(source, QImage::Format_RGB32)); });
    return available;
}

int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop)
{
    DeviceContext* dc = FindDC(hdc);
    if (!dc || usage != DIB_RGB_COLORS) return 0;
    std::vector<uint32_t> store;
    Surface src;
    if (!DibSurface(info, bits, store, src)) return 0;
    const int top = src.bottomUp ? src.height - ySrc - srcHeight : ySrc;
    Surface dst;
    if (!AcquireSurface(dc, dst)) return 0;
    const bool smooth = dc->state.stretchMode == HALFTONE;
    Transfer(dc, dst, src, xDest, yDest, destWidth, destHeight, xSrc, top, srcWidth, srcHeight, smooth,
             [rop](uint32_t* d, const uint32_t* s, int n) { CombineRow(d, s, n, rop, 0); },
             [smooth](QPainter& p, const auto& source, const QRectF& r) {
                 p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
                 p.drawImage(r, SourceImage(source, QImage::Format_RGB32));
             });
    return std::abs(srcHeight);
}

// ---------------------------------------------------------------------------------------------
// Blits

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop)
{
    DeviceContext* dc = FindDC(hdc);
    if (!dc) return FALSE;
    Surface dst;
    if (!AcquireSurface(dc, dst)) return FALSE;
    const std::optional<COLORREF> brush = DcBrushColor(dc);
    const DWORD op = rop & 0x00FFFFFF;
    if ((op == PATCOPY || op == PATINVERT) && !brush) return TRUE;   // a null brush paints nothing
    const uint32_t pattern = brush ? PixelFromColor(*brush) : 0;
    const QRect area = Normalized(x, y, width, height);
    if (dst.HasPixels() && IsIdentity(dc)) {
        ForEachPart(dc, dst, area, [&](const QRect& part) {
            for (int row = part.top(); row <= part.bottom(); ++row)
                PatternRow(reinterpret_cast<uint32_t*>(dst.Row(row)) + part.left(), part.width(), rop, pattern);
        });
        return TRUE;
    }
    if (!dst.CanPaint()) return FALSE;
    Paint(dc, dst, [&](QPainter& p) {
        QColor color = ToQColor(brush.value_or(0));
        if (op == BLACKNESS) color = Qt::black;
        if (op == WHITENESS) color = Qt::white;
        if (op == DSTINVERT || op == PATINVERT) {
            p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            if (op == DSTINVERT) color = Qt::white;
        }
        p.fillRect(QRectF(area), color);
    });
    return TRUE;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop)
{
    // Equal sizes never scale: the stretch takes the row path.
    return StretchBlt(dest, x, y, width, height, src, xSrc, ySrc, width, height, rop);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int srcWidth,
                int srcHeight, DWORD rop)
{
    if (!IsSourceRop(rop)) return PatBlt(dest, x, y, width, height, rop);
    DeviceContext* ddc = FindDC(dest);
    DeviceContext* sdc = FindDC(src);
    if (!ddc || !sdc) return FALSE;
    SurfacePair pair(ddc, sdc);
    if (!pair.ok) return FALSE;
    const bool smooth = ddc->state.stretchMode == HALFTONE;
    const uint32_t pattern = PixelFromColor(DcBrushColor(ddc).value_or(0));
    return Transfer(ddc, pair.dst, pair.src, x, y, width, height, xSrc, ySrc, srcWidth, srcHeight, smooth,
                    [rop, pattern](uint32_t* d, const uint32_t* s, int n) { CombineRow(d, s, n, rop, pattern); },
                    [rop, smooth](QPainter& p, const auto& source, const QRectF& r) {
                        switch (rop & 0x00FFFFFF) {
                        case SRCINVERT: p.setCompositionMode(QPainter::RasterOp_SourceXorDestination); break;
                        case SRCAND: p.setCompositionMode(QPainter::RasterOp_SourceAndDestination); break;
                        case SRCPAINT: p.setCompositionMode(QPainter::RasterOp_SourceOrDestination); break;
                        default: break;
                        }
                        p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
                        p.drawImage(r, SourceImage(source, QImage::Format_RGB32));
                    });
}

BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int srcWidth,
                int srcHeight, BLENDFUNCTION blend)
{
    DeviceContext* ddc = FindDC(dest);
    DeviceContext* sdc = FindDC(src);
    if (!ddc || !sdc || blend.BlendOp != AC_SRC_OVER || width < 0 || height < 0 || srcWidth < 0 || srcHeight < 0)
        return FALSE;
    SurfacePair pair(ddc, sdc);
    if (!pair.ok) return FALSE;
    const QRect held = pair.src.Area();
    if (xSrc < held.left() || ySrc < held.top() || xSrc + srcWidth > held.left() + held.width() ||
        ySrc + srcHeight > held.top() + held.height())
        return FALSE;
    const uint32_t constant = blend.SourceConstantAlpha;
    const bool perPixel = (blend.AlphaFormat & AC_SRC_ALPHA) != 0;
    const bool smooth = ddc->state.stretchMode == HALFTONE;
    auto mix = [](uint32_t value) { return (value + 127) / 255; };
    return Transfer(
        ddc, pair.dst, pair.src, x, y, width, height, xSrc, ySrc, srcWidth, srcHeight, smooth,
        [&](uint32_t* d, const uint32_t* s, int n) {
            for (int i = 0; i < n; ++i) {
                const uint32_t sp = s[i], dp = d[i];
                // A skin mark (per-pixel alpha, no constant) is mostly opaque or clear pixels:
                // the formula below gives the source itself for an opaque one and leaves the
                // destination as it is under a clear one.
                if (perPixel && constant == 255) {
                    if ((sp >> 24) == 255) {
                        d[i] = sp;
                        continue;
                    }
                    if (sp == 0) continue;
                }
                // Premultiplied source: dst = src x SCA + dst x (1 - srcAlpha x SCA).
                const uint32_t alpha = perPixel ? mix((sp >> 24) * constant) : constant;
                uint32_t out = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    const uint32_t sc = (shift == 24 && !perPixel) ? 0 : (sp >> shift) & 0xFF;
                    const uint32_t dcv = (dp >> shift) & 0xFF;
                    const uint32_t v = std::min<uint32_t>(255, mix(sc * constant) + mix(dcv * (255 - alpha)));
                    out |= v << shift;
                }
                d[i] = out;
            }
        },
        [&](QPainter& p, const auto& source, const QRectF& r) {
            p.setOpacity(constant / 255.0);
            p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
            p.drawImage(r, SourceImage(source, perPixel ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32));
        });
}

BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int srcWidth,
                    int srcHeight, UINT transparent)
{
    DeviceContext* ddc = FindDC(dest);
    DeviceContext* sdc = FindDC(src);
    if (!ddc || !sdc || width < 0 || height < 0 || srcWidth < 0 || srcHeight < 0) return FALSE;
    SurfacePair pair(ddc, sdc);
    if (!pair.ok) return FALSE;
    const uint32_t key = PixelFromColor(transparent);
    return Transfer(
        ddc, pair.dst, pair.src, x, y, width, height, xSrc, ySrc, srcWidth, srcHeight, false,
        [key](uint32_t* d, const uint32_t* s, int n) {
            for (int i = 0; i < n; ++i)
                if ((s[i] & 0x00FFFFFF) != key) d[i] = s[i];
        },
        [key](QPainter& p, const auto& source, const QRectF& r) {
            QImage image = SourceImage(source, QImage::Format_ARGB32);
            for (int j = 0; j < image.height(); ++j) {
                auto* line = reinterpret_cast<uint32_t*>(image.scanLine(j));
                for (int i = 0; i < image.width(); ++i)
                    line[i] = (line[i] & 0x00FFFFFF) == key ? 0u : (line[i] | 0xFF000000u);
            }
            p.drawImage(r, image);
        });
}

BOOL GradientFill(HDC hdc, TRIVERTEX* vertices, ULONG vertexCount, void* mesh, ULONG meshCount, ULONG mode)
{
    DeviceContext* dc = FindDC(hdc);
    if (!dc || !vertices || !mesh || (mode != GRADIENT_FILL_RECT_H && mode != GRADIENT_FILL_RECT_V)) return FALSE;
    Surface dst;
    if (!AcquireSurface(dc, dst)) return FALSE;
    const auto* rects = static_cast<const GRADIENT_RECT*>(mesh);
    for (ULONG m = 0; m < meshCount; ++m) {
        if (rects[m].UpperLeft >= vertexCount || rects[m].LowerRight >= vertexCount) return FALSE;
        TRIVERTEX a = vertices[rects[m].UpperLeft];
        TRIVERTEX b = vertices[rects[m].LowerRight];
        // The colours run from the left (top) edge to the right (bottom) edge.
        const bool horizontal = mode == GRADIENT_FILL_RECT_H;
        if ((horizontal && a.x > b.x) || (!horizontal && a.y > b.y)) std::swap(a, b);
        const QRect area = QRect(QPoint(std::min(a.x, b.x), std::min(a.y, b.y)),
                                 QPoint(std::max(a.x, b.x) - 1, std::max(a.y, b.y) - 1));
        if (area.isEmpty()) continue;
        const int span = horizontal ? area.width() : area.height();
        auto channel = [span](int from, int to, int step) { return uint32_t((from + (to - from) * step / span) >> 8); };
        auto colorAt = [&](int step) {
            return channel(a.Blue, b.Blue, step) | (channel(a.Green, b.Green, step) << 8) |
                   (channel(a.Red, b.Red, step) << 16);
        };
        if (dst.HasPixels() && IsIdentity(dc)) {
            ForEachPart(dc, dst, area, [&](const QRect& part) {
                for (int row = part.top(); row <= part.bottom(); ++row) {
                    auto* d = reinterpret_cast<uint32_t*>(dst.Row(row));
                    if (horizontal) {
                        for (int col = part.left(); col <= part.right(); ++col) d[col] = colorAt(col - area.left());
                    } else {
                        std::fill(d + part.left(), d + part.right() + 1, colorAt(row - area.top()));
                    }
                }
            });
        } else if (dst.CanPaint()) {
            Paint(dc, dst, [&](QPainter& p) {
                const QPointF start = area.topLeft();
                const QPointF stop = horizontal ? QPointF(area.right() + 1, area.top()) : QPointF(area.left(), area.bottom() + 1);
                QLinearGradient gradient(start, stop);
                gradient.setColorAt(0, QColor(a.Red >> 8, a.Green >> 8, a.Blue >> 8));
                gradient.setColorAt(1, QColor(b.Red >> 8, b.Green >> 8, b.Blue >> 8));
                p.fillRect(QRectF(area), gradient);
            });
        }
    }
    return TRUE;
}

COLORREF GetPixel(HDC hdc, int x, int y)
{
    DeviceContext* dc = FindDC(hdc);
    if (!dc) return CLR_INVALID;
    Surface s;
    if (!AcquireSurface(dc, s, Access::Read) || !s.HasPixels()) return CLR_INVALID;
    const QPoint p = IsIdentity(dc) ? QPoint(x, y) : dc->state.world.map(QPoint(x, y));
    if (!EffectiveClip(dc, s).contains(p)) return CLR_INVALID;
    return ColorFromPixel(*s.Pixel(p.x(), p.y()));
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color)
{
    DeviceContext* dc = FindDC(hdc);
    if (!dc) return CLR_INVALID;
    Surface s;
    if (!AcquireSurface(dc, s)) return CLR_INVALID;
    if (!s.HasPixels()) {
        if (!s.CanPaint()) return CLR_INVALID;
        Paint(dc, s, [&](QPainter& p) { p.fillRect(QRectF(x, y, 1, 1), ToQColor(color)); });
        return color & 0xFFFFFF;
    }
    const QPoint p = IsIdentity(dc) ? QPoint(x, y) : dc->state.world.map(QPoint(x, y));
    if (!EffectiveClip(dc, s).contains(p)) return CLR_INVALID;
    *s.Pixel(p.x(), p.y()) = PixelFromColor(color);
    MarkDirty(dc, QRect(p, QSize(1, 1)));
    return color & 0xFFFFFF;
}
