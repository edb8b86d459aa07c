// A pair of integers, used as a point by the painter (first = x, second = y), and a
// holder of one integer.
#pragma once

#include "core/CRootObject.h"

#include <cstdint>

class CIntPair : public CRootObject
{
public:
    CIntPair() = default;
    CIntPair(int32_t first, int32_t second) : first(first), second(second) {}

    int32_t first = 0;
    int32_t second = 0;
};

class CIntHolder : public CRootObject
{
public:
    explicit CIntHolder(int32_t value) : value(value) {}
    virtual int32_t GetValue() const { return value; }

private:
    int32_t value;
};
