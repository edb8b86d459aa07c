/*
 * Holds a picture as a bottom-up 32-bit DIB section and fills, draws, turns, smooths and
 * colour-converts it. The constructor records the size; Create then makes the section, and while
 * bits is null the methods that touch pixels do nothing or answer with false, null or 0. Decoders
 * fill the pixels as a whole through SetPixelsRGB or SetPixelsBGR, or row by row through
 * AppendRow. Drawing goes through the GDI handle, except DrawToDevice, which sends the bits
 * themselves. UpdateHandle carries the bits into the handle, and both it and DrawToDevice first
 * read the header again from the handle, as SetHandle may have attached another bitmap.
 */
#include "ui/CDibBitmap.h"

#include "ui/BitmapHelpers.h"

#include <lcms2.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace {

void CopyText(char (&field)[512], const char* text)
{
    // The fields hold at most 511 characters; longer texts are cut.
    if (!text) {
        field[0] = '\0';
        return;
    }
    // strncpy writes no terminator when the text fills the count, so the last byte is set
    // separately below.
    std::strncpy(field, text, sizeof(field) - 1);
    field[sizeof(field) - 1] = '\0';
}

// Replaces an owned block with a copy of bytes (one byte longer than length, zero there).
void ReplaceBlock(uint8_t*& block, int32_t& blockLength, const uint8_t* bytes, int32_t length)
{
    // The old block goes before the new bytes are read, so bytes must not point into the block
    // being replaced. Null bytes or a length of 0 or less simply empty the block.
    delete[] block;
    block = nullptr;
    blockLength = 0;
    if (!bytes || length <= 0) return;
    // The extra byte holds a zero that ends the block when it is read as text; blockLength does
    // not count it. When memory runs out, the block stays null with length 0.
    block = new (std::nothrow) uint8_t[size_t(length) + 1];
    if (!block) return;
    std::memcpy(block, bytes, size_t(length));
    block[length] = 0;
    blockLength = length;
}

// A memory device context compatible with the screen, with one bitmap selected.
struct MemoryDC {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = nullptr;
    explicit MemoryDC(HBITMAP bitmap = nullptr)
    {
        // SelectObject returns the bitmap that was selected before; the destructor needs it to put
        // the context back in its first state.
        if (dc && bitmap) previous = SelectObject(dc, bitmap);
    }
    ~MemoryDC()
    {
        // Our bitmap must leave the context before the context is deleted: GDI does not delete a
        // bitmap that is still selected, and a bitmap can be selected into one context at a time.
        if (previous) SelectObject(dc, previous);
        if (dc) DeleteDC(dc);
    }
    // A copy would restore and delete the same context a second time.
    MemoryDC(const MemoryDC&) = delete;
    MemoryDC& operator=(const MemoryDC&) = delete;
};

// Truncation toward zero, held inside the int32 range.
int32_t Trunc(float value)
{
    // Converting a float outside the int32 range is undefined in C++, so the limits are tested
    // first. The negated comparison is also true for NaN, which gives 0. 2147483520 is the largest
    // float below 2 to the power of 31.
    if (!(value > -2147483520.0f)) return value != value ? 0 : INT32_MIN;
    if (value > 2147483520.0f) return INT32_MAX;
    return int32_t(value);
}

// Drops the messages of Little CMS; a failure still shows as a null profile or transform, which
// ApplyColorTransform checks.
void IgnoreColorErrors(cmsContext, cmsUInt32Number, const char*) {}

}  // namespace

// Allocates nothing: the bitmap has no pixels until Create succeeds.
CDibBitmap::CDibBitmap(int32_t w, int32_t h, bool flipFlag) : width(w), height(h), flip(flipFlag ? 1 : 0) {}

// The bitmap owns its handle (also one given to SetHandle), the user object and the three byte
// blocks. The memory behind bits belongs to the section and goes with its handle, so it is not
// freed separately.
CDibBitmap::~CDibBitmap()
{
    if (bitmap) DeleteObject(bitmap);
    delete userObject;
    delete[] extraData;
    delete[] inputProfile;
    delete[] outputProfile;
}

