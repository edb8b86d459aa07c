// One row of a filter column: a distinct value of a catalogue field with the number of images
// that have it. The catalogue fills the rows (heap blocks, zeroed) into a list that the library
// filter view owns; the leading fields belong to that list.
#pragma once

#include <cstddef>
#include <cstdint>

struct FilterValueRow
{
    int32_t listFields[4];    // the list's own, 0 from the catalogue
    int32_t totalRow;         // 1 on the summary row the filter adds
    int32_t count;            // images with this value
    char displayText[384];    // NUL-terminated
    char valueText[256];      // NUL-terminated
};
static_assert(offsetof(FilterValueRow, displayText) == 24, "filter row layout");
static_assert(sizeof(FilterValueRow) == 664, "filter row layout");
