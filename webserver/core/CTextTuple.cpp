/*
 * Stores up to four optional texts as its own copies, so the caller's strings may go away after
 * the call; a pointer handed out is good only until that text is set again or the tuple dies.
 */
#include "webserver/core/CTextTuple.h"

#include <strings.h>

#include <cstring>

CTextTuple::CTextTuple(const char* text1, const char* text2, const char* text3, const char* text4, int32_t value)
    : value(value)
{
    Set(texts[0], text1);
    Set(texts[1], text2);
    Set(texts[2], text3);
    Set(texts[3], text4);
}

const char* CTextTuple::GetTexts(char* text2Out, char* text3Out, size_t capacity) const
{
    auto copy = [capacity](char* out, const std::optional<std::string>& text) {
        if (out && text && capacity > 0) {
            // One byte is kept for the NUL: with capacity 4, "hello" arrives as "hel".
            const size_t n = std::min(capacity - 1, text->size());
            std::memcpy(out, text->data(), n);
            out[n] = '\0';
        }
    };
    copy(text2Out, texts[1]);
    copy(text3Out, texts[2]);
    return GetText1();
}

bool CTextTuple::Text1Equals(const char* text) const
{
    return text && texts[0] && strcasecmp(texts[0]->c_str(), text) == 0;
}

bool CTextTuple::Text2Equals(const char* text) const
{
    return text && texts[1] && strcasecmp(texts[1]->c_str(), text) == 0;
}
