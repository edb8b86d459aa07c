// One row of the keyword list: the keyword views build lists of these, and the catalogue
// reads them when it deletes the keywords that no image carries.
#pragma once

#include <cstdint>

struct KeywordListRow
{
    static constexpr int kKeywordSize = 1024;
    int32_t typeOfList;
    int32_t count;        // images linked to the keyword
    int32_t marked;       // 1 when a marked image carries it (a counter while assigning)
    int32_t checkState;   // 0 none, 1 one marked image carries it, 2 two or more
    char keyword[kKeywordSize];   // cut to 1023 characters
};
