// Salted, slow password hashes for stored account passwords: PBKDF2-HMAC-SHA256 with a random
// 16-byte salt. The stored text carries the method, the rounds and the salt, so that a later
// change of the rounds still verifies older hashes:
//     "pbkdf2-sha256$<rounds>$<salt, 32 hex digits>$<hash, 64 hex digits>"
#pragma once

#include <cstdint>
#include <string>

class CPasswordHash
{
public:
    // About 70 ms of one core of today's machines: a login stays within its 100 ms.
    static constexpr int32_t kDefaultRounds = 300000;
    static constexpr int32_t kMinimumRounds = 1000;   // stored texts with fewer are refused

    // The stored text for a password; empty when no random salt could be had.
    static std::string Hash(const char* password, int32_t rounds = kDefaultRounds);
    // True when the stored text is a hash of this method and the password matches it (compared
    // in constant time). Anything else, a clear-text password included, is refused.
    static bool Verify(const char* password, const char* stored);
    static bool IsHash(const char* stored);
    // True for a hash made with fewer rounds than today's: after a successful login it is
    // stored anew from the password.
    static bool IsWeak(const char* stored);
};
