// CGridSelection: how a click, a Ctrl-click, a Shift-click, the mark-all keys and a jump to one
// picture change a grid's marks. Every grid of pictures marks through it, so a rule that went
// wrong here (a Ctrl-click that cleared the others, a Shift range that reached the wrong cell)
// would show in all of them.
#include "ui/CGridSelection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Marks as a string of '0' and '1', cell 0 first, and the selection over them.
struct Cells
{
    explicit Cells(const std::string& pattern)
    {
        for (char c : pattern) marks.push_back(c == '1' ? 1 : 0);
    }
    std::string Pattern() const
    {
        std::string pattern;
        for (int32_t mark : marks) pattern += mark ? '1' : '0';
        return pattern;
    }
    std::vector<int32_t> marks;
    CGridSelection selection{[this] { return int32_t(marks.size()); },
                             [this](int32_t index) { return &marks[size_t(index)]; }};
};

using Anchor = CGridSelection::Anchor;

// The gestures, each on one cell (or -1), with the flag each takes.
enum class Gesture { kClick, kCtrlClick, kShiftToFirst, kShiftToNearest, kShiftToNearestAlone, kMarkAll, kUnmarkAll,
                     kMark, kMarkOnly };

// What the gesture returned; true for the ones that return nothing.
bool Apply(CGridSelection& selection, Gesture gesture, int32_t cell)
{
    switch (gesture) {
    case Gesture::kClick: selection.Click(cell, false); return true;
    case Gesture::kCtrlClick: selection.Click(cell, true); return true;
    case Gesture::kShiftToFirst: return selection.ExtendTo(cell, Anchor::kFirst, false);
    case Gesture::kShiftToNearest: return selection.ExtendTo(cell, Anchor::kNearest, false);
    case Gesture::kShiftToNearestAlone: return selection.ExtendTo(cell, Anchor::kNearest, true);
    case Gesture::kMarkAll: return selection.MarkAll(true);
    case Gesture::kUnmarkAll: return selection.MarkAll(false);
    case Gesture::kMark: selection.Mark(cell); return true;
    case Gesture::kMarkOnly: selection.MarkOnly(cell); return true;
    }
    return false;
}

struct Case
{
    const char* what;
    const char* before;
    Gesture gesture;
    int32_t cell;
    const char* after;
    bool returned;
};

TEST(CGridSelection, EachGestureLeavesTheMarksItShould)
{
    const Case cases[] = {
        {"a click marks only the clicked cell", "0110", Gesture::kClick, 3, "0001", true},
        {"a click on the only marked cell keeps it marked", "0100", Gesture::kClick, 1, "0100", true},
        {"Ctrl-click unmarks a marked cell and keeps the others", "0110", Gesture::kCtrlClick, 1, "0010", true},
        {"Ctrl-click marks an unmarked cell and keeps the others", "0110", Gesture::kCtrlClick, 0, "1110", true},
        {"a click beside the cells unmarks all", "0110", Gesture::kClick, -1, "0000", true},
        {"Ctrl-click beside the cells changes nothing", "0110", Gesture::kCtrlClick, -1, "0110", true},
        {"Shift reaches to the first marked cell", "100010", Gesture::kShiftToFirst, 3, "111110", true},
        {"Shift reaches to the nearest marked cell", "100010", Gesture::kShiftToNearest, 3, "100110", true},
        {"Shift reaches backwards to the nearest", "100001", Gesture::kShiftToNearest, 2, "111001", true},
        {"Shift without another marked cell changes nothing", "000000", Gesture::kShiftToFirst, 2, "000000", false},
        {"Shift without another marked cell marks the clicked one alone when asked", "000000",
         Gesture::kShiftToNearestAlone, 2, "001000", false},
        {"Shift on the only marked cell finds no other", "001000", Gesture::kShiftToFirst, 2, "001000", false},
        {"Shift beside the cells changes nothing", "010000", Gesture::kShiftToNearestAlone, -1, "010000", false},
        {"mark all", "0100", Gesture::kMarkAll, -1, "1111", true},
        {"unmark all when nothing is marked says nothing changed", "0000", Gesture::kUnmarkAll, -1, "0000", false},
        {"a right click adds the cell to the marks", "1000", Gesture::kMark, 2, "1010", true},
        {"a jump to one picture marks only it", "1101", Gesture::kMarkOnly, 2, "0010", true},
        {"a jump to a picture not in the list unmarks all", "1101", Gesture::kMarkOnly, -1, "0000", true},
    };
    for (const Case& c : cases) {
        Cells cells(c.before);
        EXPECT_EQ(Apply(cells.selection, c.gesture, c.cell), c.returned) << c.what;
        EXPECT_EQ(cells.Pattern(), c.after) << c.what;
    }
}

TEST(CGridSelection, CountsAndReadsTheMarksAndSkipsMissingCells)
{
    std::vector<int32_t> marks{1, 0, 1, 1};
    // Cell 2 is not there (a record a list holds as null): it is neither read nor written.
    CGridSelection selection([&] { return int32_t(marks.size()); },
                             [&](int32_t index) { return index == 2 ? nullptr : &marks[size_t(index)]; });
    EXPECT_EQ(selection.Count(), 2);
    EXPECT_TRUE(selection.IsMarked(0));
    EXPECT_FALSE(selection.IsMarked(2));
    EXPECT_FALSE(selection.IsMarked(4));
    EXPECT_FALSE(selection.IsMarked(-1));
    selection.MarkAll(false);
    EXPECT_EQ(marks, (std::vector<int32_t>{0, 0, 1, 0}));
    selection.MarkAll(true);
    EXPECT_EQ(marks, (std::vector<int32_t>{1, 1, 1, 1}));
}

}  // namespace
