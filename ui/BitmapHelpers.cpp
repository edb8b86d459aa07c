#include "ui/BitmapHelpers.h"

#include "core/CWorkerPool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// A memory device context with one bitmap selected, undone on scope exit.
class SelectedBitmap
{
public:
    SelectedBitmap(HDC compatible, HBITMAP bitmap) : dc_(CreateCompatibleDC(compatible))
    {
        if (dc_ && bitmap) previous_ = SelectObject(dc_, bitmap);
    }
    ~SelectedBitmap()
    {
        if (!dc_) return;
        if (previous_) SelectObject(dc_, previous_);
        DeleteDC(dc_);
    }
    SelectedBitmap(const SelectedBitmap&) = delete;
    SelectedBitmap& operator=(const SelectedBitmap&) = delete;
    HDC dc() const { return dc_; }

private:
    HDC dc_;
    HGDIOBJ previous_ = nullptr;
};

bool SizeOf(HBITMAP bitmap, int* width, int* height)
{
    BITMAP bm{};
    if (!bitmap || GetObjectA(bitmap, sizeof(bm), &bm) == 0) return false;
    *width = bm.bmWidth;
    *height = bm.bmHeight;
    return true;
}

}  // namespace

void BlitBitmap(HDC hdc, HBITMAP source, HBITMAP target, int16_t x, int16_t y)
{
    int width = 0, height = 0;
    if (!SizeOf(source, &width, &height)) return;
    SelectedBitmap from(hdc, source);
    SelectedBitmap to(hdc, target);
    BitBlt(to.dc(), x, y, width, height, from.dc(), 0, 0, SRCCOPY);
}

void StretchBitmapToBitmap(HDC hdc, HBITMAP source, HBITMAP target, int16_t destX, int16_t destY, int destWidth,
                           int destHeight, int srcX, int srcY, int srcWidth, int srcHeight)
{
    SelectedBitmap from(hdc, source);
    SelectedBitmap to(hdc, target);
    SetStretchBltMode(to.dc(), HALFTONE);
    StretchBlt(to.dc(), destX, destY, destWidth, destHeight, from.dc(), srcX, srcY, srcWidth, srcHeight, SRCCOPY);
}

void StretchBitmapInBands(HBITMAP source, HBITMAP target, CWorkerPool* pool)
{
    int sourceWidth = 0, sourceHeight = 0, width = 0, height = 0;
    if (!SizeOf(source, &sourceWidth, &sourceHeight) || !SizeOf(target, &width, &height)) return;
    // Bands of at least this many rows (fewer are not worth a task), four for each thread: a
    // pool thread the scheduler holds up leaves its queued bands to the others.
    constexpr int kRowsPerBand = 32;
    const int bands = pool ? std::min(4 * (pool->GetThreadCount() + 1), height / kRowsPerBand) : 0;
    std::vector<uint64_t> tickets;
    bool done = bands >= 2;
    for (int b = 0; done && b < bands - 1; ++b) {
        const int first = int(int64_t(height) * b / bands);
        const int end = int(int64_t(height) * (b + 1) / bands);
        // A pool that stops takes no task: the band is made here.
        const uint64_t ticket = pool->Submit([=] { platform::StretchBitmapRows(source, target, first, end); });
        if (ticket != 0)
            tickets.push_back(ticket);
        else
            done = platform::StretchBitmapRows(source, target, first, end);
    }
    if (done)
        done = platform::StretchBitmapRows(source, target, int(int64_t(height) * (bands - 1) / bands), height);
    // The pool's threads take bands from the front of the queue, this thread from the back
    // (a band no pool thread has started runs here).
    for (auto ticket = tickets.rbegin(); ticket != tickets.rend(); ++ticket)
        done = pool->WaitInOrder(*ticket, std::numeric_limits<int32_t>::max()) == CWorkerPool::InOrder::Ended && done;
    // In one piece where bands do not pay, or when the bitmaps cannot be stretched so.
    if (!done)
        StretchBitmapToBitmap(nullptr, source, target, 0, 0, width, height, 0, 0, sourceWidth, sourceHeight);
}

void StretchBitmapToDC(HDC hdc, HBITMAP bitmap, int16_t destX, int16_t destY, int destWidth, int destHeight, int srcX,
                       int srcY, int srcWidth, int srcHeight)
{
    SelectedBitmap from(hdc, bitmap);
    SetStretchBltMode(hdc, HALFTONE);
    StretchBlt(hdc, destX, destY, destWidth, destHeight, from.dc(), srcX, srcY, srcWidth, srcHeight, SRCCOPY);
}

