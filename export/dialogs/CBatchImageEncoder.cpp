/*
 * Encodes picture files on a pool of background threads while the calling thread passes the
 * results to a callback in list order. Run submits one Encode call per non-empty path and queues
 * its ticket; the oldest ticket is waited for once the queue is full, so pathOf, store and stop
 * need no locking against each other. Encode only reads the members set by the constructor, but
 * all threads share the one registry.
 */
#include "export/dialogs/CBatchImageEncoder.h"

#include "core/CStringObject.h"
#include "core/CWorkerPool.h"
#include "imaging/CImageDecoder.h"
#include "imaging/CImageLoadJob.h"

#include <lcms2.h>

#include <deque>

CBatchImageEncoder::CBatchImageEncoder(CFileTypeRegistry* registry, int32_t box, int32_t quality, bool toSrgb,
                                       int32_t threads)
    : registry(registry), box(box), quality(quality), toSrgb(toSrgb),
      threads(threads > 0 ? threads : CWorkerPool::DefaultThreadCount())
{
}

BatchEncodedImage CBatchImageEncoder::Encode(const std::string& path, int32_t rotation) const
{
    BatchEncodedImage result;
    CImageLoadJob job(registry, box, box, new CStringObject(path.c_str()), quality);
    ColorTransformSpec colour;
    bool converting = false;
    if (toSrgb) {
        int32_t profileSize = 0;
        std::unique_ptr<uint8_t[]> profile(job.GetEmbeddedIccProfile(&profileSize));
        if (profile && profileSize > 0) {
            colour.inputProfile = cmsOpenProfileFromMem(profile.get(), cmsUInt32Number(profileSize));
            colour.outputProfile = cmsCreate_sRGBProfile();
            colour.enabled = 1;
            converting = true;
        }
    }
    // The job gets the colour spec by pointer, so both profiles stay open until it returns.
    uint8_t* data = job.Run(&result.mode, &result.width, &result.height, &result.size, nullptr, true,
                            converting ? &colour : nullptr, rotation, nullptr);
    if (colour.inputProfile)
        cmsCloseProfile(colour.inputProfile);
    if (colour.outputProfile)
        cmsCloseProfile(colour.outputProfile);
    if (data && result.size > 0)
        result.data.reset(data);
    else {
        // Resetting the whole result keeps a size or mode reported by a failed load from reaching
        // store beside null data.
        delete[] data;
        result = BatchEncodedImage{};
    }
    return result;
}

int32_t CBatchImageEncoder::Run(int32_t count, const std::function<std::string(int32_t)>& pathOf,
                                const std::function<void(int32_t, BatchEncodedImage&)>& store,
                                const std::function<bool()>& stop)
{
    struct Pending
    {
        int32_t index;
        uint64_t ticket;
        std::shared_ptr<BatchEncodedImage> result;
    };
    CWorkerPool pool(threads, CWorkerPool::Work::Background);
    std::deque<Pending> pending;
    // With 4 threads this is 8: the eighth submission makes the loop store the oldest result,
    // leaving seven queued.
    const size_t ahead = size_t(threads) * 2;
    int32_t stored = 0;
    auto storeFirst = [&] {
        Pending next = std::move(pending.front());
        pending.pop_front();
        // When WaitFor returns false the result is emptied, but store is still called and the
        // image counts in the return value.
        if (!pool.WaitFor(next.ticket))
            *next.result = BatchEncodedImage{};
        store(next.index, *next.result);
        ++stored;
    };
    for (int32_t i = 0; i < count; ++i) {
        if (stop())
            break;
        const std::string path = pathOf(i);
        if (path.empty())
            continue;
        auto result = std::make_shared<BatchEncodedImage>();
        // The task holds its own copy of the path and shares ownership of the result, since the
        // loop's locals end before it may run.
        const uint64_t ticket = pool.Submit([this, path, result] { *result = Encode(path); });
        pending.push_back({i, ticket, result});
        while (pending.size() >= ahead)
            storeFirst();
    }
    while (!pending.empty())
        storeFirst();
    return stored;
}
