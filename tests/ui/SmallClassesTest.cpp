// Prepared notifications, thumbnail bitmaps, the frame-strip animation and the idle thread.
#include "SkinTestCanvas.h"
#include "UiTestEnv.h"

#include "core/CStringObject.h"
#include "ui/CIdleSpinThread.h"
#include "ui/CNotification.h"
#include "ui/CSkinBitmap.h"
#include "ui/CThumbnailBitmap.h"
#include "ui/USkinAnimation.h"

#include <gtest/gtest.h>

using uitest::Environment;
using uitest::Recorder;

namespace {

// A payload that counts its own destruction.
struct Payload : CRootObject {
    explicit Payload(int* deaths) : deaths(deaths) {}
    ~Payload() override { ++*deaths; }
    int* deaths;
};

TEST(Notification, SendsToOneOrTwoReceiversAgainAndAgain)
{
    Recorder first, second;
    CNotification note(&first);
    note.SetMessageId(310);
    auto* text = new CStringObject("payload");
    note.SetPayload(text);
    note.SetSecondReceiver(&second, 0);   // id 0: the second receiver is not asked
    note.Send(0);
    note.Send(0);
    ASSERT_EQ(first.reports.size(), 2u);
    EXPECT_EQ(first.reports[1], (Recorder::Report{310, 0, 0, reinterpret_cast<BusWord>(text)}));
    EXPECT_TRUE(second.reports.empty());

    CNotification orphan(nullptr);   // no first receiver: the second still hears it
    orphan.SetSecondReceiver(&second, 12);
    orphan.Send(0);
    ASSERT_EQ(second.reports.size(), 1u);
    EXPECT_EQ(second.reports[0].code, 12);
    orphan.SetValues(3, -4);
    EXPECT_EQ(orphan.GetValueA(), 3);
    EXPECT_EQ(orphan.GetValueB(), -4);
}

TEST(Notification, OwnsItsPayload)
{
    int deaths = 0;
    {
        CNotification note(nullptr);
        note.SetPayload(new Payload(&deaths));
        note.SetPayload(new Payload(&deaths));
        EXPECT_EQ(deaths, 1);   // the replaced one
        CRootObject* kept = note.GetPayload();
        note.SetPayload(kept);  // the same object again is kept, not deleted
        EXPECT_EQ(deaths, 1);
    }
    EXPECT_EQ(deaths, 2);       // the last one went with the notification
}

TEST(ThumbnailBitmap, StartsWithoutIndexAndKeepsItsFields)
{
    CThumbnailBitmap thumb(16, 12, false);
    EXPECT_EQ(thumb.GetIndex(), -1);
    int32_t a = 9, b = 9;
    thumb.GetPair(&a, &b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(thumb.GetFlag(), 0);
    thumb.SetPair(120, 80);
    thumb.SetFlag(1);
    thumb.SetIndex(7);
    thumb.GetPair(&a, &b);
    EXPECT_EQ(a, 120);
    EXPECT_EQ(b, 80);
    EXPECT_EQ(thumb.GetFlag(), 1);
    EXPECT_EQ(thumb.GetIndex(), 7);
    EXPECT_TRUE(thumb.Create());
}

TEST(SkinAnimation, StepsThroughItsFramesOnBusTicks)
{
    Environment env;
    UControl parent(nullptr, env.mainWindow, 70, 0, 0, 100, 100, 0, true);
    // The check box skin: two 11 x 11 frames stacked.
    USkinAnimation animation(&parent, 71, 0, 0, 11, 11, new CSkinBitmap(nullptr, 9010, 0, true), 2);
    g_controler->AddTimerClient(&animation);
    g_controler->PumpTimerTick();
    EXPECT_EQ(animation.GetFrame(), 0);   // not started
    animation.Start();
    TestCanvas first(11, 11), second(11, 11);
    animation.DrawItem(first.dc);
    g_controler->PumpTimerTick();
    EXPECT_EQ(animation.GetFrame(), 1);
    animation.DrawItem(second.dc);
    bool differs = false;
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 11; ++x) differs = differs || first.At(x, y) != second.At(x, y);
    EXPECT_TRUE(differs);
    g_controler->PumpTimerTick();
    EXPECT_EQ(animation.GetFrame(), 0);   // wrapped

    USkinAnimation empty(&parent, 72, 0, 0, 11, 11, new CSkinBitmap(nullptr, 9010, 0, true), 0);
    empty.Start();
    empty.OnTick();   // a strip without a frame count is one frame
    EXPECT_EQ(empty.GetFrame(), 0);
    empty.DrawItem(first.dc);
}

}  // namespace

namespace {

TEST(IdleSpinThread, YieldsUntilAskedToStop)
{
    CIdleSpinThread thread;
    ASSERT_TRUE(thread.Start());
    Sleep(20);
    EXPECT_TRUE(thread.Kill(60000));   // returns once the thread has ended: the limit only ends a hang
    EXPECT_TRUE(thread.Start());   // an ended thread is replaced; the destructor stops it
}

}  // namespace
