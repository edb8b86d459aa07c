// The web server's connection counts shared by its connection loops.
#include "webserver/core/CConnectionQuota.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ConnectionQuotaTest, RefusesPastTheTotalAndPastOneAddressesShare)
{
    CConnectionQuota quota(CConnectionQuota::kMaxPerAddress + 2);
    uint32_t generation = 0;
    for (int i = 0; i < CConnectionQuota::kMaxPerAddress; ++i)
        ASSERT_TRUE(quota.Take("127.0.0.2", &generation)) << i;
    EXPECT_FALSE(quota.Take("127.0.0.2", &generation));   // that address is full
    EXPECT_TRUE(quota.Take("127.0.0.3", &generation));
    EXPECT_TRUE(quota.Take("127.0.0.4", &generation));
    EXPECT_FALSE(quota.Take("127.0.0.5", &generation));   // the server is full
    EXPECT_EQ(CConnectionQuota::kMaxPerAddress + 2, quota.Open());

    // A released connection frees its slot for its own address and for the total.
    quota.Release("127.0.0.2", generation);
    EXPECT_TRUE(quota.Take("127.0.0.2", &generation));
    EXPECT_FALSE(quota.Take("127.0.0.5", &generation));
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
