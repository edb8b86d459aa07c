/*
 * Runs one loader thread that drains a ring filled by other threads. Enqueue stores a record and
 * then advances the write index; Run loads the image at the read index, delivers it and only then
 * advances that index. Equal indices mean an empty ring.
 */
#include "webserver/CWebServerImageLoader.h"

#include "catalogue/CPreviewSource.h"

#include <chrono>
#include <thread>

CWebServerImageLoader::CWebServerImageLoader(CMainCatalog* catalogue)
    : catalogue(catalogue), requests(new ImageLoadRequest[kRingSize]())
{
    Start();
    SetAffinity(1);
}

CWebServerImageLoader::~CWebServerImageLoader()
{
    // The thread has to end before the records and lock it uses are destroyed.
    Stop();
}

void CWebServerImageLoader::Stop()
{
    Kill(INFINITE);
}

int CWebServerImageLoader::Enqueue(int64_t id, int32_t kind, int32_t tag, CImageLoadTarget* target)
{
    std::unique_lock guard(writers, std::chrono::milliseconds(1000));
    if (!guard.owns_lock() || !ring)
        return 0;
    const int32_t write = ring->write.load();
    const int32_t next = (write + 1) % kRingSize;
    // One slot stays free so that full differs from empty: with write at 2047 and read at 0, next
    // is 0 and the request is refused, so at most 2047 wait.
    if (next == ring->read.load())
        return 0;   // full: a pending request is never overwritten
    requests[write] = {id, kind, target, tag};
    ring->write.store(next);   // publishes the record to the loader's thread
    return 1;
}

// Called only from Run, between requests, so no load is under way when the indices go back to 0.
// The lock keeps Enqueue from publishing an index it computed before the reset.
void CWebServerImageLoader::ClearIfAsked()
{
    if (ring && clearRequested.exchange(false)) {
        std::lock_guard guard(writers);
        ring->write.store(0);
        ring->read.store(0);
    }
}

DWORD CWebServerImageLoader::Run()
{
    // The preview source belongs to this thread.
    previews = std::make_unique<CPreviewSource>(catalogue);
    while (!IsStopRequested()) {
        ClearIfAsked();
        if (ring && ring->write.load() != ring->read.load()) {
            // One kept connection serves the whole run of requests and is closed before the thread
            // idles.
            previews->OpenKeptConnection(false);
            for (;;) {
                if (IsStopRequested())
                    break;
                ClearIfAsked();
                const int32_t read = ring->read.load();
                if (read == ring->write.load())
                    break;
                const ImageLoadRequest request = requests[read];
                int32_t size = 0, width = 0, height = 0, algo = 0;
                uint8_t* data = request.kind == 0
                                    ? previews->LoadThumbnail(false, request.id, &size, &width, &height, &algo)
                                    : previews->LoadPreview(false, request.id, &size, &width, &height, &algo, nullptr);
                if (request.target)
                    request.target->OnImageLoaded(data, request.tag, size, request.id);
                delete[] data;
                ring->read.store((read + 1) % kRingSize);
            }
            previews->CloseKeptConnection();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    previews.reset();
    return 0;
}
