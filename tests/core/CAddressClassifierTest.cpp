// The classifier of this machine's and local network's addresses, on addresses and names that
// resolve locally (numeric texts and "localhost"): nothing here connects anywhere.
#include "core/CAddressClassifier.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

TEST(AddressClassifierTest, LoopbackPrivateLinkLocalAndUniqueLocalAreInternal)
{
    struct Case
    {
        const char* address;
        bool internal;
    } cases[] = {
        {"127.0.0.1", true},       {"127.0.0.2", true},        {"127.255.255.254", true},
        {"10.0.0.1", true},        {"10.255.255.255", true},   {"172.16.0.1", true},
        {"172.31.255.255", true},  {"172.15.255.255", false},  {"172.32.0.1", false},
        {"192.168.1.1", true},     {"192.169.0.1", false},     {"169.254.169.254", true},
        {"100.64.0.1", true},      {"100.128.0.1", false},     {"0.0.0.0", true},
        {"224.0.0.1", true},       {"255.255.255.255", true},  {"8.8.8.8", false},
        {"93.184.216.34", false},  {"::1", true},              {"::", true},
        {"fe80::1", true},         {"febf::1", true},          {"fc00::1", true},
        {"fd12:3456::1", true},    {"ff02::1", true},          {"::ffff:127.0.0.1", true},
        {"::ffff:10.1.2.3", true}, {"::ffff:8.8.8.8", false},  {"2001:4860:4860::8888", false},
        {"2a00:1450::1", false},   {"not an address", false},  {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.internal, CAddressClassifier::IsInternalText(c.address)) << c.address;

    // The same judgement on binary socket addresses, where the family field decides which
    // structure is read.
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    ::inet_pton(AF_INET, "169.254.169.254", &v4.sin_addr);
    EXPECT_TRUE(CAddressClassifier::IsInternal(reinterpret_cast<const sockaddr*>(&v4)));
    EXPECT_EQ("169.254.169.254", CAddressClassifier::Text(reinterpret_cast<const sockaddr*>(&v4)));
    ::inet_pton(AF_INET, "1.1.1.1", &v4.sin_addr);
    EXPECT_FALSE(CAddressClassifier::IsInternal(reinterpret_cast<const sockaddr*>(&v4)));
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    ::inet_pton(AF_INET6, "fd00::5", &v6.sin6_addr);
    EXPECT_TRUE(CAddressClassifier::IsInternal(reinterpret_cast<const sockaddr*>(&v6)));
    // A null address counts as internal, the opposite of unreadable text above, so a caller that
    // refuses internal addresses refuses this one too.
    EXPECT_TRUE(CAddressClassifier::IsInternal(nullptr));
}

TEST(AddressClassifierTest, NamesAreJudgedByWhatTheyResolveTo)
{
    EXPECT_TRUE(CAddressClassifier::ResolvesInternal("localhost"));
    EXPECT_TRUE(CAddressClassifier::ResolvesInternal("127.0.0.2"));
    // The brackets that a URL puts round an IPv6 address are accepted.
    EXPECT_TRUE(CAddressClassifier::ResolvesInternal("[::1]"));
    EXPECT_FALSE(CAddressClassifier::ResolvesInternal("8.8.8.8"));
    const auto addresses = CAddressClassifier::Resolve("127.0.0.1");
    // A numeric address must come back once, not once for each socket type.
    ASSERT_EQ(1u, addresses.size());
    EXPECT_EQ("127.0.0.1", addresses[0]);
    EXPECT_TRUE(CAddressClassifier::Resolve("").empty());
}

// An address written with the trailing dot of a full name is that address: the checks see it
// as such, and no name look-up is asked about it.
TEST(AddressClassifierTest, AnAddressWithATrailingDotIsTheAddress)
{
    const struct
    {
        const char* host;
        const char* numeric;
    } cases[] = {
        {"127.0.0.1.", "127.0.0.1"}, {"127.1.", "127.0.0.1"},     {"0x7f.0.0.1.", "127.0.0.1"},
        {"10.0.0.1.", "10.0.0.1"},   {"127.0.0.1", "127.0.0.1"},   {"example.org.", "example.org."},
        {"127.0.0.1..", "127.0.0.1.."}, {".", "."},                {"[::1]", "[::1]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.numeric, CAddressClassifier::NumericHost(c.host)) << c.host;
    EXPECT_TRUE(CAddressClassifier::ResolvesInternal("127.0.0.1."));
    EXPECT_EQ(std::vector<std::string>{"127.0.0.1"}, CAddressClassifier::Resolve("127.1."));
}
