/*
 * Gets a catalogued picture's preview in two steps: Fetch fills the public data, size, width,
 * height and algo, and MakeBitmap turns them into a bitmap. Fetch asks the catalogue first; only
 * when no bytes come back does it decode the picture's file and write the result to the catalogue.
 * A new Fetch replaces the previous result, so MakeBitmap must be given the same record as the
 * Fetch before it.
 */
#include "views/browse/sidepanel/CPreviewFetcher.h"

#include "catalogue/CMainCatalog.h"
#include "core/CStringObject.h"
#include "imaging/CImageDecoder.h"
#include "imaging/CImageLoadJob.h"
#include "imaging/CImageRecord.h"
#include "imaging/CJpegBlobDecoder.h"
#include "ui/CDibBitmap.h"

#include <lcms2.h>
#include <sqlite3.h>

CPreviewFetcher::CPreviewFetcher(CMainCatalog* catalogue, CFileTypeRegistry* registry, CWorkerPool* pool)
    : catalogue(catalogue), registry(registry), pool(pool)
{
}

bool CPreviewFetcher::Fetch(CImageRecord* record, DbConnection* conn, ImageAdjustments* adjustments, int32_t quality)
{
    // Cleared before the early return, so a refused call leaves no earlier picture for MakeBitmap.
    decoded = false;
    viewToCount = false;
    data.reset();
    size = width = height = algo = 0;
    if (!catalogue || !record) return false;
    const bool isVirtual = record->sourceKind == 1;
    const int64_t id = record->CatalogKey();
    data.reset(catalogue->LoadPreviewUncounted(isVirtual, id, conn, &size, &width, &height, &algo, adjustments));
    // The catalogue counts every load that finds a row with a size, read or not.
    viewToCount = width > 0 && height > 0;
    // Stored bytes end the search even when their width or height is unusable; the file is decoded
    // only without bytes.
    if (data) return width > 0 && height > 0;

    CImageLoadJob job(registry, kPreviewBox, kPreviewBox, new CStringObject(record->filename, 0), quality);
    job.SetWorkerPool(pool);
    ColorTransformSpec colour{};
    int32_t profileLength = 0;
    std::unique_ptr<uint8_t[]> profile(job.GetEmbeddedIccProfile(&profileLength));
    if (profile && profileLength > 0) {
        colour.inputProfile = cmsOpenProfileFromMem(profile.get(), cmsUInt32Number(profileLength));
        colour.outputProfile = cmsCreate_sRGBProfile();
        // Conversion needs both profiles; if either fails to open, the file is decoded without it.
        colour.enabled = colour.inputProfile && colour.outputProfile ? 1 : 0;
    }
    algo = 0;
    data.reset(job.Run(&algo, &width, &height, &size, nullptr, true, colour.enabled ? &colour : nullptr, 0, nullptr));
    decoded = true;
    // Closed only after Run, which is handed them through colour.
    if (colour.inputProfile) cmsCloseProfile(colour.inputProfile);
    if (colour.outputProfile) cmsCloseProfile(colour.outputProfile);
    if (data) {
        // The preview's rows go in together (a caller's own transaction holds them already).
        const bool own = catalogue->BeginTransaction(conn) == SQLITE_OK;
        auto* path = new CStringObject(record->filename, 0);
        if (isVirtual) {
            int32_t sourceWidth = 0, sourceHeight = 0;
            job.GetSourceSize(&sourceWidth, &sourceHeight);
            catalogue->StoreVirtualPreview(id, conn, data.get(), size, width, height, algo, quality, path);
            catalogue->SetVirtualOriginalSize(id, conn, sourceWidth, sourceHeight);
        } else {
            catalogue->StorePreview(id, conn, data.get(), size, width, height, algo, quality, path);
        }
        // Only a transaction opened here is committed; committing the caller's would end it before
        // its other rows are in.
        if (own) catalogue->CommitTransaction(conn);
    }
    return data && width > 0 && height > 0;
}

CDibBitmap* CPreviewFetcher::MakeBitmap(CImageRecord* record, CJpegBlobDecoder* decoder)
{
    if (!data || width <= 0 || height <= 0 || !record || !decoder) return nullptr;
    // An upright JPEG preview of its stored size is decoded straight into the bitmap's rows.
    if (algo == 0 && !(record->rotation >= 1 && record->rotation <= 3))
        if (CDibBitmap* direct = CJpegBlobDecoder::DecodeToBitmap(data.get(), size, width, height)) return direct;
    // Reached for another algo, for a rotation from 1 to 3, and when the direct decode gave null.
    return decoder->DecodeUpright(record, data.get(), size, width, height, algo);
}
