// The keywords of the marked images as the keyword data adapter hands them to its client
// (bus::kImageKeywords): an owning copy of the marked images and the links found for them, each an
// IdTextRecord {image id, keyword}. Both lists carry the list type as their user value. The
// receiver owns the record; deleting it deletes both lists.
#pragma once

#include "core/CPtrList.h"

#include <memory>

struct ImageKeywordsRecord
{
    std::unique_ptr<CPtrList> images;
    std::unique_ptr<CPtrList> links;
};
