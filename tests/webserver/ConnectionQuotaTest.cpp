// The web server's connection counts shared by its connection loops.
#include "webserver/core/CConnectionQuota.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ConnectionQuotaTest, RefusesPastTheTotalAndPastOneAddressesShare)
{
    // Room for one full address below half the capacity, then three more connections.
    const int32_t capacity = 2 * CConnectionQuota::kMaxPerAddress + 2;
    CConnectionQuota quota(static_cast<size_t>(capacity));
    uint32_t generation = 0;
    for (int i = 0; i < CConnectionQuota::kMaxPerAddress; ++i)
        ASSERT_TRUE(quota.Take("127.0.0.2", &generation)) << i;
    EXPECT_FALSE(quota.Take("127.0.0.2", &generation));   // that address is full
    int32_t others = 0;
    for (int i = 0; quota.Take("127.0.1." + std::to_string(i), &generation); ++i)
        ++others;
    EXPECT_EQ(capacity - CConnectionQuota::kMaxPerAddress, others);   // then the server is full
    EXPECT_EQ(capacity, quota.Open());

    // A released connection frees its slot for its own address and for the total.
    quota.Release("127.0.1.0", generation);
    EXPECT_TRUE(quota.Take("127.0.1.0", &generation));
    EXPECT_FALSE(quota.Take("127.0.0.5", &generation));
}

TEST(ConnectionQuotaTest, AddressesWithManyConnectionsLeaveTheUpperHalfToThoseWithFew)
{
    // The ring of 2,048 and 32 addresses holding 64 each: they end at half the ring.
    CConnectionQuota quota(2048);
    uint32_t generation = 0;
    int32_t held = 0;
    for (int address = 0; address < 32; ++address)
        for (int i = 0; i < CConnectionQuota::kMaxPerAddress; ++i)
            held += quota.Take("10.0.0." + std::to_string(address), &generation) ? 1 : 0;
    EXPECT_GE(held, 1024);
    EXPECT_LE(held, 1024 + 32 * CConnectionQuota::kFewPerAddress);
    // Everyone else still finds room, a few connections each.
    for (int address = 0; address < 100; ++address)
        for (int i = 0; i < CConnectionQuota::kFewPerAddress; ++i)
            ASSERT_TRUE(quota.Take("10.1.0." + std::to_string(address), &generation)) << address << " " << i;
    EXPECT_FALSE(quota.Take("10.1.0.0", &generation));   // past its few
    // Below half the ring, many from one address are fine again.
    CConnectionQuota quiet(2048);
    for (int i = 0; i < CConnectionQuota::kMaxPerAddress; ++i)
        ASSERT_TRUE(quiet.Take("10.2.0.1", &generation)) << i;
}

TEST(ConnectionQuotaTest, ConnectionsOfAnEarlierRunReleaseNothing)
{
    CConnectionQuota quota(4);
    uint32_t before = 0, after = 0;
    ASSERT_TRUE(quota.Take("127.0.0.2", &before));
    ASSERT_TRUE(quota.Take("127.0.0.2", &before));
    quota.Reset();
    EXPECT_EQ(0, quota.Open());
    ASSERT_TRUE(quota.Take("127.0.0.2", &after));
    EXPECT_NE(before, after);
    quota.Release("127.0.0.2", before);   // closed after the reset: the new run's count stays
    EXPECT_EQ(1, quota.Open());
    quota.Release("127.0.0.2", after);
    EXPECT_EQ(0, quota.Open());
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(quota.Take("127.0.0.2", &after)) << i;
}
