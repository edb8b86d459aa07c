// The one process-wide quality level of stored previews and thumbnails (0, 1 or 2; the
// preference "dlgprefs.quality"): the application sets it at start, the settings dialog
// changes it, and the code that encodes stored pictures turns it into a JPEG quality.
#pragma once

#include <cstdint>

namespace preview_quality {

// Brings the level into 0..2 and keeps it.
void SetLevel(int32_t level);
int32_t Level();
// JPEG quality 60, 75 or 90 for level 0, 1 or 2.
int32_t JpegQuality();
int32_t JpegQualityForLevel(int32_t level);

}  // namespace preview_quality
