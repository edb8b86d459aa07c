// The parameters of a request: the query part of its target ("?a=1&b=2") and the form body
// of a POST. Names and values are percent-decoded ('+' is a blank). Pieces without '=' or
// with more than one are skipped. At most 8191 characters are read.
#pragma once

#include "webserver/core/CTextTupleList.h"

#include <memory>
#include <string>
#include <string_view>

class CHttpQueryParser
{
public:
    static constexpr size_t kMaxText = 8191;

    virtual ~CHttpQueryParser() = default;
    // Replaces the parameters by those of the target's query part (from the '?' on).
    bool Parse(const char* target);
    // Adds the parameters of an "application/x-www-form-urlencoded" body.
    void AddForm(const char* body, size_t length);
    // The first parameter of that name (without regard to case), else the default.
    const char* GetParam(const char* name, const char* defaultValue) const;

    // Percent-decodes the text; false for a broken escape or a decoded NUL byte.
    static bool Decode(std::string_view text, std::string& out, bool plusIsBlank);

private:
    void AddPieces(std::string_view text);
    std::unique_ptr<CTextTupleList> params = std::make_unique<CTextTupleList>();
};
