// A 64-bit value with a minimum and a maximum, handed by views to workers as a progress
// counter. The bounds are only kept; the value is never clamped.
#pragma once

#include "core/CRootObject.h"

#include <cstdint>

class CInt64Range : public CRootObject
{
public:
    CInt64Range() = default;
    explicit CInt64Range(int64_t value) : value(value) {}

    virtual int64_t GetValue() { return value; }
    virtual void SetValue(int64_t newValue) { value = newValue; }
    virtual void Increment() { value += 1; }
    virtual void SetMinimum(int64_t newMinimum) { minimum = newMinimum; }
    virtual int64_t GetMinimum() { return minimum; }
    virtual void SetMaximum(int64_t newMaximum) { maximum = newMaximum; }
    virtual int64_t GetMaximum() { return maximum; }

private:
    int64_t value = 0;
    int64_t minimum = 0;
    int64_t maximum = 100;
};
