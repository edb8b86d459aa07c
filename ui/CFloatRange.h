// A float value with a minimum and a maximum that are only kept, never enforced (the
// application keeps a float setting in one).
#pragma once

#include "core/CRootObject.h"

class CFloatRange : public CRootObject
{
public:
    CFloatRange() = default;
    explicit CFloatRange(float value) : value(value) {}

    virtual float GetValue() { return value; }
    virtual void SetValue(float newValue) { value = newValue; }
    virtual void Increment() { value += 1.0f; }
    virtual void SetMinimum(float newMinimum) { minimum = newMinimum; }
    virtual float GetMinimum() { return minimum; }
    virtual void SetMaximum(float newMaximum) { maximum = newMaximum; }
    virtual float GetMaximum() { return maximum; }

private:
    float value = 0.0f;
    float minimum = 0.0f;
    float maximum = 100.0f;
};
