// Menus: items and their states, popup menus chosen through the real Qt menu and through the
// answer hook, owner-drawn items measured and drawn by the owner, and the menu bar.
#include "WindowTestUtil.h"

#include "platform/Controls.h"
#include "platform/Gdi.h"
#include "platform/HostWidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include <functional>
#include <vector>

using namespace wintest;

namespace {

std::vector<UINT> g_measured, g_drawnIds;
std::vector<RECT> g_drawnRects;
std::vector<UINT> g_drawnTypes;
std::vector<WORD> g_commands;

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_MEASUREITEM: {
        auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        g_measured.push_back(mis->itemID);
        mis->itemWidth = mis->itemID == 202 ? 120 : 50;   // the second entry is the widest
        mis->itemHeight = 20;
        return TRUE;
    }
    case WM_DRAWITEM: {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        g_drawnIds.push_back(dis->itemID);
        g_drawnRects.push_back(dis->rcItem);
        g_drawnTypes.push_back(dis->CtlType);
        return TRUE;
    }
    case WM_COMMAND: g_commands.push_back(LOWORD(wParam)); return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

UINT g_answer = 0;
UINT answerMenu(HMENU) { return g_answer; }

class Menus : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSA wc{};
        wc.lpfnWndProc = OwnerProc;
        wc.lpszClassName = "MenuTestOwner";
        RegisterClassA(&wc);
        g_measured.clear();
        g_drawnIds.clear();
        g_drawnRects.clear();
        g_drawnTypes.clear();
        g_commands.clear();
        owner = CreateWindowExA(0, "MenuTestOwner", "owner", WS_POPUP | WS_VISIBLE, 40, 40, 300, 200, nullptr, nullptr,
                                nullptr, nullptr);
        ASSERT_TRUE(owner);
        menu = CreatePopupMenu();
        ASSERT_TRUE(menu);
        AppendMenuA(menu, MF_STRING, 101, "Open");
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(menu, MF_STRING | MF_GRAYED, 102, "Grey");
        // By command with the new entry's own id: not in the menu yet, so it is appended.
        MENUITEMINFOA mii{};
        mii.cbSize = sizeof mii;
        mii.fMask = MIIM_STATE | MIIM_ID | MIIM_TYPE | MIIM_CHECKMARKS;
        mii.fType = MFT_STRING;
        mii.fState = MFS_CHECKED;
        mii.wID = 103;
        char text[] = "Checked";
        mii.dwTypeData = text;
        EXPECT_TRUE(InsertMenuItemA(menu, 103, FALSE, &mii));
    }
    void TearDown() override {
        platform::SetMenuAnswer(nullptr);
        DestroyMenu(menu);
        DestroyWindow(owner);
    }

    HWND owner = nullptr;
    HMENU menu = nullptr;
};

// Picks the entry with the given id in the open popup (0: dismisses it) once it shows.
// Picks `id` (0: Escape) in the popup once it is open and `ready` holds, looking again every
// 20 ms: on a busy machine the popup may open, or paint, later than any fixed wait.
void pickInOpenMenu(UINT id, std::function<bool()> ready = [] { return true; }, int triesLeft = 1000) {
    QTimer::singleShot(20, [id, ready, triesLeft] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if ((!popup || !ready()) && triesLeft > 0) {
            pickInOpenMenu(id, ready, triesLeft - 1);
            return;
        }
        if (!popup) return;
        if (id == 0) {
            QTest::keyClick(popup, Qt::Key_Escape);
            return;
        }
        for (QAction* a : popup->actions())
            if (a->data().toUInt() == id) popup->setActiveAction(a);
        QTest::keyClick(popup, Qt::Key_Return);
    });
}

TEST_F(Menus, ItemsKeepTheirOrderAndStates) {
    EXPECT_EQ(GetMenuItemCount(menu), 4);
    EXPECT_EQ(GetMenuItemID(menu, 3), 103u);
    EXPECT_EQ(GetMenuState(menu, 103, MF_BYCOMMAND) & MF_CHECKED, UINT(MF_CHECKED));
    EXPECT_EQ(GetMenuState(menu, 1, MF_BYPOSITION) & MF_SEPARATOR, UINT(MF_SEPARATOR));
    // The previous state comes back; an unknown item gives -1.
    EXPECT_EQ(EnableMenuItem(menu, 102, MF_ENABLED), BOOL(MF_GRAYED));
    EXPECT_EQ(EnableMenuItem(menu, 102, MF_GRAYED), BOOL(MF_ENABLED));
    EXPECT_EQ(EnableMenuItem(menu, 999, MF_GRAYED), -1);
    EXPECT_EQ(CheckMenuItem(menu, 103, MF_UNCHECKED), DWORD(MF_CHECKED));
    EXPECT_EQ(CheckMenuItem(menu, 999, MF_CHECKED), DWORD(-1));
    EXPECT_GT(LOWORD(DWORD(GetMenuCheckMarkDimensions())), 0);
    // A destroyed menu is gone, with its submenus.
    HMENU outer = CreateMenu(), inner = CreatePopupMenu();
    EXPECT_TRUE(AppendMenuA(outer, MF_POPUP, reinterpret_cast<UINT_PTR>(inner), "Sub"));
    EXPECT_TRUE(DestroyMenu(outer));
    EXPECT_FALSE(IsMenu(inner));
    EXPECT_FALSE(DestroyMenu(outer));
}

