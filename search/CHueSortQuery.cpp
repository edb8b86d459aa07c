/*
 * Loads one picture's twenty hue and brightness values and turns a search's ranges into SQL that
 * lists the matching pictures. BuildRanges must run first, because RunQuery only reads the minima
 * and maxima it left in the record. BuildStatement then caps those numbers and writes them into
 * the text. Both database methods open a connection of their own for the length of the call.
 */
#include "search/CHueSortQuery.h"

#include "catalogue/CMainCatalog.h"
#include "core/CPtrList.h"
#include "imaging/CImageRecord.h"
#include "search/HueSearchRecord.h"
#include "catalogue/CScopedConnection.h"

#include <algorithm>
#include <cstdio>

CHueSortQuery::CHueSortQuery(CMainCatalog* catalog) : catalog(catalog) {}

CHueSortQuery::~CHueSortQuery() = default;

int32_t CHueSortQuery::GetFeatures(int64_t fileId, HueSearchRecord* record)
{
    CScopedConnection conn(catalog);
    if (!conn.IsOpen() || !record)
        return 1;
    // The row arrives as ten hues followed by ten brightnesses. It is read into a local array
    // first, so a failed load cannot leave the record half overwritten.
    int32_t values[20];
    if (catalog->LoadHueData(conn.get(), fileId, values) != 0)
        return 1;
    std::copy(values, values + 10, record->features.hue);
    std::copy(values + 10, values + 20, record->features.brightness);
    return 0;
}

CPtrList* CHueSortQuery::RunQuery(const HueSearchRecord* record)
{
    if (!record)
        return nullptr;
    const std::string sql = BuildStatement(*record);
    CScopedConnection conn(catalog);
    if (!conn.IsOpen())
        return nullptr;
    // The list is made with a deleter for its records; the caller receives the list and has to
    // delete it.
    auto* list = new CPtrList(true, new CImageRecordDeleter);
    catalog->QueryHueSortImages(conn.get(), list, sql.c_str(), record->features.listType);
    return list;
}

// Builds the nine hue and brightness ranges from the reference features, the tolerance and the
// marked pictures. With reference hue 100 and tolerance 10 a cell starts at 99..101; a marked
// picture with hue 120 widens it to 99..130, and another with hue 80 to 70..130. The record itself
// must not be null.
void CHueSortQuery::BuildRanges(HueSearchRecord* r, CPtrList* shown, std::vector<int64_t>* marked)
{
    const int32_t a = r->tolerance;
    for (int k = 0; k < 9; ++k) {
        r->minHue[k] = r->features.hue[k] - 1;
        r->maxHue[k] = r->features.hue[k] + 1;
        r->minBright[k] = r->features.brightness[k] - 1;
        r->maxBright[k] = r->features.brightness[k] + 1;
    }
    if (marked)
        marked->clear();
    bool noneMarked = true;
    const int32_t count = shown ? shown->Count() : 0;
    for (int32_t i = 0; i < count; ++i) {
        auto* picture = static_cast<CImageRecord*>(shown->GetAt(i));
        if (!picture || picture->marked != 1)
            continue;
        noneMarked = false;
        if (marked)
            marked->push_back(picture->fileId);
        // One bound moves per picture and cell: the lower one when the picture lies below.
        for (int k = 0; k < 9; ++k) {
            const int32_t h = picture->hue[k];
            if (h - a < r->minHue[k])
                r->minHue[k] = h - a;
            else if (h + a > r->maxHue[k])
                r->maxHue[k] = h + a;
            const int32_t b = picture->brightness[k];
            if (b - a < r->minBright[k])
                r->minBright[k] = b - a;
            else if (b + a > r->maxBright[k])
                r->maxBright[k] = b + a;
        }
    }
    // With no marked picture the +-1 ranges are replaced: hue 100 and tolerance 10 give 90..110.
    if (noneMarked) {
        for (int k = 0; k < 9; ++k) {
            r->minHue[k] = r->features.hue[k] - a;
            r->maxHue[k] = r->features.hue[k] + a;
            r->minBright[k] = r->features.brightness[k] - a;
            r->maxBright[k] = r->features.brightness[k] + a;
        }
        if (marked)
            marked->clear();
    }
}

// Each cell adds two conditions that begin with "and", so they attach directly to the join in the
// where clause. The join also drops files without a "huesort" row. A hue range of -5..370 becomes
// 0..359 in the text.
std::string CHueSortQuery::BuildStatement(const HueSearchRecord& r)
{
    std::string conditions;
    char part[160];
    for (int i = 0; i < 9; ++i) {
        std::snprintf(part, sizeof part, "and h.rect_%d_hue>=%d and h.rect_%d_hue<=%d ", i, std::max(r.minHue[i], 0),
                      i, std::min(r.maxHue[i], 359));
        conditions += part;
        std::snprintf(part, sizeof part, "and h.rect_%d_bright>=%d and h.rect_%d_bright<=%d ", i,
                      std::max(r.minBright[i], 0), i, std::min(r.maxBright[i], 255));
        conditions += part;
    }
    return "SELECT f.id,medien_id,filename,rotation,effectsAvailable,orig_breite,orig_hoehe,folder_id, "
           "h.rect_0_hue,h.rect_1_hue,h.rect_2_hue,h.rect_3_hue,h.rect_4_hue,h.rect_5_hue,h.rect_6_hue,"
           "h.rect_7_hue,h.rect_8_hue, h.rect_0_bright,h.rect_1_bright,h.rect_2_bright,h.rect_3_bright,"
           "h.rect_4_bright,h.rect_5_bright,h.rect_6_bright,h.rect_7_bright,h.rect_8_bright FROM files f, "
           "huesort h where f.id = h.fk_files_id "
           + conditions + "order by lower(filename);";
}