bool CDibBitmap::Create()
{
    // A second call keeps the section and its pixels. Rotate therefore clears the handle before it
    // calls this for the new size.
    if (bitmap) return true;
    if (width <= 0 || height <= 0) return false;
    // The smallest multiple of 32 above the width: 64 gives 96, 65 gives 96.
    allocWidth = (width / 32 + 1) * 32;
    allocHeight = height;
    header = BITMAPINFO{};
    header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // The section has the true width, not allocWidth. Rows of 4-byte pixels are DWORD-aligned at
    // any width, so they lie exactly width * 4 bytes apart, which the row arithmetic in this class
    // relies on.
    header.bmiHeader.biWidth = width;
    // A positive height makes the section bottom-up: memory row 0 is the lowest line.
    header.bmiHeader.biHeight = height;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    header.bmiHeader.biCompression = BI_RGB;
    // Counts the padded width: 100 x 10 pixels give 128 * 10 * 4 = 5120, although the rows of the
    // section take 100 * 4 bytes each.
    header.bmiHeader.biSizeImage = DWORD(allocWidth) * DWORD(height) * 4;
    // No device context: a DIB section's pixels do not depend on one (the thumbnails' decoding
    // threads make many of these side by side).
    void* section = nullptr;
    bitmap = CreateDIBSection(nullptr, &header, DIB_RGB_COLORS, &section, nullptr, 0);
    bits = bitmap ? static_cast<uint8_t*>(section) : nullptr;
    return bitmap != nullptr;
}

uint8_t* CDibBitmap::GetBits() { return bits; }

// The source must hold width x height pixels, its rows packed without padding.
bool CDibBitmap::CopyPixels(const uint8_t* source, int32_t bytesPerPixel, bool swapRedBlue, bool reverseRows)
{
    if (!source || !bits || bytesPerPixel <= 0) return false;
    const size_t stride = size_t(width) * size_t(bytesPerPixel);
    for (int32_t i = 0; i < height; ++i) {
        // With a height of 3 and reverseRows, memory row 0 takes source row 2 and memory row 2
        // takes source row 0.
        const uint8_t* s = source + size_t(reverseRows ? height - 1 - i : i) * stride;
        uint8_t* d = bits + size_t(i) * size_t(width) * 4;
        for (int32_t x = 0; x < width; ++x, s += bytesPerPixel, d += 4) {
            if (bytesPerPixel < 3) {
                // Grey sources have one byte per pixel: never read into the next pixel.
                d[0] = d[1] = d[2] = s[0];
            } else {
                d[0] = swapRedBlue ? s[2] : s[0];
                d[1] = s[1];
                d[2] = swapRedBlue ? s[0] : s[2];
            }
            d[3] = 0;
        }
    }
    return true;
}

bool CDibBitmap::SetPixelsRGB(const uint8_t* source, int32_t bytesPerPixel)
{
    // A set flip flag means the source starts with its top line, so its rows are reversed to suit
    // the bottom-up section. Red and blue trade places because the bits hold blue first.
    return CopyPixels(source, bytesPerPixel, true, flip != 0);
}

bool CDibBitmap::SetPixelsBGR(const uint8_t* source, int32_t bytesPerPixel)
{
    return CopyPixels(source, bytesPerPixel, false, flip != 0);
}

int32_t CDibBitmap::GetAllocWidth() { return allocWidth; }
int32_t CDibBitmap::GetAllocHeight() { return allocHeight; }
HBITMAP CDibBitmap::GetHandle() { return bitmap; }

// The row is a memory row, so 0 is the bottom line. It is not checked; the caller keeps it within
// 0 to height - 1.
uint8_t* CDibBitmap::GetRow(int32_t row)
{
    return bits ? bits + ptrdiff_t(row) * width * 4 : nullptr;
}

