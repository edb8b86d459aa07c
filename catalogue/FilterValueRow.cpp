#include "catalogue/FilterValueRow.h"

#include "core/AsciiText.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
// Cut at a character boundary.
void CopyCut(char* target, size_t capacity, std::string_view text, size_t limit)
{
    ascii::CopyBounded(target, text.data(), text.size(), std::min(capacity - 1, limit));
}
}

FilterValueRow* FilterValueRow::Create(std::string_view display, std::string_view value)
{
    void* block = ::operator new(sizeof(FilterValueRow) + value.size() + 1);
    std::memset(block, 0, sizeof(FilterValueRow) + value.size() + 1);
    auto* row = static_cast<FilterValueRow*>(block);
    CopyCut(row->displayText, kDisplaySize, display, kShownLength);
    CopyCut(row->rawValue, kValueSize, value, kShownLength);
    row->valueLength = int32_t(value.size());
    std::memcpy(reinterpret_cast<char*>(row + 1), value.data(), value.size());
    return row;
}

FilterValueRow* FilterValueRow::Copy() const
{
    FilterValueRow* copy = Create(displayText, ValueView());
    copy->kind = kind;
    copy->count = count;
    return copy;
}
