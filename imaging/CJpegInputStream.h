// A byte source over a block of memory that the caller keeps alive while it is read.
#pragma once

#include "imaging/CJpegStreamSource.h"

#include <cstdint>

class CJpegInputStream : public CJpegStreamSource
{
public:
    CJpegInputStream() = default;
    ~CJpegInputStream() override;
    CJpegInputStream(const CJpegInputStream&) = delete;
    CJpegInputStream& operator=(const CJpegInputStream&) = delete;

    // Keeps the position (0 after construction); clears the end state.
    void SetData(const uint8_t* data, int32_t size);
    int32_t Read(uint8_t* buffer, int32_t count, uint8_t* endFlag) override;
    // Back to the first byte; reports false as the stream cannot be re-read by the engine.
    bool Rewind();
    int32_t GetSize() const { return size; }
    int32_t GetPosition() const { return position; }
    void Clear();

private:
    const uint8_t* data = nullptr;
    int32_t position = 0;
    int32_t size = 0;
    uint8_t ended = 0;
};
