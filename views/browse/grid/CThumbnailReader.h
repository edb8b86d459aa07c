// Reads the stored thumbnails of a grid's visible records from the catalogue and decodes them:
// read one after another on the caller's thread (through the caller's preview source, its
// connection kept open around the pass), decoded side by side on a small pool, each turned
// upright as its record says. The thumbnail grids and the strip of small thumbnails load their
// visible cells with it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CImageRecord;
class CPreviewSource;
class CWorkerPool;

class CThumbnailReader
{
public:
    // The preview source stays the caller's.
    explicit CThumbnailReader(CPreviewSource* source);
    ~CThumbnailReader();
    CThumbnailReader(const CThumbnailReader&) = delete;
    CThumbnailReader& operator=(const CThumbnailReader&) = delete;

    // Reads the thumbnail of the record (a catalogue file or, isVirtual, a virtual-folder image
    // of that id), notes its stored preview's length in the record and hands the decoding to
    // the pool; false when it has no thumbnail to decode.
    bool Read(CImageRecord* record, bool isVirtual, int64_t id);
    // Waits for the record's decoding, when it is one of the pass's, and gives the record its
    // bitmap (freeing one it had): for a grid that draws a cell as soon as its thumbnail is
    // there, while the pool decodes the next ones. Whether the record was given one.
    bool Take(CImageRecord* record);
    // Whether the record's decoding is one of the pass's and has not ended yet (Take would
    // wait for it or run it here).
    bool IsDecoding(CImageRecord* record) const;
    // Waits for the pass's decodings not taken yet and gives each record its bitmap; whether a
    // record was given one.
    bool Finish();

private:
    struct Job;
    // Hands a job's bitmap to its record once its decoding ended; whether it had one.
    static bool GiveBitmap(Job& job, bool ran);
    // The pass's job of the record, or null.
    Job* JobOf(const CImageRecord* record) const;
    // Runs the job here when no pool thread has started it, else waits for it; whether it ran
    // to its end.
    bool RunOrWait(const Job& job);

    CPreviewSource* source;
    std::vector<std::unique_ptr<Job>> jobs;   // the pass's, until Finish
    std::unique_ptr<CWorkerPool> decoders;    // goes first: its tasks write into the jobs
};
