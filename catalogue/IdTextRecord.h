// An id and a text (cut to fit, NUL-terminated): what the keyword-text and id/text queries fill.
#pragma once

#include <cstdint>

struct IdTextRecord
{
    static constexpr int kTextSize = 32768;
    int64_t id;
    char text[kTextSize];
};
