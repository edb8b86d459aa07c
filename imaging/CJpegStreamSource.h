// The byte source that the own JPEG engine pulls its input from.
#pragma once

#include <cstdint>

class CJpegStreamSource
{
public:
    virtual ~CJpegStreamSource() = default;

    // Places up to count bytes into buffer and returns how many, or -1 when the source fails.
    // Sets *endFlag (when not null) once the source has no more bytes.
    virtual int32_t Read(uint8_t* buffer, int32_t count, uint8_t* endFlag) = 0;

    // Called when an engine is opened on the source and when it frees its memory; the
    // stream classes of this program need neither.
    virtual void Attach() {}
    virtual void Release() {}
};
