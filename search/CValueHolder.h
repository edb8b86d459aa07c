// A root object holding one integer.
#pragma once

#include "core/CRootObject.h"

#include <cstdint>

class CValueHolder : public CRootObject
{
public:
    ~CValueHolder() override;
    virtual void SetValue(int32_t newValue) { value = newValue; }
    virtual int32_t GetValue() const { return value; }

private:
    int32_t value = 0;
};
