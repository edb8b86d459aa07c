// The test of one picture record: does the picture pass? Base of the pattern filter and of the
// organising views' search filter. The two flags are for the code that holds filters.
#pragma once

#include "core/CRootObject.h"

#include <cstdint>

class CPictureRecord;

class CPictureFilter : public CRootObject
{
public:
    CPictureFilter() = default;
    ~CPictureFilter() override = default;

    virtual bool Matches(CPictureRecord* record) = 0;
    virtual bool IsEnabled() const { return enabled != 0; }
    virtual void SetEnabled(bool value) { enabled = value ? 1 : 0; }
    virtual bool GetSecondFlag() const { return secondFlag != 0; }
    virtual void SetSecondFlag(bool value) { secondFlag = value ? 1 : 0; }

protected:
    uint8_t enabled = 1;
    uint8_t secondFlag = 0;
};
