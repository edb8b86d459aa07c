/*
 * Walks the catalogue's media and turns suitable file rows into run entries with a mean hue and
 * brightness. For each medium the listing is copied and its rows freed, then every picture passes
 * through LoadPixels, OfferPicture and AddPicture. These steps share one connection and one
 * running count. The pixel buffer moves along by unique_ptr until the run's entry owns it. The
 * count drives the entry limit, and the cancel counter is both read and set, so either can end the
 * walk.
 */
#include "search/CVisualSortCollector.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "catalogue/CatalogTreeNode.h"
#include "core/CBoundedCounter.h"
#include "core/CHsvConverter.h"
#include "core/CPtrList.h"
#include "imaging/CImageRecord.h"
#include "imaging/CJpegBlobDecoder.h"
#include "search/VisualSortRun.h"

#include <vector>

namespace {

}  // namespace

CVisualSortCollector::CVisualSortCollector(CMainCatalog* catalog, CBoundedCounter* cancel)
    : catalog(catalog)
    , cancel(cancel)
    , converter(std::make_unique<CHsvConverter>(0))
    , decoder(std::make_unique<CJpegBlobDecoder>())
{
}

CVisualSortCollector::~CVisualSortCollector() = default;

const char* CVisualSortCollector::ListingStatement(bool newestFirst)
{
    // CollectPictures reads the columns by position (0 to 3, 5 and 6), so both variants must keep
    // the same column order. A side of exactly 25 passes the query but is dropped by AddPicture,
    // which wants 26.
    return newestFirst ? "SELECT id,breite,hoehe,filename,rotation,orig_breite,orig_hoehe FROM files "
                         "where medien_id=? and breite>=25 and hoehe>=25 order by datum desc;"
                       : "SELECT id,breite,hoehe,filename,rotation,orig_breite,orig_hoehe FROM files "
                         "where medien_id=? and breite>=25 and hoehe>=25;";
}

int32_t CVisualSortCollector::CollectPictures(VisualSortRun* run, bool newestFirst)
{
    int32_t count = 0;
    if (catalog == nullptr || run == nullptr)
        return 0;
    CScopedConnection connection(catalog);
    if (!connection.IsOpen())
        return 0;
    std::unique_ptr<CPtrList> media(catalog->ListMediaSorted(connection.get(), false, newestFirst));
    // Only the identifiers are kept, so the list can be released before the queries for each
    // medium begin.
    std::vector<int64_t> mediumIds;
    for (void* node = media ? media->Iterate(true) : nullptr; node; node = media->Iterate(false))
        mediumIds.push_back(static_cast<CatalogTreeNode*>(node)->mediumId);
    media.reset();

    for (int64_t medium : mediumIds) {
        // The listing is read first: loading the thumbnails runs statements of its own.
        std::vector<VisualSortPicture> pictures;
        if (catalog->Query(ListingStatement(newestFirst), {medium}, connection.get()) != 0)
            continue;   // this medium is skipped
        const int32_t rows = catalog->RowCount(connection.get());
        for (int32_t i = 0; i < rows; ++i) {
            DbRowBlock* row = catalog->NextRow(i == 0, connection.get());
            VisualSortPicture picture;
            picture.fileId = row->Int64(0);
            picture.width = row->Int(1);
            picture.height = row->Int(2);
            // A std::string must not be built from a null pointer, so a missing name becomes an
            // empty one.
            picture.fileName = row->Text(3) ? row->Text(3) : "";
            picture.fullWidth = row->Int(5);
            picture.fullHeight = row->Int(6);
            pictures.push_back(std::move(picture));
        }
        catalog->FreeRows(connection.get());
        // The thumbnail is decoded as an argument, before OfferPicture looks at the limit or the
        // cancel flag, so the picture that ends the run has been decoded as well.
        for (const auto& picture : pictures)
            if (OfferPicture(run, picture, medium, LoadPixels(picture, connection.get()), count))
                return count;
    }
    return count;
}

