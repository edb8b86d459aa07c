#include "ui/PathLines.h"

#include <vector>

namespace ui {

namespace {

constexpr const char* kDots = "...";

int32_t Width(HDC dc, const std::string& text)
{
    SIZE size{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}

// The path's pieces, each ending after its separator: "/", "media/", "photos/", "2019".
std::vector<std::string> Pieces(const std::string& path)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start < path.size()) {
        const size_t slash = path.find('/', start);
        const size_t end = slash == std::string::npos ? path.size() : slash + 1;
        pieces.push_back(path.substr(start, end - start));
        start = end;
    }
    return pieces;
}

// The start of `text` (`fromEnd` false) or its end that fits `width` with `extra` beside it,
// cut between whole UTF-8 characters.
std::string FittingPart(HDC dc, const std::string& text, const std::string& extra, int32_t width, bool fromEnd)
{
    const auto boundary = [&](size_t at) { return at == 0 || at == text.size() || (uint8_t(text[at]) & 0xC0) != 0x80; };
    std::string best;
    if (fromEnd) {
        for (size_t at = text.size(); at-- > 0;) {
            if (!boundary(at)) continue;
            if (Width(dc, extra + text.substr(at)) > width) break;
            best = text.substr(at);
        }
    } else {
        for (size_t at = 1; at <= text.size(); ++at) {
            if (!boundary(at)) continue;
            if (Width(dc, text.substr(0, at) + extra) > width) break;
            best = text.substr(0, at);
        }
    }
    return best;
}

}  // namespace

std::string PathOnLines(HDC dc, const std::string& path, int32_t width, int32_t lines, bool* shortened)
{
    if (shortened) *shortened = false;
    if (lines < 1 || path.empty() || Width(dc, path) <= width) return path;
    const std::vector<std::string> pieces = Pieces(path);
    std::vector<std::string> filled(1);
    for (const std::string& piece : pieces) {
        if (!filled.back().empty() && Width(dc, filled.back() + piece) > width) filled.emplace_back();
        filled.back() += piece;
    }
    bool fits = filled.size() <= size_t(lines);
    for (const std::string& line : filled) fits = fits && Width(dc, line) <= width;
    std::string text;
    if (fits) {
        for (const std::string& line : filled) text += (text.empty() ? "" : "\n") + line;
        return text;
    }
    if (shortened) *shortened = true;
    // The last line: the dots and as many whole last folders as fit after a separator
    // (".../photos/2019"), else the end of the last one.
    std::string tail;
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
        if (Width(dc, std::string(kDots) + "/" + *piece + tail) > width) break;
        tail = *piece + tail;
    }
    tail = tail.empty() ? FittingPart(dc, pieces.back(), kDots, width, true) : "/" + tail;
    // The lines before it: the path's start as laid out, a piece wider than a line cut at its edge.
    for (size_t i = 0; i + 1 < size_t(lines) && i < filled.size(); ++i) {
        const std::string& line = filled[i];
        text += (Width(dc, line) <= width ? line : FittingPart(dc, line, "", width, false)) + "\n";
    }
    return text + kDots + tail;
}

}  // namespace ui
