// One value of a library-filter column: the text shown, the value as stored and the number of
// images of the scope that have it.
//
// A row is one heap block (so an owning CPtrList frees it without a deleter) sized to its texts:
// the record is followed by the whole stored value, which the counts and the filter compare, and,
// only when it differs from that value, by the text shown. A whole catalogue's column holds
// thousands of days or keywords, and the filter moves its rows from the catalogue to the list
// rather than copying them, so a row is a few dozen bytes, not a fixed-size record.
#pragma once

#include <cstdint>
#include <string_view>

struct FilterValueRow
{
    // Rows are made only by Create and Copy (a row made otherwise would lack its value).
    FilterValueRow() = delete;
    FilterValueRow(const FilterValueRow&) = delete;
    FilterValueRow& operator=(const FilterValueRow&) = delete;

    static constexpr int kDisplaySize = 384;   // a shown cell's buffer
    static constexpr int kShownLength = 254;   // longer texts are shown cut

    int32_t kind = 0;    // 1 the total row, 0 a value row
    int32_t count = 0;   // images with the value; -1 shows as a blank
    // The text shown (NUL-terminated, cut to kShownLength bytes at a character boundary): the
    // value itself when that is short enough, else a text of its own in the same block.
    const char* const displayText;
    const int32_t valueLength;   // length of the whole stored value

    // The whole stored value (NUL-terminated), kept behind the record.
    const char* Value() const { return reinterpret_cast<const char*>(this + 1); }
    std::string_view ValueView() const { return {Value(), size_t(valueLength)}; }

    // A new row of kind 0 and count 0 with the texts; free it with ::operator delete (an owning
    // CPtrList does that).
    static FilterValueRow* Create(std::string_view display, std::string_view value);
    // A new row with the same kind, count and texts.
    FilterValueRow* Copy() const;

private:
    FilterValueRow(const char* displayText, int32_t valueLength) : displayText(displayText), valueLength(valueLength)
    {
    }
};
