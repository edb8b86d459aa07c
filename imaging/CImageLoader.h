// Reads one image file: told the file's type id (from the registry), it creates the matching
// decoder, or the plug-in decoder for a plug-in's type, and forwards open, size, decode and
// image-information requests to it.
#pragma once

#include "core/CRootObject.h"
#include "imaging/CDecodeBudget.h"
#include "imaging/ImageInfo.h"

#include <cstdint>
#include <memory>
#include <string_view>

class CDibBitmap;
class CFileTypeRegistry;
class CImageDecoder;
class CStringObject;
class CWorkerPool;
class CXmpIptcAssignmentTable;
struct ColorTransformSpec;

class CImageLoader : public CRootObject
{
public:
    explicit CImageLoader(CFileTypeRegistry* registry);
    ~CImageLoader() override;
    CImageLoader(const CImageLoader&) = delete;
    CImageLoader& operator=(const CImageLoader&) = delete;

    virtual bool CreateDecoder(int32_t typeId);
    // Opens the file; false without a decoder, when the decoder cannot open it or a side is
    // not positive, or when the decode budget refuses what its decode would hold (a decode
    // for a box smaller than the picture is held to what CDecodeBudget allows its picture's
    // data);
    // otherwise reserves that from the budget, waiting for room, and writes the picture's size.
    virtual bool Open(const char* path, int32_t* width, int32_t* height);
    virtual bool Decode(CDibBitmap* sink, bool flag, const ColorTransformSpec* colour);
    // Consumes path; the caller owns the record (DiscardImageInfo).
    virtual ImageInfo* ReadImageInfo(CStringObject* path);
    // The file's record with its sidecar's data, or null.
    ImageInfoPtr ReadImageInfo(std::string_view path);
    virtual CImageDecoder* GetDecoder();
    virtual int32_t IsReadXmpSidecarOn();
    virtual int32_t SetXmpAssignments(CXmpIptcAssignmentTable* assignments);

    // Lets the decoder deliver a smaller picture that still covers the box (call after
    // CreateDecoder, before Open); the sink for Decode then has GetDecodeSize's size.
    void SetDecodeBox(int32_t boxWidth, int32_t boxHeight);
    // Threads on which the decoder may spread one picture's work (after CreateDecoder; see
    // CImageDecoder::SetWorkerPool).
    void SetWorkerPool(CWorkerPool* pool);
    bool GetDecodeSize(int32_t* width, int32_t* height);
    // The most pixels Decode may deliver for this loader (0: the decoders' own limit only).
    // Open refuses a file whose decode holds or reads more (the decode size after the box's
    // scaling, or the whole picture where the format keeps or reads all of it:
    // CImageDecoder::GetPixelsRead): a picture from an untrusted source costs at most that much
    // work and memory.
    void SetDecodePixelLimit(int64_t pixels) { decodePixelLimit = pixels; }
    // The caller reads only the file's size and information: Open reserves nothing of the
    // decode budget, and Decode decodes nothing.
    void SetInformationOnly() { informationOnly = true; }
    // What this loader's decode holds of the process's decode budget (CDecodeBudget), taken by
    // Open and given back when the loader goes.
    int64_t GetBytesReserved() const { return reservation.Bytes(); }

private:
    // The bytes of the file its decoder reads as the picture's data (the file's size where the
    // format cannot tell).
    int64_t ImageDataBytes(const char* path) const;

    // Given back last, once the decoder has freed what it held.
    CDecodeBudget::Reservation reservation;
    std::unique_ptr<CImageDecoder> decoder;
    CFileTypeRegistry* registry;
    CXmpIptcAssignmentTable* xmpAssignments = nullptr;
    int64_t decodePixelLimit = 0;
    int32_t boxWidth = 0;
    int32_t boxHeight = 0;
    bool informationOnly = false;
};
