// A fixed list of 256 rectangles with two integers each, and the finder that fills one
// with the bounding boxes of labelled regions of an image.
#pragma once

#include "core/CRectangle.h"
#include "core/CRootObject.h"

#include <cstdint>

class CRectangleList
{
public:
    static constexpr int32_t kCapacity = 256;

    CRectangleList() = default;
    virtual ~CRectangleList();

    virtual int32_t Count() const;
    virtual void Clear();
    virtual void Reset();
    // Stores a copy of the edges; false once the list holds 255 or more entries (the
    // 256th is still stored, a 257th is refused).
    virtual bool Add(const CRectangle& rectangle, int32_t value1, int32_t value2);
    // Indexes outside 0 to 255 give null and leave the outputs alone.
    virtual CRectangle* GetWithValues(int32_t index, int32_t* value1, int32_t* value2);
    virtual CRectangle* GetWithValue(int32_t index, int32_t* value1);
    virtual int32_t IndexAtPoint(int32_t px, int32_t py) const;
    // The first entry with its bottom-right (kind 2) or else its top-right (kind 1) corner
    // within 2 of the point, or -1.
    virtual int32_t CornerAt(int32_t px, int32_t py, int32_t* kind) const;
    virtual void SetValue(int32_t which, int32_t index, int32_t value);
    virtual int32_t GetValue(int32_t which, int32_t index) const;
    virtual void Set(int32_t index, CRectangle rectangle, int32_t value1, int32_t value2);

private:
    struct Entry
    {
        CRectangle rectangle;
        int32_t value1 = 0;
        int32_t value2 = 0;
    };
    static bool InRange(int32_t index) { return index >= 0 && index < kCapacity; }

    Entry entries[kCapacity];
    int32_t count = 0;
};

// Where the finder takes a label map from: one unsigned 16-bit region number per pixel,
// row by row.
class CLabelMapSource
{
public:
    virtual ~CLabelMapSource();
    virtual const uint16_t* LabelMap() const = 0;
};

class CRegionBoxFinder : public CRootObject
{
public:
    static constexpr int32_t kMaxLabels = 72;

    CRegionBoxFinder(CRectangleList* target, int32_t imageWidth, int32_t imageHeight);

    virtual void SetMinDiagonal(double diagonal);
    virtual void SetMaxDiagonal(double diagonal);
    // Clears the target and searches the first labels (at most 72); false without a
    // label map or a target list.
    virtual bool FindRegions(const CLabelMapSource* image, const uint8_t* pixels,
                             const uint16_t* labels, int32_t labelCount);
    // Adds the bounding box of the pixels carrying the label whose first byte is 0xFF
    // (4 bytes a pixel), when its diagonal lies within the limits.
    virtual void FindRegion(const uint16_t* labelMap, const uint8_t* pixels, uint16_t label);
    virtual int32_t Count() const;

private:
    CRectangleList* target;   // not owned
    int32_t width;
    int32_t height;
    double minDiagonal = 5.0;
    double maxDiagonal;
};
