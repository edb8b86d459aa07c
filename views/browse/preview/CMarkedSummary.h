// What the bottom strip needs of the pictures marked in the library grid: their keys, to write
// a rating or colour label to each, and the first rating and colour label among the first
// marked, to show. A folder of a million marked costs one vector of keys, not a record each.
#pragma once

#include "core/CMarkedKeys.h"
#include "core/CRootObject.h"

#include <cstdint>

class CMarkedSummary : public CRootObject
{
public:
    // How many marked pictures the grid reads for the shown values at most (the pages it keeps).
    static constexpr int32_t kPicturesRead = 1024;

    explicit CMarkedSummary(CMarkedKeys keys) : keys(std::move(keys)) {}

    CMarkedKeys keys;
    int32_t rating = 0;       // the first marked picture's rating above 0, or 0
    int32_t colorLabel = 0;   // the first marked picture's colour label above 0, or 0
};
