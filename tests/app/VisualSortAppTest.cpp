// The visual sort inside the application: the view factory makes the control panel and the
// result map, the view mode 5 shows them in their columns, a run started from the panel puts
// the catalogue's pictures on the map, and the map's scroll bar dragged with Ctrl sets the
// middle column's width.
#include "AppTestEnv.h"
#include "core/BusCodes.h"

#include "app/CAppLayout.h"
#include "catalogue/CMainCatalog.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CStringObject.h"
#include "search/SwitchableVisualSortErgebnisView.h"
#include "search/USwitchableVisualSortView.h"
#include "ui/CFloatRange.h"
#include "ui/UButton.h"
#include "platform/Controls.h"
#include "ui/UScrollBar.h"

namespace {

using namespace apptest;

class VisualSortApp : public AppTest
{
};

int32_t ScreenPoint(HWND window, int32_t x, int32_t y)
{
    POINT p{x, y};
    ClientToScreen(window, &p);
    return int32_t(uint32_t(uint16_t(p.y)) << 16 | uint16_t(p.x));
}

TEST_F(VisualSortApp, FactoryMakesBothViewsAndModeFiveShowsThemInTheirColumns)
{
    CTovixApp* application = Start();
    // Made at start and hidden: the view selector's message, mode 5, shows the two, the
    // layout places them.
    ASSERT_NE(application->GetView(view_id::kVisualSort), nullptr);
    EXPECT_FALSE(application->GetView(view_id::kVisualSort)->IsShown());
    EXPECT_TRUE(application->HandleMessage(bus::kViewMode, 5, 0, 0));
    PumpFor(50);
    auto* panel = dynamic_cast<USwitchableVisualSortView*>(application->GetView(view_id::kVisualSort));
    auto* map = dynamic_cast<SwitchableVisualSortErgebnisView*>(application->GetView(view_id::kVisualSortResults));
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(map, nullptr);
    // The shared zoom of the application is the one both use.
    ASSERT_NE(application->GetFloatSetting(), nullptr);
    EXPECT_FLOAT_EQ(map->Zoom(), application->GetFloatSetting()->GetValue());

    EXPECT_EQ(5, application->GetViewMode());
    EXPECT_TRUE(panel->IsShown());
    EXPECT_TRUE(map->IsShown());
    const CAppLayout& layout = application->GetLayout();
    RECT client{};
    GetClientRect(application->GetMainWindow(), &client);
    const int32_t height = client.bottom - layout.band - layout.tab;
    EXPECT_EQ(layout.left, map->GetX());
    EXPECT_EQ(layout.tab, map->GetY());
    EXPECT_EQ(layout.middle, map->GetWidth());
    EXPECT_EQ(height, map->GetHeight());
    EXPECT_EQ(layout.left + layout.middle, panel->GetX());
    EXPECT_EQ(layout.tab, panel->GetY());
    EXPECT_EQ(layout.right, panel->GetWidth());
    EXPECT_EQ(height, panel->GetHeight());

    // Another mode hides them again.
    EXPECT_TRUE(application->HandleMessage(bus::kViewMode, 0, 0, 0));
    EXPECT_FALSE(panel->IsShown());
    EXPECT_FALSE(map->IsShown());
}

TEST_F(VisualSortApp, WorkOfThePanelGreysTheSettingsUntilItEnds)
{
    CTovixApp* application = Start();
    application->HandleMessage(bus::kViewMode, 5, 0, 0);
    auto* panel = dynamic_cast<USwitchableVisualSortView*>(application->GetView(view_id::kVisualSort));
    ASSERT_NE(panel, nullptr);
    HMENU menu = GetMenu(application->GetMainWindow());
    ASSERT_NE(menu, nullptr);
    const auto settingsGreyed = [&] { return (GetMenuState(menu, 40008, MF_BYCOMMAND) & MF_GRAYED) != 0; };
    EXPECT_FALSE(settingsGreyed());
    // The feature pass (13652): busy by name, so the program asks before closing.
    ASSERT_TRUE(panel->HandleMessage(USwitchableVisualSortView::kComputeFeatures, 0, 0, 0));
    EXPECT_TRUE(settingsGreyed());
    EXPECT_TRUE(application->IsBusy(false));
    ASSERT_TRUE(PumpUntil([&] { return panel->Mode() == 0 && !application->IsBusy(false); }));
    EXPECT_FALSE(settingsGreyed());
}

TEST_F(VisualSortApp, CtrlDragOfTheMapsBarSetsTheMiddleColumn)
{
    CTovixApp* application = Start();
    application->HandleMessage(bus::kViewMode, 5, 0, 0);
    PumpFor(50);
    auto* map = dynamic_cast<SwitchableVisualSortErgebnisView*>(application->GetView(view_id::kVisualSortResults));
    ASSERT_NE(map, nullptr);
    const int32_t before = application->GetLayout().middle;
    const int32_t wanted = before > 300 ? before - 60 : before + 60;
    ASSERT_TRUE(map->HandleMessage(UScrollBar::kCtrlDragMoved, 0, ScreenPoint(map->GetHwnd(), wanted, 40),
                                   reinterpret_cast<BusWord>(map->GetVerticalBar())));
    EXPECT_EQ(wanted, application->GetContentColumnWidth()->Get());
    // 51 lays the window out again: the map takes the new width.
    ASSERT_TRUE(PumpUntil([&] { return map->GetWidth() == wanted; }));
    EXPECT_EQ(application->GetLayout().left + wanted, application->GetView(view_id::kVisualSort)->GetX());

    // Never narrower than 160; another sender's 17 is not the map's.
    map->HandleMessage(UScrollBar::kCtrlDragMoved, 0, ScreenPoint(map->GetHwnd(), 20, 40),
                       reinterpret_cast<BusWord>(map->GetVerticalBar()));
    EXPECT_EQ(160, application->GetContentColumnWidth()->Get());
    EXPECT_FALSE(map->HandleMessage(UScrollBar::kCtrlDragMoved, 0, ScreenPoint(map->GetHwnd(), 400, 40), 0));
    EXPECT_EQ(160, application->GetContentColumnWidth()->Get());
}

}  // namespace
