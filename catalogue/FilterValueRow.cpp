#include "catalogue/FilterValueRow.h"

#include "core/AsciiText.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

// Freed as a raw block: nothing of the record may need a destructor.
static_assert(std::is_trivially_destructible_v<FilterValueRow>);

FilterValueRow* FilterValueRow::Create(std::string_view display, std::string_view value)
{
    // The value shows as itself when it is the display text and needs no cut: one text then.
    const bool shownAsValue = display == value && value.size() <= size_t(kShownLength);
    const size_t displayRoom = shownAsValue ? 0 : std::min(display.size(), size_t(kShownLength)) + 1;
    void* block = ::operator new(sizeof(FilterValueRow) + value.size() + 1 + displayRoom);
    char* valueText = static_cast<char*>(block) + sizeof(FilterValueRow);
    std::memcpy(valueText, value.data(), value.size());
    valueText[value.size()] = 0;
    char* shown = valueText;
    if (!shownAsValue) {
        shown = valueText + value.size() + 1;
        ascii::CopyBounded(shown, display.data(), display.size(), size_t(kShownLength));
    }
    return new (block) FilterValueRow(shown, int32_t(value.size()));
}

FilterValueRow* FilterValueRow::Copy() const
{
    FilterValueRow* copy = Create(displayText, ValueView());
    copy->kind = kind;
    copy->count = count;
    return copy;
}
