// A float value with a minimum and a maximum that are only kept, never enforced (the
// application keeps a float setting in one). A worker may write the value while the
// user-interface thread reads it for a progress text, so the value is atomic.
#pragma once

#include "core/CRootObject.h"

#include <atomic>

class CFloatRange : public CRootObject
{
public:
    CFloatRange() = default;
    explicit CFloatRange(float value) : value(value) {}

    virtual float GetValue() { return value.load(); }
    virtual void SetValue(float newValue) { value.store(newValue); }
    virtual void Increment() { value.fetch_add(1.0f); }
    virtual void SetMinimum(float newMinimum) { minimum = newMinimum; }
    virtual float GetMinimum() { return minimum; }
    virtual void SetMaximum(float newMaximum) { maximum = newMaximum; }
    virtual float GetMaximum() { return maximum; }

private:
    std::atomic<float> value{0.0f};
    float minimum = 0.0f;
    float maximum = 100.0f;
};
