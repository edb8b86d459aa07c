// The visual sort's map: a table of entry pointers, columns by hue (0-359 degrees, left to
// right) and rows by brightness (0-255, top to bottom). The first entry to reach a cell keeps
// it; later ones with the same cell are not shown.
#pragma once

#include <cstdint>
#include <memory>

struct VisualSortItem;

class CVisualSortGrid
{
public:
    static constexpr int32_t kSide = 32;   // the map's columns and rows

    CVisualSortGrid(int32_t columns, int32_t rows);
    virtual ~CVisualSortGrid();
    CVisualSortGrid(const CVisualSortGrid&) = delete;
    CVisualSortGrid& operator=(const CVisualSortGrid&) = delete;

    // A new (empty) cell table of columns x rows; returns 0.
    virtual int32_t Allocate();
    virtual void Clear();
    // Mode 1: the cells right of `column` up to the second-to-last take the row's last entry.
    virtual int32_t FillRowTail(int32_t column, int32_t row, int32_t mode);
    // When the four neighbours are free (outside, empty or without a hue), out = the cell to
    // the right. Always false.
    virtual bool HasFreeNeighbours(int32_t column, int32_t row, int32_t* outColumn,
                                   int32_t* outRow);
    // False for a null entry or a taken cell.
    virtual bool Place(VisualSortItem* entry);
    virtual void GetSize(int32_t* columns, int32_t* rows) const;
    // Re-places every entry on a kSide x kSide table; false when the grid is that size already.
    virtual bool Regrid(int32_t columns, int32_t rows);
    virtual void SetFlag(bool value) { flag = value; }
    virtual bool GetFlag() const { return flag; }
    virtual int32_t GetCount() const { return placed; }

    // Null outside the table.
    VisualSortItem* GetAt(int32_t column, int32_t row) const;
    // The cell of a hue and brightness on a table of the given size.
    static void CellOf(int32_t hue, int32_t brightness, int32_t columns, int32_t rows,
                       int32_t* column, int32_t* row);
    // Row-major (hue, brightness) pairs, (-1, -1) for an empty cell: what the overview draws.
    std::unique_ptr<int32_t[]> MakeCellTable() const;

private:
    std::unique_ptr<VisualSortItem*[]> cells;
    int32_t columns;
    int32_t rows;
    bool flag = false;
    int32_t placed = 0;
};
