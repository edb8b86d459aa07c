// The image writers: one writer object writes one picture held in a 32-bit bitmap into a
// file. Calling order: construct with the extension text; SetSize; SetSource; any options;
// Write with the target path without extension; delete.
//
// Every writer but the JPEG writer reads the source as a CDibBitmap holds it: 4 bytes per
// pixel B, G, R, 0, rows width x 4 bytes apart, memory row 0 the picture's bottom row. The
// sizes come from SetSize, so the bitmap must be at least that large.
#pragma once

#include "platform/Kernel.h"

#include <cstdint>

class CBinaryFile;
class CDibBitmap;
class CProgressListener;
class CStringObject;
struct ImageInfo;

class CImageWriter
{
public:
    explicit CImageWriter(const char* extension);
    virtual ~CImageWriter();
    CImageWriter(const CImageWriter&) = delete;
    CImageWriter& operator=(const CImageWriter&) = delete;

    virtual void SetSource(CDibBitmap* bitmap);
    virtual void SetSize(int32_t width, int32_t height);
    virtual void SetProgress(CProgressListener* listener);
    // Takes over path (a folder and name without extension); true when the whole file was
    // written.
    virtual bool Write(CStringObject* path, SECURITY_ATTRIBUTES* attributes) = 0;
    virtual void SetBottomUp(uint8_t flag);
    virtual void SetSwapRedBlue(uint8_t flag);
    virtual void SetImageInfo(ImageInfo* info);
    virtual void SetSoftwareText(const char* text);

protected:
    // Keeps the new path (deleting the previous one) and opens "<path><extension>" for
    // writing; null when the file cannot be opened or there is no picture to write.
    CBinaryFile* OpenTarget(CStringObject* newPath, SECURITY_ATTRIBUTES* attributes);
    // Row j counted from the top of the picture (null when the bitmap has none), after
    // reporting j of height rows done.
    const uint8_t* RowFromTop(int32_t j);
    void Report(int64_t done, int64_t total);
    // Copies softwareText into the record's software field (cut to the field).
    void StoreSoftwareText(ImageInfo* info) const;

    int32_t width = 0;
    int32_t height = 0;
    uint8_t bottomUp = 1;
    uint8_t swapRedBlue = 1;
    CStringObject* path = nullptr;
    CDibBitmap* sourceBitmap = nullptr;
    CProgressListener* progress = nullptr;
    char extension[32] = {};
    ImageInfo* imageInfo = nullptr;
    char softwareText[512] = {};
};

// Windows bitmap, 24 bits per pixel, rows stored bottom row first.
class CBmpWriter : public CImageWriter
{
public:
    explicit CBmpWriter(const char* extension);
    bool Write(CStringObject* path, SECURITY_ATTRIBUTES* attributes) override;
    // count 3-byte pixels from the first three bytes of count 4-byte pixels (delete[]).
    virtual uint8_t* PackBgr24(const uint8_t* pixels, int32_t count);
};

// Binary grey-level file ("P5"), one byte per pixel, rows from the top of the picture.
class CPgmWriter : public CImageWriter
{
public:
    explicit CPgmWriter(const char* extension);
    bool Write(CStringObject* path, SECURITY_ATTRIBUTES* attributes) override;
};
