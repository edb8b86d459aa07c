// A 64-bit value with a minimum and a maximum, handed by views to workers as a progress
// counter. The bounds are only kept; the value is never clamped. A worker writes what the
// user-interface thread reads: every field is atomic.
#pragma once

#include "core/CRootObject.h"

#include <atomic>
#include <cstdint>

class CInt64Range : public CRootObject
{
public:
    CInt64Range() = default;
    explicit CInt64Range(int64_t value) : value(value) {}

    virtual int64_t GetValue() { return value.load(); }
    virtual void SetValue(int64_t newValue) { value.store(newValue); }
    virtual void Increment() { value.fetch_add(1); }
    virtual void SetMinimum(int64_t newMinimum) { minimum.store(newMinimum); }
    virtual int64_t GetMinimum() { return minimum.load(); }
    virtual void SetMaximum(int64_t newMaximum) { maximum.store(newMaximum); }
    virtual int64_t GetMaximum() { return maximum.load(); }

private:
    std::atomic<int64_t> value{0};
    std::atomic<int64_t> minimum{0};
    std::atomic<int64_t> maximum{100};
};
