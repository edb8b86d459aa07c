// The message bus: delivery order, one message per tick, posts from several threads, a full
// ring that refuses, listener and timer-client registration, and an object destroyed while
// still registered. The objects of a test are declared before its bus: the bus goes first, so
// that none of them goes while a slot still holds it.
#include "core/CControler.h"
#include "core/ApplicationGlobals.h"
#include "core/BusCodes.h"
#include "core/CBoundedCounter.h"
#include "core/CInt64Range.h"
#include "core/CStringObject.h"
#include "core/LifetimeFault.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {
struct Counted;
}
template <>
struct bus::Payload<7> : bus::Carries<Counted, bus::kTaken> {};

namespace {

struct Message {
    int32_t code;
    BusWord word1, word2, word3;
};

// A code of the tests' own whose object counts how often it was freed.
struct Counted {
    explicit Counted(int* freed) : freed(freed) {}
    ~Counted() { ++*freed; }
    int* freed;
};
constexpr int32_t kCountedCode = 7;

class Recorder : public CRootObject
{
public:
    explicit Recorder(int32_t takes = -2) : takes(takes) {}
    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override
    {
        received.push_back({code, word1, word2, word3});
        return code == takes;
    }
    void OnTick() override { ++ticks; }

    int32_t takes;
    std::vector<Message> received;
    int ticks = 0;
};

TEST(CControler, TheFirstListenerThatTakesAMessageEndsItsDelivery)
{
    Recorder first, second(16), third;
    CControler bus;
    bus.AddListener(&first);
    bus.AddListener(&second);
    bus.AddListener(&third);
    bus.AddListener(&second);  // already registered before the first free slot
    EXPECT_EQ(bus.GetListenerCount(), 3);

    EXPECT_TRUE(bus.Send(16, 1, 2, 3));
    EXPECT_FALSE(bus.Send(17, 4, 5, 6));
    ASSERT_EQ(first.received.size(), 2u);
    EXPECT_EQ(second.received.size(), 2u);
    ASSERT_EQ(third.received.size(), 1u) << "16 never reaches the third listener";
    EXPECT_EQ(third.received[0].code, 17);
    EXPECT_EQ(first.received[0].word3, 3);

    Recorder stranger;
    bus.RemoveListener(&stranger);
    EXPECT_EQ(bus.GetListenerCount(), 3);
    bus.RemoveListener(&second);
    bus.RemoveListener(&second);
    EXPECT_EQ(bus.GetListenerCount(), 2);
}

TEST(CControler, PostedMessagesArriveOnePerTickInOrder)
{
    Recorder listener, client;
    CControler bus;
    bus.AddListener(&listener);
    bus.AddTimerClient(&client);
    EXPECT_TRUE(bus.Post(100, 1, 0, 0));
    EXPECT_TRUE(bus.Post(101, 2, 0, 0));
    EXPECT_TRUE(listener.received.empty()) << "posting delivers nothing";
    bus.PumpTimerTick();
    ASSERT_EQ(listener.received.size(), 1u);
    EXPECT_EQ(listener.received[0].code, 100);
    EXPECT_EQ(client.ticks, 1);
    bus.PumpTimerTick();
    ASSERT_EQ(listener.received.size(), 2u);
    EXPECT_EQ(listener.received[1].code, 101);
    EXPECT_FALSE(bus.HasPending());
    bus.PumpTimerTick();
    EXPECT_EQ(listener.received.size(), 2u);
    EXPECT_EQ(client.ticks, 3);

    for (int i = 0; i < 5; ++i)
        bus.Post(200 + i, 0, 0, 0);
    bus.Send(-1, 0, 0, 0);  // drops what is pending
    EXPECT_FALSE(bus.HasPending());
    bus.PumpTimerTick();
    EXPECT_EQ(listener.received.size(), 2u);

    bus.RemoveTimerClient(&client);
    EXPECT_FALSE(bus.HasTimerClients());
}

TEST(CControler, AFullRingRefusesInsteadOfOverwriting)
{
    Recorder listener;
    CControler bus;
    bus.AddListener(&listener);
    for (int i = 0; i < CControler::kRingSize; ++i)
        ASSERT_TRUE(bus.Post(i, 0, 0, 0));
    EXPECT_TRUE(bus.HasPending());
    EXPECT_FALSE(bus.Post(99999, 0, 0, 0)) << "the 2049th unread message is refused";
    bus.PumpTimerTick();
    EXPECT_TRUE(bus.Post(5000, 0, 0, 0)) << "a delivery frees one place";
    while (bus.HasPending())
        bus.PumpTimerTick();
    ASSERT_EQ(listener.received.size(), size_t(CControler::kRingSize) + 1);
    for (int i = 0; i < CControler::kRingSize; ++i)
        ASSERT_EQ(listener.received[static_cast<size_t>(i)].code, i);
    EXPECT_EQ(listener.received.back().code, 5000);
}

// A handed-over object travels with the message; one that the bus cannot take is freed by the
// sender, and without a bus at all too. A sent object that no listener takes is freed as well;
// the listener that takes one owns it through bus::Take.
TEST(CControler, AnOwnedObjectThatTheBusRefusesIsFreedBySender)
{
    CControler bus;
    CControler* const before = g_controler;
    g_controler = &bus;
    int freed = 0;
    EXPECT_TRUE(bus::Post<kCountedCode>(1, 2, std::make_unique<Counted>(&freed)));
    EXPECT_EQ(freed, 0) << "the listener frees what it takes";
    Recorder reader;
    bus.AddListener(&reader);
    bus.PumpTimerTick();
    ASSERT_EQ(reader.received.size(), 1u);
    bus::Take<kCountedCode>(reader.received[0].word3).reset();
    EXPECT_EQ(freed, 1);

    EXPECT_FALSE(bus::Send<kCountedCode>(0, 0, std::make_unique<Counted>(&freed))) << "the reader does not take it";
    EXPECT_EQ(freed, 2);
    Recorder taker(kCountedCode);
    bus.RemoveListener(&reader);
    bus.AddListener(&taker);
    EXPECT_TRUE(bus::Send<kCountedCode>(0, 0, std::make_unique<Counted>(&freed)));
    EXPECT_EQ(freed, 2);
    bus::Take<kCountedCode>(taker.received.back().word3).reset();
    EXPECT_EQ(freed, 3);
    bus.RemoveListener(&taker);

    while (bus.Post(8, 0, 0, 0)) {
    }
    EXPECT_FALSE(bus::Post<kCountedCode>(0, 0, std::make_unique<Counted>(&freed)));
    EXPECT_EQ(freed, 4);
    g_controler = nullptr;
    EXPECT_FALSE(bus::Post<kCountedCode>(0, 0, std::make_unique<Counted>(&freed)));
    EXPECT_FALSE(bus::Send<kCountedCode>(0, 0, std::make_unique<Counted>(&freed)));
    EXPECT_EQ(freed, 6);
    g_controler = before;
}

// What a message may carry is settled when it is written: an object of another type, a bare
// pointer to a taken object, an object on a code that carries none, or a lent object posted
// for later does not compile.
template <int32_t Code, typename Object>
concept Postable = requires(Object object) { bus::Post<Code>(0, 0, std::move(object)); };
template <int32_t Code, typename Object>
concept Sendable = requires(Object object) { bus::Send<Code>(0, 0, std::move(object)); };
static_assert(Postable<bus::kAlert, std::unique_ptr<CStringObject>>);
static_assert(!Postable<bus::kAlert, std::unique_ptr<CInt64Range>>);
static_assert(!Postable<bus::kAlert, CStringObject*>);
static_assert(!Postable<bus::kRedraw, std::unique_ptr<CStringObject>>);
static_assert(!Postable<bus::kImageShown, std::unique_ptr<CStringObject>>);
static_assert(Postable<bus::kGridShowImage, std::unique_ptr<CInt64Range>>);
static_assert(!Postable<bus::kGridShowImage, std::unique_ptr<CPtrList>>);
static_assert(Sendable<bus::kCategoriesBusyQuery, CBoundedCounter*>);
static_assert(!Sendable<bus::kCategoriesBusyQuery, CInt64Range*>);
static_assert(!Sendable<bus::kStripFocusImage, CInt64Range*>);
static_assert(std::is_same_v<decltype(bus::Take<bus::kSearchReveal>(0)), std::unique_ptr<CInt64Range>>);
static_assert(std::is_same_v<decltype(bus::Take<bus::kImageShown>(0)), ImageInfoNotice*>);

TEST(CControler, PostsFromFourThreadsAllArriveEachInItsOrder)
{
    Recorder listener;
    CControler bus;
    bus.AddListener(&listener);
    constexpr int kThreads = 4;
    constexpr int kEach = 750;  // 3000 in all
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&bus, t] {
            for (int i = 0; i < kEach; ++i)
                while (!bus.Post(1000 + t, i, t, 0))  // a full ring: the poster retries later
                    std::this_thread::yield();
        });
    // The user-interface side: one message per tick while the workers post.
    int ticks = 0;
    while (listener.received.size() < size_t(kThreads * kEach)) {
        const size_t before = listener.received.size();
        bus.PumpTimerTick();
        ++ticks;
        ASSERT_LE(listener.received.size(), before + 1) << "at most one message per tick";
        if (ticks > 10'000'000)
            break;
    }
    for (auto& poster : posters)
        poster.join();
    ASSERT_EQ(listener.received.size(), size_t(kThreads * kEach));
    std::vector<BusWord> next(kThreads, 0);
    for (const Message& message : listener.received) {
        const auto t = static_cast<size_t>(message.word2);
        ASSERT_EQ(message.code, 1000 + static_cast<int32_t>(t));
        ASSERT_EQ(message.word1, next[t]) << "thread " << t << " out of order";
        ++next[t];
    }
}

