/*
 * Makes and checks stored password texts. Hash draws a salt, runs Derive and joins the parts as
 * text; Verify takes such a text apart with Parse and runs Derive again with the salt and rounds
 * found there. IsHash, IsWeak and Verify share Parse, so they agree on which texts count as
 * hashes.
 */
#include "core/CPasswordHash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace
{
constexpr std::string_view kMethod = "pbkdf2-sha256";
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
constexpr int32_t kMaximumRounds = 10000000;

std::string Hex(const unsigned char* bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// Reverses Hex, accepting lower-case digits only. On failure the bytes decoded so far stay in the
// vector, so its content counts only after true.
bool FromHex(std::string_view text, std::vector<unsigned char>& bytes)
{
    if (text.size() % 2 != 0)
        return false;
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    bytes.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = value(text[i]), low = value(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        // For example 'a' and '7' give 10 * 16 + 7 = 167.
        bytes.push_back(static_cast<unsigned char>(high * 16 + low));
    }
    return true;
}

bool Derive(const char* password, const unsigned char* salt, size_t saltBytes, int32_t rounds,
            unsigned char* out)
{
    const char* text = password ? password : "";
    return PKCS5_PBKDF2_HMAC(text, int(std::strlen(text)), salt, int(saltBytes), rounds, EVP_sha256(), kHashBytes,
                             out) == 1;
}

struct Parsed
{
    int32_t rounds = 0;
    std::vector<unsigned char> salt;
    std::vector<unsigned char> hash;
};

bool Parse(const char* stored, Parsed& parsed)
{
    if (!stored)
        return false;
    std::string_view text(stored);
    // Cuts off the part before the next '$' and leaves the rest in text; false when there is no
    // further '$'.
    auto take = [&text](std::string_view& part) {
        const size_t end = text.find('$');
        part = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        return end != std::string_view::npos;
    };
    std::string_view method, rounds, salt, hash;
    if (!take(method) || method != kMethod || !take(rounds) || !take(salt))
        return false;
    hash = text;
    // Nine digits at most keep the number within int32_t, and the digit check refuses signs and
    // blanks that strtol would accept.
    if (rounds.empty() || rounds.size() > 9 || rounds.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    parsed.rounds = int32_t(std::strtol(std::string(rounds).c_str(), nullptr, 10));
    // The salt may differ in length from the 16 bytes Hash uses, but the hash must be exactly 32,
    // because Verify compares that many bytes.
    return parsed.rounds >= CPasswordHash::kMinimumRounds && parsed.rounds <= kMaximumRounds &&
           FromHex(salt, parsed.salt) && parsed.salt.size() >= 8 && FromHex(hash, parsed.hash) &&
           parsed.hash.size() == kHashBytes;
}
}

std::string CPasswordHash::Hash(const char* password, int32_t rounds)
{
    // Rounds out of range are replaced, not clamped: 500 becomes 300000. Parse would refuse a text
    // written with them.
    if (rounds < kMinimumRounds || rounds > kMaximumRounds)
        rounds = kDefaultRounds;
    unsigned char salt[kSaltBytes];
    unsigned char hash[kHashBytes];
    if (RAND_bytes(salt, kSaltBytes) != 1 || !Derive(password, salt, kSaltBytes, rounds, hash))
        return {};
    return std::string(kMethod) + "$" + std::to_string(rounds) + "$" + Hex(salt, kSaltBytes) + "$" +
           Hex(hash, kHashBytes);
}

bool CPasswordHash::IsHash(const char* stored)
{
    Parsed parsed;
    return Parse(stored, parsed);
}

bool CPasswordHash::IsWeak(const char* stored)
{
    Parsed parsed;
    // A text that is no hash at all also gives false; IsHash tells it from one with enough rounds.
    return Parse(stored, parsed) && parsed.rounds < kDefaultRounds;
}

bool CPasswordHash::Verify(const char* password, const char* stored)
{
    Parsed parsed;
    if (!Parse(stored, parsed))
        return false;
    unsigned char hash[kHashBytes];
    if (!Derive(password, parsed.salt.data(), parsed.salt.size(), parsed.rounds, hash))
        return false;
    return CRYPTO_memcmp(hash, parsed.hash.data(), kHashBytes) == 0;
}
