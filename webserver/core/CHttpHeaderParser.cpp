/*
 * Walks the text once and adds a tuple for each line with a colon, in the order the lines come; a
 * repeated name is added again, so the caller settles which one counts.
 */
#include "webserver/core/CHttpHeaderParser.h"

#include <string_view>

std::unique_ptr<CTextTupleList> CHttpHeaderParser::Parse(const char* text, int32_t length)
{
    if (!text || length <= 0)
        return nullptr;
    auto result = std::make_unique<CTextTupleList>();
    std::string_view all(text, static_cast<size_t>(length));
    while (!all.empty()) {
        const size_t end = all.find('\n');
        std::string_view line = all.substr(0, end);
        // A last line without a line break is still parsed: it takes the rest and ends the loop.
        all = end == std::string_view::npos ? std::string_view() : all.substr(end + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.remove_suffix(1);
        // Cut before the colon is sought: a line whose first colon lies further on is skipped.
        line = line.substr(0, kMaxLine);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        result->Add(new CTextTuple(std::string(line.substr(0, colon)).c_str(), std::string(value).c_str()));
    }
    return result;
}