// Converts one row of width pixels into any target, which need not be this bitmap's bits.
bool CDibBitmap::ConvertRow(const uint8_t* source, uint8_t* target, int32_t bytesPerPixel)
{
    if (!source || !target || bytesPerPixel <= 0) return false;
    for (int32_t x = 0; x < width; ++x, source += bytesPerPixel, target += 4) {
        if (bytesPerPixel < 3) {
            target[0] = target[1] = target[2] = source[0];
        } else {
            target[0] = source[0];
            target[1] = source[1];
            target[2] = source[2];
        }
        target[3] = 0;
    }
    // Each converted row counts, whatever its target, and the count decides where AppendRow writes
    // next. Mixing direct calls with AppendRow therefore leaves rows out.
    ++rowCounter;
    return true;
}

bool CDibBitmap::AppendRow(const uint8_t* source, int32_t bytesPerPixel)
{
    // A decoder that delivers more rows than the picture has must not write past the bits.
    if (!bits || rowCounter < 0 || rowCounter >= height) return false;
    // Rows are stored in the order they arrive, from memory row 0 upwards, without regard to the
    // flip flag: the first one appended becomes the bottom line. ConvertRow moves the counter on.
    return ConvertRow(source, bits + size_t(rowCounter) * size_t(width) * 4, bytesPerPixel);
}

// Describes the bitmap that is attached now, whose size and depth may differ from those Create
// wrote into the header. The header stays as it was when there is no handle or GDI cannot describe
// it.
void CDibBitmap::RefreshHeader()
{
    BITMAP bm{};
    if (!bitmap || GetObjectA(bitmap, sizeof(bm), &bm) == 0) return;
    header.bmiHeader = BITMAPINFOHEADER{};
    header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    header.bmiHeader.biWidth = bm.bmWidth;
    header.bmiHeader.biHeight = bm.bmHeight;
    header.bmiHeader.biPlanes = bm.bmPlanes;
    header.bmiHeader.biBitCount = bm.bmBitsPixel;
    header.bmiHeader.biCompression = BI_RGB;
    header.bmiHeader.biSizeImage = DWORD(bm.bmWidth) * DWORD(bm.bmHeight) * 4;
}

// For the section made by Create the bits already are the handle's pixels; the transfer matters
// for a bitmap attached with SetHandle.
void CDibBitmap::UpdateHandle()
{
    if (!bitmap || !bits) return;
    RefreshHeader();
    // An attached bitmap larger than the bits would make the transfer read past them.
    if (header.bmiHeader.biWidth > width || header.bmiHeader.biHeight > height) return;
    HDC dc = CreateCompatibleDC(nullptr);
    SetDIBits(dc, bitmap, 0, UINT(header.bmiHeader.biHeight), bits, &header, DIB_RGB_COLORS);
    DeleteDC(dc);
}

void CDibBitmap::SetName(const char* text) { CopyText(name, text); }
const char* CDibBitmap::GetName() { return name; }

bool CDibBitmap::SetHandle(HBITMAP handle)
{
    // Ownership passes to this object: the destructor and Rotate delete the handle. The bits stay
    // as they are, so GetBits and GetHandle can refer to different pixels until UpdateHandle runs.
    bitmap = handle;
    return true;
}

void CDibBitmap::SetDisplaySize(int32_t w, int32_t h)
{
    displayWidth = w;
    displayHeight = h;
}

void CDibBitmap::GetDisplaySize(int32_t* w, int32_t* h)
{
    if (w) *w = displayWidth;
    if (h) *h = displayHeight;
}

// The object belongs to the bitmap from here on and is deleted by the destructor.
void CDibBitmap::SetUserObject(CRootObject* object) { userObject = object; }
CRootObject* CDibBitmap::GetUserObject() { return userObject; }

