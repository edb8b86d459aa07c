// The web server's connection counts shared by its connection loops: each address's share
// shrinking as the ring fills, and room made on a full ring for a newcomer.
#include "webserver/core/CConnectionQuota.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
// A quota and the connections taken through it, as a loop would hold them.
struct Ring
{
    explicit Ring(size_t capacity) : quota(capacity) {}

    // True when a connection of `address` was counted; `makeRoom` is the one to close for it.
    bool Take(const std::string& address, CConnectionQuota::Place* makeRoom = nullptr)
    {
        CConnectionQuota::Place place{0, socket++, 0}, room;
        if (!quota.Take(address, &place, &generation, &room))
            return false;
        tickets[place.ticket] = address;
        if (makeRoom)
            *makeRoom = room;
        return true;
    }
    int TakeAll(const std::string& address, int wanted)
    {
        int taken = 0;
        while (taken < wanted && Take(address))
            ++taken;
        return taken;
    }
    static std::string Address(int i)
    {
        return "10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256);
    }

    CConnectionQuota quota;
    uint32_t generation = 0;
    int socket = 100;
    std::map<uint64_t, std::string> tickets;   // in the order taken
};
}

TEST(ConnectionQuotaTest, AnAddressesShareShrinksAsTheRingFillsButKeepsABrowsersFew)
{
    struct Case
    {
        int othersHolding;   // one connection each
        int share;
    } cases[] = {{0, 64}, {960, 64}, {1024, 60}, {1536, 30}, {1920, 8}, {2040, 8}, {2047, 1}};
    for (const Case& c : cases) {
        Ring ring(2048);
        for (int i = 0; i < c.othersHolding; ++i)
            ASSERT_TRUE(ring.Take(ring.Address(i))) << i;
        EXPECT_EQ(c.share, ring.TakeAll("127.0.0.2", CConnectionQuota::kMaxPerAddress + 1)) << c.othersHolding;
    }
}

TEST(ConnectionQuotaTest, AFullRingClosesTheLongestIdleConnectionOfTheBiggestHolderForANewcomer)
{
    // The ring of 2,048 filled by 144 addresses: 16 with 64 idle connections, 128 with eight.
    Ring ring(2048);
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(64, ring.TakeAll(ring.Address(i), 64)) << i;
    for (int i = 16; i < 144; ++i)
        ASSERT_EQ(8, ring.TakeAll(ring.Address(i), 8)) << i;
    ASSERT_EQ(2048, ring.quota.Open());
    EXPECT_FALSE(ring.Take(ring.Address(20)));   // at its share already

    CConnectionQuota::Place room;
    ASSERT_TRUE(ring.Take("127.0.0.2", &room));
    ASSERT_EQ(0, room.loop);
    const std::string& victim = ring.tickets.at(room.ticket);
    uint64_t oldestOfVictim = 0;
    for (const auto& [ticket, address] : ring.tickets)
        if (address == victim && oldestOfVictim == 0)
            oldestOfVictim = ticket;
    EXPECT_EQ(oldestOfVictim, room.ticket);
    int victimHeld = 0;
    for (const auto& [ticket, address] : ring.tickets)
        victimHeld += address == victim ? 1 : 0;
    EXPECT_EQ(64, victimHeld);
    // The chosen one is counted out at once; a request arriving on it is not answered.
    EXPECT_EQ(2048, ring.quota.Open());
    EXPECT_FALSE(ring.quota.Busy(ring.generation, room.ticket));
    ring.quota.Release(ring.generation, room.ticket);
    EXPECT_EQ(2048, ring.quota.Open());
    EXPECT_TRUE(ring.Take("127.0.0.2", &room));   // its next, as a browser opens several
    EXPECT_NE(-1, room.loop);
}

TEST(ConnectionQuotaTest, RoomIsMadeOnlyFromAnIdleConnectionOfAnAddressHoldingMoreThanTheNewcomerWould)
{
    Ring ring(8);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(ring.Take("10.0.0.1"));
    for (int i = 2; i <= 6; ++i)
        ASSERT_TRUE(ring.Take("10.0.0." + std::to_string(i)));
    // Each of the three is answering a request: none is idle.
    for (const auto& [ticket, address] : ring.tickets)
        if (address == "10.0.0.1")
            ASSERT_TRUE(ring.quota.Busy(ring.generation, ticket));
    EXPECT_FALSE(ring.Take("10.0.1.1"));
    // The last of them waits for its next request: it goes, though it is not the first taken.
    uint64_t last = 0;
    for (const auto& [ticket, address] : ring.tickets)
        last = address == "10.0.0.1" ? ticket : last;
    ring.quota.Idle(ring.generation, last);
    CConnectionQuota::Place room;
    ASSERT_TRUE(ring.Take("10.0.1.1", &room));
    EXPECT_EQ(last, room.ticket);
    ring.quota.Release(ring.generation, room.ticket);
    // Two against the newcomer's one after the take: that is not more.
    for (const auto& [ticket, address] : ring.tickets)
        if (address == "10.0.0.1" && ticket != last)
            ring.quota.Idle(ring.generation, ticket);
    EXPECT_FALSE(ring.Take("10.0.0.2"));
    // Eight addresses with one each: a newcomer finds no room.
    Ring ones(8);
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(ones.Take(ones.Address(i)));
    EXPECT_FALSE(ones.Take("127.0.0.2"));
}

TEST(ConnectionQuotaTest, ConnectionsOfAnEarlierRunReleaseNothing)
{
    CConnectionQuota quota(4);
    uint32_t before = 0, after = 0;
    CConnectionQuota::Place first{0, 10, 0}, second{0, 11, 0}, third{0, 12, 0}, room;
    ASSERT_TRUE(quota.Take("127.0.0.2", &first, &before, &room));
    ASSERT_TRUE(quota.Take("127.0.0.2", &second, &before, &room));
    quota.Reset();
    EXPECT_EQ(0, quota.Open());
    ASSERT_TRUE(quota.Take("127.0.0.2", &third, &after, &room));
    EXPECT_NE(before, after);
    quota.Release(before, first.ticket);   // closed after the reset: the new run's count stays
    EXPECT_EQ(1, quota.Open());
    quota.Release(after, third.ticket);
    EXPECT_EQ(0, quota.Open());
    for (int i = 0; i < 4; ++i) {
        CConnectionQuota::Place place{0, 20 + i, 0};
        EXPECT_TRUE(quota.Take("127.0.0.2", &place, &after, &room)) << i;
        EXPECT_EQ(-1, room.loop);
    }
}
