// The pixel memory of bitmaps, seen from above the drawing interface: how large a bitmap's
// block is, and faulting in fresh blocks ahead of need.
#pragma once

#include "platform/WinTypes.h"

#include <cstddef>
#include <cstdint>

namespace platform {

// The bytes of a bitmap's own pixel block (at least its rows; 0 for none of its own): what
// another bitmap of its size takes.
size_t PixelBlockBytes(HBITMAP bitmap);

// The most FaultInPixelBlocks does in one call.
inline constexpr size_t kPixelFaultInSlice = size_t(256) << 10;

// Faults in fresh pixel memory ahead of need, so that the next `count` bitmaps whose blocks
// take `blockBytes` (thumbnail-sized ones) find their pages there instead of paying a page
// fault for every 4 KB while a person waits: a grid, after a screen that decoded, makes ready
// for the next screen while it is idle. The blocks are made ready as freed blocks of their size
// (which bitmaps of the size take first), and freed blocks already there count as ready. Does
// at most kPixelFaultInSlice bytes a call (one block at least), so that a caller can turn to
// work asked for between calls; true while more is left to do.
bool FaultInPixelBlocks(size_t blockBytes, int32_t count);

}  // namespace platform
