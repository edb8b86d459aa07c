/*
 * Keeps a number and its two bounds in separate atomics, so one thread can count while another
 * reads. Relaxed order suffices for each number alone, but seeing a new value promises nothing
 * about other data. Setting a bound leaves the value as it is; a new lower bound takes effect at
 * the next Decrement.
 */
#include "core/CBoundedCounter.h"

CBoundedCounter::CBoundedCounter(int32_t initial)
    : value(initial)
{
}

CBoundedCounter::CBoundedCounter(const CBoundedCounter& other)
    : CRootObject(other), value(other.Get()), lower(other.GetLower()), upper(other.GetUpper())
{
}

CBoundedCounter& CBoundedCounter::operator=(const CBoundedCounter& other)
{
    CRootObject::operator=(other);
    value = other.Get();
    lower = other.GetLower();
    upper = other.GetUpper();
    return *this;
}

int32_t CBoundedCounter::Get() const
{
    return value.load(std::memory_order_relaxed);
}

void CBoundedCounter::Set(int32_t newValue)
{
    value.store(newValue, std::memory_order_relaxed);
}

int32_t CBoundedCounter::Increment()
{
    return value.fetch_add(1, std::memory_order_relaxed) + 1;
}

int32_t CBoundedCounter::Decrement()
{
    int32_t current = value.load(std::memory_order_relaxed);
    int32_t next;
    // A failed exchange reloads current, so the step is worked out again from the newest value and
    // no concurrent change is lost. With lower 0, a value of 1 becomes 0 and then stays 0.
    do {
        int32_t bound = lower.load(std::memory_order_relaxed);
        next = current - 1 < bound ? bound : current - 1;
    } while (!value.compare_exchange_weak(current, next, std::memory_order_relaxed));
    return next;
}

void CBoundedCounter::SetLower(int32_t bound)
{
    lower.store(bound, std::memory_order_relaxed);
}

int32_t CBoundedCounter::GetLower() const
{
    return lower.load(std::memory_order_relaxed);
}

void CBoundedCounter::SetUpper(int32_t bound)
{
    upper.store(bound, std::memory_order_relaxed);
}

int32_t CBoundedCounter::GetUpper() const
{
    return upper.load(std::memory_order_relaxed);
}
