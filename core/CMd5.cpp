/*
 * Computes MD5 digests of byte sequences. Digest runs Transform over each 64-byte block, then over
 * a padded tail, and stores the 16 result bytes in digest, which HexDigest and ByteDigest hand out
 * in their two forms. The pointers they return lead to buffers that the next call on the same
 * object overwrites.
 */
#include "core/CMd5.h"

#include <cstring>

namespace {

constexpr uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

constexpr int kShifts[64] = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
    5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21,
};

// The shift must lie between 1 and 31, since shifting a 32-bit value by 32 is undefined; the
// amounts in kShifts run from 4 to 23.
uint32_t RotateLeft(uint32_t v, int s)
{
    return (v << s) | (v >> (32 - s));
}

// Putting the word together byte by byte gives the same value on any byte order and needs no
// alignment of the input.
uint32_t LoadLittle(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void StoreLittle(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

void Transform(uint32_t state[4], const uint8_t block[64])
{
    uint32_t m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = LoadLittle(block + i * 4);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    // The four rounds differ in their mixing function and message order.
    auto step = [&](uint32_t f, int i, int g) {
        // This sum needs the old a, so it is formed before the four registers move on by one
        // place.
        uint32_t rotated = RotateLeft(a + f + kSines[i] + m[g], kShifts[i]);
        a = d;
        d = c;
        c = b;
        b += rotated;
    };
    for (int i = 0; i < 16; ++i)
        step((b & c) | (~b & d), i, i);
    // The index picks the message word: step 16 takes word 1, step 17 word 6, and each round uses
    // all 16 words once.
    for (int i = 16; i < 32; ++i)
        step((d & b) | (~d & c), i, (5 * i + 1) % 16);
    for (int i = 32; i < 48; ++i)
        step(b ^ c ^ d, i, (3 * i + 5) % 16);
    for (int i = 48; i < 64; ++i)
        step(c ^ (b | ~d), i, (7 * i) % 16);
    // Adding to the old state chains the blocks, so they must be passed in order.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

CMd5::~CMd5() = default;

void CMd5::Digest(const uint8_t* bytes, size_t length)
{
    uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    size_t whole = length - length % 64;
    for (size_t at = 0; at < whole; at += 64)
        Transform(state, bytes + at);

    // Padding: 0x80, zeros, then the bit count as 64-bit little-endian.
    uint8_t tail[128] = {};
    size_t rest = length - whole;
    if (rest > 0)
        std::memcpy(tail, bytes + whole, rest);
    tail[rest] = 0x80;
    // The 0x80 byte and the 8-byte bit count need 9 bytes: a rest of 55 just fills one block, a
    // rest of 56 needs a second.
    size_t tailLength = rest < 56 ? 64 : 128;
    uint64_t bits = static_cast<uint64_t>(length) * 8;
    for (int i = 0; i < 8; ++i)
        tail[tailLength - 8 + i] = static_cast<uint8_t>(bits >> (8 * i));
    for (size_t at = 0; at < tailLength; at += 64)
        Transform(state, tail + at);

    // Each word is stored low byte first, so 0x67452301 would become 01 23 45 67.
    for (int i = 0; i < 4; ++i)
        StoreLittle(digest + i * 4, state[i]);
}

// The text ends at its first NUL and null counts as empty. The result is 32 capital hex digits,
// high half of each byte first.
const char* CMd5::HexDigest(const char* text)
{
    static const char kDigits[] = "0123456789ABCDEF";
    const char* source = text != nullptr ? text : "";
    Digest(reinterpret_cast<const uint8_t*>(source), std::strlen(source));
    for (int i = 0; i < 16; ++i) {
        hex[i * 2] = kDigits[digest[i] >> 4];
        hex[i * 2 + 1] = kDigits[digest[i] & 0x0F];
    }
    hex[32] = '\0';
    return hex;
}

// Takes the length from the caller, so the bytes may contain NULs; with a null text the length is
// ignored and the digest is that of empty input.
const uint8_t* CMd5::ByteDigest(const char* text, size_t length)
{
    Digest(reinterpret_cast<const uint8_t*>(text != nullptr ? text : ""), text != nullptr ? length : 0);
    return digest;
}
