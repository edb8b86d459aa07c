// Which cells of a grid are marked, and how a click, a Ctrl-click, a Shift-click, the mark-all
// and unmark-all keys and a jump to one picture change them: the one place where a grid's
// marks are written. The marks stay where the grid's painter and its menus read them (a
// record's `marked`, a sample cell's, a long list's ranges); the grid tells the selection how
// many cells it has and where a cell keeps its mark, or where the list keeps its ranges of
// marks: then a gesture costs what the marks are, whatever the number of cells. The grid's list
// lock is held around every call.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

class CMarkRanges;

class CGridSelection
{
public:
    // Where cell `index` keeps its mark (null for a cell that is not there).
    using MarkOf = std::function<int32_t*(int32_t index)>;
    using CountOf = std::function<int32_t()>;
    // Where the list keeps its marks (null: no list).
    using RangesOf = std::function<CMarkRanges*()>;

    // Which other marked cell a Shift-click's range reaches to: the first in the list, or the
    // one nearest to the clicked cell.
    enum class Anchor { kFirst, kNearest };

    CGridSelection(CountOf count, MarkOf mark) : count(std::move(count)), mark(std::move(mark)) {}
    CGridSelection(CountOf count, RangesOf ranges) : count(std::move(count)), ranges(std::move(ranges)) {}

    // A click on cell `hit` (-1: beside the cells): without `keepOthers` (Ctrl) the other marks
    // go; the clicked cell's mark turns over.
    void Click(int32_t hit, bool keepOthers);
    // A Shift-click: the clicked cell and every cell between it and the anchor are marked.
    // False when no other cell is marked; then `markAlone` still marks the clicked one.
    bool ExtendTo(int32_t hit, Anchor anchor, bool markAlone);
    // Marks or unmarks every cell; whether a mark changed.
    bool MarkAll(bool marked);
    // Marks the cell (a right click, a double click) and keeps the others.
    void Mark(int32_t index);
    // Marks only the cell at `index` (-1: none).
    void MarkOnly(int32_t index);

    bool IsMarked(int32_t index) const;
    int32_t Count() const;

private:
    void Set(int32_t index, bool marked);

    CountOf count;
    MarkOf mark;       // one of the two
    RangesOf ranges;
};
