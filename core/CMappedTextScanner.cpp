/*
 * Finds tokens such as file endings in a mapped page and collects the text in front of each hit,
 * back to the nearest quote, '=' or '('. Both collecting methods map the file anew and go through
 * the whole view once per token. CollectTokenEndings leaves the cutting to TextBackTo, which takes
 * a fixed number of characters behind the hit, while CollectWholeTokenEndings does its own cutting
 * by the token's length.
 */
#include "core/CMappedTextScanner.h"
#include "core/CObjectList.h"
#include "core/CStringObject.h"

#include "core/AsciiText.h"

#include <algorithm>
#include <cctype>
#include <cstring>

CMappedTextScanner::CMappedTextScanner(CStringObject* pathIn, SECURITY_ATTRIBUTES* securityAttributesIn)
    : CMappedFile(pathIn, securityAttributesIn)
{
}

int CMappedTextScanner::CollectTokenEndings(CObjectList* result, CObjectList* tokens, int32_t length, int passthrough)
{
    if (!result || !tokens || length <= 0 || !Map(length) || !view)
        return passthrough;
    const char* text = static_cast<const char*>(view);
    const int32_t size = mappedSize;
    for (CRootObject* item = tokens->Iterate(true); item; item = tokens->Iterate(false)) {
        const auto* token = dynamic_cast<CStringObject*>(item);
        if (!token || token->Length() <= 0)
            continue;
        const int32_t tokenLength = token->Length();
        for (int32_t p = 0; p + tokenLength <= size; ++p) {
            if (ascii::EqualsNoCase(text + p, token->CStr(), static_cast<size_t>(tokenLength)))
                if (CStringObject* found = TextBackTo(text, p))
                    result->Add(found, 0, 0);
        }
    }
    return passthrough;
}

CStringObject* CMappedTextScanner::TextBackTo(const char* text, int32_t position)
{
    if (!text || position < 0)
        return nullptr;
    int32_t d = position;
    while (d >= 0 && text[d] != '"' && text[d] != '=' && text[d] != '(')
        --d;
    if (d < 0)
        return nullptr;
    int32_t n = position - d + 1;
    if (n > 8192)
        n = 8192;
    // The count reaches from d + 1 through position + 3, which fits a dot and three letters: in
    // "a.jpg" with its quote at 0, position is 2, n is 3 and the 5 characters are taken. A longer
    // ending such as ".jpeg" loses its last letter.
    int32_t count = n + 2;
    // Within the mapped bytes when the text is this object's view.
    if (text == view && d + 1 + count > mappedSize)
        count = mappedSize - (d + 1);
    if (count <= 0)
        return nullptr;
    const char* start = text + d + 1;
    const void* nul = std::memchr(start, 0, static_cast<size_t>(count));
    if (nul)
        count = static_cast<int32_t>(static_cast<const char*>(nul) - start);
    // A NUL right behind the delimiter gives an empty string, not null, so CollectTokenEndings
    // still adds an entry for it.
    return count > 0 ? new CStringObject(start, count) : new CStringObject("");
}

int CMappedTextScanner::CollectWholeTokenEndings(CObjectList* result, CObjectList* tokens, int32_t length,
                                                 int32_t maxCount)
{
    if (!result || !tokens || length <= 0 || !Map(length) || !view)
        return 0;
    const char* text = static_cast<const char*>(view);
    const int32_t size = mappedSize;
    int found = 0;
    for (CRootObject* item = tokens->Iterate(true); item && found < maxCount; item = tokens->Iterate(false)) {
        const auto* token = dynamic_cast<CStringObject*>(item);
        if (!token || token->Length() <= 0)
            continue;
        const int32_t tokenLength = token->Length();
        const char first = token->CStr()[0];
        // A token that starts with a character without case (".jpg") is looked for with memchr.
        const bool caseless = !std::isalpha(static_cast<unsigned char>(first));
        for (int32_t p = 0; p + tokenLength <= size && found < maxCount; ++p) {
            if (caseless) {
                // Only positions where the whole token still fits are searched: with size 100, a
                // token of 4 and p at 90, these are the 7 bytes from 90 to 96. The comparison
                // below therefore stays within the view.
                const void* at = std::memchr(text + p, first, size_t(size - tokenLength - p + 1));
                if (!at)
                    break;
                p = int32_t(static_cast<const char*>(at) - text);
            }
            if (!ascii::EqualsNoCase(text + p, token->CStr(), static_cast<size_t>(tokenLength)))
                continue;
            const int32_t end = p + tokenLength;   // one past the token
            if (end < size && std::isalnum(static_cast<unsigned char>(text[end])))
                continue;
            // Back no further than the longest text taken: a page of endings without quotes
            // costs a line's worth per hit, not the whole page's.
            int32_t d = p;
            // With end at 10000 the walk stops at 1807; a delimiter there still counts and gives
            // exactly 8192 characters. Near the start of the page the limit is -1, one before the
            // first byte.
            const int32_t farthest = std::max(-1, end - 8193);
            while (d > farthest && text[d] != '"' && text[d] != '=' && text[d] != '(')
                --d;
            // The test for d < 0 has to come first, as text[-1] must not be read.
            if (d <= farthest && (d < 0 || (text[d] != '"' && text[d] != '=' && text[d] != '(')))
                continue;   // no delimiter within 8,192 characters
            const char* start = text + d + 1;
            const int32_t count = end - (d + 1);
            // Unlike TextBackTo, which cuts at a NUL, this drops the hit, since a cut text would
            // no longer end with the token.
            if (std::memchr(start, 0, static_cast<size_t>(count)))
                continue;
            result->Add(new CStringObject(start, count), 0, 0);
            ++found;
        }
    }
    return found;
}
