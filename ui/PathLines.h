// A file system path laid out for a label of a few lines.
#pragma once

#include "platform/Gdi.h"

#include <cstdint>
#include <string>

namespace ui {

// `path` laid out on at most `lines` lines of `width` pixels in the font selected into `dc`:
// broken after its separators ("/") where a line is full, so that no line runs past the edge.
// A path too long for all the lines loses its middle: the first lines keep its start, the last
// one "..." and its end (its last folders whole, or the end of the last one). `shortened`, when
// given, tells whether the middle went.
std::string PathOnLines(HDC dc, const std::string& path, int32_t width, int32_t lines, bool* shortened = nullptr);

}  // namespace ui
