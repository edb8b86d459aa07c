// Presents an import plug-in as an ordinary decoder. A plug-in keeps one current file for
// all its exports, so every call sequence runs under the entry's lock, and Decode opens the
// file again under that lock before it decodes.
#pragma once

#include "imaging/CImageDecoder.h"

#include <string>

struct ImportPluginEntry;

class CRawPluginDecoder : public CImageDecoder
{
public:
    static constexpr uint32_t kThumbnailCapacity = 15000000;

    explicit CRawPluginDecoder(ImportPluginEntry* entry);
    ~CRawPluginDecoder() override;

    bool Open(const char* path) override;
    bool GetSize(int32_t* width, int32_t* height) override;
    bool Decode(CDibBitmap* sink, bool flag, const ColorTransformSpec* colour) override;
    void SetProgress(CProgressListener* listener) override;
    ImageInfo* ReadImageInfo(CStringObject* path) override;

private:
    ImportPluginEntry* entry;
    std::string path;
};
