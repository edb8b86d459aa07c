// One shooting day of the date sort: the listing hands out one per day (allocated with new,
// owned by the list), and the cache rebuild copies the day it works on into one. The timeline
// gets a copy of every day and marks its copies.
#pragma once

#include <cstdint>

struct DateSortDay
{
    int64_t cacheRowId;     // id of the day's datumsort_numimages row, -1 when it has none
    int32_t index;          // row number of the day in the day query
    int32_t day;            // 1..31
    int32_t month;          // 1..12
    int32_t year;
    int32_t flag;           // 0 from the catalogue
    int32_t imageCount;     // cached numimages, -1 when not cached
    char comment[64];       // at most 63 characters
    // Kept by the timeline on its own copy of the list only.
    int32_t selected;       // 1: the day selected in the timeline
    int32_t hovered;        // 1: the day under the cursor
    uint32_t yearColour;    // COLORREF of the day's year band
    uint32_t monthColour;   // COLORREF of the day's month band
};
