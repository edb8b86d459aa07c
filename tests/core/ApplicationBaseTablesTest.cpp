/*
 * Checks two tables of 32 slots: one keeps an integer per name, the other keeps message targets
 * with three words each. The name tests go from single calls to a race between eight storing
 * threads and a reader. The broadcast tests let several recorders write into one shared log, so
 * that a single comparison covers both the words and the order of delivery.
 */
#include "core/CBroadcastTable.h"
#include "core/CNameCounterTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(NameCounterTableTest, NamesCompareExactlyAndValuesAreReplaced)
{
    CNameCounterTable table(nullptr);
    EXPECT_TRUE(table.SetNamedValue(new CStringObject("X"), 1));
    // Storing 0 must succeed like any other value, yet a later read cannot tell it from an absent
    // name, which also reads as 0.
    EXPECT_TRUE(table.SetNamedValue(new CStringObject("X"), 0));
    EXPECT_EQ(table.GetNamedValue(new CStringObject("X")), 0);
    EXPECT_TRUE(table.SetNamedValue(new CStringObject("USwitchableVisualSortView"), 5));
    EXPECT_EQ(table.GetNamedValue(new CStringObject("USwitchableVisualSortView")), 5);
    EXPECT_EQ(table.GetNamedValue(new CStringObject("uswitchablevisualsortview")), 0);
    EXPECT_EQ(table.GetNamedValue(new CStringObject("absent")), 0);
    EXPECT_FALSE(table.SetNamedValue(nullptr, 3));
    EXPECT_EQ(table.GetNamedValue(nullptr), 0);
}

TEST(NameCounterTableTest, HoldsThirtyTwoNamesAndRefusesMore)
{
    CNameCounterTable table(nullptr);
    // The names v0 to v31 take all 32 slots; only a name that is already there can be stored after
    // this.
    for (int i = 0; i < 32; ++i) ASSERT_TRUE(table.SetNamedValue(new CStringObject(("v" + std::to_string(i)).c_str()), i));
    EXPECT_FALSE(table.SetNamedValue(new CStringObject("one more"), 1));
    EXPECT_EQ(table.GetNamedValue(new CStringObject("one more")), 0);
    EXPECT_TRUE(table.SetNamedValue(new CStringObject("v31"), 100));   // an existing name still updates
    EXPECT_EQ(table.GetNamedValue(new CStringObject("v31")), 100);
}

TEST(NameCounterTableTest, WorkersStoringNamesAtOnceEachGetASlotWhileAReaderLooks)
{
    constexpr int kWorkers = 8;
    for (int round = 0; round < 50; ++round) {
        // A new table each round, so that all eight names are first-time stores again and the race
        // for free slots is run 50 times.
        CNameCounterTable table(nullptr);
        std::atomic<int> ready{0};
        std::atomic<bool> done{false};
        // The reader asks for every name while they are stored: a name seen before its
        // counter must not be read through a missing counter.
        std::thread reader([&] {
            while (!done.load())
                for (int w = 0; w < kWorkers; ++w)
                    table.GetNamedValue(new CStringObject(("worker" + std::to_string(w)).c_str()));
        });
        std::vector<std::thread> workers;
        for (int w = 0; w < kWorkers; ++w)
            workers.emplace_back([&, w] {
                // Each worker counts itself in and spins until all eight are there, so that the
                // stores start as close together as possible.
                ++ready;
                while (ready.load() < kWorkers) {
                }
                // The value is w + 1 because 0 is what a missing name reads as: worker0 stores 1,
                // and a lost entry shows.
                EXPECT_TRUE(table.SetNamedValue(new CStringObject(("worker" + std::to_string(w)).c_str()), w + 1));
            });
        for (std::thread& t : workers)
            t.join();
        done = true;
        reader.join();
        for (int w = 0; w < kWorkers; ++w)
            ASSERT_EQ(table.GetNamedValue(new CStringObject(("worker" + std::to_string(w)).c_str())), w + 1)
                << "round " << round << ": two workers took one slot";
    }
}

// Writes its id and the message into a log it does not own; log must be set before the first
// message, as it is used without a check.
struct Recorder : CRootObject {
    std::vector<std::vector<BusWord>>* log = nullptr;
    int id = 0;
    bool HandleMessage(int32_t code, BusWord w1, BusWord w2, BusWord w3) override
    {
        log->push_back({id, code, w1, w2, w3});
        return true;
    }
};

TEST(BroadcastTableTest, SendsEachRegistrationItsOwnWordsExceptTheExcludedTarget)
{
    std::vector<std::vector<BusWord>> log;
    Recorder a, b;
    a.log = b.log = &log;
    a.id = 1;
    b.id = 2;
    CBroadcastTable table;
    ASSERT_TRUE(table.Add(&a, 10, 11, 12));
    ASSERT_TRUE(table.Add(&b, 20, 21, 22));
    ASSERT_TRUE(table.Add(&a, 30, 31, 32));
    EXPECT_EQ(table.Broadcast(nullptr), 0);
    // The three words given to Add arrive as code, word1 and word2, with 0 as word3. Recorder a is
    // registered twice and is called twice, in slot order.
    const std::vector<std::vector<BusWord>> all = {{1, 10, 11, 12, 0}, {2, 20, 21, 22, 0}, {1, 30, 31, 32, 0}};
    EXPECT_EQ(log, all);

    log.clear();
    // Excluding a skips both of its registrations, not just the first.
    table.Broadcast(&a);
    EXPECT_EQ(log, (std::vector<std::vector<BusWord>>{{2, 20, 21, 22, 0}}));

    log.clear();
    EXPECT_TRUE(table.Remove(&a));   // the first registration of a only
    table.Broadcast(nullptr);
    EXPECT_EQ(log, (std::vector<std::vector<BusWord>>{{2, 20, 21, 22, 0}, {1, 30, 31, 32, 0}}));
    EXPECT_TRUE(table.Remove(&a));
    EXPECT_FALSE(table.Remove(&a));
}

TEST(BroadcastTableTest, ThirtyTwoSlotsThenRefusesUntilOneIsFreed)
{
    Recorder target;
    CBroadcastTable table;
    // One target may fill the table, since slots are counted by registration and not by object.
    for (int i = 0; i < 32; ++i) ASSERT_TRUE(table.Add(&target, i, 0, 0));
    EXPECT_FALSE(table.Add(&target, 99, 0, 0));
    EXPECT_TRUE(table.Remove(&target));
    EXPECT_TRUE(table.Add(&target, 99, 0, 0));
}

}  // namespace
