// What a decoder (or an import plug-in) reports its progress to: one whole percentage per
// unit of work, computed before the unit, so the last report stays below 100. Header-only:
// the import plug-ins call it through the table of virtual operations.
#pragma once

#include <cstdint>

class CProgressListener
{
public:
    virtual ~CProgressListener() = default;
    virtual void SetPercent(int32_t percent) = 0;
};
