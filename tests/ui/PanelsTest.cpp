// The framed panels (colours, clicks passed on to the parent control) and the bitmap panel
// (painting only under its owner's lock).
#include "SkinTestCanvas.h"
#include "UiTestEnv.h"

#include "core/CNamedMutex.h"
#include "ui/CDibBitmap.h"
#include "ui/UBitmapPanel.h"
#include "ui/UGreyFramePanel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using uitest::Environment;

namespace {

// Stands in as the parent control and records the clicks a panel passes on.
class ClickCounter : public UControl
{
public:
    using UControl::UControl;
    bool OnLButtonDown(WPARAM, LPARAM lParam) override
    {
        ++clicks;
        lastPoint = lParam;
        return true;
    }
    int clicks = 0;
    LPARAM lastPoint = 0;
};

TEST(FramePanels, PaintTheirFrameAndPassClicksToTheParent)
{
    Environment env;
    ClickCounter parent(nullptr, env.mainWindow, 80, 0, 0, 300, 200, 0, true);
    UGreyFramePanel grey(&parent, 81, 10, 10, 100, 50, 0, true);
    UGreenFramePanel green(nullptr, env.mainWindow, 83, 10, 100, 100, 50, 0, true);
    // The same size as the panels, so (0, 0) and (99, 49) are corners of the frame.
    TestCanvas canvas(100, 50);
    grey.DrawItem(canvas.dc);
    EXPECT_EQ(canvas.At(0, 0), RGB(80, 80, 80));
    EXPECT_EQ(canvas.At(50, 25), RGB(65, 65, 65));
    green.DrawItem(canvas.dc);
    EXPECT_EQ(canvas.At(99, 49), RGB(80, 180, 80));
    EXPECT_EQ(canvas.At(50, 25), RGB(65, 65, 65));

    EXPECT_TRUE(grey.OnLButtonDown(MK_LBUTTON, MAKELPARAM(4, 5)));
    EXPECT_EQ(parent.clicks, 1);
    // The point arrives as the panel got it, not shifted by the panel's own position of (10, 10).
    EXPECT_EQ(parent.lastPoint, MAKELPARAM(4, 5));
    EXPECT_TRUE(green.OnLButtonDown(MK_LBUTTON, 0));   // no parent control: nothing passed on
    EXPECT_EQ(parent.clicks, 1);
}

TEST(BitmapPanel, PaintsOnlyUnderTheLock)
{
    Environment env;
    UBitmapPanel panel(nullptr, env.mainWindow, 84, 0, 0, 40, 40, 0, true);
    CNamedMutex lock("MutexBitmapPanelTest", false);
    CDibBitmap picture(8, 8, false);
    ASSERT_TRUE(picture.Create());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) picture.SetPixel(x, y, RGB(10, 200, 30));
    // Comes after the pixels are set and before the panel is given the handle.
    picture.UpdateHandle();

    TestCanvas canvas(40, 40, 0x00FF00);
    panel.DrawItem(canvas.dc);   // no lock given: left unpainted
    EXPECT_NE(canvas.At(30, 5), RGB(0x94, 0x30, 0x30));
    EXPECT_NE(canvas.At(30, 5), 0x303030u);

    panel.SetLock(&lock);
    panel.DrawItem(canvas.dc);
    EXPECT_EQ(canvas.At(30, 5), 0x303030u);   // no bitmap yet

    panel.SetBitmap(picture.GetHandle());
    panel.DrawItem(canvas.dc);
    EXPECT_EQ(canvas.At(30, 5), RGB(0x94, 0x30, 0x30));
    // The picture is 8 high in a panel of 40. Centred, it starts at (40 - 8) / 2 = 16 and covers
    // rows 16 to 23, so row 23 shows it and row 15 does not.
    EXPECT_EQ(canvas.At(3, 23), RGB(10, 200, 30));
    EXPECT_EQ(canvas.At(3, 15), RGB(0x94, 0x30, 0x30));

    std::atomic<bool> held{false};
    // A thread may lock a mutex it already owns again, so another thread has to hold it. The
    // shared name makes both objects the same mutex.
    std::thread holder([&] {
        CNamedMutex other("MutexBitmapPanelTest", false);
        ASSERT_EQ(other.Lock(1000), 1);
        held = true;
        // DrawItem must give up within this time; if it waited longer it would get the lock and
        // paint.
        Sleep(400);
        other.Unlock();
    });
    while (!held) Sleep(5);
    // Clears the picture painted earlier, which would otherwise still show its colours.
    canvas.Fill(0x00FF00);
    panel.DrawItem(canvas.dc);   // the worker holds the picture: nothing painted
    EXPECT_NE(canvas.At(30, 5), RGB(0x94, 0x30, 0x30));
    holder.join();
}

}  // namespace