// Limits a box to the picture's size while keeping the proportions of the box, and stores the
// result as the display size. A box that lies inside the picture is taken as it is; one below 1 x
// 1 changes nothing.
void CDibBitmap::FitInto(int32_t bw, int32_t bh)
{
    if (bw < 1 || bh < 1) return;
    boxWidth = bw;
    boxHeight = bh;
    int32_t w = bw, h = bh;
    if (bw > width || bh > height) {
        if (bw > width) {
            // For a 400 x 300 picture and an 800 x 400 box, r is 2 and the display size becomes
            // 400 x 200.
            float r = float(bw) / float(bh);
            if (r == 0.0f) r = 1.0f;
            w = width;
            h = Trunc(float(width) / r);
        }
        if (h > height) {
            // The height may still be too large after the width was cut: an 800 x 800 box on a 400
            // x 300 picture gives 400 x 400 first, then 300 x 300 here.
            float r2 = w != 0 ? float(h) / float(w) : 0.0f;
            if (r2 == 0.0f) r2 = 1.0f;
            h = height;
            w = Trunc(float(height) / r2);
        }
    }
    displayWidth = w;
    displayHeight = h;
}

void CDibBitmap::GetBoxSize(int32_t* w, int32_t* h)
{
    if (w) *w = boxWidth;
    if (h) *h = boxHeight;
}

void CDibBitmap::Draw(HDC hdc, int32_t x, int32_t y)
{
    // Positions pass through int16_t, here and in the two stretching methods, so they must lie
    // within -32768 to 32767.
    BitBltBitmap(hdc, bitmap, int16_t(x), int16_t(y), SRCCOPY);
}

void CDibBitmap::StretchDrawFitted(HDC hdc, int32_t x, int32_t y)
{
    // The target size is the one left by SetDisplaySize or FitInto; it is 0 x 0 before either has
    // run.
    StretchBitmapToDC(hdc, bitmap, int16_t(x), int16_t(y), displayWidth, displayHeight, 0, 0, width, height);
}

void CDibBitmap::StretchDraw(HDC hdc, int32_t x, int32_t y, int32_t w, int32_t h)
{
    StretchBitmapToDC(hdc, bitmap, int16_t(x), int16_t(y), w, h, 0, 0, width, height);
}

