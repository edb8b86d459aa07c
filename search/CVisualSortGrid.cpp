/*
 * Places entries in a table by hue and brightness and reports what each cell holds. Allocate has
 * to run before Place, which refuses entries while there is no table. Place and Regrid both get
 * their cell from CellOf, so an entry's colour alone decides its position. The table is row-major
 * and holds plain pointers without owning them, so entries must stay alive while they are in it.
 */
#include "search/CVisualSortGrid.h"

#include "search/VisualSortRun.h"

#include <algorithm>

CVisualSortGrid::CVisualSortGrid(int32_t columns, int32_t rows) : columns(columns), rows(rows)
{
}

CVisualSortGrid::~CVisualSortGrid() = default;

int32_t CVisualSortGrid::Allocate()
{
    // Without the lower bound of 0 a negative side would turn into a huge unsigned size.
    // make_unique sets the new cells to null, which means empty.
    cells = std::make_unique<VisualSortItem*[]>(size_t(std::max(columns, 0)) * std::max(rows, 0));
    return 0;
}

// Forgets the pointers but keeps the table, so Place works again at once; the entries themselves
// are not touched.
void CVisualSortGrid::Clear()
{
    placed = 0;
    if (cells)
        std::fill_n(cells.get(), size_t(columns) * rows, nullptr);
}

int32_t CVisualSortGrid::FillRowTail(int32_t column, int32_t row, int32_t mode)
{
    if (mode != 1 || !cells || row < 0 || row >= rows)
        return 0;
    // Going from right to left carries the last entry along: with 8 columns and column 3, cells 6,
    // 5 and 4 in turn take what cell 7 holds.
    for (int32_t c = columns - 2; c > column && c >= 0; --c)
        cells[size_t(row) * columns + c] = cells[size_t(row) * columns + c + 1];
    return 0;
}

bool CVisualSortGrid::HasFreeNeighbours(int32_t column, int32_t row, int32_t* outColumn,
                                        int32_t* outRow)
{
    auto freeAt = [&](int32_t c, int32_t r, bool tested) {
        if (!tested)
            return true;
        const VisualSortItem* entry = GetAt(c, r);
        return entry == nullptr || entry->hue == -1;
    };
    const bool allFree = freeAt(column, row - 1, row - 1 >= 0)
                         && freeAt(column, row + 1, row + 1 < rows - 1)
                         && freeAt(column - 1, row, column - 1 >= 0)
                         && freeAt(column + 1, row, column + 1 < columns - 1);
    if (allFree && outColumn != nullptr && outRow != nullptr) {
        *outColumn = column + 1;
        *outRow = row;
    }
    return false;
}

// Scales, truncates, then clamps into the table. On 32 x 32, hue 359 gives 31.9 and so column 31,
// while brightness 255 gives exactly 32 and needs the clamp to land in row 31.
void CVisualSortGrid::CellOf(int32_t hue, int32_t brightness, int32_t columns, int32_t rows,
                             int32_t* column, int32_t* row)
{
    *column = std::max(std::min(static_cast<int32_t>(hue * columns / 360.0), columns - 1), 0);
    *row = std::max(std::min(static_cast<int32_t>(brightness * rows / 255.0), rows - 1), 0);
}

bool CVisualSortGrid::Place(VisualSortItem* entry)
{
    if (entry == nullptr || !cells)
        return false;
    int32_t column = 0, row = 0;
    CellOf(entry->hue, entry->brightness, columns, rows, &column, &row);
    VisualSortItem*& cell = cells[size_t(row) * columns + column];
    if (cell != nullptr)
        return false;
    cell = entry;
    ++placed;
    return true;
}

void CVisualSortGrid::GetSize(int32_t* outColumns, int32_t* outRows) const
{
    if (outColumns != nullptr)
        *outColumns = columns;
    if (outRows != nullptr)
        *outRows = rows;
}

// The arguments are not read; the target is kSide x kSide whatever is passed.
bool CVisualSortGrid::Regrid(int32_t, int32_t)
{
    if (columns == kSide && rows == kSide)
        return false;
    auto fresh = std::make_unique<VisualSortItem*[]>(size_t(kSide) * kSide);
    if (cells)
        for (size_t i = 0; i < size_t(columns) * rows; ++i) {
            VisualSortItem* entry = cells[i];
            if (entry == nullptr)
                continue;
            int32_t column = 0, row = 0;
            CellOf(entry->hue, entry->brightness, kSide, kSide, &column, &row);
            // When two old cells fall together, the entry that comes first in the old table's
            // row-major order stays.
            if (fresh[size_t(row) * kSide + column] == nullptr)
                fresh[size_t(row) * kSide + column] = entry;
        }
    // The sizes change only now because the loop above still needs the old ones to walk the old
    // table.
    cells = std::move(fresh);
    columns = rows = kSide;
    return true;
}

VisualSortItem* CVisualSortGrid::GetAt(int32_t column, int32_t row) const
{
    if (!cells || column < 0 || column >= columns || row < 0 || row >= rows)
        return nullptr;
    return cells[size_t(row) * columns + column];
}

// Each cell takes two numbers, so column 1 of row 2 on 32 columns starts at (2 * 32 + 1) * 2 =
// 130. Without a table GetAt returns null and every pair is (-1, -1).
std::unique_ptr<int32_t[]> CVisualSortGrid::MakeCellTable() const
{
    auto table = std::make_unique<int32_t[]>(size_t(columns) * rows * 2);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c) {
            const VisualSortItem* entry = GetAt(c, r);
            const size_t at = (size_t(r) * columns + c) * 2;
            table[at] = entry ? entry->hue : -1;
            table[at + 1] = entry ? entry->brightness : -1;
        }
    return table;
}