// Registered under a class of its own, so that the report can be told from another's.
class ForgottenOnTheBus : public Recorder
{
};

// An object destroyed while a slot still holds it would be called by the bus afterwards: the
// run ends there, naming the class that registered it. Also an object registered twice (in a
// later slot than a freed one, as the bus allows) and removed once.
TEST(CControlerDeathTest, AnObjectDestroyedWhileStillRegisteredEndsTheRunNamingItsClass)
{
    if (!LifetimeFaultsEndTheProcess())
        GTEST_SKIP() << "built without lifetime checks";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        void (*registration)(CControler& bus, CRootObject* object);
        const char* report;
    };
    const Case cases[] = {
        {"listener", [](CControler& bus, CRootObject* object) { bus.AddListener(object); },
         "ForgottenOnTheBus destroyed while still a bus listener\n"},
        {"timer client", [](CControler& bus, CRootObject* object) { bus.AddTimerClient(object); },
         "ForgottenOnTheBus destroyed while still a bus timer client\n"},
        {"both", [](CControler& bus, CRootObject* object) {
             bus.AddListener(object);
             bus.AddTimerClient(object);
         },
         "ForgottenOnTheBus destroyed while still a bus listener and timer client\n"},
        {"registered twice, removed once",
         [](CControler& bus, CRootObject* object) {
             Recorder earlier;
             bus.AddListener(&earlier);
             bus.AddListener(object);
             bus.RemoveListener(&earlier);
             bus.AddListener(object);   // the freed first slot: a second registration
             bus.RemoveListener(object);
         },
         "ForgottenOnTheBus destroyed while still a bus listener\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(
            {
                CControler bus;
                auto* object = new ForgottenOnTheBus;
                c.registration(bus, object);
                delete object;
            },
            c.report);
    }
}

// What the check must let pass: an object that left the bus, a copy of a registered object
// (it is on no bus), and objects that outlive their bus.
TEST(CControler, ObjectsThatLeftTheBusOrOutliveItGoQuietly)
{
    Recorder outlivesTheBus;
    CControler* otherBus = new CControler;
    {
        CControler bus;
        Recorder registered;
        bus.AddListener(&registered);
        bus.AddTimerClient(&registered);
        {
            Recorder copy(registered);
            Recorder assigned;
            assigned = registered;
        }
        EXPECT_EQ(bus.GetListenerCount(), 1);
        bus.RemoveListener(&registered);
        bus.RemoveTimerClient(&registered);
        bus.AddListener(&outlivesTheBus);
        otherBus->AddTimerClient(&outlivesTheBus);
    }
    otherBus->TickTimerClients();
    EXPECT_EQ(outlivesTheBus.ticks, 1);
    delete otherBus;
}

}  // namespace
