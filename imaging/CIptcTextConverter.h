// Converts the text areas of an image-information record between UTF-8 and the local code
// page. The program's local code page is UTF-8, so a conversion keeps valid UTF-8 as it is
// (cut to the area at a character boundary) and reads any other text as Windows-1252: after
// either call every listed area holds valid UTF-8.
#pragma once

#include "core/CUtf8Converter.h"

struct ImageInfo;

class CIptcTextConverter
{
public:
    CIptcTextConverter() = default;
    virtual ~CIptcTextConverter();

    // 1 when the record is null, else converts each area and returns 0.
    virtual int FromUtf8(ImageInfo* record);
    virtual int ToUtf8(ImageInfo* record);
    virtual CUtf8Converter* GetConverter() { return &converter; }

private:
    CUtf8Converter converter;
};