void BitBltBitmap(HDC hdc, HBITMAP bitmap, int16_t x, int16_t y, DWORD rop)
{
    int width = 0, height = 0;
    if (!SizeOf(bitmap, &width, &height)) return;
    SelectedBitmap from(hdc, bitmap);
    BitBlt(hdc, x, y, width, height, from.dc(), 0, 0, rop);
}

void BlitBitmapRect(HDC hdc, HBITMAP bitmap, int16_t x, int16_t y, int width, int height, DWORD rop)
{
    SelectedBitmap from(hdc, bitmap);
    BitBlt(hdc, x, y, width, height, from.dc(), x, y, rop);
}

HBITMAP RotateBitmap(HBITMAP source, float angle, COLORREF background)
{
    int w = 0, h = 0;
    if (!SizeOf(source, &w, &h)) return nullptr;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // Corners of the turned picture, truncated toward zero; (0, 0) is the fourth.
    const int xs[3] = {int(float(h) * s), int(float(w) * c + float(h) * s), int(float(w) * c)};
    const int ys[3] = {int(float(h) * c), int(float(h) * c - float(w) * s), int(-float(w) * s)};
    const int minX = std::min({0, xs[0], xs[1], xs[2]});
    const int maxX = std::max({0, xs[0], xs[1], xs[2]});
    const int minY = std::min({0, ys[0], ys[1], ys[2]});
    const int maxY = std::max({0, ys[0], ys[1], ys[2]});

    HDC screen = CreateCompatibleDC(nullptr);
    HBITMAP result = CreateCompatibleBitmap(screen, maxX - minX, maxY - minY);
    DeleteDC(screen);
    if (!result) return nullptr;
    {
        SelectedBitmap from(nullptr, source);
        SelectedBitmap to(nullptr, result);
        HBRUSH brush = CreateSolidBrush(background);
        HGDIOBJ previousBrush = SelectObject(to.dc(), brush);
        PatBlt(to.dc(), 0, 0, maxX - minX, maxY - minY, PATCOPY);
        SelectObject(to.dc(), previousBrush);
        DeleteObject(brush);
        SetGraphicsMode(to.dc(), GM_ADVANCED);
        const XFORM turn{c, -s, s, c, float(-minX), float(-minY)};
        SetWorldTransform(to.dc(), &turn);
        BitBlt(to.dc(), 0, 0, w, h, from.dc(), 0, 0, SRCCOPY);
    }
    return result;
}

void RotatePixelsQuarter(const uint8_t* source, uint8_t* target, int bytesPerPixel, int width, int height,
                         int newWidth, int newHeight, int turns, bool swap)
{
    if (!source || !target || bytesPerPixel < 3 || width <= 0 || height <= 0) return;
    (void)newWidth;
    (void)newHeight;
    const size_t n = size_t(bytesPerPixel);
    const size_t size = size_t(width) * size_t(height) * n;
    std::vector<uint8_t> work(source, source + size);
    std::vector<uint8_t> turned(size);
    int w = width, h = height;
    for (int t = 0; t < turns; ++t) {
        // Source row j, column k -> target row k, column (target width - 1 - j); the target
        // is h pixels wide.
        for (int j = 0; j < h; ++j)
            for (int k = 0; k < w; ++k) {
                const uint8_t* s = work.data() + (size_t(j) * size_t(w) + size_t(k)) * n;
                uint8_t* d = turned.data() + (size_t(k) * size_t(h) + size_t(h - 1 - j)) * n;
                d[0] = swap ? s[2] : s[0];
                d[1] = s[1];
                d[2] = swap ? s[0] : s[2];
            }
        std::swap(work, turned);
        std::swap(w, h);
    }
    // The fourth and further bytes of the target are left as the caller had them.
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) std::memcpy(target + i * n, work.data() + i * n, 3);
}

void MirrorPixels(const uint8_t* source, uint8_t* target, int bytesPerPixel, int width, int height, bool swap)
{
    if (!source || !target || bytesPerPixel < 3 || width <= 0 || height <= 0) return;
    const size_t n = size_t(bytesPerPixel);
    const size_t count = size_t(width) * size_t(height);
    const std::vector<uint8_t> work(source, source + count * n);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* s = work.data() + i * n;
        uint8_t* d = target + (count - 1 - i) * n;
        d[0] = swap ? s[2] : s[0];
        d[1] = s[1];
        d[2] = swap ? s[0] : s[2];
    }
}
