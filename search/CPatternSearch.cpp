/*
 * Loads the cascade of one category, then walks the media and tests each thumbnail against it. For
 * each medium the candidate rows are collected first; their thumbnails are then loaded, decoded
 * and matched one at a time over the same connection. Hits go to the live list during the run, so
 * a cancelled search keeps what it has found. Each return posts the end message first.
 */
#include "search/CPatternSearch.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CPictureRecord.h"
#include "catalogue/CatalogTreeNode.h"
#include "core/ApplicationGlobals.h"
#include "core/BusCodes.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CPtrList.h"
#include "imaging/CImageRecord.h"
#include "catalogue/CScopedConnection.h"
#include "imaging/CJpegBlobDecoder.h"
#include "patterns/CCategoryDatabase.h"
#include "patterns/CPatternClassifier.h"
#include "patterns/CPatternFilter.h"
#include "patterns/CascadeStageRecord.h"
#include "search/LiveHitList.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// One result row copied out of the query, so the row walk is over before thumbnails are loaded
// through the same connection.
struct Candidate
{
    int64_t fileId;
    int32_t width, height, rotation, origWidth, origHeight, keywordLength, effects, rating, colorLabel;
    std::string fileName;
};

// Without a controller there is nobody to tell and the message is dropped.
void PostEnded()
{
    if (g_controler)
        g_controler->Post(bus::kPatternSearchEnded, 0, 0, 0);
}

}  // namespace

int32_t CPatternSearch::Run(CMainCatalog* catalog, CCategoryDatabase* categories, int32_t category,
                            bool newestFirst, CBoundedCounter* cancel, LiveHitList* live,
                            CJpegBlobDecoder* decoder)
{
    if (!catalog || !categories || !live || !decoder) {
        PostEnded();
        return 0;
    }
    CPatternFilter filter(category);
    // The 25 x 25 window is the reason for the minimum side of 25 in the query and in the
    // thumbnail check.
    filter.SetClassifier(new CPatternClassifier(25, 25, true));
    int32_t stageCount = 0;
    CascadeStageRecord* model = categories->LoadModel(category, &stageCount);
    if (!model || stageCount == 0) {
        CascadeStageRecord::DeleteArray(model);
        // The grid waits for the end of the search announced to it, model or not.
        PostEnded();
        return -1;
    }
    filter.Classifier()->LoadStages(model, stageCount);
    // The records are freed before the first picture is tested, so the classifier must not keep
    // pointers into this array.
    CascadeStageRecord::DeleteArray(model);

    int32_t found = 0;
    CScopedConnection connection(catalog);
    if (!connection.IsOpen()) {
        PostEnded();
        return 0;
    }
    DbConnection& conn = *connection.get();
    std::unique_ptr<CPtrList> media(catalog->ListMediaSorted(&conn, false, newestFirst));
    const int32_t mediaCount = media ? media->Count() : 0;
    bool cancelled = false;
    for (int32_t m = 0; m < mediaCount && !cancelled; ++m) {
        const auto* medium = static_cast<CatalogTreeNode*>(media->GetAt(m));
        std::vector<Candidate> candidates;
        // The join leaves out pictures without an "exifiptc" row.
        catalog->ForEachRow("SELECT f.id,f.breite,f.hoehe,f.filename,f.rotation,f.orig_breite,f.orig_hoehe,"
                            "length(e.keywords),f.effectsAvailable,e.rating,e.farblabel FROM files f, exifiptc e "
                            "where e.files_id=f.id and f.medien_id=? and f.breite>=25 and f.hoehe>=25",
                            {medium->mediumId}, &conn, [&](const SqlRowView& row) {
                                // Columns are read by position, and the file name, column 3, goes
                                // last to fit the order of Candidate's fields. A change to the
                                // SELECT list or to the struct has to be repeated here. A null
                                // name becomes an empty one.
                                candidates.push_back(Candidate{row.Int64(0), row.Int(1), row.Int(2), row.Int(4),
                                                               row.Int(5), row.Int(6), row.Int(7), row.Int(8),
                                                               row.Int(9), row.Int(10),
                                                               row.IsNull(3) ? "" : row.Text(3)});
                            });
        for (const Candidate& c : candidates) {
            // The break leaves only this medium's pictures; `cancelled` also stops the loop over
            // the media. The return value is still the number of hits so far.
            if (cancel && cancel->Get() != 0) {
                cancelled = true;
                break;
            }
            int32_t size = 0, width = 0, height = 0, kind = 0;
            std::unique_ptr<uint8_t[]> data(catalog->LoadThumbnail(c.fileId, &conn, &size, &width, &height, &kind));
            // The query tested the sizes in the files row; this tests the size of the thumbnail
            // actually loaded. A picture without a usable thumbnail is skipped, not counted as an
            // error.
            if (!data || width < kSmallestSide || height < kSmallestSide)
                continue;
            auto pixels = std::make_unique<uint8_t[]>(size_t(width) * height * 4);
            std::memset(pixels.get(), 0, size_t(width) * height * 4);
            CImageRecord image;
            image.pixels = pixels.get();
            const bool decoded = decoder->DecodeBlob(&image, data.get(), size, width, height, 0) != nullptr;
            // `pixels` owns the buffer and the record only borrows it. The pointer is taken back
            // before the record is destroyed, and before the `continue` below.
            image.pixels = nullptr;
            if (!decoded)
                continue;
            CPictureRecord picture;
            picture.width = width;
            picture.height = height;
            picture.pixels = pixels.get();
            // The matcher is told three bytes per pixel although four are allocated: 160 x 120
            // gives 57600 of 76800 bytes.
            picture.pixelBytes = uint32_t(width) * height * 3;
            const bool hit = filter.Matches(&picture);
            if (hit) {
                // The entry is filled completely before Append, because the result view can read
                // the live list while the search runs. A file name too long for the field is cut
                // and still terminated.
                auto* entry = new PatternSearchHit;
                entry->mediumId = medium->mediumId;
                entry->fileId = c.fileId;
                entry->rotation = c.rotation;
                entry->origWidth = c.origWidth;
                entry->origHeight = c.origHeight;
                entry->keywordLength = c.keywordLength;
                entry->effects = c.effects;
                entry->rating = c.rating;
                entry->colorLabel = c.colorLabel;
                std::snprintf(entry->fileName, sizeof entry->fileName, "%s", c.fileName.c_str());
                entry->hits.Assign(picture.hits);
                live->Append(entry);
                ++found;
            }
            picture.pixels = nullptr;
        }
    }
    PostEnded();
    return found;
}
