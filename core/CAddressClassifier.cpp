/*
 * Decides whether an address belongs to this machine or its local network, and turns host names
 * into numeric addresses for that test. Socket addresses and address texts end in the same two
 * range checks, and the IPv6 one hands embedded IPv4 back to the IPv4 one. Resolve runs the host
 * through NumericHost before the look-up, and ResolvesInternal puts the resulting texts through
 * IsInternalText. No state is kept between calls.
 */
#include "core/CAddressClassifier.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
bool IsInternalV4(uint32_t address)   // host order
{
    const uint32_t first = address >> 24;
    return first == 0 || first == 10 || first == 127 ||   // unspecified, private, loopback
           (address & 0xFFF00000u) == 0xAC100000u ||      // 172.16/12
           (address & 0xFFFF0000u) == 0xC0A80000u ||      // 192.168/16
           (address & 0xFFFF0000u) == 0xA9FE0000u ||      // 169.254/16 link-local
           (address & 0xFFC00000u) == 0x64400000u ||      // 100.64/10 shared
           first >= 224;                                  // multicast and reserved
}

bool IsInternalV6(const in6_addr& address)
{
    const uint8_t* b = address.s6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&address) || IN6_IS_ADDR_V4COMPAT(&address)) {
        uint32_t v4 = 0;
        std::memcpy(&v4, b + 12, 4);
        return IsInternalV4(ntohl(v4));
    }
    return IN6_IS_ADDR_UNSPECIFIED(&address) || IN6_IS_ADDR_LOOPBACK(&address) ||
           (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) ||   // fe80::/10 link-local
           (b[0] & 0xFE) == 0xFC ||                      // fc00::/7 unique-local
           (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0) ||    // fec0::/10 old site-local
           b[0] == 0xFF;                                 // multicast
}
}

bool CAddressClassifier::IsInternal(const sockaddr* address)
{
    // A missing address counts as internal, as does an unknown family below.
    if (!address)
        return true;
    if (address->sa_family == AF_INET)
        return IsInternalV4(ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr));
    if (address->sa_family == AF_INET6)
        return IsInternalV6(reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
    return true;   // no other family reaches the web
}

bool CAddressClassifier::IsInternalText(const std::string& numeric)
{
    in_addr v4{};
    if (::inet_pton(AF_INET, numeric.c_str(), &v4) == 1)
        return IsInternalV4(ntohl(v4.s_addr));
    in6_addr v6{};
    return ::inet_pton(AF_INET6, numeric.c_str(), &v6) == 1 && IsInternalV6(v6);
}

std::string CAddressClassifier::Text(const sockaddr* address)
{
    char text[INET6_ADDRSTRLEN] = "";
    if (address && address->sa_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    else if (address && address->sa_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
    return text;
}

std::string CAddressClassifier::NumericHost(const std::string& host)
{
    if (host.size() < 2 || host.back() != '.')
        return host;
    // inet_aton takes the forms getaddrinfo reads as numbers ("127.1", "0x7f.0.0.1").
    in_addr v4{};
    if (::inet_aton(host.substr(0, host.size() - 1).c_str(), &v4) == 0)
        return host;
    char text[INET_ADDRSTRLEN] = "";
    ::inet_ntop(AF_INET, &v4, text, sizeof text);
    return text;
}

std::vector<std::string> CAddressClassifier::Resolve(const std::string& host)
{
    std::vector<std::string> addresses;
    std::string name = NumericHost(host);
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);   // an IPv6 literal as URLs write it
    addrinfo hints{};
    // Naming one socket type keeps getaddrinfo from listing an address once per type; the zeroed
    // family asks for both IPv4 and IPv6.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (name.empty() || ::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0)
        return addresses;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        const std::string text = Text(a->ai_addr);
        if (!text.empty() && std::find(addresses.begin(), addresses.end(), text) == addresses.end())
            addresses.push_back(text);
    }
    ::freeaddrinfo(found);
    return addresses;
}

bool CAddressClassifier::ResolvesInternal(const std::string& host)
{
    // One internal address among several is enough. A name that does not resolve gives an empty
    // list and so false.
    const std::vector<std::string> addresses = Resolve(host);
    return std::any_of(addresses.begin(), addresses.end(), [](const std::string& a) { return IsInternalText(a); });
}
