// Which network addresses belong to this machine or its local network: loopback, private
// (10/8, 172.16/12, 192.168/16, 100.64/10 shared), link-local (169.254/16 with the cloud
// metadata service, fe80::/10), unique-local IPv6 (fc00::/7), unspecified and multicast, also
// as IPv4 inside IPv6. A fetch on behalf of a web page must not reach them: the page could
// make this program read what only this machine may see.
#pragma once

#include <string>
#include <vector>

struct sockaddr;

class CAddressClassifier
{
public:
    // True for an address of this machine or its local network.
    static bool IsInternal(const sockaddr* address);
    // The same for a numeric address text ("10.0.0.1", "fe80::1"); false for anything else.
    static bool IsInternalText(const std::string& numeric);
    // The host as the address it writes: an IPv4 address with the trailing dot of a fully
    // qualified name ("127.0.0.1.", also "127.1.") is that address ("127.0.0.1"), so that
    // address checks see it and no name look-up is asked about it. Anything else unchanged.
    static std::string NumericHost(const std::string& host);
    // The numeric addresses a host name (or address text) resolves to; empty when none.
    static std::vector<std::string> Resolve(const std::string& host);
    // True when any address the name resolves to is internal.
    static bool ResolvesInternal(const std::string& host);
    // The numeric text of an IPv4 or IPv6 socket address ("" for other families).
    static std::string Text(const sockaddr* address);
};
