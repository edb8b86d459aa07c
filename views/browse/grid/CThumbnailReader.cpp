#include "views/browse/grid/CThumbnailReader.h"

#include "catalogue/CPreviewSource.h"
#include "core/CWorkerPool.h"
#include "imaging/CImageRecord.h"
#include "imaging/CJpegBlobDecoder.h"
#include "ui/CDibBitmap.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int64_t kMaxThumbnailPixels = 25'000'000;
// Threads that decode the visible thumbnails side by side (a screen has some 40).
constexpr int32_t kDecoderThreads = 4;

// The bitmap of a stored thumbnail blob, turned as the record says: straight from the JPEG
// stream when it has the stored size, else through a pixel buffer as any blob. Touches
// nothing but its arguments, so it runs on the decoding pool.
CDibBitmap* ThumbnailBitmap(const uint8_t* blob, int32_t size, int32_t width, int32_t height, int32_t algo,
                            int32_t rotation)
{
    const bool turned = rotation >= 1 && rotation <= 3;
    if (algo == 0 && !turned)
        if (CDibBitmap* direct = CJpegBlobDecoder::DecodeToBitmap(blob, size, width, height)) return direct;
    CJpegBlobDecoder decoder;
    CImageRecord scratch;
    scratch.rotation = rotation;
    return decoder.DecodeUpright(&scratch, blob, size, width, height, algo);
}

}  // namespace

// One record's thumbnail: read on the caller's thread, decoded on the pool.
struct CThumbnailReader::Job {
    CImageRecord* record = nullptr;
    std::unique_ptr<uint8_t[]> blob;
    int32_t size = 0, width = 0, height = 0, algo = 0, rotation = 0;
    CDibBitmap* bitmap = nullptr;
    uint64_t ticket = 0;

    void Decode() { bitmap = ThumbnailBitmap(blob.get(), size, width, height, algo, rotation); }
};

CThumbnailReader::CThumbnailReader(CPreviewSource* source)
    : source(source), decoders(std::make_unique<CWorkerPool>(std::min(kDecoderThreads, CWorkerPool::DefaultThreadCount())))
{
}

CThumbnailReader::~CThumbnailReader()
{
    // A pass left unfinished: its records may be gone, so its bitmaps go with the jobs.
    for (auto& job : jobs)
        if (job->ticket == 0 || decoders->WaitFor(job->ticket)) delete job->bitmap;
}

bool CThumbnailReader::Read(CImageRecord* record, bool isVirtual, int64_t id)
{
    if (!source) return false;
    auto job = std::make_unique<Job>();
    job->record = record;
    job->blob.reset(source->LoadThumbnail(isVirtual, id, &job->size, &job->width, &job->height, &job->algo));
    record->previewLength = source->GetPreviewLength(id, isVirtual);
    if (!job->blob || job->size <= 0 || job->width <= 0 || job->height <= 0 ||
        int64_t(job->width) * job->height > kMaxThumbnailPixels)
        return false;
    job->rotation = record->rotation;
    Job* own = job.get();
    // The pool refuses tasks only while it stops (the view is going): then it decodes here.
    own->ticket = decoders->Submit([own] { own->Decode(); });
    if (own->ticket == 0) own->Decode();
    jobs.push_back(std::move(job));
    return true;
}

bool CThumbnailReader::GiveBitmap(Job& job, bool ran)
{
    if (!ran || !job.bitmap) return false;
    delete job.record->bitmap;
    job.record->bitmap = job.bitmap;
    return true;
}

CThumbnailReader::Job* CThumbnailReader::JobOf(const CImageRecord* record) const
{
    const auto found = std::find_if(jobs.begin(), jobs.end(), [&](const auto& job) { return job->record == record; });
    return found == jobs.end() ? nullptr : found->get();
}

bool CThumbnailReader::RunOrWait(const Job& job)
{
    // A decoding no pool thread has started yet runs here.
    return job.ticket == 0 ||
           decoders->WaitInOrder(job.ticket, std::numeric_limits<int32_t>::max()) == CWorkerPool::InOrder::Ended;
}

bool CThumbnailReader::Take(CImageRecord* record)
{
    Job* job = JobOf(record);
    if (!job) return false;
    const bool given = GiveBitmap(*job, RunOrWait(*job));
    std::erase_if(jobs, [&](const auto& own) { return own.get() == job; });
    return given;
}

bool CThumbnailReader::IsDecoding(CImageRecord* record) const
{
    const Job* job = JobOf(record);
    return job && job->ticket != 0 && !decoders->HasEnded(job->ticket);
}

bool CThumbnailReader::Finish()
{
    // The caller decodes too instead of only waiting: from the last thumbnail back, every one
    // that no decoding thread has started yet runs here (on a busy machine the pool's threads
    // wait for a processor one after another, while the caller has one).
    std::vector<bool> ran(jobs.size());
    for (size_t i = jobs.size(); i-- > 0;) ran[i] = RunOrWait(*jobs[i]);
    bool decoded = false;
    for (size_t i = 0; i < jobs.size(); ++i) decoded |= GiveBitmap(*jobs[i], ran[i]);
    jobs.clear();
    return decoded;
}
