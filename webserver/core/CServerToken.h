// The server token of a login: the second it was issued and a signature over that second and
// what it is bound to (the client's address and the cookie it was given with), made with a key
// this server draws at random when it starts. A token is checked by signing again, without a
// table: asking for tokens takes no session slot, so no number of clients asking for them can
// push a login under way out, and only a successful login takes a slot. A token is good for
// kLifetime after it was issued, only at its address and with its cookie, and with no other
// server (nor the same one started again). Safe to use from several threads at once.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

class CServerToken
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kLifetime{10 * 60};

    CServerToken();

    // 32 lower-case hexadecimal digits: the issue second and 96 bits of signature.
    std::string Issue(const std::string& boundTo, Clock::time_point now = Clock::now()) const;
    // The token was issued by this server for exactly `boundTo`, at most kLifetime ago.
    bool Verify(const std::string& token, const std::string& boundTo, Clock::time_point now = Clock::now()) const;

private:
    static constexpr size_t kSignatureBytes = 12;
    using Signature = std::array<unsigned char, kSignatureBytes>;

    // The second (counted from the key's drawing) that `now` falls in.
    uint32_t SecondOf(Clock::time_point now) const;
    Signature Sign(uint32_t second, const std::string& boundTo) const;

    std::array<unsigned char, 32> key{};
    Clock::time_point epoch;
};
