#include "search/CHueFeaturePass.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/HueSortFeatures.h"
#include "core/CBoundedCounter.h"
#include "core/CPtrList.h"
#include "imaging/CImageRecord.h"
#include "imaging/CJpegBlobDecoder.h"
#include "search/CHueFeatureExtractor.h"
#include "search/HueSearchRecord.h"
#include "catalogue/CScopedConnection.h"

#include <algorithm>
#include <cstring>

CHueFeaturePass::CHueFeaturePass(CMainCatalog* catalog, const CHueFeatureExtractor* extractor,
                                 CBoundedCounter* cancel, CBoundedCounter* progress)
    : catalog(catalog), extractor(extractor), cancel(cancel), progress(progress),
      decoder(std::make_unique<CJpegBlobDecoder>())
{
    if (!this->extractor) {
        ownExtractor = std::make_unique<CHueFeatureExtractor>();
        this->extractor = ownExtractor.get();
    }
}

CHueFeaturePass::~CHueFeaturePass() = default;

int32_t CHueFeaturePass::Run(const std::function<bool()>& stopRequested, bool* completed)
{
    if (completed)
        *completed = false;
    if (!catalog)
        return 1;
    CPtrList list(true);
    CScopedConnection conn(catalog);
    if (!conn.IsOpen())
        return 1;
    const int32_t result = catalog->ListFilesWithoutHueData(conn.get(), &list);
    const int32_t n = list.Count();
    for (int32_t i = 0; result == 0 && i < n; ++i) {
        if ((cancel && cancel->Get() != 0) || (stopRequested && stopRequested()))
            return result;
        if (progress)
            progress->Set(std::min(100, (i + 1) * 100 / n));
        const auto* file = static_cast<HueFileRef*>(list.GetAt(i));
        int32_t size = 0, width = 0, height = 0, kind = 0;
        std::unique_ptr<uint8_t[]> data(
            catalog->LoadThumbnail(file->fileId, conn.get(), &size, &width, &height, &kind));
        if (!data || width < kSmallestSide || height < kSmallestSide)
            continue;   // without a row the next pass tries it again
        CImageRecord record;
        record.fileId = file->fileId;
        auto pixels = std::make_unique<uint8_t[]>(size_t(width) * height * 4);
        std::memset(pixels.get(), 0, size_t(width) * height * 4);
        record.pixels = pixels.get();
        if (decoder->DecodeBlob(&record, data.get(), size, width, height, kind)) {
            HueSearchRecord features;
            extractor->ComputeGrid(record.pixels, width, height, &features.features);
            catalog->StoreHueData(conn.get(), file->fileId, &features.features);
        }
        record.pixels = nullptr;
    }
    if (completed)
        *completed = result == 0;
    return result;
}
