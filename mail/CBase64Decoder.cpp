/*
 * Decodes groups of four characters into three bytes each, in one pass over a buffer sized
 * beforehand. DecodeChar marks "=" with -1, and Decode uses that sign both to reject misplaced
 * padding and to shorten the result.
 */
#include "mail/CBase64Decoder.h"

#include <cstring>

int CBase64Decoder::DecodeChar(char character)
{
    if (character >= 'A' && character <= 'Z') return character - 'A';
    if (character >= 'a' && character <= 'z') return character - 'a' + 26;
    if (character >= '0' && character <= '9') return character - '0' + 52;
    if (character == '+') return 62;
    if (character == '/') return 63;
    if (character == '=') return -1;
    return 0;
}

uint8_t* CBase64Decoder::Decode(const char* text, int32_t* length)
{
    if (length != nullptr) *length = 0;
    if (text == nullptr) return nullptr;
    const size_t size = std::strlen(text);
    // A length of 0 passes: the loop is skipped and the one-byte buffer holds just the NUL.
    if (size % 4 != 0) return nullptr;
    // One more byte than the groups can fill, for the NUL after the last one.
    auto* out = new uint8_t[size / 4 * 3 + 1];
    size_t written = 0;
    int missing = 0;
    for (size_t i = 0; i < size; i += 4) {
        const int a = DecodeChar(text[i]);
        const int b = DecodeChar(text[i + 1]);
        const int c = DecodeChar(text[i + 2]);
        const int d = DecodeChar(text[i + 3]);
        // Padding belongs only at the end; inside the text it would leave unwritten bytes.
        const bool last = i + 4 == size;
        if (a < 0 || b < 0 || (c < 0 && d >= 0) || (!last && d < 0)) {
            delete[] out;
            return nullptr;
        }
        // For "TWE=" the values are 19, 22, 4 and -1: 19 * 4 + 1 gives 77, 6 * 16 + 1 gives 97,
        // and the third byte is not written.
        out[written] = static_cast<uint8_t>(a * 4 + (b >> 4));
        if (c >= 0) out[written + 1] = static_cast<uint8_t>((b & 15) * 16 + (c >> 2));
        if (d >= 0) out[written + 2] = static_cast<uint8_t>((c & 3) * 64 + d);
        // A full group is counted here; the padding of the last one is taken off after the loop,
        // so "TWE=" ends with 3 - 1 = 2 bytes.
        written += 3;
        missing = (c < 0 ? 1 : 0) + (d < 0 ? 1 : 0);
    }
    written -= static_cast<size_t>(missing);
    out[written] = 0;
    if (length != nullptr) *length = static_cast<int32_t>(written);
    return out;
}
