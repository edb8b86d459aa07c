// Loads stored thumbnails and previews of catalogue files on a thread of its own and hands
// each to the target named in its request, in the order the requests were queued. Requests
// wait in a ring of 2048 records whose index pair (write, read) the user supplies; a request
// that finds the ring full is refused rather than overwriting a pending one.
#pragma once

#include "core/CThreadBase.h"
#include "core/CTimedMutex.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class CMainCatalog;
class CPreviewSource;

// Receives a loaded image on the loader's thread. The data belongs to the loader and stays
// valid only during the call (null with size 0 when the image has no stored picture).
class CImageLoadTarget
{
public:
    virtual ~CImageLoadTarget() = default;
    virtual void OnImageLoaded(const uint8_t* data, int32_t tag, int32_t size, int64_t id) = 0;
};

struct ImageLoadRingIndices
{
    std::atomic<int32_t> write{0};
    std::atomic<int32_t> read{0};
};

class CWebServerImageLoader : public CThreadBase
{
public:
    static constexpr int32_t kRingSize = 2048;

    // Starts the thread at once; it idles until SetRingIndices.
    explicit CWebServerImageLoader(CMainCatalog* catalogue);
    ~CWebServerImageLoader() override;

    // Keeps a pointer for the loader's user; the loader itself never reads it. 0.
    int SetContextPointer(void* pointer)
    {
        context = pointer;
        return 0;
    }
    void SetRingIndices(ImageLoadRingIndices* indices) { ring = indices; }
    // Kind 0 loads the thumbnail, any other kind the preview. 1 queued; 0 when the ring is
    // full, no index pair is set or the lock was not taken within 1000 ms.
    int Enqueue(int64_t id, int32_t kind, int32_t tag, CImageLoadTarget* target);
    // Drops every pending request.
    void ClearQueue() { clearRequested = true; }
    void Stop();

protected:
    DWORD Run() override;

private:
    struct ImageLoadRequest
    {
        int64_t id;
        int32_t kind;
        CImageLoadTarget* target;
        int32_t tag;
    };
    void ClearIfAsked();

    CMainCatalog* catalogue;
    void* context = nullptr;
    std::unique_ptr<CPreviewSource> previews;
    std::unique_ptr<ImageLoadRequest[]> requests;
    ImageLoadRingIndices* ring = nullptr;
    std::atomic<bool> clearRequested{false};
    CTimedMutex writers;
};
