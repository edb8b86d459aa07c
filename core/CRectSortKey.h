// Sort key of a rectangle with a value, ordered by an integer key, ascending.
#pragma once

#include "core/CRectangle.h"
#include "core/CSortKey.h"

class CRectSortKey : public CSortKey
{
public:
    // Copies the rectangle's edges only; its other fields stay 0.
    CRectSortKey(const CRectangle& rectangle, int32_t value, int32_t key);

    int32_t Compare(const CSortKey* other) const override;
    virtual int32_t GetKey() const;

    const CRectangle& Rectangle() const { return rectangle; }
    int32_t Value() const { return value; }

private:
    CRectangle rectangle;
    int32_t value;
    int32_t key;
};
