// Sound-alike keys of words and a string distance: Soundex (with optional preprocessing rules
// or the census variant), the Cologne phonetics code for German words, and a case-insensitive
// edit distance. Text is single-byte Windows-1252 (Ä, Ö, Ü and ß are 0xC4, 0xD6, 0xDC, 0xDF).
#pragma once

#include "core/CRootObject.h"

#include <cstdint>
#include <string>

class CPhoneticKey : public CRootObject
{
public:
    static constexpr int32_t kMaxText = 8192;

    CPhoneticKey();
    // Keeps a copy of the first `length` characters (0 = the whole text, at most kMaxText).
    CPhoneticKey(const char* text, int32_t length);
    ~CPhoneticKey() override;

    // The code's length (4 to 10; 0 means 4 and the census variant always gives 4), or 0 when
    // the word gives no code (the output is then empty).
    virtual int32_t Soundex(std::string& output, const char* word, int32_t length, bool census);
    // Always 0; the key is written to the output.
    virtual int32_t ColognePhonetics(const char* word, std::string& output, int32_t unused);
    virtual bool IsInSet(const char* set, char character);
    // Levenshtein distance ignoring the case of A-Z; any lengths.
    virtual uint32_t EditDistance(const char* first, int32_t firstLength, const char* second,
                                  int32_t secondLength);

    const std::string& Text() const { return text; }

private:
    std::string text;
};
