// Common base of the image-file decoders: the life cycle open -> size -> decode into a sink
// bitmap -> image information, the image size, component count, progress listener and the
// read-XMP-sidecar settings. Decoders hand rows to their sink CDibBitmap as R, G, B bytes
// (byte 3 zero, or alpha where a decoder says so), sink row 0 the top row of the picture.
#pragma once

#include "imaging/CImageFileBase.h"

#include <cstdint>
#include <vector>

#include <lcms2.h>

class CDibBitmap;
class CStringObject;
class CWorkerPool;
class CProgressListener;
class CXmpIptcAssignmentTable;
struct ImageInfo;

// The colour-management request a caller passes to Decode (null = none). The caller opens and
// closes both profiles; a decoder that honours it builds one perceptual transform per Decode.
struct ColorTransformSpec
{
    uint8_t enabled = 0;
    cmsHPROFILE inputProfile = nullptr;
    cmsHPROFILE outputProfile = nullptr;
};

class CImageDecoder : public CImageFileBase
{
public:
    CImageDecoder() = default;
    CImageDecoder(const CImageDecoder&) = delete;
    CImageDecoder& operator=(const CImageDecoder&) = delete;
    ~CImageDecoder() override;

    virtual bool Open(const char* path) = 0;
    virtual uint8_t* GetPixels();
    virtual uint8_t* GetRow(int32_t row);
    // The base writes nothing and returns false; every decoder writes its size (0 x 0 before
    // a successful Open) and returns true.
    virtual bool GetSize(int32_t* width, int32_t* height);
    virtual bool Decode(CDibBitmap* sink, bool flag, const ColorTransformSpec* colour) = 0;
    virtual bool StoreRow(const uint8_t* source, int32_t bytesPerPixel);
    virtual void UpdateBitmap();
    virtual bool CreateBitmap();
    virtual void* GetBitmap();
    virtual void SetProgress(CProgressListener* listener);
    // Consumes path; returns a record the caller owns (std::malloc'ed, with its thumbnail and
    // ICC blocks), or null. The base deletes the path and returns null.
    virtual ImageInfo* ReadImageInfo(CStringObject* path);
    virtual int32_t GetComponentCount();
    virtual void SetReadXmpSidecar(int32_t flag);
    virtual void SetXmpAssignments(CXmpIptcAssignmentTable* assignments);

    // Asks the decoder to deliver a smaller picture that still covers the box, where its
    // format can decode scaled (JPEG: 1/2, 1/4, 1/8). Call before Open; Decode then fills a
    // sink of GetDecodeSize's size. The base ignores the box.
    virtual void SetDecodeBox(int32_t boxWidth, int32_t boxHeight);
    // The size Decode delivers: the image size unless a box made the decoder scale.
    virtual bool GetDecodeSize(int32_t* width, int32_t* height);
    // The pixels Decode holds at once: the decode size's, or the whole picture's where the
    // format keeps all of it whatever the scale (a progressive JPEG's coefficients).
    virtual int64_t GetPixelsHeld();
    // The pixels Decode works through: those it holds, or the whole picture where the format
    // reads every pixel to shrink it as it goes (PNG, TIFF). A loader's pixel limit counts these.
    virtual int64_t GetPixelsRead();
    // The bytes Decode holds at once: the sink of GetDecodeSize's size (4 bytes a pixel) and
    // what the decoder keeps beside it that grows with the picture (a progressive JPEG's
    // coefficients). The loader reserves them from the process's decode budget.
    virtual int64_t GetBytesHeld();
    // The bytes of its file that Decode can read as the picture's data, as the format's own
    // structures bound them (a GIF's first frame, a PNG's IDAT chunks, a TIFF's strips; at
    // most what the file holds), so that bytes appended to a file are not counted; -1 where
    // the format cannot tell, and the file's size counts. The decode budget's allowance for a
    // reduced decode follows them (CDecodeBudget). May read the file: asked only where it
    // decides.
    virtual int64_t GetImageDataBytes();
    // Threads on which Decode may spread the work of one picture (the JPEG decoder converts
    // its colours there while it decodes on). The caller owns the pool and keeps it while it
    // decodes; without one (the import's readers) everything runs on the calling thread.
    void SetWorkerPool(CWorkerPool* pool) { workers = pool; }

    // The largest picture, in pixels (width x height), that the decoders accept. A file that
    // declares more is refused by Open, before anything is sized from its header: a few bytes
    // must not cost gigabytes. Process-wide; the program's settings set it, and a user with
    // larger panoramas raises it. Values below 1 restore the default.
    static constexpr int64_t kDefaultPixelLimit = 200'000'000;
    static void SetPixelLimit(int64_t pixels);
    static int64_t GetPixelLimit();
    static bool WithinPixelLimit(int64_t width, int64_t height);

    CXmpIptcAssignmentTable* GetXmpAssignments() const { return xmpAssignments; }
    int32_t GetReadXmpSidecar() const { return readXmpSidecar; }

protected:
    // What every decoder's GetSize does: writes the size found by Open (0 x 0 before).
    bool WriteSize(int32_t* outWidth, int32_t* outHeight) const;
    // Reports rows-done x 100 / total to the listener when one is set.
    void ReportProgress(int64_t done, int64_t total) const;

    int32_t width = 0;
    int32_t height = 0;
    int32_t componentCount = 0;
    int32_t rowCounter = 0;
    int32_t readXmpSidecar = 0;
    int32_t allocWidth = 0;
    int32_t bitmapHeight = 0;
    CProgressListener* progress = nullptr;
    std::vector<uint8_t> pixels;        // the decoder's own 32-bit picture (CreateBitmap)
    CXmpIptcAssignmentTable* xmpAssignments = nullptr;
    CWorkerPool* workers = nullptr;
};

// Creates a perceptual transform for a decoder (LittleCMS errors do not reach the user);
// null when the request is absent, disabled or the transform cannot be made. flags: LittleCMS's
// (cmsFLAGS_NOCACHE for a transform that several threads use at once).
cmsHTRANSFORM CreateDecoderTransform(const ColorTransformSpec* colour, cmsUInt32Number inputFormat,
                                     cmsUInt32Number outputFormat, cmsUInt32Number flags = 0);

// Runs rows of `width` 4-byte pixels through the transform, each in place (via a work row).
void TransformRows(cmsHTRANSFORM transform, const std::vector<uint8_t*>& rows, int32_t width);

// Turns one row of 8-bit CMYK into R, G, B (3 bytes a pixel). inverted: the samples are stored
// as 255 - ink, as Adobe applications and Photoshop documents keep them.
void CmykRowToRgb(const uint8_t* cmyk, int32_t sourceStep, uint8_t* rgb, int32_t targetStep,
                  int32_t count, bool inverted);
