// Searches a mapped file for tokens and collects, for each hit, the text that leads back from
// the token to the nearest double quote, '=' or '(' (the URL grabber pulls picture addresses
// out of a page this way).
#pragma once

#include "core/CMappedFile.h"

#include <cstdint>

class CObjectList;

class CMappedTextScanner : public CMappedFile
{
public:
    CMappedTextScanner(CStringObject* path, SECURITY_ATTRIBUTES* securityAttributes);

    // Maps `length` bytes and, token by token (in list order) and hit by hit (in ascending
    // position, case ignored), adds TextBackTo of the hit to `result`. Returns `passthrough`.
    virtual int CollectTokenEndings(CObjectList* result, CObjectList* tokens, int32_t length, int passthrough);
    // From `position` back to the start, the nearest '"', '=' or '(' (the character at the
    // position itself first); the text after it through position + 3 (at most 8194 characters,
    // never beyond the mapped bytes or a NUL), or null when there is no such character.
    virtual CStringObject* TextBackTo(const char* text, int32_t position);

    // Like CollectTokenEndings, but each text ends with the whole token (".jpeg" included),
    // and a hit that a letter or digit follows is no ending (".tif" inside ".tiff"). Stops
    // after `maxCount` texts.
    int CollectWholeTokenEndings(CObjectList* result, CObjectList* tokens, int32_t length,
                                 int32_t maxCount = INT32_MAX);
};
