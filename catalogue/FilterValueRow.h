// One value of a library-filter column: the text shown, the value as stored and the number of
// images of the scope that have it.
//
// A row is one heap block (so an owning CPtrList frees it without a deleter): the record is
// followed by the whole stored value, which the counts and the filter compare, while the two
// text fields keep copies cut to fit for showing.
#pragma once

#include <cstdint>
#include <string_view>

struct FilterValueRow
{
    // Rows are made only by Create and Copy (a row made otherwise would lack its value).
    FilterValueRow() = delete;

    static constexpr int kDisplaySize = 384;
    static constexpr int kValueSize = 256;
    static constexpr int kShownLength = 254;   // longer values are shown cut

    int32_t kind;    // 1 the total row, 0 a value row
    int32_t count;   // images with the value; -1 shows as a blank
    char displayText[kDisplaySize];
    char rawValue[kValueSize];   // the value as stored, cut for showing
    int32_t valueLength;         // length of the whole stored value

    // The whole stored value (NUL-terminated), kept behind the record.
    const char* Value() const { return reinterpret_cast<const char*>(this + 1); }
    std::string_view ValueView() const { return {Value(), size_t(valueLength)}; }

    // A new zeroed row of kind 0 with the texts; free it with ::operator delete (an owning
    // CPtrList does that).
    static FilterValueRow* Create(std::string_view display, std::string_view value);
    // A new row with the same kind, count and texts.
    FilterValueRow* Copy() const;
};