TEST_F(Menus, PopupReturnsThePickedCommandOrZeroWhenDismissed) {
    pickInOpenMenu(103);
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 60, 60, 0, owner, nullptr), 103);
    pickInOpenMenu(0);
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_BOTTOMALIGN, 60, 160, 0, owner, nullptr), 0);
    // Without TPM_RETURNCMD the choice goes to the owner as WM_COMMAND.
    pickInOpenMenu(101);
    EXPECT_TRUE(TrackPopupMenu(menu, 0, 60, 60, 0, owner, nullptr));
    EXPECT_TRUE(pumpUntil([] { return !g_commands.empty(); }));
    EXPECT_EQ(g_commands, std::vector<WORD>{101});
}

TEST_F(Menus, AnswerHookChoosesOnlyEnabledCommands) {
    platform::SetMenuAnswer(answerMenu);
    g_answer = 101;
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner, nullptr), 101);
    g_answer = 102;  // greyed
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner, nullptr), 0);
    g_answer = 555;  // not in the menu
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner, nullptr), 0);
    EXPECT_EQ(TrackPopupMenu(reinterpret_cast<HMENU>(uintptr_t(0x1234)), TPM_RETURNCMD, 0, 0, 0, owner, nullptr), 0);
}

TEST_F(Menus, OwnerDrawnItemsAreMeasuredAndDrawnByTheOwner) {
    HMENU drawn = CreatePopupMenu();
    AppendMenuA(drawn, MF_STRING | MF_OWNERDRAW, 201, "first");
    AppendMenuA(drawn, MF_SEPARATOR | MF_OWNERDRAW, 0, nullptr);
    AppendMenuA(drawn, MF_STRING | MF_OWNERDRAW, 202, "second");
    pickInOpenMenu(202, [] { return !g_drawnIds.empty(); });
    EXPECT_EQ(TrackPopupMenu(drawn, TPM_RETURNCMD, 60, 60, 0, owner, nullptr), 202);
    EXPECT_EQ(g_measured, (std::vector<UINT>{201, 0, 202}));
    ASSERT_FALSE(g_drawnIds.empty());
    EXPECT_NE(std::find(g_drawnIds.begin(), g_drawnIds.end(), 202u), g_drawnIds.end());
    EXPECT_EQ(g_drawnTypes.front(), UINT(ODT_MENU));
    // Every entry spans the menu's width, the widest entry's, as a Windows menu draws them.
    for (const RECT& r : g_drawnRects) {
        EXPECT_EQ(r.right - r.left, 120);
        EXPECT_EQ(r.bottom - r.top, 20);
    }
    DestroyMenu(drawn);
}

TEST_F(Menus, MenuBarShowsTheDropDownsAndGreysByCommand) {
    HWND frame = CreateWindowExA(0, "MenuTestOwner", "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400, 300,
                                 nullptr, nullptr, nullptr, nullptr);
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, 40001, "Import");
    AppendMenuA(file, MF_STRING, 40002, "Quit");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "File");
    ASSERT_TRUE(SetMenu(frame, bar));
    EXPECT_EQ(GetMenu(frame), bar);
    EXPECT_EQ(EnableMenuItem(bar, 40001, MF_GRAYED), BOOL(MF_ENABLED));
    EXPECT_TRUE(DrawMenuBar(frame));
    auto* qbar = platform::WindowHostWidget(frame)->findChild<QMenuBar*>();
    ASSERT_TRUE(qbar);
    ASSERT_EQ(qbar->actions().size(), 1);
    QMenu* dropDown = qbar->actions().front()->menu();
    ASSERT_TRUE(dropDown);
    ASSERT_EQ(dropDown->actions().size(), 2);
    EXPECT_FALSE(dropDown->actions()[0]->isEnabled());
    EXPECT_TRUE(dropDown->actions()[1]->isEnabled());
    // A chosen entry reaches the window as WM_COMMAND.
    dropDown->actions()[1]->trigger();
    EXPECT_TRUE(pumpUntil([] { return !g_commands.empty(); }));
    EXPECT_EQ(g_commands.back(), 40002);
    // Without a menu the bar goes; a child window takes no menu.
    EXPECT_FALSE(SetMenu(CreateWindowExA(0, "MenuTestOwner", "", WS_CHILD, 0, 0, 5, 5, frame, nullptr, nullptr, nullptr),
                         bar));
    DestroyWindow(frame);
    DestroyMenu(bar);
}

}  // namespace
