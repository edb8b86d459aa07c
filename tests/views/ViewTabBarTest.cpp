// The view selector bar: a pressed button stands alone and asks for its view mode (126); the
// views' busy messages start and stop the markers of their buttons.
#include "views/browse/UViewTabBar.h"
#include "core/BusCodes.h"

#include "ui/CSkinBitmap.h"
#include "ui/CTimerTask.h"
#include "ui/UImageButton.h"
#include "ui/UiTestEnv.h"
#include "views/support/ViewHost.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <vector>

namespace {

class ModeRecorder : public CRootObject
{
public:
    bool HandleMessage(int32_t code, BusWord value, BusWord, BusWord) override
    {
        if (code == bus::kViewMode) modes.push_back(int32_t(value));
        return code == bus::kViewMode;
    }
    std::vector<int32_t> modes;
};

class ViewTabBar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app = std::make_unique<TestApplication>(env.mainWindow, nullptr);
        bar = std::make_unique<UViewTabBar>(app.get(), 30030, 0, 0, 1100, 32, 0, true);
        g_controler->AddListener(&recorder);
    }
    void TearDown() override
    {
        g_controler->RemoveListener(&recorder);
        bar.reset();
        app.reset();
    }
    void Deliver()
    {
        while (g_controler->HasPending()) g_controler->DispatchOne();
    }
    std::vector<bool> Pressed()
    {
        std::vector<bool> pressed;
        for (int i = 0; i < UViewTabBar::kButtonCount; ++i)
            pressed.push_back(bar->GetButton(i)->GetState() == UButton::kStatePressed);
        return pressed;
    }

    uitest::Environment env;
    std::unique_ptr<TestApplication> app;
    std::unique_ptr<UViewTabBar> bar;
    ModeRecorder recorder;
};

TEST_F(ViewTabBar, AClickedButtonStandsAloneAndAsksForItsViewMode)
{
    // Left to right the buttons read 0, 4, 1, 2, 3, 5, 6.
    const int expectedX[] = {10, 310, 460, 610, 160, 760, 910};
    for (int i = 0; i < UViewTabBar::kButtonCount; ++i) EXPECT_EQ(bar->GetButton(i)->GetX(), expectedX[i]);

    uitest::Click(bar->GetButton(4)->GetHwnd());
    Deliver();
    EXPECT_EQ(Pressed(), (std::vector<bool>{false, false, false, false, true, false, false}));
    uitest::Click(bar->GetButton(4)->GetHwnd());   // pressing it again asks again
    uitest::Click(bar->GetButton(0)->GetHwnd());
    Deliver();
    EXPECT_EQ(recorder.modes, (std::vector<int32_t>{4, 4, 0}));
    EXPECT_EQ(Pressed(), (std::vector<bool>{true, false, false, false, false, false, false}));

    bar->SelectButton(2);   // the application switched for another reason
    EXPECT_EQ(Pressed(), (std::vector<bool>{false, false, true, false, false, false, false}));
}

TEST_F(ViewTabBar, OnlyTheChosenTabIsDrawnPressed)
{
    // A tab clicked and then left for another one, by a click on that one or by the
    // application (another view switching the mode), with no mouse leave in between; and a
    // tab pressed, the pointer dragged off it while it holds the mouse, and released there.
    // The chosen tab shows its pressed picture, every other one its plain one.
    auto drawn = [&] {
        std::vector<int> rows;
        for (int i = 0; i < UViewTabBar::kButtonCount; ++i) {
            UImageButton* button = bar->GetButton(i);
            const int32_t picture = button->GetSkin()->GetHeight() / 4;
            rows.push_back(button->SkinRow() == 3 * picture ? 1 : button->SkinRow() == picture ? 0 : -1);
        }
        return rows;
    };
    uitest::Click(bar->GetButton(2)->GetHwnd());
    Deliver();
    EXPECT_EQ(drawn(), (std::vector<int>{0, 0, 1, 0, 0, 0, 0}));
    uitest::Click(bar->GetButton(6)->GetHwnd());
    Deliver();
    EXPECT_EQ(drawn(), (std::vector<int>{0, 0, 0, 0, 0, 0, 1}));
    bar->SelectButton(2);
    EXPECT_EQ(drawn(), (std::vector<int>{0, 0, 1, 0, 0, 0, 0}));
    uitest::Click(bar->GetButton(2)->GetHwnd());   // the chosen one again stays pressed
    Deliver();
    bar->SelectButton(0);
    EXPECT_EQ(drawn(), (std::vector<int>{1, 0, 0, 0, 0, 0, 0}));

    UImageButton* patterns = bar->GetButton(2);
    patterns->OnLButtonDown(0, MAKELPARAM(20, 10));
    patterns->OnMouseMove(0, MAKELPARAM(20, 200));   // off it, still holding the mouse
    patterns->OnLButtonUp();
    Deliver();
    uitest::Click(bar->GetButton(6)->GetHwnd());
    Deliver();
    EXPECT_EQ(drawn(), (std::vector<int>{0, 0, 0, 0, 0, 0, 1}));
}

TEST_F(ViewTabBar, ANarrowBarNarrowsItsTabsInsideIt)
{
    // 1024 pixels (a 1024 x 700 screen): the full tabs would end at 1049.
    for (int32_t width : {1600, 1100, 1024, 800}) {
        bar->SetSize(width, 32);
        int32_t lastRight = 0, firstLeft = width;
        for (int i = 0; i < UViewTabBar::kButtonCount; ++i) {
            UImageButton* button = bar->GetButton(i);
            lastRight = std::max(lastRight, button->GetX() + button->GetWidth());
            firstLeft = std::min(firstLeft, button->GetX());
        }
        EXPECT_EQ(firstLeft, 10) << width;
        EXPECT_LE(lastRight, width - 10) << width;
        if (width >= 1100) EXPECT_EQ(bar->GetButton(6)->GetWidth(), 139) << width;
    }
    // Left to right still 0, 4, 1, 2, 3, 5, 6, none overlapping.
    const int order[] = {0, 4, 1, 2, 3, 5, 6};
    for (int k = 1; k < UViewTabBar::kButtonCount; ++k)
        EXPECT_GT(bar->GetButton(order[k])->GetX(),
                  bar->GetButton(order[k - 1])->GetX() + bar->GetButton(order[k - 1])->GetWidth());
}

TEST_F(ViewTabBar, BusyMessagesStartAndStopTheMarkers)
{
    struct Case {
        int32_t code;
        int button;
    };
    for (const Case c : {Case{13250, 1}, Case{13252, 3}, Case{13253, 4}, Case{13254, 5}, Case{13255, 6}}) {
        EXPECT_TRUE(g_controler->Send(c.code, 1, 0, 0));
        EXPECT_TRUE(bar->GetMarker(c.button)->IsRunning()) << c.code;
        EXPECT_TRUE(g_controler->Send(c.code, 2, 0, 0));   // any value but 1 stops it
        g_controler->TickTimerClients();
        EXPECT_FALSE(bar->GetMarker(c.button)->IsRunning()) << c.code;
    }
    EXPECT_EQ(bar->GetMarker(2), nullptr);
    EXPECT_FALSE(g_controler->Send(13251, 1, 0, 0));   // button 2 has no marker and no message
}

}  // namespace
