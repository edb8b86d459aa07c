/*
 * Keeps a rectangle in two forms, edges and position with size, which SetEdges derives together so
 * that they agree. Containment tests and Width/Height read the edges, while Overlaps and the
 * corner offsets read x, y, width and height, so code that writes one form directly must update
 * the other. The parent link forms group trees in which a root points to itself.
 */
#include "core/CRectangle.h"

CRectangle::CRectangle()
    : parent(this)
{
}

CRectangle::CRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom)
    : parent(this)
{
    SetEdges(left, top, right, bottom);
}

CRectangle CRectangle::FromSize(int32_t x, int32_t y, int32_t width, int32_t height)
{
    return CRectangle(x, y, x + width, y + height);
}

CRectangle::CRectangle(const CRectangle& other)
    : parent(this)
{
    CopyFrom(other);
}

CRectangle& CRectangle::operator=(const CRectangle& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

void CRectangle::CopyFrom(const CRectangle& other)
{
    // A copy of a group root is a root of its own, not a link back to the source.
    parent = other.parent == &other ? this : other.parent;
    left = other.left;
    top = other.top;
    right = other.right;
    bottom = other.bottom;
    x = other.x;
    y = other.y;
    width = other.width;
    height = other.height;
    area = other.area;
    cornerA = other.cornerA;
    cornerB = other.cornerB;
    cornerC = other.cornerC;
    cornerD = other.cornerD;
}

CRectangle::~CRectangle() = default;

void CRectangle::SetEdges(int32_t newLeft, int32_t newTop, int32_t newRight, int32_t newBottom)
{
    left = newLeft;
    top = newTop;
    right = newRight;
    bottom = newBottom;
    x = left;
    y = top;
    width = right - left;
    height = bottom - top;
    // The cast comes before the multiplication, so a product beyond 32 bits does not overflow.
    area = static_cast<double>(width) * height;
}

int32_t CRectangle::Width() const
{
    return right - left;
}

int32_t CRectangle::Height() const
{
    return bottom - top;
}

void CRectangle::Assign(const CRectangle& other)
{
    SetEdges(other.left, other.top, other.right, other.bottom);
}

bool CRectangle::ContainsRect(const CRectangle& other) const
{
    return other.left >= left && other.top >= top && other.right <= right &&
           other.bottom <= bottom;
}

bool CRectangle::ContainsPoint(int32_t px, int32_t py) const
{
    return left <= px && px <= right && top <= py && py <= bottom;
}

void CRectangle::ScaleCornerOffsets(int32_t stride, double scale)
{
    // Truncates position and size separately: at scale 1.25, x 4 and width 5 give 3 and 6, so the
    // right side lands on 9, not on 10.
    auto scaled = [scale](int32_t v) { return static_cast<int32_t>(v * scale); };
    int32_t sx = scaled(x - 1);
    int32_t sy = scaled(y - 1);
    int32_t sw = scaled(width);
    int32_t sh = scaled(height);
    cornerA = sx + sy * stride;
    cornerB = sx + sw + sy * stride;
    cornerC = sx + (sy + sh) * stride;
    cornerD = sx + sw + (sy + sh) * stride;
    // Only the area is overwritten; x, y, width and height stay unscaled, so another scale can be
    // applied later without accumulating.
    area = static_cast<double>(sw) * sh;
}

void CRectangle::ComputeCornerOffsets(int32_t stride)
{
    // One column left of and one row above the rectangle: x 3, y 2, width 4, height 5 and stride
    // 100 give offsets 102, 106, 602 and 606.
    int32_t b = x - 1;
    int32_t a = y - 1;
    cornerA = b + a * stride;
    cornerB = b + width + a * stride;
    cornerC = b + (a + height) * stride;
    cornerD = b + width + (a + height) * stride;
}

CRectangle* CRectangle::FindGroupRoot()
{
    CRectangle* root = this;
    while (root->parent != root)
        root = root->parent;
    // The second pass points each visited rectangle straight at the root, which shortens later
    // searches. The next link is read before it is overwritten.
    for (CRectangle* step = this; step != root;) {
        CRectangle* next = step->parent;
        step->parent = root;
        step = next;
    }
    return root;
}

bool CRectangle::Overlaps(const CRectangle& other) const
{
    return other.x + other.width >= x && other.y + other.height >= y &&
           x + width >= other.x && y + height >= other.y;
}
