/*
 * Turns a file type id into one decoder and routes the work on one image file through it.
 * CreateDecoder picks the decoder, Open checks the picture against the pixel limit and reserves
 * decode memory, and Decode and ReadImageInfo then ask the same decoder. The XMP table has to be
 * set before CreateDecoder, and the decode box between CreateDecoder and Open. Running out of
 * memory in a guarded decoder call comes back as an ordinary failure value.
 */
#include "imaging/CImageLoader.h"

#include "core/CStringObject.h"
#include "core/TakenText.h"
#include "imaging/CBmpDecoder.h"
#include "imaging/CFileTypeRegistry.h"
#include "imaging/CGifDecoder.h"
#include "imaging/CImportPluginManager.h"
#include "imaging/CJpeg2000Decoder.h"
#include "imaging/CJpegDecoder.h"
#include "imaging/CPgmDecoder.h"
#include "imaging/CPngDecoder.h"
#include "imaging/CPsdDecoder.h"
#include "imaging/CRawPluginDecoder.h"
#include "imaging/CTiffDecoder.h"
#include "imaging/CXmpMetadata.h"
#include "imaging/ImageInfo.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <stdexcept>

CImageLoader::CImageLoader(CFileTypeRegistry* fileTypes) : registry(fileTypes) {}

// Defined here because the header only forward-declares CImageDecoder, and unique_ptr needs the
// complete type to delete it.
CImageLoader::~CImageLoader() = default;

bool CImageLoader::CreateDecoder(int32_t typeId)
{
    if (typeId == 0)
        return false;
    const int32_t readXmp = registry != nullptr ? registry->IsReadXmpSidecarOn() : 0;
    bool takesXmp = false;
    // Ids without a case of their own, such as 6 or 10, go to the default branch and are looked up
    // among the plug-ins.
    switch (typeId) {
    case 1: decoder.reset(new (std::nothrow) CJpegDecoder()); takesXmp = true; break;
    case 2: decoder.reset(new (std::nothrow) CBmpDecoder()); break;
    case 3: decoder.reset(new (std::nothrow) CTiffDecoder()); takesXmp = true; break;
    case 4: decoder.reset(new (std::nothrow) CGifDecoder()); break;
    case 5: decoder.reset(new (std::nothrow) CPsdDecoder()); takesXmp = true; break;
    case 8: decoder.reset(new (std::nothrow) CPngDecoder()); takesXmp = true; break;
    case 9: decoder.reset(new (std::nothrow) CJpeg2000Decoder()); break;
    case 11: decoder.reset(new (std::nothrow) CPgmDecoder()); takesXmp = true; break;
    case 12: decoder.reset(new (std::nothrow) CPsdReader()); break;
    default: {
        // A decoder that already exists is kept for such an id, and the call still succeeds.
        if (decoder)
            break;
        ImportPluginEntry* entry = registry != nullptr && registry->GetPluginManager() != nullptr
                                       ? registry->GetPluginManager()->FindByType(typeId)
                                       : nullptr;
        if (entry == nullptr)
            return false;
        decoder.reset(new (std::nothrow) CRawPluginDecoder(entry));
        return true;
    }
    }
    if (decoder && takesXmp && readXmp == 1) {
        decoder->SetReadXmpSidecar(1);
        if (xmpAssignments != nullptr)
            decoder->SetXmpAssignments(xmpAssignments);
    }
    // A failed allocation also ends here with true; Open then finds no decoder and returns false.
    return true;
}

namespace {

// A picture too large for the memory left is a failed load, never an exception that leaves
// the loader.
template <typename Call>
auto WithoutThrowing(Call call, decltype(call()) failure)
{
    // Other exception types still pass through to the caller.
    try {
        return call();
    } catch (const std::bad_alloc&) {
        return failure;
    } catch (const std::length_error&) {
        return failure;
    }
}

} // namespace

