/*
 * Stores rectangles with two integers each in fixed slots, and fills such a list with the bounding
 * boxes of labelled image regions. FindRegions clears the target and then scans the whole image
 * once per label through FindRegion, which adds at most one box. The finder borrows its target, so
 * the list must outlive it.
 */
#include "core/CRectangleList.h"

#include <cmath>
#include <cstdlib>

CRectangleList::~CRectangleList() = default;

int32_t CRectangleList::Count() const
{
    return count;
}

void CRectangleList::Clear()
{
    // Wipes all slots, not just the counted ones, because the index accessors can reach slots
    // beyond the count.
    for (Entry& entry : entries) {
        entry.rectangle.Assign(CRectangle(0, 0, 0, 0));
        entry.value1 = entry.value2 = 0;
    }
    count = 0;
}

void CRectangleList::Reset()
{
    Clear();
}

bool CRectangleList::Add(const CRectangle& rectangle, int32_t value1, int32_t value2)
{
    if (count >= kCapacity)
        return false;
    Entry& entry = entries[count++];
    entry.rectangle.Assign(rectangle);
    entry.value1 = value1;
    entry.value2 = value2;
    // False alone does not tell a stored entry from a refused one; compare Count before and after
    // to know.
    return count < kCapacity - 1;
}

CRectangle* CRectangleList::GetWithValues(int32_t index, int32_t* value1, int32_t* value2)
{
    // Checked against the capacity, not the count, so an unused slot yields a valid pointer. The
    // pointer leads into the list itself, and writing through it changes the entry.
    if (!InRange(index))
        return nullptr;
    if (value1 != nullptr)
        *value1 = entries[index].value1;
    if (value2 != nullptr)
        *value2 = entries[index].value2;
    return &entries[index].rectangle;
}

CRectangle* CRectangleList::GetWithValue(int32_t index, int32_t* value1)
{
    return GetWithValues(index, value1, nullptr);
}

int32_t CRectangleList::IndexAtPoint(int32_t px, int32_t py) const
{
    for (int32_t i = 0; i < count; ++i) {
        // Where rectangles overlap, the one added first wins.
        if (entries[i].rectangle.ContainsPoint(px, py))
            return i;
    }
    return -1;
}

int32_t CRectangleList::CornerAt(int32_t px, int32_t py, int32_t* kind) const
{
    auto near = [](int32_t a, int32_t b) { return std::abs(a - b) <= 2; };
    for (int32_t i = 0; i < count; ++i) {
        const CRectangle& r = entries[i].rectangle;
        if (!near(r.right, px))
            continue;
        // Bottom is tested before top, which settles flat rectangles: with top 10 and bottom 12, a
        // point at row 11 is near both and reports kind 2.
        if (near(r.bottom, py)) {
            if (kind != nullptr)
                *kind = 2;
            return i;
        }
        if (near(r.top, py)) {
            if (kind != nullptr)
                *kind = 1;
            return i;
        }
    }
    return -1;
}

// A selector of 1 picks the first value and any other number the second.
void CRectangleList::SetValue(int32_t which, int32_t index, int32_t value)
{
    if (!InRange(index))
        return;
    (which == 1 ? entries[index].value1 : entries[index].value2) = value;
}

int32_t CRectangleList::GetValue(int32_t which, int32_t index) const
{
    if (!InRange(index))
        return 0;
    return which == 1 ? entries[index].value1 : entries[index].value2;
}

// Leaves the count alone: an entry set beyond it is not found by the point searches, and a later
// Add reaching that slot overwrites it.
void CRectangleList::Set(int32_t index, CRectangle rectangle, int32_t value1, int32_t value2)
{
    if (!InRange(index))
        return;
    entries[index].rectangle.Assign(rectangle);
    entries[index].value1 = value1;
    entries[index].value2 = value2;
}

CLabelMapSource::~CLabelMapSource() = default;

// The upper diagonal limit starts at the image height until SetMaxDiagonal replaces it.
CRegionBoxFinder::CRegionBoxFinder(CRectangleList* target, int32_t imageWidth,
                                   int32_t imageHeight)
    : target(target), width(imageWidth), height(imageHeight), maxDiagonal(imageHeight)
{
}

void CRegionBoxFinder::SetMinDiagonal(double diagonal)
{
    minDiagonal = diagonal;
}

void CRegionBoxFinder::SetMaxDiagonal(double diagonal)
{
    maxDiagonal = diagonal;
}

bool CRegionBoxFinder::FindRegions(const CLabelMapSource* image, const uint8_t* pixels,
                                   const uint16_t* labels, int32_t labelCount)
{
    // Checked before clearing, so a failed call keeps the previous results, whereas missing pixels
    // or labels leave an empty list and still report success.
    const uint16_t* labelMap = image != nullptr ? image->LabelMap() : nullptr;
    if (labelMap == nullptr || target == nullptr)
        return false;
    target->Clear();
    if (pixels == nullptr || labels == nullptr)
        return true;
    // The cap of 72 stays below the list's 256 slots, so no box is refused here; a negative count
    // searches nothing.
    int32_t n = labelCount < kMaxLabels ? labelCount : kMaxLabels;
    for (int32_t i = 0; i < n; ++i)
        FindRegion(labelMap, pixels, labels[i]);
    return true;
}

void CRegionBoxFinder::FindRegion(const uint16_t* labelMap, const uint8_t* pixels,
                                  uint16_t label)
{
    if (target == nullptr || labelMap == nullptr || pixels == nullptr || width <= 0 ||
        height <= 0)
        return;
    // The limits start outside the image, so the first matching pixel sets all four.
    int32_t minColumn = width, maxColumn = -1, minRow = height, maxRow = -1;
    int32_t found = 0;
    for (int32_t row = 0; row < height; ++row) {
        for (int32_t column = 0; column < width; ++column) {
            size_t at = static_cast<size_t>(row) * width + column;
            if (labelMap[at] != label || pixels[at * 4] != 0xFF)
                continue;
            if (column < minColumn) minColumn = column;
            if (column > maxColumn) maxColumn = column;
            if (row < minRow) minRow = row;
            if (row > maxRow) maxRow = row;
            ++found;
        }
    }
    if (found == 0)
        return;
    if (minColumn == 0 && minRow == 0 && maxColumn == 0 && maxRow == 0)
        return;
    // A box spanning the whole image is dropped, whatever the diagonal limits.
    if (minColumn == 0 && minRow == 0 && maxColumn == width - 1 && maxRow == height - 1)
        return;
    if (minColumn == minRow && maxColumn == maxRow)
        return;
    // Measured between the outermost pixel positions: columns 10 to 13 and rows 20 to 24 give 5.0,
    // which just passes the default minimum.
    double diagonal = std::hypot(maxColumn - minColumn, maxRow - minRow);
    if (diagonal < minDiagonal || diagonal > maxDiagonal)
        return;
    // The entry's first value is the label and its second the number of matching pixels, not the
    // box area.
    target->Add(CRectangle(minColumn, minRow, maxColumn, maxRow), label, found);
}

int32_t CRegionBoxFinder::Count() const
{
    return target != nullptr ? target->Count() : 0;
}
