/*
 * Loads, premultiplies, copies and draws one skin picture through GDI. A premultiplied skin takes
 * its bitmap from the shared table, and when the picture must first be made, the skin asking for
 * it does so in its own members and hands the bitmap over. While sharedPicture is set, colorBitmap
 * is only borrowed: drawing takes the picture's turn, and writing goes through OwnPicture first.
 * Buffers, headers and reported sizes come from colorDescription, so it has to match colorBitmap.
 * The pixel copy is separate memory, and changes to it reach the picture through
 * SetPremultipliedPixels.
 */
#include "ui/CSkinBitmap.h"

#include "platform/Kernel.h"
#include "ui/BitmapHelpers.h"
#include "ui/CSharedSkinPicture.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

std::unique_ptr<uint8_t[]> NewZeroedBuffer(size_t bytes)
{
    // The empty parentheses clear the buffer, so bytes that are never read in stay 0.
    return std::unique_ptr<uint8_t[]>(new uint8_t[bytes]());
}

// A memory device context compatible with the screen, deleted on scope exit.
class ScreenMemoryDC
{
public:
    ScreenMemoryDC() : dc(CreateCompatibleDC(nullptr)) {}
    ~ScreenMemoryDC()
    {
        if (dc) DeleteDC(dc);
    }
    ScreenMemoryDC(const ScreenMemoryDC&) = delete;
    ScreenMemoryDC& operator=(const ScreenMemoryDC&) = delete;
    HDC get() const { return dc; }

private:
    HDC dc;
};

// Scales blue, green and red by alpha / 255 and truncates; alpha itself stays. With alpha 128 a
// channel of 200 becomes 100, and a second pass would make it 50, so a buffer may go through here
// once only. Alpha 255 changes nothing, alpha 0 gives black.
void PremultiplyBuffer(uint8_t* pixels, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        uint8_t* p = pixels + i * 4;
        const float x = float(p[3]) / 255.0f;
        for (int c = 0; c < 3; ++c) p[c] = uint8_t(float(p[c]) * x);
    }
}

}  // namespace

CSkinBitmap::CSkinBitmap(HINSTANCE instance, int32_t resource, int32_t mask, bool premultiply)
    : resourceId(resource), maskResourceId(mask), instance(instance), premultiply(premultiply)
{
    if (!premultiply) {
        LoadPicture(false);
        if (mask != 0) LoadMask();
        return;
    }
    // The callback runs only when no live skin holds this picture. sharedPicture is still null at
    // that point, so OwnPicture lets the premultiplied pixels be written straight into the new
    // bitmap.
    sharedPicture = CSharedSkinPicture::Find(instance, resource, mask, [this] {
        LoadPremultiplied();
        // Handed to the shared picture; the pixel copy is read again if ever asked for.
        HBITMAP made = colorBitmap;
        colorBitmap = nullptr;
        pixels.reset();
        return made;
    });
    if (!sharedPicture) return;
    colorBitmap = sharedPicture->GetHandle();
    DescribePicture();
    // The skin that made the picture loaded its mask in the callback; one that found the picture
    // ready has none yet. Without the test the maker would load twice and lose the first handle.
    if (mask != 0 && !maskBitmap) LoadMask();
}

void CSkinBitmap::LoadPremultiplied()
{
    LoadPicture(true);
    if (maskResourceId != 0) LoadMask();
    if (!colorBitmap) return;
    {
        ScreenMemoryDC dc;
        // Puts the mask's red channel into the copy's alpha. PremultiplyAlpha then finds the copy
        // already made and multiplies by that alpha.
        ReadPixels(dc.get());
    }
    ScreenMemoryDC dc;
    PremultiplyAlpha(dc.get());
}

CSkinBitmap::CSkinBitmap(HINSTANCE instance, int32_t resource) : resourceId(resource), instance(instance)
{
    LoadPicture(false);
}

CSkinBitmap::CSkinBitmap(int32_t width, int32_t height) : width(width), height(height), blank(true)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;   // bottom-up
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = DWORD(std::max(width, 0)) * DWORD(std::max(height, 0)) * 4;
    ScreenMemoryDC dc;
    void* bits = nullptr;
    colorBitmap = CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // When the bitmap cannot be made or described, the requested size is filled in by hand, so
    // GetWidth and GetHeight still report it; drawing without a bitmap does nothing.
    if (!colorBitmap || GetObjectA(colorBitmap, sizeof(BITMAP), &colorDescription) == 0) {
        colorDescription = BITMAP{};
        colorDescription.bmWidth = width;
        colorDescription.bmHeight = height;
        colorDescription.bmWidthBytes = width * 4;
        colorDescription.bmPlanes = 1;
        colorDescription.bmBitsPixel = 32;
    }
}

