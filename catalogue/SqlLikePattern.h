// LIKE patterns for texts that are meant literally: '%', '_' and the escape character itself
// are escaped with '\', so a statement uses "... LIKE ? ESCAPE '\'".
#pragma once

#include <string>
#include <string_view>

// "%text%" with the text's wildcards escaped: matches values that contain the text.
inline std::string ContainsLikePattern(std::string_view text)
{
    std::string pattern = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    pattern += '%';
    return pattern;
}
