// The preview of one catalogued picture for a view that shows it large: the stored preview
// (with its adjustment values), or else the file decoded at most 1024 x 1024 with an embedded
// ICC profile converted to sRGB, stored as the preview so that the next showing needs no
// decoding. The side panel and the big preview share it.
#pragma once

#include <cstdint>
#include <memory>

class CDibBitmap;
class CFileTypeRegistry;
class CImageRecord;
class CJpegBlobDecoder;
class CMainCatalog;
class CWorkerPool;
struct DbConnection;
struct ImageAdjustments;

class CPreviewFetcher
{
public:
    static constexpr int32_t kPreviewBox = 1024;

    // pool: the view's threads on which a file's decoding spreads (null: the caller's thread).
    CPreviewFetcher(CMainCatalog* catalogue, CFileTypeRegistry* registry, CWorkerPool* pool = nullptr);

    // Fills data, size, width, height and algo; true when there is a preview. The record's list
    // tag (sourceKind) chooses the virtual-folder tables. Adjustment values come from a stored
    // preview row only. The view of a stored preview is not counted here: the holder counts
    // it (ViewToCount) and writes it later, since the write would wait for an import's batch.
    bool Fetch(CImageRecord* record, DbConnection* conn, ImageAdjustments* adjustments, int32_t quality);
    // Decodes the fetched preview into a bitmap turned by the record's rotation (1 and 3 swap
    // width and height); the record's pixel buffer is used on the way and freed. Null without
    // a preview.
    CDibBitmap* MakeBitmap(CImageRecord* record, CJpegBlobDecoder* decoder);

    bool WasDecoded() const { return decoded; }
    // The last Fetch found a stored preview row whose view the holder counts.
    bool ViewToCount() const { return viewToCount; }

    std::unique_ptr<uint8_t[]> data;
    int32_t size = 0, width = 0, height = 0, algo = 0;

private:
    CMainCatalog* catalogue;
    CFileTypeRegistry* registry;
    CWorkerPool* pool;
    bool decoded = false;
    bool viewToCount = false;
};