std::unique_ptr<uint8_t[]> CVisualSortCollector::LoadPixels(const VisualSortPicture& picture,
                                                           void* connection)
{
    if (picture.width <= 0 || picture.height <= 0)
        return nullptr;
    int32_t size = 0, width = 0, height = 0, algo = 0;
    std::unique_ptr<uint8_t[]> data(catalog->LoadThumbnail(
        picture.fileId, static_cast<DbConnection*>(connection), &size, &width, &height, &algo));
    if (!data || size <= 0)
        return nullptr;
    // The array starts zeroed, so pixels the decoder leaves untouched fail the brightness test of
    // MeanCentreColour. That method steps 3 bytes per pixel here, which stays inside the 4
    // reserved.
    auto pixels = std::make_unique<uint8_t[]>(size_t(picture.width) * picture.height * 4);
    CImageRecord record;
    record.pixels = pixels.get();
    decoder->DecodeBlob(&record, data.get(), size, picture.width, picture.height, 0);
    // The record only borrowed the buffer; detaching it before the record is destroyed leaves the
    // unique_ptr as sole owner.
    record.pixels = nullptr;
    return pixels;
}

bool CVisualSortCollector::OfferPicture(VisualSortRun* run, const VisualSortPicture& picture,
                                        int64_t mediumId, std::unique_ptr<uint8_t[]> pixels,
                                        int32_t& count)
{
    // The comparison is strict: at a count of 8000 the picture is still added normally and makes
    // 8001. The next one finds the limit passed and is offered as the last.
    const bool limitPassed = count > kEntryLimit;
    if (limitPassed && cancel != nullptr)
        cancel->Set(1);
    const bool stop = limitPassed || (cancel != nullptr && cancel->Get() != 0);
    AddPicture(run, picture, mediumId, std::move(pixels), stop, count);
    // Ends the walk even when AddPicture turned the picture down.
    return stop;
}

bool CVisualSortCollector::AddPicture(VisualSortRun* run, const VisualSortPicture& picture,
                                      int64_t mediumId, std::unique_ptr<uint8_t[]> pixels,
                                      bool stop, int32_t& count)
{
    if (run == nullptr || !pixels || picture.width < kSmallestSide
        || picture.height < kSmallestSide)
        return false;
    auto item = std::make_unique<VisualSortItem>();
    // A thumbnail without a pixel bright enough has no mean colour (it would be 0 / 0).
    if (!MeanCentreColour(*converter, pixels.get(), 3, picture.width, picture.height, &item->hue,
                          &item->brightness))
        return false;
    item->mediumId = mediumId;
    item->fileId = picture.fileId;
    item->pixels = std::move(pixels);
    item->width = picture.width;
    item->height = picture.height;
    item->fullWidth = picture.fullWidth;
    item->fullHeight = picture.fullHeight;
    item->last = stop ? 1 : 0;
    // Longer names are cut to kFileNameBytes - 1 characters; substr takes a shorter name whole.
    item->fileName = picture.fileName.substr(0, VisualSortItem::kFileNameBytes - 1);
    // The run takes the entry over here and item is null afterwards, so every field must be set
    // before.
    run->Append(std::move(item));
    ++count;
    return true;
}

bool CVisualSortCollector::MeanCentreColour(const CHsvConverter& converter, const uint8_t* pixels,
                                            int32_t bytesPerPixel, int32_t width, int32_t height,
                                            int32_t* hue, int32_t* brightness)
{
    float sum[3] = {};
    int32_t counted = 0;
    // At the smallest accepted side of 26 the range is 10 to 15, which leaves a core of 6 x 6
    // pixels. With a side of 20 or less the loop finds nothing and the method returns false.
    for (int32_t y = kBorder; y <= height - kBorder - 1; ++y)
        for (int32_t x = kBorder; x <= width - kBorder - 1; ++x) {
            const uint8_t* p = pixels + (size_t(y) * width + x) * bytesPerPixel;
            // One low byte is enough to drop a pixel: (200, 10, 90) is left out although it is not
            // dark.
            if (p[0] <= 10 || p[1] <= 10 || p[2] <= 10)
                continue;
            for (int c = 0; c < 3; ++c)
                sum[c] += p[c];
            ++counted;
        }
    if (counted == 0)
        return false;
    float h = 0, s = 0, v = 0;
    const float n = static_cast<float>(counted);
    // The channels are averaged first and converted once. Averaging hues would fail where the
    // circle closes: 350 and 10 degrees would give 180 instead of 0.
    converter.RgbToHsv(sum[0] / n, sum[1] / n, sum[2] / n, &h, &s, &v);
    *hue = static_cast<int32_t>(h);
    *brightness = static_cast<int32_t>(v * 255.0f);
    return true;
}
