// An image operation that leaves its picture as it is.
#pragma once

#include <cstdint>

class CNullImageOperation
{
public:
    virtual ~CNullImageOperation();
    virtual void Apply(uint8_t* pixels, int32_t length);
};
