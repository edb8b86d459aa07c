#include "ui/CCutTextReport.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <utility>

void CCutTextReport::Check(HDC dc, const char* text, const RECT& box, UINT format)
{
    static const char* const file = std::getenv("TOVIX_CUT_TEXTS");
    if (!file || !*file || !dc || !text || !*text) return;
    const int32_t width = box.right - box.left, height = box.bottom - box.top;
    if (width <= 0 || height <= 0) return;   // a box not laid out yet
    // Measured as drawn, without the ellipsis that would hide the cut.
    const bool wraps = (format & DT_WORDBREAK) != 0;
    std::string writable(text);
    RECT needed{0, 0, wraps ? width : 0, 0};
    DrawTextA(dc, writable.data(), -1, &needed, DT_CALCRECT | (wraps ? DT_WORDBREAK : DT_SINGLELINE));
    const int32_t neededWidth = needed.right - needed.left, neededHeight = needed.bottom - needed.top;
    // A single line is cut when it is wider than its box; wrapped lines when they need more
    // height or a word of them more width (a line's height is left out for a single line: a box
    // may be lower than its font).
    if (neededWidth <= width && (!wraps || neededHeight <= height)) return;
    static std::mutex guard;
    static std::set<std::pair<std::string, int32_t>> reported;
    std::lock_guard<std::mutex> lock(guard);
    if (!reported.emplace(text, width).second) return;
    if (FILE* out = std::fopen(file, "a")) {
        std::fprintf(out, "%dx%d in %dx%d: %s\n", neededWidth, neededHeight, width, height, text);
        std::fclose(out);
    }
}