bool CImageLoader::Open(const char* path, int32_t* width, int32_t* height)
{
    if (!decoder || !WithoutThrowing([&] { return decoder->Open(path); }, false))
        return false;
    int32_t w = 0, h = 0;
    decoder->GetSize(&w, &h);
    if (w <= 0 || h <= 0)
        return false;
    // The caller's width and height are written only after all checks pass, so a refused file
    // leaves them unchanged.
    if (decodePixelLimit > 0 && decoder->GetPixelsRead() > decodePixelLimit)
        return false;
    // Only a box smaller than the picture (a thumbnail, a preview) is held to the budget's cap
    // for one decode; a picture asked for whole (an export at full size) waits its turn.
    const bool smaller = boxWidth > 0 && boxHeight > 0 && (boxWidth < w || boxHeight < h);
    if (!informationOnly) {
        const int64_t bytes = decoder->GetBytesHeld();
        // The file is asked for its data size only when the budget needs it. With a 128 x 128 box
        // and a 4000 x 3000 picture smaller is true; with no box set it is false and 0 is passed.
        const int64_t dataBytes = smaller && CDecodeBudget::NeedsDataBytes(bytes) ? ImageDataBytes(path) : 0;
        if (!reservation.Take(bytes, smaller, dataBytes))
            return false;
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
    return true;
}

int64_t CImageLoader::ImageDataBytes(const char* path) const
{
    std::error_code error;
    const uintmax_t fileSize = path != nullptr ? std::filesystem::file_size(path, error) : 0;
    // The cap of 2^40 bytes keeps the unsigned size within int64_t; a failed size query counts as
    // 0.
    const int64_t fileBytes = error ? 0 : int64_t(std::min<uintmax_t>(fileSize, uintmax_t(1) << 40));
    const int64_t data = WithoutThrowing([&] { return decoder->GetImageDataBytes(); }, int64_t(0));
    // A negative value means the decoder cannot tell, so the file size stands in. Otherwise the
    // claim is limited to the file: 5000 bytes claimed in a 3000-byte file count as 3000.
    return data < 0 ? fileBytes : std::min(data, fileBytes);
}

bool CImageLoader::Decode(CDibBitmap* sink, bool flag, const ColorTransformSpec* colour)
{
    // Open reserved nothing for an information-only loader, so no decode may run.
    if (!decoder || informationOnly)
        return false;
    return WithoutThrowing([&] { return decoder->Decode(sink, flag, colour); }, false);
}

ImageInfo* CImageLoader::ReadImageInfo(CStringObject* path)
{
    return path ? ReadImageInfo(std::string_view(TakeText(path))).release() : nullptr;
}

ImageInfoPtr CImageLoader::ReadImageInfo(std::string_view path)
{
    // The decoder and the sidecar reader each consume a string of their own.
    ImageInfoPtr info(decoder ? WithoutThrowing([&] { return decoder->ReadImageInfo(CopyText(path).release()); },
                                                static_cast<ImageInfo*>(nullptr))
                              : nullptr);
    // An ".xmp" sidecar beside the file adds to what the file itself holds.
    if (info != nullptr && registry != nullptr && registry->IsReadXmpSidecarOn() == 1 &&
        xmpAssignments != nullptr) {
        // This does not depend on the file type, so it also covers decoders that CreateDecoder
        // gave no XMP settings.
        CXmpMetadata sidecar(registry->GetSecurityAttributes(), xmpAssignments);
        sidecar.ReadSidecar(CopyText(path).release(), info.get());
    }
    return info;
}

CImageDecoder* CImageLoader::GetDecoder()
{
    // The loader keeps ownership; the pointer ends with the loader or when CreateDecoder replaces
    // the decoder.
    return decoder.get();
}

int32_t CImageLoader::IsReadXmpSidecarOn()
{
    return registry != nullptr ? registry->IsReadXmpSidecarOn() : 0;
}

int32_t CImageLoader::SetXmpAssignments(CXmpIptcAssignmentTable* assignments)
{
    // Only stored here: a decoder created earlier does not receive it, though ReadImageInfo still
    // uses it for the sidecar.
    xmpAssignments = assignments;
    return 1;
}

void CImageLoader::SetDecodeBox(int32_t w, int32_t h)
{
    // Kept here as well because Open compares the box with the picture's size.
    boxWidth = w;
    boxHeight = h;
    if (decoder)
        decoder->SetDecodeBox(w, h);
}

void CImageLoader::SetWorkerPool(CWorkerPool* pool)
{
    // The pool is not remembered, so a call before CreateDecoder has no effect.
    if (decoder)
        decoder->SetWorkerPool(pool);
}

bool CImageLoader::GetDecodeSize(int32_t* width, int32_t* height)
{
    // Without a decoder the outputs stay untouched, so a caller can preset them with a fallback
    // size.
    return decoder ? decoder->GetDecodeSize(width, height) : false;
}
