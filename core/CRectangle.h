// The program's rectangle: edges, position and size, and for the pattern classifier the
// area and the offsets of its four corners in a summed-area table, with a parent link
// that groups rectangles. Right and bottom are exclusive for width and height.
#pragma once

#include <cstdint>

class CRectangle
{
public:
    CRectangle();   // everything 0
    CRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom);
    static CRectangle FromSize(int32_t x, int32_t y, int32_t width, int32_t height);
    // Copies every field, the parent link, area and corner offsets included; a rectangle
    // that was its own parent stays its own parent.
    CRectangle(const CRectangle& other);
    CRectangle& operator=(const CRectangle& other);
    void CopyFrom(const CRectangle& other);
    virtual ~CRectangle();

    virtual int32_t Width() const;    // from the edges
    virtual int32_t Height() const;
    // Takes the other's edges and recomputes x, y, width, height and area; parent and
    // corner offsets stay.
    virtual void Assign(const CRectangle& other);
    virtual bool ContainsRect(const CRectangle& other) const;
    virtual bool ContainsPoint(int32_t px, int32_t py) const;   // all edges inclusive
    virtual void ScaleCornerOffsets(int32_t stride, double scale);
    virtual void ComputeCornerOffsets(int32_t stride);

    CRectangle* FindGroupRoot();
    bool Overlaps(const CRectangle& other) const;   // touching counts

    CRectangle* parent;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t x = 0, y = 0;
    int32_t width = 0, height = 0;
    double area = 0.0;
    int32_t cornerA = 0, cornerB = 0, cornerC = 0, cornerD = 0;

private:
    void SetEdges(int32_t newLeft, int32_t newTop, int32_t newRight, int32_t newBottom);
};

static_assert(sizeof(void*) != 8 || sizeof(CRectangle) == 72, "CRectangle is 72 bytes");

// A class with only a virtual destructor.
class CEmptyObject
{
public:
    virtual ~CEmptyObject() = default;
};
