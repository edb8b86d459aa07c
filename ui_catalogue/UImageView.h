// Shows one picture handed over as an encoded JPEG (the form in which the catalogue keeps
// thumbnails and previews): the control keeps a copy of the bytes, decodes them and paints the
// picture centred on its background colour.
//
// Worker threads call SetImage while the user-interface thread paints; the data mutex
// "MutexUImageView<id>" guards the picture. Paint waits at most 100 ms and otherwise skips the
// frame, so the user-interface thread never blocks on a busy worker.
#pragma once

#include "imaging/CJpegBlobDecoder.h"
#include "ui/UControl.h"

#include <cstdint>
#include <memory>

class CDibBitmap;

class UImageView : public UControl, public CJpegBlobDecoder
{
public:
    UImageView(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
               DWORD exStyle, bool createNow);
    ~UImageView() override;

    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnEraseBackground(WPARAM wParam, LPARAM lParam) override;

    // Decodes a copy of the JPEG bytes (null clears the copy) into a width x height picture.
    virtual bool SetImage(const uint8_t* data, int32_t length, int32_t width, int32_t height, int32_t mode);
    virtual int32_t Clear();
    virtual bool Lock(HANDLE mutex, DWORD milliseconds);
    virtual int32_t Unlock(HANDLE mutex);

    // Where the picture is drawn in a client area of that size (clamped at 0).
    static POINT PictureOrigin(int32_t clientWidth, int32_t clientHeight, int32_t pictureWidth,
                               int32_t pictureHeight);
    CDibBitmap* GetPicture() const { return picture; }
    int32_t GetEncodedLength() const { return encodedLength; }

private:
    std::unique_ptr<uint8_t[]> encoded;
    int32_t encodedLength = 0;
    CDibBitmap* picture = nullptr;
    HANDLE dataMutex = nullptr;
    HANDLE bitmapMutex = nullptr;
};
