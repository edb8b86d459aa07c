// Dropping one object's pending bus messages: the others stay, in order, also when the
// pending stretch wraps around the end of the ring.
#include "core/CControler.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class Collector : public CRootObject
{
public:
    bool HandleMessage(int32_t code, BusWord, BusWord, BusWord) override
    {
        codes.push_back(code);
        return true;
    }
    std::vector<int32_t> codes;
};

TEST(BusDropPending, KeepsOtherMessagesInOrderAcrossTheRingsEnd)
{
    CControler bus;
    Collector collector;
    bus.AddListener(&collector);
    // Move the read position close to the end of the ring.
    for (int i = 0; i < CControler::kRingSize - 3; ++i) ASSERT_TRUE(bus.Post(1, 0, 0, 0));
    for (int i = 0; i < CControler::kRingSize - 3; ++i) bus.DispatchOne();
    collector.codes.clear();

    const BusWord mine = 0x1234;
    std::vector<int32_t> expected;
    for (int32_t code = 100; code < 110; ++code) {
        const bool dropped = code % 3 == 0;
        ASSERT_TRUE(bus.Post(code, 0, 0, dropped ? mine : 0));
        if (!dropped) expected.push_back(code);
    }
    EXPECT_EQ(bus.DropPendingFor(mine), 3);
    EXPECT_EQ(bus.DropPendingFor(mine), 0);
    ASSERT_TRUE(bus.Post(200, 0, 0, 0));   // the ring goes on after the kept messages
    expected.push_back(200);
    while (bus.HasPending()) bus.DispatchOne();
    EXPECT_EQ(collector.codes, expected);

    // Everything pending dropped: the ring is empty and usable.
    bus.Post(300, 0, 0, mine);
    EXPECT_EQ(bus.DropPendingFor(mine), 1);
    EXPECT_FALSE(bus.HasPending());
    bus.Post(301, 0, 0, 0);
    bus.DispatchOne();
    EXPECT_EQ(collector.codes.back(), 301);
    bus.RemoveListener(&collector);
}

}  // namespace
