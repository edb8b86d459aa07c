/*
 * Keeps the level in an atomic, so it can be read while another thread sets it; clamping keeps the
 * table index within 0..2.
 */
#include "imaging/PreviewQuality.h"

#include <algorithm>
#include <atomic>

namespace preview_quality {

namespace {
std::atomic<int32_t> g_level{2};
}

void SetLevel(int32_t level) { g_level = std::clamp(level, 0, 2); }
int32_t Level() { return g_level; }
int32_t JpegQuality() { return JpegQualityForLevel(g_level); }

int32_t JpegQualityForLevel(int32_t level)
{
    static constexpr int32_t kQuality[] = {60, 75, 90};
    return kQuality[std::clamp(level, 0, 2)];
}

}  // namespace preview_quality
