// Splits the header lines of a request into (name, value) tuples. Lines are cut at 1023
// characters; the value starts after the colon and the blanks that follow it.
#pragma once

#include "webserver/core/CTextTupleList.h"

#include <cstdint>
#include <memory>

class CHttpHeaderParser
{
public:
    static constexpr size_t kMaxLine = 1023;

    virtual ~CHttpHeaderParser() = default;
    // Null for a null text or a length that is not positive.
    std::unique_ptr<CTextTupleList> Parse(const char* text, int32_t length);
};
