/*
 * Serves a borrowed memory block as sequential reads. Read copies from the current position, and a
 * read that comes up short sets an end state that later reads keep reporting until SetData, Rewind
 * or Clear resets it.
 */
#include "imaging/CJpegInputStream.h"

#include <algorithm>
#include <cstring>

CJpegInputStream::~CJpegInputStream()
{
    Clear();
}

void CJpegInputStream::SetData(const uint8_t* newData, int32_t newSize)
{
    data = newData;
    size = newData ? std::max<int32_t>(newSize, 0) : 0;
    ended = 0;
}

int32_t CJpegInputStream::Read(uint8_t* buffer, int32_t count, uint8_t* endFlag)
{
    if (ended) {
        if (endFlag)
            *endFlag = 1;
        return 0;
    }
    const int32_t available = size - position;
    const int32_t copied = std::max(0, std::min(count, available));
    if (copied > 0) {
        std::memcpy(buffer, data + position, static_cast<size_t>(copied));
        position += copied;
    }
    // A read that exactly drains the block does not set the end; the next non-empty request does.
    if (copied < count) {
        ended = 1;
        if (endFlag)
            *endFlag = 1;
    }
    return copied;
}

bool CJpegInputStream::Rewind()
{
    position = 0;
    ended = 0;
    return false;
}

void CJpegInputStream::Clear()
{
    data = nullptr;
    size = 0;
    position = 0;
    ended = 0;
}
