// Reads a picture's stored hue features and runs the range query of the hue search: pictures
// whose nine cell hues and brightnesses all lie inside the record's ranges.
#pragma once

#include "core/CRootObject.h"

#include <cstdint>
#include <string>
#include <vector>

class CMainCatalog;
class CPtrList;
struct HueSearchRecord;

class CHueSortQuery : public CRootObject
{
public:
    explicit CHueSortQuery(CMainCatalog* catalog);
    ~CHueSortQuery() override;

    // 0 when the file's "huesort" row was read into the record's features; non-zero when it
    // has none, the read failed or no connection opened (the features stay as they were).
    virtual int32_t GetFeatures(int64_t fileId, HueSearchRecord* record);
    // An owning list of CImageRecord (possibly empty) of the pictures inside the ranges, by
    // file name; null when no connection opened.
    virtual CPtrList* RunQuery(const HueSearchRecord* record);

    // The ranges of one search. Each cell starts at the reference value +-1; each marked
    // picture of `shown` (may be null) moves one bound per cell out to its value -+ the
    // tolerance, and its file id goes into `marked`. With nothing marked the ranges are the
    // reference value +- the tolerance and `marked` is emptied. Hues do not wrap at 0 / 359.
    static void BuildRanges(HueSearchRecord* record, CPtrList* shown, std::vector<int64_t>* marked);
    // The query text: minima below 0 are raised to 0, maxima above 359 (hue) or 255
    // (brightness) lowered; the values are whole numbers the search made, not user text.
    static std::string BuildStatement(const HueSearchRecord& record);

private:
    CMainCatalog* catalog;
};