CSkinBitmap::~CSkinBitmap()
{
    // A shared bitmap is deleted by CSharedSkinPicture once its last holder is gone; deleting it
    // here would break the other skins.
    if (colorBitmap && !sharedPicture) DeleteObject(colorBitmap);
    if (maskBitmap) DeleteObject(maskBitmap);
}

void CSkinBitmap::LoadPicture(bool asDibSection)
{
    LPCSTR name = MAKEINTRESOURCEA(resourceId);
    // The DIB section keeps the resource's own pixel format, while LoadBitmapA converts to one
    // that suits the display.
    colorBitmap = asDibSection
                      ? static_cast<HBITMAP>(LoadImageA(instance, name, IMAGE_BITMAP, 0, 0,
                                                        LR_CREATEDIBSECTION | LR_LOADTRANSPARENT))
                      : LoadBitmapA(instance, name);
    DescribePicture();
}

void CSkinBitmap::DescribePicture()
{
    if (!colorBitmap) return;
    if (GetObjectA(colorBitmap, sizeof(BITMAP), &colorDescription) == 0) colorDescription = BITMAP{};
    width = colorDescription.bmWidth;
    height = colorDescription.bmHeight;
}

// Builds a second bitmap in the shared one's format and reads the pixels straight into its memory.
// Members change only after both steps succeed, so a failure leaves the skin drawing from the
// shared picture.
bool CSkinBitmap::OwnPicture(HDC hdc)
{
    if (!sharedPicture) return true;
    // A byte-for-byte copy: the shared picture was premultiplied once and must not be again.
    BITMAPINFO header{};
    FillHeader(header, colorDescription);
    void* bits = nullptr;
    HBITMAP own = CreateDIBSection(hdc, &header, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!own) return false;
    if (!bits || GetDIBits(hdc, colorBitmap, 0, UINT(std::max(colorDescription.bmHeight, 0)), bits, &header,
                           DIB_RGB_COLORS) == 0) {
        DeleteObject(own);
        return false;
    }
    colorBitmap = own;
    // From here the destructor deletes colorBitmap, as it is no longer borrowed.
    sharedPicture.reset();
    return true;
}

void CSkinBitmap::LoadMask()
{
    maskBitmap = LoadBitmapA(instance, MAKEINTRESOURCEA(maskResourceId));
    if (!maskBitmap) return;
    if (GetObjectA(maskBitmap, sizeof(BITMAP), &maskDescription) == 0) maskDescription = BITMAP{};
    // Four bytes a pixel are enough for any format up to 32 bits, padded rows included. The buffer
    // stays zero until ReadPixels fills it.
    maskPixels = NewZeroedBuffer(size_t(std::max(maskDescription.bmWidth, 0)) *
                                     size_t(std::max(maskDescription.bmHeight, 0)) * 4 + kSlack);
}

size_t CSkinBitmap::PixelCount() const
{
    return size_t(std::max(colorDescription.bmWidth, 0)) * size_t(std::max(colorDescription.bmHeight, 0));
}

void CSkinBitmap::FillHeader(BITMAPINFO& header, const BITMAP& description)
{
    header = BITMAPINFO{};
    header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    header.bmiHeader.biWidth = description.bmWidth;
    header.bmiHeader.biHeight = description.bmHeight;
    header.bmiHeader.biPlanes = description.bmPlanes;
    header.bmiHeader.biBitCount = description.bmBitsPixel;
    header.bmiHeader.biCompression = BI_RGB;
    header.bmiHeader.biSizeImage =
        DWORD(description.bmBitsPixel) * DWORD(description.bmWidth) * DWORD(description.bmHeight) / 8;
}

template <class Fn>
void CSkinBitmap::WithPictureDC(HDC hdc, Fn fn)
{
    if (!colorBitmap) return;
    HDC memory = CreateCompatibleDC(hdc);
    if (!memory) return;
    // Declared before the selection and released on return, so the bitmap is out of the memory
    // context before another thread can select it. The mutex is not recursive: fn must not call a
    // drawing method of a skin on the same shared picture.
    const std::unique_lock<std::mutex> turn = PictureTurn();
    HGDIOBJ previous = SelectObject(memory, colorBitmap);
    fn(memory);
    SelectObject(memory, previous);
    DeleteDC(memory);
}

std::unique_lock<std::mutex> CSkinBitmap::PictureTurn() const
{
    // An own picture gets an empty lock that holds no mutex, so callers need not tell the cases
    // apart.
    return sharedPicture ? sharedPicture->DrawTurn() : std::unique_lock<std::mutex>();
}

