// MD5 digest (RFC 1321) of a NUL-terminated text as 32 upper-case hexadecimal characters.
// The catalogue keeps these digests of paths, so the output form must not change.
#pragma once

#include <cstddef>
#include <cstdint>

class CMd5
{
public:
    CMd5() = default;
    virtual ~CMd5();

    // The digest of the text's bytes (without its NUL). The returned text lives in this
    // object and is overwritten by the next digest.
    const char* HexDigest(const char* text);
    // The 16 digest bytes of `length` bytes of text (the bytes HexDigest writes in hexadecimal),
    // for a caller that compares digests without their text. They live in this object as above.
    const uint8_t* ByteDigest(const char* text, size_t length);

private:
    void Digest(const uint8_t* bytes, size_t length);

    uint8_t digest[16] = {};
    uint32_t terminator = 0;   // ends the digest bytes
    char hex[33] = {};
};