bool CDibBitmap::SetPixel(int32_t x, int32_t y, COLORREF color)
{
    if (!bits) return false;
    // Coordinates outside the picture act on the nearest edge pixel instead of failing; GetPixel
    // does the same.
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    // y counts from the top while memory counts from the bottom: in a picture 100 high, y = 0 is
    // memory row 99.
    uint8_t* p = bits + (size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4;
    p[0] = GetBValue(color);
    p[1] = GetGValue(color);
    p[2] = GetRValue(color);
    return true;
}

COLORREF CDibBitmap::GetPixel(int32_t x, int32_t y)
{
    if (!bits) return 0;
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    const uint8_t* p = bits + (size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4;
    return RGB(p[2], p[1], p[0]);
}

void CDibBitmap::Clear()
{
    if (bits) std::memset(bits, 0, size_t(width) * size_t(height) * 4);
}

void CDibBitmap::SetExtraData(const uint8_t* bytes, int32_t length)
{
    ReplaceBlock(extraData, extraLength, bytes, length);
}

uint8_t* CDibBitmap::GetExtraData() { return extraData; }

void CDibBitmap::GetSize(int32_t* w, int32_t* h)
{
    if (w) *w = width;
    if (h) *h = height;
}

int32_t CDibBitmap::DrawToDevice(HDC hdc, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (!bits) return 0;
    RefreshHeader();
    // GDI would read biWidth x biHeight pixels, so a larger attached bitmap would take it past the
    // end of the bits.
    if (header.bmiHeader.biWidth > width || header.bmiHeader.biHeight > height) return 0;
    return SetDIBitsToDevice(hdc, x, y, DWORD(w), DWORD(h), 0, 0, 0, UINT(header.bmiHeader.biHeight), bits, &header,
                             DIB_RGB_COLORS);
}

// Draws the picture into a new bitmap, turned counterclockwise by quarter * 90 degrees; just the
// two low bits of quarter count, so 5 acts as 1. The caller picks a new size that fits the turned
// picture and owns the result.
CDibBitmap* CDibBitmap::CreateRotated(HDC hdc, int32_t newWidth, int32_t newHeight, int32_t quarter)
{
    if (!hdc) return nullptr;
    const float degrees = float((quarter & 3) * 90);
    const float radians = degrees * 3.1415925f / 180.0f;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    const float w = float(width), h = float(height);
    // These are the turned positions of the bottom-left, bottom-right and top-right corners; the
    // top-left stays at 0, 0. Their minimum gives the shift that brings the picture back to
    // positive coordinates: 400 x 300 with quarter 1 reaches up to y = -400, so it is moved down
    // by 400.
    const int32_t xs[3] = {int32_t(h * s), int32_t(w * c + h * s), int32_t(w * c)};
    const int32_t ys[3] = {int32_t(h * c), int32_t(h * c - w * s), int32_t(-w * s)};
    const int32_t minX = std::min({0, xs[0], xs[1], xs[2]});
    const int32_t minY = std::min({0, ys[0], ys[1], ys[2]});

    auto* rotated = new (std::nothrow) CDibBitmap(newWidth, newHeight, false);
    if (!rotated) return nullptr;
    rotated->Create();
    // The BitBlt below reads from the handle, so pixels written directly into the bits have to
    // reach it first.
    UpdateHandle();
    {
        // The inner block ends the life of both contexts before the return, so the new bitmap is
        // no longer selected when the caller gets it.
        MemoryDC target(rotated->GetHandle());
        MemoryDC source(bitmap);
        // GDI accepts a world transform in advanced graphics mode only.
        const int previousMode = SetGraphicsMode(target.dc, GM_ADVANCED);
        const XFORM turn{c, -s, s, c, float(-minX), float(-minY)};
        SetWorldTransform(target.dc, &turn);
        BitBlt(target.dc, 0, 0, width, height, source.dc, 0, 0, SRCCOPY);
        // The transform must be the identity again before GDI lets the context return to
        // compatible mode.
        ModifyWorldTransform(target.dc, nullptr, MWT_IDENTITY);
        SetGraphicsMode(target.dc, previousMode ? previousMode : GM_COMPATIBLE);
    }
    return rotated;
}

uint8_t* CDibBitmap::RotatePixelBuffer(const uint8_t* buffer, int32_t bytesPerPixel, int32_t mode, int32_t w,
                                       int32_t h, int32_t newWidth, int32_t newHeight, bool swap)
{
    if (!buffer || w <= 0 || h <= 0 || bytesPerPixel <= 0) return nullptr;
    const size_t size = size_t(w) * size_t(h) * size_t(bytesPerPixel);
    // A quarter turn keeps the number of pixels, so the result needs as many bytes as the source
    // in each mode.
    auto* result = new (std::nothrow) uint8_t[size]();
    if (!result) return nullptr;
    if (mode == 1 || mode == 3) {
        RotatePixelsQuarter(buffer, result, bytesPerPixel, w, h, newWidth, newHeight, mode, swap);
    } else if (mode == 2) {
        MirrorPixels(buffer, result, bytesPerPixel, w, h, swap);
    } else {
        std::memcpy(result, buffer, size);
        // Modes other than 1, 2 and 3 copy without turning. Grey pixels have no third byte, so
        // nothing is traded for them.
        if (swap && bytesPerPixel >= 3)
            for (size_t i = 0; i < size; i += size_t(bytesPerPixel)) std::swap(result[i], result[i + 2]);
    }
    return result;
}

uint8_t* CDibBitmap::RotateOwnPixels(const uint8_t* buffer, int32_t bytesPerPixel, int32_t mode, int32_t newWidth,
                                     int32_t newHeight, bool swap)
{
    return RotatePixelBuffer(buffer, bytesPerPixel, mode, width, height, newWidth, newHeight, swap);
}

// Takes along the pixels, the flip flag and the extra data, but not the name, display size, user
// object or profiles. The caller owns the copy.
CDibBitmap* CDibBitmap::Clone()
{
    auto* copy = new (std::nothrow) CDibBitmap(width, height, flip != 0);
    if (!copy) return nullptr;
    copy->Create();
    // The copy keeps this bitmap's memory row order whatever its flip flag says.
    copy->CopyPixels(bits, 4, false, false);
    if (extraData && extraLength > 0) copy->SetExtraData(extraData, extraLength);
    copy->UpdateHandle();
    return copy;
}

// The byte needs a neighbour on all four sides, 4 bytes left and right and one row before and
// after, which is why Smooth stays away from the borders. The values 10, 20, 30, 40 and 52 give
// 152 / 5 = 30; the sum is at most 1275, so the result fits a byte.
int32_t CDibBitmap::AveragePixel(const uint8_t* byte)
{
    const ptrdiff_t row = ptrdiff_t(width) * 4;
    return (int32_t(byte[0]) + byte[4] + byte[-4] + byte[-row] + byte[row]) / 5;
}

bool CDibBitmap::Smooth(const uint8_t* buffer)
{
    const uint8_t* source = buffer ? buffer : bits;
    if (!source || !bits) return false;
    const size_t size = size_t(width) * size_t(height) * 4;
    // Averages go into a copy so that each one is taken from unsmoothed neighbours; writing in
    // place would feed finished pixels into the next ones. A given buffer must have this picture's
    // size and 4 bytes per pixel.
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[size]);
    if (!copy) return false;
    std::memcpy(copy.get(), source, size);
    // The first row and column and the last two rows and columns keep their pixels.
    for (int32_t i = 1; i <= height - 3; ++i)
        for (int32_t j = 1; j <= width - 3; ++j) {
            const size_t at = (size_t(i) * size_t(width) + size_t(j)) * 4;
            copy[at + 0] = uint8_t(AveragePixel(source + at + 0));
            copy[at + 1] = uint8_t(AveragePixel(source + at + 1));
            copy[at + 2] = uint8_t(AveragePixel(source + at + 2));
            copy[at + 3] = 0;
        }
    CopyPixels(copy.get(), 4, false, false);
    UpdateHandle();
    return true;
}

bool CDibBitmap::Rotate(int32_t mode)
{
    if (!bits) return false;
    const bool turn = mode == 1 || mode == 3;
    const int32_t newWidth = turn ? height : width;
    const int32_t newHeight = turn ? width : height;
    // The turned pixels are made before the old section is deleted; if memory runs out here, the
    // picture stays unchanged.
    std::unique_ptr<uint8_t[]> turned(RotatePixelBuffer(bits, 4, mode, width, height, newWidth, newHeight, true));
    if (!turned) return false;
    width = newWidth;
    height = newHeight;
    // The bits vanish with the handle. Both are cleared so that Create makes a new section; if it
    // fails, the object is left with the new size and no pixels.
    DeleteObject(bitmap);
    bitmap = nullptr;
    bits = nullptr;
    if (!Create()) return false;
    // The buffer traded red and blue; the copy trades them back. Rows keep their order.
    CopyPixels(turned.get(), 4, true, false);
    UpdateHandle();
    return true;
}

void CDibBitmap::AlphaDraw(HDC hdc, int32_t x, int32_t y)
{
    MemoryDC source(bitmap);
    // Blends the picture evenly at 190 of 255, about three quarters opaque. The last 0 makes GDI
    // ignore the fourth byte of each pixel.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 190, 0};
    AlphaBlend(hdc, x, y, width, height, source.dc, 0, 0, width, height, blend);
}

// ApplyColorTransform does nothing while this flag is off.
void CDibBitmap::SetColorManaged(bool flag) { colorManaged = flag ? 1 : 0; }
void CDibBitmap::SetInputProfileName(const char* text) { CopyText(inputProfileName, text); }
void CDibBitmap::SetOutputProfileName(const char* text) { CopyText(outputProfileName, text); }

void CDibBitmap::SetInputProfile(const uint8_t* bytes, int32_t length)
{
    ReplaceBlock(inputProfile, inputProfileLength, bytes, length);
}

void CDibBitmap::SetOutputProfile(const uint8_t* bytes, int32_t length)
{
    ReplaceBlock(outputProfile, outputProfileLength, bytes, length);
}

bool CDibBitmap::ApplyColorTransform(IccProfileHandle inputHandle, IccProfileHandle outputHandle)
{
    cmsHPROFILE input = inputHandle;
    cmsHPROFILE output = outputHandle;
    // The handles belong to this method from the start, so every way out closes them, also when
    // nothing is converted.
    auto closeBoth = [&] {
        if (input) cmsCloseProfile(input);
        if (output) cmsCloseProfile(output);
    };
    // The stored input profile is required even when the caller passes an open input handle.
    if (!colorManaged || !inputProfile || inputProfileLength <= 0 || !bits) {
        closeBoth();
        return false;
    }
    // The handler is global to the library; the static makes sure it is set once, even when
    // several threads arrive together.
    static const bool quiet = (cmsSetLogErrorHandler(IgnoreColorErrors), true);
    (void)quiet;
    // A handle from the caller goes before the stored profile bytes.
    if (!input) input = cmsOpenProfileFromMem(inputProfile, cmsUInt32Number(inputProfileLength));
    if (!output && outputProfile && outputProfileLength > 0)
        output = cmsOpenProfileFromMem(outputProfile, cmsUInt32Number(outputProfileLength));
    if (!input || !output) {
        // A profile that cannot be opened leaves the pixels as they are.
        closeBoth();
        return false;
    }
    cmsHTRANSFORM transform = cmsCreateTransform(input, TYPE_BGRA_8, output, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
    if (!transform) {
        closeBoth();
        return false;
    }
    // One row is converted at a time and copied back. The buffer starts zeroed because Little CMS,
    // without a flag to copy alpha, leaves the fourth byte of its output alone; converted pixels
    // thus end with 0 there.
    std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[size_t(width) * 4 + 128]());
    if (scratch) {
        for (int32_t row = 0; row < height; ++row) {
            uint8_t* line = bits + size_t(row) * size_t(width) * 4;
            cmsDoTransform(transform, line, scratch.get(), cmsUInt32Number(width));
            std::memcpy(line, scratch.get(), size_t(width) * 4);
        }
    }
    cmsDeleteTransform(transform);
    closeBoth();
    return scratch != nullptr;
}

void CDibBitmap::FitSizeInto(int32_t* boxW, int32_t* boxH)
{
    if (!boxW || !boxH || width < 1 || height < 1) return;
    const int32_t bw = *boxW, bh = *boxH;
    int32_t w = width, h = height;
    if (width <= bw && height <= bh) {
        // never enlarged
    } else if (width > bw) {
        // A 4000 x 3000 picture in a 1000 x 500 box has r = 4 and becomes 1000 x 750. That is
        // still too high, so the next step uses r2 = 0.75 and gives 666 x 500.
        float r = float(width) / float(bw);
        if (r == 0.0f) r = 1.0f;
        w = bw;
        h = Trunc(float(height) / r);
        if (h > bh) {
            float r2 = w != 0 ? float(h) / float(w) : 0.0f;
            if (r2 == 0.0f) r2 = 1.0f;
            h = bh;
            w = Trunc(float(h) / r2);
        }
    } else {
        // Here the width fits and the height does not: 800 x 1200 in a 1000 x 600 box has r = 2
        // and becomes 400 x 600.
        float r = float(height) / float(bh);
        if (r == 0.0f) r = 1.0f;
        h = bh;
        w = Trunc(float(width) / r);
        if (w > bw) {
            float r2 = float(w) / float(bw);
            if (r2 == 0.0f) r2 = 1.0f;
            w = bw;
            h = Trunc(float(h) / r2);
        }
    }
    *boxW = w;
    *boxH = h;
}
