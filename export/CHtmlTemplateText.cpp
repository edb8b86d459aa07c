#include "export/CHtmlTemplateText.h"

#include <cstring>

CHtmlTemplateText::CHtmlTemplateText(const char* text, int32_t length)
    : bytes(text ? std::string(text, size_t(length > 0 ? length : 0)) : std::string(size_t(length > 0 ? length : 0), '\0'))
{
}

const char* CHtmlTemplateText::GetData() const { return bytes.c_str(); }
int32_t CHtmlTemplateText::GetLength() const { return int32_t(bytes.size()); }

void CHtmlTemplateText::ReplaceAll(const char* placeholder, const char* value)
{
    if (!placeholder || !*placeholder)
        return;
    const std::string replacement = value ? value : "";
    const size_t length = std::strlen(placeholder);
    for (size_t at = bytes.find(placeholder); at != std::string::npos;
         at = bytes.find(placeholder, at + replacement.size())) {
        bytes.replace(at, length, replacement);
    }
}

CHtmlTemplateText* CHtmlTemplateText::Between(const char* start, const char* end) const
{
    const size_t from = bytes.find(start);
    if (from == std::string::npos)
        return nullptr;
    const size_t to = bytes.find(end, from + std::strlen(start));
    if (to == std::string::npos)
        return nullptr;
    const size_t stop = to + std::strlen(end);
    return new CHtmlTemplateText(bytes.data() + from, int32_t(stop - from));
}

CHtmlTemplateText* CHtmlTemplateText::Before(const char* marker) const
{
    const size_t at = bytes.find(marker);
    if (at == std::string::npos || at == 0)
        return nullptr;
    return new CHtmlTemplateText(bytes.data(), int32_t(at));
}

CHtmlTemplateText* CHtmlTemplateText::After(const char* marker) const
{
    const size_t at = bytes.find(marker);
    if (at == std::string::npos)
        return nullptr;
    const size_t from = at + std::strlen(marker);
    if (from >= bytes.size())
        return nullptr;
    return new CHtmlTemplateText(bytes.data() + from, int32_t(bytes.size() - from));
}