void CSkinBitmap::Draw(HDC hdc, int32_t x, int32_t y)
{
    if (!colorBitmap) return;
    const std::unique_lock<std::mutex> turn = PictureTurn();
    // Coordinates are narrowed to 16 bits and must lie within -32768 to 32767.
    BitBltBitmap(hdc, colorBitmap, int16_t(x), int16_t(y), SRCCOPY);
}

void CSkinBitmap::DrawPart(HDC hdc, int32_t destX, int32_t destY, int32_t srcX, int32_t srcY, int32_t width,
                           int32_t height)
{
    WithPictureDC(hdc, [&](HDC memory) { BitBlt(hdc, destX, destY, width, height, memory, srcX, srcY, SRCCOPY); });
}

void CSkinBitmap::DrawFrom(HDC hdc, int32_t destX, int32_t destY, int32_t srcX, int32_t srcY)
{
    DrawPart(hdc, destX, destY, srcX, srcY, GetWidth(), GetHeight());
}

void CSkinBitmap::AlphaDraw(HDC hdc, int32_t destX, int32_t destY, int32_t destWidth, int32_t destHeight,
                            int32_t srcX, int32_t srcY, int32_t srcWidth, int32_t srcHeight)
{
    // The constant alpha of 255 leaves the blending to each pixel's own alpha. The source is added
    // as it stands: a premultiplied 100 with alpha 128 over 50 gives about 100 + 50 * 127 / 255 =
    // 125.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    WithPictureDC(hdc, [&](HDC memory) {
        AlphaBlend(hdc, destX, destY, destWidth, destHeight, memory, srcX, srcY, srcWidth, srcHeight, blend);
    });
}

void CSkinBitmap::StretchDraw(HDC hdc, const RECT& dest, const RECT& source)
{
    WithPictureDC(hdc, [&](HDC memory) {
        const int previousMode = SetStretchBltMode(hdc, HALFTONE);
        StretchBlt(hdc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, memory, source.left,
                   source.top, source.right - source.left, source.bottom - source.top, SRCCOPY);
        // A mode of 0 means the call failed, so there is nothing to put back.
        if (previousMode) SetStretchBltMode(hdc, previousMode);
    });
}

// Sizes come from the picture and mask as they are now, so both must be loaded first; without a
// mask workMask holds just the slack. A further call replaces the buffers, and pointers from
// GetWorkPixels and GetWorkMask then dangle.
void CSkinBitmap::AllocWorkBuffers()
{
    workPixels = NewZeroedBuffer(PixelCount() * 4 + kSlack);
    workMask = NewZeroedBuffer(size_t(std::max(maskDescription.bmWidth, 0)) *
                                   size_t(std::max(maskDescription.bmHeight, 0)) * 4 + kSlack);
}

void CSkinBitmap::SetPremultipliedPixels(HDC hdc, uint8_t* buffer)
{
    // OwnPicture comes before the multiplication, so when no copy can be made the caller's buffer
    // is left as it was.
    if (!buffer || !colorBitmap || !OwnPicture(hdc)) return;
    // The buffer must hold at least PixelCount() * 4 bytes in blue, green, red, alpha order.
    PremultiplyBuffer(buffer, PixelCount());
    FillHeader(colorHeader, colorDescription);
    SetDIBits(hdc, colorBitmap, 0, UINT(std::max(colorDescription.bmHeight, 0)), buffer, &colorHeader,
              DIB_RGB_COLORS);
}

void CSkinBitmap::PremultiplyAlpha(HDC hdc)
{
    SetPremultipliedPixels(hdc, GetPixels());
}

void CSkinBitmap::ReadPixels(HDC hdc)
{
    if (!colorBitmap || !PixelCopy()) return;
    FillHeader(colorHeader, colorDescription);
    GetDIBits(hdc, colorBitmap, 0, UINT(std::max(colorDescription.bmHeight, 0)), pixels.get(), &colorHeader,
              DIB_RGB_COLORS);
    if (!maskBitmap || !maskPixels) return;
    FillHeader(maskHeader, maskDescription);
    GetDIBits(hdc, maskBitmap, 0, UINT(std::max(maskDescription.bmHeight, 0)), maskPixels.get(), &maskHeader,
              DIB_RGB_COLORS);
    // A mask smaller than the picture gives alpha only to the pixels it covers.
    const size_t maskCount =
        size_t(std::max(maskDescription.bmWidth, 0)) * size_t(std::max(maskDescription.bmHeight, 0));
    // Pixels are paired by running index, not by row and column, so picture and mask need the same
    // width for the alpha to line up. A 100-pixel picture with a 50-pixel mask gets alpha for its
    // first 50 pixels, the bottom rows; the others keep what was read.
    const size_t count = std::min(PixelCount(), maskCount);
    for (size_t i = 0; i < count; ++i) pixels[i * 4 + 3] = maskPixels[i * 4 + 2];
}

