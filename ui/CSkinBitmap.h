// One skin bitmap: a picture from the program's bitmap resources (optionally with a mask
// resource whose red channel becomes the alpha channel, optionally premultiplied for
// per-pixel alpha blending), or a blank 32-bit bitmap of a given size. It keeps 32-bit copies
// of its pixels (blue, green, red, alpha; rows bottom-up) and draws itself by plain, partial,
// stretched and alpha-blended copies. A picture that cannot be loaded draws nothing.
// Premultiplied skins of one resource and mask draw from one shared picture
// (`CSharedSkinPicture`); the first call that may change a skin's pixels gives that skin a copy
// of its own, so the others keep theirs.
//
// Not thread-safe; owned by the control, view or theme that made it.
#pragma once

#include "ui/CPainter.h"

class CSharedSkinPicture;

#include <cstdint>
#include <memory>
#include <mutex>

class CSkinBitmap : public CPainter
{
public:
    // The picture of `resource` (loaded as a DIB section when premultiplying) and, when `mask`
    // is not 0, the mask picture; with `premultiply` the pixels are read, the mask applied and
    // the picture premultiplied by its alpha at once (drawn from the shared picture; the pixel
    // copy is read when first asked for).
    CSkinBitmap(HINSTANCE instance, int32_t resource, int32_t mask, bool premultiply);
    // The picture alone; its pixels are read only when the owner calls ReadPixels (the copy,
    // cleared, is made when first asked for).
    CSkinBitmap(HINSTANCE instance, int32_t resource);
    // A blank 32-bit bottom-up DIB section of that size.
    CSkinBitmap(int32_t width, int32_t height);
    CSkinBitmap(const CSkinBitmap&) = delete;
    CSkinBitmap& operator=(const CSkinBitmap&) = delete;
    ~CSkinBitmap() override;

    void Draw(HDC hdc, int32_t x, int32_t y);
    // Sprite strips are drawn part by part.
    void DrawPart(HDC hdc, int32_t destX, int32_t destY, int32_t srcX, int32_t srcY, int32_t width, int32_t height);
    // A picture-sized area starting at (srcX, srcY).
    void DrawFrom(HDC hdc, int32_t destX, int32_t destY, int32_t srcX, int32_t srcY);
    // Per-pixel alpha blend of the (premultiplied) picture.
    void AlphaDraw(HDC hdc, int32_t destX, int32_t destY, int32_t destWidth, int32_t destHeight, int32_t srcX,
                   int32_t srcY, int32_t srcWidth, int32_t srcHeight);
    // Smooth (HALFTONE) stretch; both rectangles are read as left, top, right, bottom.
    void StretchDraw(HDC hdc, const RECT& dest, const RECT& source);
    void AllocWorkBuffers();
    // Premultiplies the picture-sized buffer in place and writes it into the picture.
    void SetPremultipliedPixels(HDC hdc, uint8_t* pixels);
    void PremultiplyAlpha(HDC hdc);
    // Reads the picture into the pixel copy; with a mask, the mask's red channel becomes the
    // copy's alpha.
    void ReadPixels(HDC hdc);
    uint8_t* GetPixels();
    uint8_t* GetMaskPixels();
    uint8_t* GetWorkPixels();
    uint8_t* GetWorkMask();
    // A one-bit mask of the picture: pixels of `color` white, others black.
    void CreateMask(HDC hdc, COLORREF color);
    // The picture's bitmap, to be drawn into: a shared picture is copied first.
    HBITMAP GetHandle();
    // True when both draw from the same shared picture.
    bool SharesPictureWith(const CSkinBitmap& other) const;
    int GetWidth();
    int GetHeight();
    CSkinBitmap* Clone();

    // Bytes of each pixel copy beyond width x height x 4.
    static constexpr size_t kSlack = 20000;

private:
    void LoadPicture(bool asDibSection);
    // Loads the picture as a DIB section, applies the mask and premultiplies (the shared
    // picture's making).
    void LoadPremultiplied();
    // Takes the bitmap's size from `colorBitmap`.
    void DescribePicture();
    // Gives this skin its own copy of a shared picture before something writes into it; false
    // when there is no copy (then nothing may be written).
    bool OwnPicture(HDC hdc);
    // The pixel copy, made (cleared) when first asked for.
    uint8_t* PixelCopy();
    void LoadMask();
    void FillHeader(BITMAPINFO& header, const BITMAP& description);
    size_t PixelCount() const;
    // Runs fn with a memory context on the picture (the previous bitmap restored after).
    template <class Fn>
    void WithPictureDC(HDC hdc, Fn fn);
    // The shared picture's drawing turn while it is selected somewhere; none for an own picture.
    std::unique_lock<std::mutex> PictureTurn() const;

    int32_t resourceId = 0;
    int32_t maskResourceId = 0;
    HINSTANCE instance = nullptr;
    bool premultiply = false;
    // The picture drawn: sharedPicture's bitmap while shared (not ours to delete).
    HBITMAP colorBitmap = nullptr;
    std::shared_ptr<const CSharedSkinPicture> sharedPicture;
    BITMAP colorDescription{};
    BITMAPINFO colorHeader{};
    std::unique_ptr<uint8_t[]> pixels;
    HBITMAP maskBitmap = nullptr;
    BITMAP maskDescription{};
    BITMAPINFO maskHeader{};
    std::unique_ptr<uint8_t[]> maskPixels;
    std::unique_ptr<uint8_t[]> workPixels;
    std::unique_ptr<uint8_t[]> workMask;
    int32_t width = 0;
    int32_t height = 0;
    bool blank = false;
};
