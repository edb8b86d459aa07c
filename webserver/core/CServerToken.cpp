/*
 * Makes and checks tokens that carry their own proof. Issue writes the second and the signature
 * from Sign as hex; Verify turns the hex back into bytes, checks the age and calls Sign again with
 * the second it read. The key and the epoch are set in the constructor and only read afterwards,
 * so the const methods need no lock.
 */
#include "webserver/core/CServerToken.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

CServerToken::CServerToken() : epoch(Clock::now())
{
    // Without a secret key every token could be forged: better no server than that.
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) {
        std::fprintf(stderr, "tovix: the random generator gave no key for the web server's login tokens\n");
        std::abort();
    }
}

uint32_t CServerToken::SecondOf(Clock::time_point now) const
{
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(now - epoch).count());
}

CServerToken::Signature CServerToken::Sign(uint32_t second, const std::string& boundTo) const
{
    // Four big-endian bytes, whatever the second: the fixed width keeps it from running into
    // boundTo.
    std::string message(4, '\0');
    for (int i = 0; i < 4; ++i)
        message[i] = static_cast<char>(second >> (24 - 8 * i));
    message += boundTo;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
         message.size(), digest, &length);
    Signature signature{};
    std::memcpy(signature.data(), digest, signature.size());
    return signature;
}

std::string CServerToken::Issue(const std::string& boundTo, Clock::time_point now) const
{
    const uint32_t second = SecondOf(now);
    const Signature signature = Sign(second, boundTo);
    char text[2 * (4 + kSignatureBytes) + 1];
    int at = std::snprintf(text, sizeof text, "%08x", second);
    for (unsigned char byte : signature)
        at += std::snprintf(text + at, sizeof text - static_cast<size_t>(at), "%02x", byte);
    return text;
}

bool CServerToken::Verify(const std::string& token, const std::string& boundTo, Clock::time_point now) const
{
    // A time before the epoch would give a negative count, which wraps to a huge second.
    if (token.size() != 2 * (4 + kSignatureBytes) || now < epoch)
        return false;
    unsigned char bytes[4 + kSignatureBytes];
    for (size_t i = 0; i < sizeof bytes; ++i) {
        unsigned int byte = 0;
        const char pair[3] = {token[2 * i], token[2 * i + 1], 0};
        // sscanf alone would also accept a sign or a blank, as in "+5".
        if (!std::isxdigit(static_cast<unsigned char>(pair[0])) || !std::isxdigit(static_cast<unsigned char>(pair[1])) ||
            std::sscanf(pair, "%2x", &byte) != 1)
            return false;
        bytes[i] = static_cast<unsigned char>(byte);
    }
    const uint32_t second = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    const uint32_t current = SecondOf(now);
    // The first test keeps the unsigned subtraction from wrapping. With a lifetime of 600, a token
    // of second 100 holds at second 700 and fails at 701.
    if (second > current || current - second > static_cast<uint32_t>(kLifetime.count()))
        return false;
    const Signature expected = Sign(second, boundTo);
    // Takes the same time wherever the first difference lies, so the timing tells nothing about
    // the expected bytes.
    return CRYPTO_memcmp(expected.data(), bytes + 4, expected.size()) == 0;
}
