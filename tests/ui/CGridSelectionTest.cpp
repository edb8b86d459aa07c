// CGridSelection: how a click, a Ctrl-click, a Shift-click, the mark-all keys and a jump to one
// picture change a grid's marks. Every grid of pictures marks through it, so a rule that went
// wrong here (a Ctrl-click that cleared the others, a Shift range that reached the wrong cell)
// would show in all of them.
#include "ui/CGridSelection.h"

#include "ui/CMarkRanges.h"

#include <gtest/gtest.h>

#include <map>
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

// The same marks kept as ranges, as a long list keeps them.
struct RangeCells
{
    explicit RangeCells(const std::string& pattern) : size(int32_t(pattern.size()))
    {
        for (int32_t i = 0; i < size; ++i)
            if (pattern[size_t(i)] == '1') marks.Set(i, true);
    }
    std::string Pattern() const
    {
        std::string pattern;
        for (int32_t i = 0; i < size; ++i) pattern += marks.IsMarked(i) ? '1' : '0';
        return pattern;
    }
    int32_t size;
    CMarkRanges marks;
    CGridSelection selection{[this] { return size; }, [this] { return &marks; }};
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
        {"Shift between two as near reaches to the earlier", "100010", Gesture::kShiftToNearest, 2, "111010", true},
        {"Shift inside a marked run reaches to its neighbour", "011110", Gesture::kShiftToNearest, 3, "011110", true},
        {"Shift to the first when the first is the clicked one", "110001", Gesture::kShiftToFirst, 0, "110001", true},
        {"Shift joins two runs", "110011", Gesture::kShiftToNearest, 3, "110111", true},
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
        {"Ctrl-click splits a marked run", "11111", Gesture::kCtrlClick, 2, "11011", true},
        {"Ctrl-click fills the gap between two runs", "11011", Gesture::kCtrlClick, 2, "11111", true},
        {"mark all when all are marked says nothing changed", "111", Gesture::kMarkAll, -1, "111", false},
    };
    // Marks kept per cell and marks kept as ranges answer every gesture alike.
    for (const Case& c : cases) {
        Cells cells(c.before);
        EXPECT_EQ(Apply(cells.selection, c.gesture, c.cell), c.returned) << c.what;
        EXPECT_EQ(cells.Pattern(), c.after) << c.what;
        RangeCells ranges(c.before);
        EXPECT_EQ(Apply(ranges.selection, c.gesture, c.cell), c.returned) << c.what << " (ranges)";
        EXPECT_EQ(ranges.Pattern(), c.after) << c.what << " (ranges)";
        EXPECT_EQ(ranges.selection.Count(), cells.selection.Count()) << c.what;
    }
}

// A list of a million cells keeps its marks as ranges: every gesture changes a few of them and
// never reaches the cells it does not mark.
TEST(CGridSelection, GesturesOnAMillionCellsKeepAFewRanges)
{
    constexpr int32_t kCells = 1'000'000;
    CMarkRanges marks;
    int32_t asked = 0;
    CGridSelection selection([&] { return kCells; }, [&] {
        ++asked;
        return &marks;
    });
    using Ranges = std::map<int32_t, int32_t>;
    selection.Click(500'000, false);
    EXPECT_EQ((Ranges{{500'000, 500'001}}), marks.Ranges());
    selection.Click(10, false);
    EXPECT_EQ((Ranges{{10, 11}}), marks.Ranges());
    selection.Click(999'999, true);
    EXPECT_EQ((Ranges{{10, 11}, {999'999, 1'000'000}}), marks.Ranges());
    EXPECT_TRUE(selection.ExtendTo(20, Anchor::kNearest, false));
    EXPECT_EQ((Ranges{{10, 21}, {999'999, 1'000'000}}), marks.Ranges());
    EXPECT_EQ(12, selection.Count());
    EXPECT_TRUE(selection.MarkAll(true));
    EXPECT_EQ((Ranges{{0, kCells}}), marks.Ranges());
    selection.Click(7, true);
    EXPECT_EQ((Ranges{{0, 7}, {8, kCells}}), marks.Ranges());
    EXPECT_EQ(kCells - 1, selection.Count());
    EXPECT_TRUE(selection.IsMarked(kCells - 1));
    EXPECT_FALSE(selection.IsMarked(7));
    selection.MarkOnly(3);
    EXPECT_EQ((Ranges{{3, 4}}), marks.Ranges());
    EXPECT_LT(asked, 50);   // the marks were asked for per gesture, not per cell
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
