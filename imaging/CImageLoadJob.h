// Turns one image file into the small picture the catalogue stores and the views show: opens
// it through the image loader, optionally reads its image information, decodes it (libjpeg's
// scaled decoding where the box allows, or for 128 x 128 thumbnails the embedded Exif
// thumbnail when its aspect ratio, turned as the orientation asks, is within 2 % of the
// picture's), applies an optional rotation and adjustments, fits
// it into the box (never enlarging) and returns a JPEG in memory, or raw R, G, B rows when a
// side of the result is under 16 pixels.
//
// The rotation code tells the views how many quarter turns show the result upright: it
// follows the file's Exif orientation (6 gives 1, 8 gives 3, 3 gives 2; the mirrored
// orientations 2, 4, 5 and 7 come back mirrored left to right and give 0, 2, 3 and 1) on
// every path, and is
// 0 when the caller already turned the picture by a rotation of its own, when an import
// plug-in delivered the picture already turned, and when an embedded thumbnail of the other
// shape was turned to match such a picture.
#pragma once

#include "imaging/CJpegBlobDecoder.h"

#include <cstdint>

class CFileTypeRegistry;
class CStringObject;
class CWorkerPool;
class CXmpIptcAssignmentTable;
struct ColorTransformSpec;
struct ImageAdjustments;
struct ImageInfo;

class CImageLoadJob : public CJpegBlobDecoder
{
public:
    // Takes over fileName. A 128 x 128 box always encodes at quality 90.
    CImageLoadJob(CFileTypeRegistry* registry, int32_t boxWidth, int32_t boxHeight, CStringObject* fileName,
                  int32_t quality);
    ~CImageLoadJob() override;
    CImageLoadJob(const CImageLoadJob&) = delete;
    CImageLoadJob& operator=(const CImageLoadJob&) = delete;

    // The result (delete[]) or null with *size 0. *mode is written only when the file itself
    // was decoded (0 JPEG, 1 raw rows); callers set it to 0 first. info, when given, receives
    // a copy of the file's record; its ThumbnailData and IccProfileData are cleared (the
    // blocks are freed here).
    virtual uint8_t* Run(int32_t* mode, int32_t* width, int32_t* height, int32_t* size, ImageInfo* info,
                         bool dropPixels, const ColorTransformSpec* colour, int32_t rotation,
                         const ImageAdjustments* adjustments);
    virtual bool GetSourceSize(int32_t* width, int32_t* height);
    // The fitted picture's R, G, B pixels kept by the last full decode (owned by the job).
    virtual uint8_t* GetFittedPixels(int32_t* size);
    virtual int32_t GetRotation();
    // A new copy (delete[]) of the file's embedded ICC profile, or null.
    virtual uint8_t* GetEmbeddedIccProfile(int32_t* size);
    virtual void SetXmpAssignments(CXmpIptcAssignmentTable* assignments);
    // The most pixels the file may be decoded at (after scaling to cover the box); a larger
    // one gives no result. 0: the decoders' own limit only.
    void SetDecodePixelLimit(int64_t pixels) { decodePixelLimit = pixels; }
    // Threads of the caller's on which the decoder may spread one picture's work
    // (CImageDecoder::SetWorkerPool); without them (the import) the job runs on its own thread.
    void SetWorkerPool(CWorkerPool* pool) { workers = pool; }

    // The size a picture of width x height takes in the box (never enlarged, aspect kept).
    static void FitInto(int32_t width, int32_t height, int32_t boxWidth, int32_t boxHeight, int32_t* outWidth,
                        int32_t* outHeight);
    // True when the aspect ratio of width x height is within 2 % of that of the other size.
    static bool SameShape(int32_t width, int32_t height, int32_t otherWidth, int32_t otherHeight);
    // Quarter turns that show a picture of this Exif orientation upright, after the mirroring
    // below for the mirrored orientations.
    static int32_t RotationForOrientation(int32_t orientation);
    // True for the orientations (2, 4, 5, 7) whose picture the job mirrors left to right.
    static bool MirrorsForOrientation(int32_t orientation);
    // Mirrors rows of pixels left to right in place.
    static void MirrorRows(uint8_t* pixels, int32_t width, int32_t height, int32_t bytesPerPixel);

private:
    uint8_t* FromThumbnail(const ImageInfo& record, int32_t* width, int32_t* height, int32_t* size);
    bool DecoderTurnsPicture() const;

    int32_t boxWidth;
    int32_t boxHeight;
    int32_t quality;
    CStringObject* fileName;
    CFileTypeRegistry* registry;
    CXmpIptcAssignmentTable* xmpAssignments = nullptr;
    int32_t sourceWidth = 0;
    int32_t sourceHeight = 0;
    int64_t decodePixelLimit = 0;
    CWorkerPool* workers = nullptr;
    uint8_t* fittedPixels = nullptr;
    int32_t fittedPixelsSize = 0;
    int32_t rotationCode = 0;
};
