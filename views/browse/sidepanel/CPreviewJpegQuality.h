// The JPEG quality of a stored preview or thumbnail, read from the program's quality level
// when made: 60, 75 or 90. Made on the stack wherever such a picture is encoded.
#pragma once

#include "core/CRootObject.h"

#include <cstdint>

class CPreviewJpegQuality : public CRootObject
{
public:
    CPreviewJpegQuality();
    virtual int32_t GetValue();

private:
    int32_t quality;
};
