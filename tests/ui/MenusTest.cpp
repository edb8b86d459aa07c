// Menus: drop-down descriptions, the owner-drawn menu bar (measuring, drawing, greying) and
// context menus (entry kinds and the chosen command).
#include "SkinTestCanvas.h"
#include "WindowedApplication.h"

#include "core/CStringObject.h"
#include "platform/Controls.h"
#include "ui/CMenuItemList.h"
#include "ui/CPopupMenu.h"
#include "ui/CSkinBitmap.h"
#include "ui/UMenuBar.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Does nothing of its own with a message. The tests call MeasureItem and DrawItem directly, so
// WM_MEASUREITEM and WM_DRAWITEM need no forwarding here.
LRESULT CALLBACK PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Gives the menu bar an application to belong to and the context menus a window to open on.
class MenuApplication : public WindowedApplication
{
public:
    MenuApplication() : WindowedApplication(PlainProc, "MenusTestMain") {}
};

// Five entries are added but only four reach a menu, at positions 0 to 3, because the one without
// text is skipped. The separator has id 0, which the measuring and drawing tests use to ask for
// it. The tests pass the new list straight to AddSubmenu and do not delete it, even after a
// refused call.
CMenuItemList* FileMenu()
{
    auto* list = new CMenuItemList(new CStringObject("File"), 0);
    list->AddItem(40001, CMenuItemList::kCommand, new CStringObject("Open catalogue"));
    list->AddItem(0, CMenuItemList::kSeparator, new CStringObject("-"));
    list->AddItem(40002, CMenuItemList::kCommand | CMenuItemList::kDisabled, new CStringObject("Compact"));
    list->AddItem(40009, CMenuItemList::kCommand, nullptr);   // no text: skipped
    list->AddItem(40003, CMenuItemList::kCommand, new CStringObject("Quit"));
    return list;
}

// Fills the list to its limit and checks both sides of it: entry 33 is refused without changing
// the count, and reading index 32 gives null.
TEST(MenuItemList, HoldsAtMost32Entries)
{
    CMenuItemList list(new CStringObject("Help"), CMenuItemList::kRightJustified);
    // The ids run from 100 to 131, so the last entry, index 31, must come back with id 131.
    for (int i = 0; i < 32; ++i) EXPECT_TRUE(list.AddItem(100 + i, 1, new CStringObject("entry")));
    EXPECT_FALSE(list.AddItem(200, 1, new CStringObject("one too many")));
    EXPECT_EQ(list.GetCount(), 32);
    int32_t flags = 0, id = 0;
    EXPECT_STREQ(list.GetItem(31, &flags, &id)->CStr(), "entry");
    EXPECT_EQ(id, 131);
    EXPECT_EQ(list.GetItem(32, &flags, &id), nullptr);
    EXPECT_TRUE(list.IsRightJustified());
    EXPECT_STREQ(list.GetTitle()->CStr(), "Help");
}

