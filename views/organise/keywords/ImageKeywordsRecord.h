// The keywords of the marked images as the keyword data adapter hands them to its client
// (bus::kImageKeywords): the keys of the marked images and a row for each keyword they carry, an
// IdTextRecord {number of the images that carry it, keyword}; the links carry the list type as their user value. The
// receiver owns the record; deleting it deletes both.
#pragma once

#include "core/CMarkedKeys.h"
#include "core/CPtrList.h"

#include <memory>

struct ImageKeywordsRecord
{
    std::unique_ptr<CMarkedKeys> images;
    std::unique_ptr<CPtrList> links;
};
