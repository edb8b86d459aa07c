// GIF files (type 4): the program's own parser and LZW decoder. The first image of the file is
// drawn at its offset on the logical screen (the sink itself), cleared to the background
// colour once the frame's data decoded;
// the frame uses its local colour table when it has one, else the global one (a grey ramp
// when the file has neither).
#pragma once

#include "imaging/CImageByteSource.h"
#include "imaging/CImageDecoder.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class CGifDecoder : public CImageDecoder
{
public:
    CGifDecoder();
    ~CGifDecoder() override;

    bool Open(const char* path) override;
    bool GetSize(int32_t* width, int32_t* height) override;
    bool Decode(CDibBitmap* sink, bool flag, const ColorTransformSpec* colour) override;
    ImageInfo* ReadImageInfo(CStringObject* path) override;
    // The screen, the frame's index plane and its LZW data, gathered whole.
    int64_t GetBytesHeld() override;
    // The first frame's data sub-blocks.
    int64_t GetImageDataBytes() override { return frameDataBytes; }

    virtual void Close();
    // Turns the screen's indices into R, G, B, 0 rows for the sink.
    virtual void ExpandIndices(CDibBitmap* sink, const uint8_t* indices);
    // GIF's variable-length LZW (codes packed from the least significant bit) into the index
    // buffer, rows rowStride apart; of each frame row only the first rowStride pixels and of
    // the rows only the first keptRows (-1: all) are stored. Returns the bit position reached,
    // 0 when the stream is corrupt or ends before frameWidth x frameHeight pixels were
    // decoded. A full code table is legal: codes are then read at 12 bits without new entries
    // until a clear code.
    virtual uint64_t DecodeLzw(const uint8_t* data, size_t dataLength, uint8_t* indices,
                               int32_t minimumCodeSize, int32_t rowStride, int32_t frameWidth,
                               int32_t frameHeight, bool interlaced, int32_t keptRows = -1);

private:
    // Skips the extensions before the first frame (keeping a graphic control's transparent
    // index) and reads the frame's header and colour table: the file is left at the frame's
    // LZW data. False when the file holds no frame.
    bool FindFrame();
    // Reads the data sub-blocks that follow, appending them to `data` when given; their bytes,
    // or -1 when the file ends among them.
    int64_t ReadSubBlocks(std::vector<uint8_t>* data);
    // The part of the frame that lies on the screen, the index plane's size.
    int32_t KeptWidth() const;
    int32_t KeptRows() const;
    // Decodes the first frame's data and draws the frame into the sink, which is the screen.
    bool ReadFrame(CDibBitmap* sink);
    void ClearScreen(CDibBitmap* sink) const;

    std::array<uint8_t, 256 * 3> palette{};     // global colour table, R, G, B
    int32_t colourBits = 0;
    uint16_t screenWidth = 0;
    uint16_t screenHeight = 0;
    uint8_t screenFlags = 0;
    uint8_t backgroundIndex = 0;
    uint8_t pixelAspect = 0;
    uint16_t frameLeft = 0, frameTop = 0, frameWidth = 0, frameHeight = 0;
    uint8_t frameFlags = 0;
    uint8_t minimumCodeSize = 0;
    uint64_t frameDataStart = 0;   // where the first frame's LZW data begin (0: no frame)
    int64_t frameDataBytes = 0;
    int32_t transparentIndex = -1;              // from a graphic control extension
    std::array<uint8_t, 256 * 3> framePalette{};
    std::unique_ptr<CImageByteSource> file;
    std::string path;
};