// Follows a bar from before Create, when adding and enabling are refused, to a window showing it.
// The menu is read back through the Win32 calls rather than through the bar.
TEST(MenuBar, BuildsDropDownsAttachesAndGreysByCommand)
{
    MenuApplication app;
    UMenuBar bar(&app);
    EXPECT_FALSE(bar.AddSubmenu(FileMenu()));   // no menu yet
    EXPECT_FALSE(bar.EnableItem(40001, false));
    ASSERT_TRUE(bar.Create(false));
    EXPECT_TRUE(bar.AddSubmenu(FileMenu()));
    EXPECT_TRUE(bar.AddSubmenu(new CMenuItemList(new CStringObject("Empty"), 0)));   // leaves no trace
    ASSERT_EQ(GetMenuItemCount(bar.GetHandle()), 1);
    HMENU file = GetSubMenu(bar.GetHandle(), 0);
    // The entry without text takes no position, so Quit is found at 3 and not at 4.
    ASSERT_EQ(GetMenuItemCount(file), 4);
    EXPECT_EQ(GetMenuItemID(file, 0), 40001u);
    EXPECT_TRUE(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR);
    // Compact was added with kDisabled, so it starts out grey; enabling it below has to clear that
    // state.
    EXPECT_TRUE(GetMenuState(file, 40002, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_EQ(GetMenuItemID(file, 3), 40003u);

    EXPECT_TRUE(bar.Attach());
    EXPECT_EQ(GetMenu(app.GetMainWindow()), bar.GetHandle());
    EXPECT_TRUE(bar.EnableItem(40001, false));
    EXPECT_TRUE(GetMenuState(file, 40001, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_TRUE(bar.EnableItem(40002, true));
    EXPECT_FALSE(GetMenuState(file, 40002, MF_BYCOMMAND) & MF_GRAYED);
    // Destroying a window also destroys the menu assigned to it, so the bar's menu is taken off
    // before the bar and the application go out of scope.
    SetMenu(app.GetMainWindow(), nullptr);
}

// A bar ready to measure and draw. The application is declared before the bar because the bar is
// built with its address; it is also destroyed after it.
struct DrawnBar {
    MenuApplication app;
    UMenuBar bar{&app};
    DrawnBar()
    {
        // Create has to come first, as AddSubmenu refuses a list while there is no menu.
        bar.Create(true);
        bar.SetSkinBitmap(new CSkinBitmap(nullptr, 8005, 0, false));
        bar.AddSubmenu(FileMenu());
    }
    // Draws entry `id` into a 160 x 20 canvas with the given item state.
    void Draw(TestCanvas& canvas, UINT id, UINT state)
    {
        // The fields not set here stay zero, itemData among them, so the bar has to find the
        // entry's text from itemID.
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_MENU;
        item.itemID = id;
        item.itemState = state;
        item.hDC = canvas.dc;
        item.rcItem = RECT{0, 0, canvas.width, canvas.height};
        EXPECT_EQ(bar.DrawItem(0, &item), 1);
    }
};

// The darkest pixel of an area: the text's ink.
COLORREF Ink(const TestCanvas& canvas, int left, int right)
{
    COLORREF darkest = 0xFFFFFF;
    // One more than the sum for white, 765, so the first pixel looked at is taken whatever its
    // colour. An area without pixels gives white.
    int best = 3 * 255 + 1;
    for (int y = 0; y < canvas.height; ++y)
        for (int x = left; x < right; ++x) {
            const COLORREF c = canvas.At(x, y);
            const int sum = GetRValue(c) + GetGValue(c) + GetBValue(c);
            // Brightness is the plain sum of the three channels. With equal sums the pixel found
            // first stays.
            if (sum < best) best = sum, darkest = c;
        }
    return darkest;
}

// A separator has a fixed size, while a text entry's width grows with its text and leaves room for
// the tick.
TEST(MenuBar, MeasuresEntriesAndSeparators)
{
    DrawnBar f;
    // Loaded with the same arguments as the bar's own skin bitmap, so its height is the least an
    // entry may have.
    CSkinBitmap highlight(nullptr, 8005, 0, false);
    MEASUREITEMSTRUCT item{};
    item.CtlType = ODT_MENU;
    item.itemID = 0;   // the separator
    EXPECT_EQ(f.bar.MeasureItem(0, &item), 1);
    EXPECT_EQ(item.itemWidth, 100u);
    EXPECT_EQ(item.itemHeight, 6u);

    // The initialisers are the type, control id, item id, width, height and item data. Width and
    // height start at 0, so the sizes checked below come from MeasureItem.
    MEASUREITEMSTRUCT shortItem{ODT_MENU, 0, 40003, 0, 0, 0};
    MEASUREITEMSTRUCT longItem{ODT_MENU, 0, 40001, 0, 0, 0};
    f.bar.MeasureItem(0, &shortItem);
    f.bar.MeasureItem(0, &longItem);
    // The low word is the tick's width, the high word its height.
    const UINT checkWidth = LOWORD(GetMenuCheckMarkDimensions());
    EXPECT_GT(shortItem.itemWidth, checkWidth + 4);
    EXPECT_GT(longItem.itemWidth, shortItem.itemWidth);
    EXPECT_GE(longItem.itemHeight, static_cast<UINT>(highlight.GetHeight()));
    EXPECT_GT(longItem.itemHeight, 0u);
}

// Each state gets a fresh green canvas, so a pixel the bar failed to paint would not pass for the
// menu's colour.
TEST(MenuBar, DrawsEntriesInTheMenuColoursWithStates)
{
    DrawnBar f;
    const COLORREF menu = GetSysColor(COLOR_MENU);

    TestCanvas normal(160, 20, 0x00FF00);
    f.Draw(normal, 40001, 0);
    EXPECT_EQ(normal.At(2, 2), menu);
    EXPECT_EQ(normal.At(150, 18), menu);
    // The text is looked for from column 10 on; the columns before it are where the tick goes.
    EXPECT_EQ(Ink(normal, 10, 160), GetSysColor(COLOR_MENUTEXT));
    EXPECT_EQ(Ink(normal, 0, 10), menu);   // no tick

    TestCanvas greyed(160, 20, 0x00FF00);
    f.Draw(greyed, 40002, ODS_GRAYED);
    EXPECT_EQ(Ink(greyed, 10, 160), GetSysColor(COLOR_GRAYTEXT));

    TestCanvas checked(160, 20, 0x00FF00);
    f.Draw(checked, 40003, ODS_CHECKED);
    EXPECT_NE(Ink(checked, 0, 10), menu);

    TestCanvas selected(160, 20, 0x00FF00);
    f.Draw(selected, 40001, ODS_SELECTED);
    EXPECT_NE(selected.At(2, 2), menu);   // the highlight picture
    EXPECT_NE(selected.At(155, 2), menu);

    // Six pixels high, the height MeasureItem gives a separator.
    TestCanvas separator(160, 6, 0x00FF00);
    f.Draw(separator, 0, 0);
    bool dotted = false;
    // One dot anywhere between columns 8 and 151 is enough, so the test does not depend on which
    // column the dots start in.
    for (int x = 8; x < 152; ++x) dotted = dotted || separator.At(x, 3) == 0xC8C8C8u;
    EXPECT_TRUE(dotted);
    EXPECT_EQ(separator.At(2, 3), menu);
}

// The id AnswerMenu returns as the user's choice. It is a global because AnswerMenu takes only the
// menu, so a test has no other way to pass it.
UINT g_answer = 0;
UINT AnswerMenu(HMENU) { return g_answer; }

// Checks what each AddItem flag does to the Win32 item, then which id Track returns for a given
// answer.
TEST(PopupMenu, EntriesTakeTheirKindAndStateAndTrackReturnsTheChoice)
{
    MenuApplication app;
    // From here on AnswerMenu chooses in place of a user, so Track returns without anyone
    // clicking.
    platform::SetMenuAnswer(AnswerMenu);
    CPopupMenu popup(app.GetMainWindow(), false);
    CStringObject text("Rotate left");
    EXPECT_FALSE(popup.AddItem(1, &text, false, false, false));
    EXPECT_EQ(popup.Track(10, 10), -1);   // no menu yet

    ASSERT_TRUE(popup.Create());
    CStringObject dash("-"), more("More"), grey("Delete"), ticked("Show grid");
    // The three flags show in the table below: the first starts a new column and also greys the
    // entry, the second greys it, the third ticks it. A text of "-" makes a separator without any
    // flag.
    EXPECT_TRUE(popup.AddItem(1, &text, false, false, false));
    EXPECT_TRUE(popup.AddItem(2, &dash, false, false, false));
    EXPECT_TRUE(popup.AddItem(3, &more, true, false, false));
    EXPECT_TRUE(popup.AddItem(4, &grey, false, true, false));
    EXPECT_TRUE(popup.AddItem(5, &ticked, false, false, true));
    EXPECT_STREQ(text.CStr(), "Rotate left");   // still the caller's

    HMENU menu = popup.GetHandle();
    ASSERT_EQ(GetMenuItemCount(menu), 5);
    struct Case {
        UINT id, type, state;
    } cases[] = {
        {1, MFT_STRING, 0},
        {2, MFT_SEPARATOR, 0},
        {3, MFT_MENUBARBREAK, MFS_GRAYED},
        {4, MFT_STRING, MFS_GRAYED},
        {5, MFT_STRING, MFS_CHECKED},
    };
    for (const Case& c : cases) {
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_TYPE | MIIM_STATE;
        // The ids 1 to 5 were added in order, so id - 1 is the position.
        ASSERT_TRUE(GetMenuItemInfoA(menu, c.id - 1, TRUE, &info)) << c.id;   // in the order added
        // MFT_STRING is 0, so after masking a plain entry must have neither of the two bits.
        EXPECT_EQ(info.fType & (MFT_SEPARATOR | MFT_MENUBARBREAK), c.type & (MFT_SEPARATOR | MFT_MENUBARBREAK)) << c.id;
        EXPECT_EQ(info.fState & (MFS_GRAYED | MFS_CHECKED), c.state) << c.id;
    }

    struct Answer {
        UINT given;
        int32_t returned;
    } answers[] = {{5, 5}, {1, 1}, {0, 0}, {4, 0}};   // dismissed; a greyed entry cannot be chosen
    for (const Answer& a : answers) {
        g_answer = a.given;
        EXPECT_EQ(popup.Track(100, 100), a.returned) << a.given;
    }
    // The alignment must not affect the result: the chosen id is still returned.
    popup.SetBottomAlign();
    g_answer = 1;
    EXPECT_EQ(popup.Track(100, 100), 1);

    // An owner-drawn context menu leaves every entry, separators included, to its owner.
    CPopupMenu drawn(app.GetMainWindow(), true);
    drawn.Create();
    drawn.AddItem(1, &text, false, false, false);
    drawn.AddItem(2, &dash, false, false, false);
    // Position 1 holds the "-" entry, which must be owner-drawn like the other.
    for (UINT position : {0u, 1u}) {
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_TYPE;
        ASSERT_TRUE(GetMenuItemInfoA(drawn.GetHandle(), position, TRUE, &info));
        EXPECT_TRUE(info.fType & MFT_OWNERDRAW) << position;
    }
    g_answer = 1;
    EXPECT_EQ(drawn.Track(5, 5), 1);
    // Takes AnswerMenu out again so that it does not answer for menus opened by later tests.
    platform::SetMenuAnswer(nullptr);
}

}  // namespace
