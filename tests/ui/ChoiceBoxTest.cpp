// The choice box: the drop-down offers every entry, the choice becomes the selection and is
// reported, a dismissed menu changes nothing, and new entries arrive with the next paint.
#include "SkinTestCanvas.h"
#include "UiTestEnv.h"

#include "core/CObjectList.h"
#include "core/CStringObject.h"
#include "platform/Controls.h"
#include "ui/UChoiceBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using uitest::Environment;
using uitest::Recorder;

namespace {

// A click on the box runs its drop-down through AnswerMenu, which notes the entries in g_offered
// and returns g_answer as the chosen command. Commands count from 1 and selections from 0, so an
// answer of 2 selects index 1, and 0 stands for a dismissed menu. ChoiceFixture installs that hook
// and clears g_offered but leaves g_answer alone, so a test sets it before it clicks.
UINT g_answer = 0;
std::vector<std::string> g_offered;

UINT AnswerMenu(HMENU menu)
{
    g_offered.clear();
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[64] = {};
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        // GetMenuItemInfoA reads cch as the buffer's size and writes the text's length back, so
        // the structure is built anew for each entry; a reused one would cut the next text short.
        info.fMask = MIIM_TYPE | MIIM_ID;
        info.dwTypeData = text;
        info.cch = sizeof text;
        GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info);
        g_offered.push_back(std::to_string(info.wID) + ":" + text);
    }
    return g_answer;
}

CObjectList* ColourSpaces()
{
    auto* list = new CObjectList();
    list->Add(new CStringObject("sRGB"), 10, 1);
    list->Add(new CStringObject("Adobe RGB"), -3, 2);
    // The pair is two 32-bit halves, -5 low and 6 high; the negative low half shows whether its
    // sign spills into the upper one.
    list->AddWithPair(new CStringObject("ProPhoto"), -5, 6, 3);
    return list;
}

// Members are built in this order because the box needs the main window, and destroyed in reverse,
// so recorder and window outlive the box that refers to them.
struct ChoiceFixture {
    Environment env;
    Recorder recorder;
    UChoiceBox box{nullptr, env.mainWindow, 90, 20, 20, 150, 20, 0};
    ChoiceFixture()
    {
        box.Subclass(&box);
        box.SetListener(&recorder);
        platform::SetMenuAnswer(AnswerMenu);
        g_offered.clear();
    }
    ~ChoiceFixture() { platform::SetMenuAnswer(nullptr); }
    // Tests call this for more than pixels: a list given to SetItems becomes the current one only
    // when the box draws.
    void Paint()
    {
        TestCanvas canvas(150, 20);
        box.DrawItem(canvas.dc);
    }
    std::string Shown()
    {
        char text[64];
        box.GetShownText(text, sizeof text);
        return text;
    }
};

TEST(ChoiceBox, EmptyBoxShowsADashAndItsEmptyMenuChangesNothing)
{
    ChoiceFixture f;
    EXPECT_EQ(f.Shown(), "-");
    // An answer of 1 would pick index 0 if there were an entry; with none, the selection must stay
    // at -1.
    g_answer = 1;
    uitest::Click(f.box.GetHwnd());
    EXPECT_TRUE(g_offered.empty());
    EXPECT_EQ(f.box.GetSelectedIndex(), -1);
    EXPECT_EQ(f.box.GetSelectedValue(), 0);
    EXPECT_EQ(f.box.GetSelectedPair(), 0);
    EXPECT_TRUE(f.recorder.reports.empty());
}

TEST(ChoiceBox, NewEntriesArriveWithTheNextPaint)
{
    ChoiceFixture f;
    CObjectList* first = f.box.GetItems();
    f.box.SetItems(ColourSpaces());
    f.box.SetItems(ColourSpaces());   // replaces the pending list (leak check)
    EXPECT_EQ(f.box.GetItems(), first);
    f.Paint();
    ASSERT_NE(f.box.GetItems(), first);
    EXPECT_EQ(f.box.GetItems()->Count(), 3);
    EXPECT_EQ(f.Shown(), "-");   // nothing selected yet
    f.box.Select(2);
    f.Paint();
    EXPECT_EQ(f.Shown(), "ProPhoto");
}

TEST(ChoiceBox, DropDownOffersEveryEntryAndReportsTheChoice)
{
    ChoiceFixture f;
    f.box.SetItems(ColourSpaces());
    f.Paint();
    g_answer = 2;
    uitest::Click(f.box.GetHwnd());
    EXPECT_EQ(g_offered, (std::vector<std::string>{"1:sRGB", "2:Adobe RGB", "3:ProPhoto"}));
    EXPECT_EQ(f.box.GetSelectedIndex(), 1);
    EXPECT_EQ(f.box.GetSelectedValue(), -3);
    EXPECT_EQ(f.box.GetSelectedExtra(), 2);
    ASSERT_EQ(f.recorder.reports.size(), 1u);
    EXPECT_EQ(f.recorder.reports[0],
              (Recorder::Report{90, UChoiceBox::kPicked, 1, reinterpret_cast<BusWord>(&f.box)}));
    f.Paint();
    EXPECT_EQ(f.Shown(), "Adobe RGB");

    g_answer = 0;   // dismissed: the selection stays, nothing is reported
    uitest::Click(f.box.GetHwnd());
    EXPECT_EQ(f.box.GetSelectedIndex(), 1);
    EXPECT_EQ(f.recorder.reports.size(), 1u);

    g_answer = 3;
    uitest::Click(f.box.GetHwnd());
    // As 32 bits -5 is 0xFFFFFFFB. The unsigned literal widens with zeros, so the expected value
    // is 0x6FFFFFFFB; a signed -5 would fill the upper half with ones and hide the 6.
    EXPECT_EQ(f.box.GetSelectedPair(), (int64_t{6} << 32) | 0xFFFFFFFBu);   // first int in the low half
    EXPECT_EQ(f.box.GetSelectedExtra(), 3);
}

TEST(ChoiceBox, PaintsHoverAndFrame)
{
    ChoiceFixture f;
    TestCanvas canvas(150, 20, 0x00FF00);
    f.box.DrawItem(canvas.dc);
    EXPECT_EQ(canvas.At(0, 0), 0x444444u);
    EXPECT_EQ(canvas.At(60, 2), f.box.GetBackgroundColor());
    SendMessageA(f.box.GetHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(f.box.IsHovered());
    // The hover colour reaches the canvas only with another draw; the mouse message by itself
    // leaves these pixels as they were.
    f.box.DrawItem(canvas.dc);
    EXPECT_EQ(canvas.At(60, 2), 0x5F5F5Fu);
    EXPECT_NE(canvas.At(143, 10), 0x5F5F5Fu);   // the arrow
    SendMessageA(f.box.GetHwnd(), WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(f.box.IsHovered());
}

}  // namespace
