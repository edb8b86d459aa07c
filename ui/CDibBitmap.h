// The program's in-memory picture: a 32-bit DIB section with directly addressable bits plus
// what decoders, views and exporters keep with a picture (fitted display size, name, user
// object, extra data, ICC profiles).
//
// Pixel layout: 4 bytes per pixel (blue, green, red, fourth byte), rows width x 4 bytes
// apart without padding, rows bottom-up (memory row 0 is the picture's bottom line). The
// fourth byte carries nothing a reader may use: decoders leave 0, 255 (libjpeg-turbo's) or
// a file's alpha there, and every reader takes the first three bytes only.
// Buffers the class hands out (RotatePixelBuffer, RotateOwnPixels) are freed with delete[].
#pragma once

#include "core/CRootObject.h"
#include "platform/Gdi.h"

#include <cstdint>

// An ICC profile handle of Little CMS (cmsHPROFILE).
using IccProfileHandle = void*;

class CDibBitmap
{
public:
    CDibBitmap(int32_t width, int32_t height, bool flip);
    CDibBitmap(const CDibBitmap&) = delete;
    CDibBitmap& operator=(const CDibBitmap&) = delete;

    virtual ~CDibBitmap();
    virtual bool Create();
    virtual uint8_t* GetBits();
    virtual bool SetPixelsRGB(const uint8_t* source, int32_t bytesPerPixel);
    virtual bool SetPixelsBGR(const uint8_t* source, int32_t bytesPerPixel);
    virtual int32_t GetAllocWidth();
    virtual int32_t GetAllocHeight();
    virtual HBITMAP GetHandle();
    virtual uint8_t* GetRow(int32_t row);
    virtual bool ConvertRow(const uint8_t* source, uint8_t* target, int32_t bytesPerPixel);
    virtual bool AppendRow(const uint8_t* source, int32_t bytesPerPixel);
    virtual void UpdateHandle();
    virtual void SetName(const char* text);
    virtual const char* GetName();
    virtual bool SetHandle(HBITMAP handle);
    virtual void SetDisplaySize(int32_t width, int32_t height);
    virtual void GetDisplaySize(int32_t* width, int32_t* height);
    virtual void SetUserObject(CRootObject* object);
    virtual CRootObject* GetUserObject();
    virtual void FitInto(int32_t boxWidth, int32_t boxHeight);
    virtual void GetBoxSize(int32_t* width, int32_t* height);
    virtual void Draw(HDC hdc, int32_t x, int32_t y);
    virtual void StretchDrawFitted(HDC hdc, int32_t x, int32_t y);
    virtual void StretchDraw(HDC hdc, int32_t x, int32_t y, int32_t width, int32_t height);
    virtual bool SetPixel(int32_t x, int32_t y, COLORREF color);
    virtual COLORREF GetPixel(int32_t x, int32_t y);
    virtual void Clear();
    virtual void SetExtraData(const uint8_t* bytes, int32_t length);
    virtual uint8_t* GetExtraData();
    virtual void GetSize(int32_t* width, int32_t* height);
    virtual int32_t DrawToDevice(HDC hdc, int32_t x, int32_t y, int32_t width, int32_t height);
    virtual CDibBitmap* CreateRotated(HDC hdc, int32_t newWidth, int32_t newHeight, int32_t quarter);
    virtual uint8_t* RotatePixelBuffer(const uint8_t* buffer, int32_t bytesPerPixel, int32_t mode, int32_t width,
                                       int32_t height, int32_t newWidth, int32_t newHeight, bool swap);
    virtual uint8_t* RotateOwnPixels(const uint8_t* buffer, int32_t bytesPerPixel, int32_t mode, int32_t newWidth,
                                     int32_t newHeight, bool swap);
    virtual CDibBitmap* Clone();
    virtual bool Smooth(const uint8_t* buffer);
    virtual int32_t AveragePixel(const uint8_t* byte);
    virtual bool Rotate(int32_t mode);
    virtual void AlphaDraw(HDC hdc, int32_t x, int32_t y);
    virtual void SetColorManaged(bool flag);
    virtual void SetInputProfileName(const char* text);
    virtual void SetOutputProfileName(const char* text);
    virtual void SetInputProfile(const uint8_t* bytes, int32_t length);
    virtual void SetOutputProfile(const uint8_t* bytes, int32_t length);
    // Converts the pixels from the input to the output profile; takes over (closes) both handles.
    virtual bool ApplyColorTransform(IccProfileHandle input, IccProfileHandle output);

    // Turns a box into the size at which the picture is drawn (never enlarged, aspect kept).
    void FitSizeInto(int32_t* width, int32_t* height);

protected:
    // Whole-picture copy into the bits: bytes 0 and 2 traded when asked, fourth byte 0, source
    // rows reversed when asked. False when the source or the bits are missing.
    bool CopyPixels(const uint8_t* source, int32_t bytesPerPixel, bool swapRedBlue, bool reverseRows);
    void RefreshHeader();

    int32_t width;
    int32_t height;
    int32_t allocWidth = 0;
    int32_t allocHeight = 0;
    int32_t displayWidth = 0;
    int32_t displayHeight = 0;
    int32_t boxWidth = 0;
    int32_t boxHeight = 0;
    BITMAPINFO header{};
    HBITMAP bitmap = nullptr;
    uint8_t* bits = nullptr;
    int32_t rowCounter = 0;
    uint8_t flip;
    uint8_t* extraData = nullptr;
    int32_t extraLength = 0;
    char name[512] = {};
    CRootObject* userObject = nullptr;
    uint8_t colorManaged = 0;
    char inputProfileName[512] = {};
    char outputProfileName[512] = {};
    uint8_t* inputProfile = nullptr;
    int32_t inputProfileLength = 0;
    uint8_t* outputProfile = nullptr;
    int32_t outputProfileLength = 0;
};