uint8_t* CSkinBitmap::PixelCopy()
{
    // The copy is made when first asked for: most skin bitmaps are only ever drawn, and the
    // views make hundreds of them at start.
    if (!pixels && colorBitmap) pixels = NewZeroedBuffer(PixelCount() * 4 + kSlack);
    return pixels.get();
}

uint8_t* CSkinBitmap::GetPixels()
{
    // Noted before PixelCopy makes the buffer. Only the first request reads the picture, so later
    // calls keep what a caller has changed in the copy. For a skin that is not premultiplied the
    // copy stays zero until ReadPixels.
    const bool unread = !pixels;
    PixelCopy();
    // A premultiplied skin's copy holds its premultiplied picture, as it was made.
    if (unread && pixels && premultiply) {
        ScreenMemoryDC dc;
        ReadPixels(dc.get());
    }
    return pixels.get();
}

uint8_t* CSkinBitmap::GetMaskPixels()
{
    return maskPixels.get();
}

uint8_t* CSkinBitmap::GetWorkPixels()
{
    return workPixels.get();
}

uint8_t* CSkinBitmap::GetWorkMask()
{
    return workMask.get();
}

void CSkinBitmap::CreateMask(HDC hdc, COLORREF color)
{
    if (!colorBitmap) return;
    const int w = colorDescription.bmWidth;
    const int h = colorDescription.bmHeight;
    if (w <= 0 || h <= 0) return;
    // Read the picture top-down, then build the one-bit rows (whole 16-bit words each).
    BITMAPINFO header{};
    FillHeader(header, colorDescription);
    header.bmiHeader.biBitCount = 32;
    // A negative height asks for top-down rows, the order in which CreateBitmap takes them.
    header.bmiHeader.biHeight = -h;
    header.bmiHeader.biSizeImage = DWORD(w) * DWORD(h) * 4;
    std::vector<uint8_t> picture(size_t(w) * size_t(h) * 4);
    if (GetDIBits(hdc, colorBitmap, 0, UINT(h), picture.data(), &header, DIB_RGB_COLORS) == 0) return;
    // Rows are rounded up to 16 bits: a width of 20 gives (35 / 16) * 2 = 4 bytes.
    const size_t stride = size_t((w + 15) / 16) * 2;
    std::vector<uint8_t> bits(stride * size_t(h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = picture.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
            // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. The match is
            // exact on red, green and blue; the picture's alpha and the high byte of `color` are
            // ignored.
            if (RGB(p[2], p[1], p[0]) == (color & 0x00FFFFFF)) bits[size_t(y) * stride + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        }
    }
    HBITMAP mask = CreateBitmap(w, h, 1, 1, bits.data());
    if (!mask) return;
    // The old mask goes only once the new one exists, so a failure above keeps it.
    if (maskBitmap) DeleteObject(maskBitmap);
    maskBitmap = mask;
    if (GetObjectA(maskBitmap, sizeof(BITMAP), &maskDescription) == 0) maskDescription = BITMAP{};
}

HBITMAP CSkinBitmap::GetHandle()
{
    if (sharedPicture) {
        ScreenMemoryDC dc;
        // Null rather than the shared handle, since the caller may draw into what it gets. The
        // skin keeps ownership of the returned bitmap.
        if (!OwnPicture(dc.get())) return nullptr;
    }
    return colorBitmap;
}

bool CSkinBitmap::SharesPictureWith(const CSkinBitmap& other) const
{
    // The first test keeps two skins without a shared picture, both null, from counting as
    // sharing.
    return sharedPicture && sharedPicture == other.sharedPicture;
}

int CSkinBitmap::GetWidth()
{
    return colorDescription.bmWidth;
}

int CSkinBitmap::GetHeight()
{
    return colorDescription.bmHeight;
}

// The caller owns the result. A blank bitmap has its pixels copied; a resource picture is loaded
// or found anew, so changes made to this skin's pixels are not carried over.
CSkinBitmap* CSkinBitmap::Clone()
{
    if (blank) {
        auto* copy = new CSkinBitmap(width, height);
        if (colorBitmap && copy->colorBitmap) {
            ScreenMemoryDC dc;
            BlitBitmap(dc.get(), colorBitmap, copy->colorBitmap, 0, 0);
        }
        return copy;
    }
    // A premultiplied picture is found again the same way (shared), so that the clone draws alike.
    if (maskResourceId != 0 || premultiply) return new CSkinBitmap(instance, resourceId, maskResourceId, premultiply);
    return new CSkinBitmap(instance, resourceId);
}
