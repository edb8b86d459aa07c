// An integer with a lower and an upper bound: only Decrement clamps (at the lower bound);
// the upper bound is kept for the counter's users. A worker thread counts while the
// user-interface thread reads it for a progress bar, so the value is atomic.
#pragma once

#include "core/CRootObject.h"

#include <atomic>
#include <cstdint>

class CBoundedCounter : public CRootObject
{
public:
    CBoundedCounter() = default;
    explicit CBoundedCounter(int32_t value);
    CBoundedCounter(const CBoundedCounter& other);
    CBoundedCounter& operator=(const CBoundedCounter& other);

    virtual int32_t Get() const;
    virtual void Set(int32_t value);          // not clamped
    virtual int32_t Increment();              // the new value; not limited by the upper bound
    virtual int32_t Decrement();              // the new value, raised to the lower bound
    virtual void SetLower(int32_t bound);
    virtual int32_t GetLower() const;
    virtual void SetUpper(int32_t bound);
    virtual int32_t GetUpper() const;

private:
    std::atomic<int32_t> value{0};
    std::atomic<int32_t> lower{0};
    std::atomic<int32_t> upper{100};
};
