// Collects the link targets of a downloaded HTML page: the value after each token (such as
// "href="), made absolute against the page's address as RFC 3986 resolves references.
#pragma once

#include "core/CMappedFile.h"

#include <cstdint>
#include <string>

class CObjectList;

class CLinkExtractor : public CMappedFile
{
public:
    // The page file; takes over the path.
    CLinkExtractor(CStringObject* path, SECURITY_ATTRIBUTES* securityAttributes);

    // Maps `length` bytes of the page and, for each token (in list order) and each occurrence
    // (case ignored), takes the value after it, resolves it against `pageAddress` (which
    // stays the caller's) and adds the result with `value` to `result` unless the list holds
    // it already (case ignored). Only http and https results are added, `maxCount` at most.
    // Returns `passthrough`.
    virtual int CollectLinks(CStringObject* pageAddress, CObjectList* result, CObjectList* tokens, int32_t length,
                             int passthrough, int32_t value, int32_t maxCount = INT32_MAX);
    // From `position` to the end of the mapped bytes: the first delimiter (blank, '"', ')' or
    // '>') arms the scan, the next one ends the value, which runs from position + 1 up to it
    // (at most 8192 characters); a delimiter right after the first does not end it, except
    // the closing quote of an empty quoted value. Null for an empty value or when no second
    // delimiter comes. `position` ends on the closing delimiter.
    virtual CStringObject* ValueAfter(const char* text, int32_t* position);

    // The reference resolved against the base address (RFC 3986, section 5.2); empty when the
    // base has no scheme.
    static std::string Resolve(const std::string& base, const std::string& reference);
};
