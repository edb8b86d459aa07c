/*
 * Turns encoded picture bytes into a bitmap and paints it centred. SetImage decodes and replaces
 * the bitmap, Clear drops it, and OnPaint draws it; all three take the data mutex first and give
 * up when it is not free in time. SetImage and Clear ask for the repaint after releasing the
 * mutex.
 */
#include "ui_catalogue/UImageView.h"

#include "core/CRectangle.h"
#include "imaging/CImageRecord.h"
#include "platform/Kernel.h"
#include "ui/CDibBitmap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// The stored-picture decoder's own limit; a larger size from outside is not allocated.
constexpr int64_t kMaxPicturePixels = 25'000'000;

UImageView::UImageView(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width,
                       int32_t height, DWORD exStyle, bool createNow)
    : UControl(instance, parent, id, x, y, width, height, exStyle, createNow)
{
    // The id is part of both names because Windows hands out the same mutex for the same name;
    // controls with different ids thus do not block one another.
    char name[64];
    std::snprintf(name, sizeof name, "MutexUImageView%d", id);
    dataMutex = CreateMutexA(nullptr, FALSE, name);
    std::snprintf(name, sizeof name, "MutexUImageViewBitmap%d", id);
    bitmapMutex = CreateMutexA(nullptr, FALSE, name);
}

UImageView::~UImageView()
{
    delete picture;
    if (dataMutex) CloseHandle(dataMutex);
    if (bitmapMutex) CloseHandle(bitmapMutex);
}

// A missing mutex and a timeout both give false; Unlock must follow only a true result.
bool UImageView::Lock(HANDLE mutex, DWORD milliseconds)
{
    return mutex && WaitForSingleObject(mutex, milliseconds) == WAIT_OBJECT_0;
}

int32_t UImageView::Unlock(HANDLE mutex)
{
    if (mutex) ReleaseMutex(mutex);
    return 0;
}

// A picture larger than the client area is pinned to the edge: client 100 and picture 300 give 50
// - 150 = -100, raised to 0, so its top left part shows.
POINT UImageView::PictureOrigin(int32_t clientWidth, int32_t clientHeight, int32_t pictureWidth,
                                int32_t pictureHeight)
{
    return POINT{std::max(clientWidth / 2 - pictureWidth / 2, 0), std::max(clientHeight / 2 - pictureHeight / 2, 0)};
}

bool UImageView::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (!paint || !Lock(dataMutex, 100)) return true;
    const int32_t w = GetWidth();
    const int32_t h = GetHeight();
    FillRect(paint->hdc, backgroundColor, CRectangle(0, 0, w, h));
    if (picture) {
        int32_t pw = 0, ph = 0;
        picture->GetSize(&pw, &ph);
        const POINT origin = PictureOrigin(w, h, pw, ph);
        picture->Draw(paint->hdc, origin.x, origin.y);
    }
    Unlock(dataMutex);
    return true;
}

// OnPaint fills the whole control itself, so nothing is erased beforehand.
bool UImageView::OnEraseBackground(WPARAM, LPARAM) { return true; }

bool UImageView::SetImage(const uint8_t* data, int32_t length, int32_t width, int32_t height, int32_t mode)
{
    if (!Lock(dataMutex, 800)) return true;
    encoded.reset();
    encodedLength = 0;
    // The product is taken in 64 bits, as 50000 x 50000 would overflow an int32_t. When a check
    // fails, the copy is already gone but the picture shown so far stays.
    if (data && length > 0 && width > 0 && height > 0 && int64_t(width) * height <= kMaxPicturePixels) {
        encoded = std::make_unique<uint8_t[]>(static_cast<size_t>(length));
        std::memcpy(encoded.get(), data, static_cast<size_t>(length));
        encodedLength = length;
        delete picture;
        picture = nullptr;
        CImageRecord record;
        // Four bytes per pixel, zeroed, so pixels the decoder does not write have a defined value.
        record.pixels = new uint8_t[static_cast<size_t>(width) * height * 4]();
        DecodeBlob(&record, encoded.get(), length, width, height, mode);
        picture = new CDibBitmap(width, height, true);
        if (picture->Create()) {
            picture->SetPixelsRGB(record.pixels, 3);
            picture->UpdateHandle();
        }
        delete[] record.pixels;
    }
    Unlock(dataMutex);
    // Done after the release: a paint on another thread would otherwise wait for the mutex and
    // skip the frame.
    Invalidate(false);
    Update();
    return true;
}

int32_t UImageView::Clear()
{
    if (!Lock(dataMutex, 500)) return 0;
    // Drops the bitmap alone; the encoded copy and its length stay until the next SetImage.
    delete picture;
    picture = nullptr;
    Unlock(dataMutex);
    Invalidate(false);
    Update();
    return 0;
}
