// Turns Base64 text back into bytes (the address-book import's "::" values).
#pragma once

#include <cstdint>

class CBase64Decoder
{
public:
    CBase64Decoder() = default;
    virtual ~CBase64Decoder() = default;

    // A new buffer (delete[]) of the decoded bytes with a NUL after them, and their count in
    // *length; null when the text's length is not a multiple of 4 or a group holds "=" where
    // a value must stand (padding anywhere but in the last group included). An empty text gives an empty buffer and length 0.
    static uint8_t* Decode(const char* text, int32_t* length);
    // The 6-bit value of one Base64 character; -1 for "=", 0 for anything outside the alphabet.
    static int DecodeChar(char character);
};
