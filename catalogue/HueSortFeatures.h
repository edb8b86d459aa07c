// The colour signature of one picture as the catalogue's "huesort" table keeps it: mean hue
// and brightness of the nine cells of a 3 x 3 grid (row by row) and of the whole picture.
#pragma once

#include <cstdint>

struct HueSortFeatures
{
    int32_t hue[10];          // cells 0 to 8, then the whole picture
    int32_t brightness[10];   // the same order
    int32_t listType;         // stored as typeoflist
};

// A catalogued file that has no features yet (made with new, zero-filled, owned by the list).
struct HueFileRef
{
    int64_t fileId;
    char fileName[512];       // a longer name is cut
};
