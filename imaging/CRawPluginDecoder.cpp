/*
 * Lets the function table of an import plug-in serve as a decoder by passing each call on to the
 * matching export. Open keeps the path and the size the plug-in reports; Decode opens that path
 * again and compares the size, because the plug-in may have turned to another file in between.
 * ReadImageInfo needs no Open: it hands over its own path and returns a copy that belongs to the
 * caller.
 */
#include "imaging/CRawPluginDecoder.h"

#include "core/CStringObject.h"
#include "imaging/ImageInfo.h"
#include "imaging/ImportPluginEntry.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

CRawPluginDecoder::CRawPluginDecoder(ImportPluginEntry* pluginEntry) : entry(pluginEntry) {}

CRawPluginDecoder::~CRawPluginDecoder() = default;

bool CRawPluginDecoder::Open(const char* filePath)
{
    // A failed Open leaves 0 x 0 behind, not the size of an earlier file.
    width = height = 0;
    if (entry == nullptr || entry->openImage == nullptr || filePath == nullptr)
        return false;
    path = filePath;
    std::lock_guard<std::mutex> guard(entry->lock);
    if (!entry->openImage(filePath))
        return false;
    // The size belongs to this file: ask for it before another caller opens another one.
    int32_t w = 0, h = 0;
    if (entry->getInfo == nullptr || !entry->getInfo(&w, &h))
        return false;
    if (!WithinPixelLimit(w, h))
        return false;
    width = w;
    height = h;
    return true;
}

bool CRawPluginDecoder::GetSize(int32_t* outWidth, int32_t* outHeight)
{
    if (entry == nullptr || entry->getInfo == nullptr)
        return false;
    if (outWidth)
        *outWidth = width;
    if (outHeight)
        *outHeight = height;
    return true;
}

bool CRawPluginDecoder::Decode(CDibBitmap* sink, bool flag, const ColorTransformSpec* colour)
{
    if (entry == nullptr || entry->decode == nullptr || entry->openImage == nullptr ||
        sink == nullptr || path.empty())
        return false;
    std::lock_guard<std::mutex> guard(entry->lock);
    if (!entry->openImage(path.c_str()))
        return false;
    int32_t w = 0, h = 0;
    if (entry->getInfo != nullptr && (!entry->getInfo(&w, &h) || w != width || h != height))
        return false;   // the file changed since Open: the sink has the wrong size
    if (entry->setProgressValue != nullptr)
        entry->setProgressValue(progress);
    const bool ok = entry->decode(sink, flag, colour);
    // The listener is withdrawn before the lock is released, so a later call through the same
    // entry does not report to it.
    if (entry->setProgressValue != nullptr)
        entry->setProgressValue(nullptr);
    return ok;
}

void CRawPluginDecoder::SetProgress(CProgressListener* listener)
{
    // The listener is handed to the plug-in for the duration of each Decode.
    progress = listener;
}

ImageInfo* CRawPluginDecoder::ReadImageInfo(CStringObject* pathObject)
{
    if (entry == nullptr || entry->hasExif == nullptr || pathObject == nullptr ||
        pathObject->CStr() == nullptr) {
        // The path object is owned here from the call on, so every way out deletes it.
        delete pathObject;
        return nullptr;
    }
    auto* buffer = static_cast<uint8_t*>(std::malloc(kThumbnailCapacity));
    if (buffer == nullptr) {
        delete pathObject;
        return nullptr;
    }
    ImageInfo* result = nullptr;
    {
        std::lock_guard<std::mutex> guard(entry->lock);
        const ImageInfo* record = entry->hasExif(pathObject->CStr(), buffer, kThumbnailCapacity);
        // The record is copied while the lock is held, since the next call for another file may
        // change it.
        if (record != nullptr && (result = NewImageInfo()) != nullptr) {
            std::memcpy(result, record, sizeof(ImageInfo));
            // The copied pointers are still the plug-in's: the thumbnail gets a copy of its own
            // below, the profile is dropped.
            result->ThumbnailData = nullptr;
            result->IccProfileData = nullptr;
            result->IccProfileSize = 0;
            const int32_t size = result->ThumbnailSize;
            // The size comes from the plug-in: 20000000 would exceed the buffer's 15000000 bytes,
            // so nothing is copied and the size becomes 0.
            if (size > 0 && uint32_t(size) <= kThumbnailCapacity) {
                result->ThumbnailData = static_cast<uint8_t*>(std::malloc(size_t(size)));
                if (result->ThumbnailData != nullptr)
                    std::memcpy(result->ThumbnailData, buffer, size_t(size));
                else
                    result->ThumbnailSize = 0;
            } else {
                result->ThumbnailSize = 0;
            }
        }
    }
    std::free(buffer);
    delete pathObject;
    return result;
}
