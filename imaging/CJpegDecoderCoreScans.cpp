// The own JPEG engine: entropy decoding of baseline and progressive scans.
#include "imaging/CJpegDecoderCore.h"

#include <algorithm>
#include <cstring>

namespace {
// Coefficient k of the zigzag sequence is kept at block[kZigzag[k]].
constexpr const uint8_t* kZigzag = CJpegDecoderCore::kZigzagToBlock.data();

constexpr int32_t kRestartSearchLimit = 1536;
constexpr int32_t kMaxTreeNodes = 512;   // two tree entries a node

// Sums and products that end in a 16-bit coefficient wrap as the coefficient does; damaged
// streams can make them overflow, valid ones never do.
inline int16_t ToCoefficient(int32_t value)
{
    // The way through unsigned types keeps the low 16 bits: 40000 becomes -25536.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value)));
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Bit reader

uint8_t CJpegDecoderCore::FetchScanByte()
{
    const uint8_t byte = FetchByte();
    if (byte != 0xFF)
        return byte;
    const uint8_t next = FetchByte();
    if (next == 0)
        return 0xFF;   // stuffed byte
    // A marker: leave it for the marker reader and feed 1-bits until the scan is done.
    PushBack(next);
    // The bytes go back in reverse order, so that 0xFF is read first again and the marker code
    // after it.
    PushBack(0xFF);
    markerReached = true;
    return 0xFF;
}

inline void CJpegDecoderCore::FillScanBits()
{
    // Stops with 57 to 64 bits in hand, since another byte fits only up to 56. Only the low
    // bitCount bits of bitBuffer are unread; used bits stay above them until they are shifted out,
    // so readers must mask.
    while (bitCount <= 56) {
        uint32_t byte;
        if (markerReached)
            byte = 0xFF;
        else if (inputLeft > 0 && *inputCursor != 0xFF) {
            byte = *inputCursor++;
            --inputLeft;
        } else
            byte = FetchScanByte();
        bitBuffer = (bitBuffer << 8) | byte;
        bitCount += 8;
    }
}

// Callers pass 1 to 16 and skip the call for 0, because with 64 bits in hand a count of 0 would
// shift by the full width of the buffer.
inline uint32_t CJpegDecoderCore::GetScanBits(int32_t count)
{
    if (bitCount < count)
        FillScanBits();
    bitCount -= count;
    return static_cast<uint32_t>(bitBuffer >> bitCount) & ((1u << count) - 1u);
}

inline int32_t CJpegDecoderCore::DecodeHuffman(const HuffmanLookup* table)
{
    if (bitCount < 16)
        FillScanBits();
    int32_t entry = table->first[(bitBuffer >> (bitCount - 8)) & 0xFF];
    // An entry of 0 or more holds the code length above the symbol: 0x0305 is symbol 5 with a
    // 3-bit code, and only those 3 bits are consumed. An unassigned entry is 0 and so yields
    // symbol 0 without consuming anything. A negative entry leads into the tree.
    if (entry >= 0) {
        bitCount -= entry >> 8;
        return entry & 0xFF;
    }
    bitCount -= 8;
    // At most 8 further levels: codes are at most 16 bits long.
    for (int32_t level = 0; level < 8 && entry < 0; ++level) {
        const uint32_t bit = GetScanBits(1);
        // Entry -(2n + 1) stands for node n, with tree[2n] for bit 1 and tree[2n + 1] for bit 0. A
        // leaf holds the bare symbol without a length, because its bits have been consumed one by
        // one.
        entry = table->tree[-entry - 1 + (bit ? 0 : 1)];
    }
    return entry < 0 ? 0 : entry;
}

// Turns the raw bits of a coefficient into a signed value, the lower half of the range being
// negative. For size 3, 4..7 stay and 0..3 become -7..-4, so 2 gives 2 - 8 + 1 = -5. size must be
// at least 1.
inline int32_t CJpegDecoderCore::Extend(int32_t value, int32_t size)
{
    return value < (1 << (size - 1)) ? value - (1 << size) + 1 : value;
}

// Starts bit reading afresh at the beginning of a scan and after a restart marker. Clearing
// markerReached matters: otherwise FillScanBits would go on supplying 0xFF instead of reading the
// new data.
void CJpegDecoderCore::PrimeScanBits()
{
    // The header reader takes whole bytes, so the scan data starts right at the input cursor.
    bitBuffer = 0;
    bitCount = 0;
    markerReached = false;
    FillScanBits();
}

// ---------------------------------------------------------------------------------------------
// Huffman tables

void CJpegDecoderCore::BuildHuffmanLookup(int32_t slot)
{
    const HuffmanDefinition& definition = huffmanDefinitions[static_cast<size_t>(slot)];
    HuffmanLookup*& lookup = huffmanLookups[static_cast<size_t>(slot)];
    if (!lookup)
        lookup = static_cast<HuffmanLookup*>(Allocate(sizeof(HuffmanLookup)));
    // Zero means that no code is assigned, both in first and in tree, and a reused table still
    // holds its old codes.
    std::memset(lookup, 0, sizeof(HuffmanLookup));
    int32_t nodes = 0;
    uint32_t code = 0;
    int32_t index = 0;
    // Codes are canonical: they count up within a length, and the next code is doubled when the
    // length grows. If the shortest codes are two of length 2, they are 00 and 01, and the first
    // of length 3 is 100.
    for (int32_t length = 1; length <= 16; ++length) {
        for (int32_t i = 0; i < definition.counts[length]; ++i, ++index, ++code) {
            const int32_t symbol = definition.values[index];
            if (length <= 8) {
                // A short code fills each entry that starts with it: code 100 of length 3 gives
                // first = 128 and fills entries 128 to 159.
                const uint32_t first = code << (8 - length);
                for (uint32_t j = 0; j < (1u << (8 - length)); ++j)
                    lookup->first[first + j] = (length << 8) | symbol;
                continue;
            }
            int32_t* link = &lookup->first[code >> (length - 8)];
            for (int32_t bit = length - 9; bit >= 0; --bit) {
                if (*link > 0)
                    Fail(kErrTooManyCodes);   // a prefix of another code (ReadDht rules it out)
                if (*link == 0) {
                    if (nodes >= kMaxTreeNodes)
                        Fail(kErrTooManyCodes);
                    *link = -(2 * nodes + 1);
                    ++nodes;
                }
                // Node 0 is stored as -1 and node 1 as -3, which keeps a link to node 0 apart from
                // the empty value 0. Here -3 gives index 2.
                const int32_t node = -*link - 1;
                link = &lookup->tree[node + (((code >> bit) & 1u) ? 0 : 1)];
            }
            *link = symbol;
        }
        code <<= 1;
    }
}

void CJpegDecoderCore::PrepareHuffmanTables()
{
    for (int32_t i = 0; i < scanComponentCount; ++i) {
        const FrameComponent& component = components[static_cast<size_t>(scanComponents[static_cast<size_t>(i)])];
        // DC selectors name slots 0..3 and AC selectors 4..7; anything else is undefined.
        const bool dcDefined = component.dcSlot <= 3 && huffmanDefinitions[static_cast<size_t>(component.dcSlot)].counts;
        const bool acDefined = component.acSlot <= 7 && huffmanDefinitions[static_cast<size_t>(component.acSlot)].counts;
        // A scan of DC values alone (end 0) needs no AC table, and one that starts above 0 needs
        // no DC table; a scan from 0 to 63 needs both.
        if ((spectralStart == 0 && !dcDefined) || (spectralEnd > 0 && !acDefined))
            Fail(kErrNoHuffmanTable);
    }
    for (int32_t slot = 0; slot < 8; ++slot)
        if (huffmanDefinitions[static_cast<size_t>(slot)].counts)
            BuildHuffmanLookup(slot);
    for (int32_t b = 0; b < blocksInMcu; ++b) {
        const int32_t c = mcuMembership[static_cast<size_t>(b)];
        const FrameComponent& component = components[static_cast<size_t>(c)];
        // Blocks of one component share one predictor: with 2x2 sampling the four luminance blocks
        // all point to predictors[0]. ComputeScanGeometry must have filled mcuMembership before.
        blockPredictor[static_cast<size_t>(b)] = &predictors[static_cast<size_t>(c)];
        blockDcLookup[static_cast<size_t>(b)] =
            component.dcSlot <= 3 ? huffmanLookups[static_cast<size_t>(component.dcSlot)] : nullptr;
        blockAcLookup[static_cast<size_t>(b)] =
            component.acSlot <= 7 ? huffmanLookups[static_cast<size_t>(component.acSlot)] : nullptr;
    }
}

void CJpegDecoderCore::CheckQuantTables(bool allFrameComponents)
{
    const int32_t count = allFrameComponents ? componentCount : scanComponentCount;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t c = allFrameComponents ? i : scanComponents[static_cast<size_t>(i)];
        const int32_t number = components[static_cast<size_t>(c)].quantTable;
        if (number > 3 || !quantTables[static_cast<size_t>(number)])
            Fail(kErrNoQuantTable);
    }
}

// ---------------------------------------------------------------------------------------------
// Scans

void CJpegDecoderCore::ComputeScanGeometry()
{
    int32_t hmax = 1, vmax = 1;
    for (int32_t c = 0; c < componentCount; ++c) {
        hmax = std::max(hmax, components[static_cast<size_t>(c)].h);
        vmax = std::max(vmax, components[static_cast<size_t>(c)].v);
    }
    for (int32_t c = 0; c < componentCount; ++c) {
        FrameComponent& component = components[static_cast<size_t>(c)];
        // The component's own size in samples is rounded up first, then the block count. Width 17
        // with h = 1 and hmax = 2 gives 9 samples and 2 blocks.
        component.widthInBlocks = ((width * component.h + hmax - 1) / hmax + 7) / 8;
        component.heightInBlocks = ((height * component.v + vmax - 1) / vmax + 7) / 8;
    }
    // A scan with one component has one block per MCU and covers only blocks that hold image data.
    // For width 17 and h = hmax = 2 that is 3 blocks a row, while the interleaved MCUs hold 4.
    if (scanComponentCount == 1) {
        const FrameComponent& component = components[static_cast<size_t>(scanComponents[0])];
        scanMcusPerRow = component.widthInBlocks;
        scanMcuRows = component.heightInBlocks;
        blocksInMcu = 1;
        mcuMembership[0] = scanComponents[0];
    } else {
        scanMcusPerRow = ((width + 7) / 8 + hmax - 1) / hmax;
        scanMcuRows = ((height + 7) / 8 + vmax - 1) / vmax;
        blocksInMcu = 0;
        for (int32_t i = 0; i < scanComponentCount; ++i) {
            const int32_t c = scanComponents[static_cast<size_t>(i)];
            const int32_t blocks = components[static_cast<size_t>(c)].h * components[static_cast<size_t>(c)].v;
            if (blocksInMcu + blocks > kMaxMcuBlocks)
                Fail(kErrLimits);
            for (int32_t b = 0; b < blocks; ++b)
                mcuMembership[static_cast<size_t>(blocksInMcu++)] = c;
        }
    }
    blocksInMcuRow = scanMcusPerRow * blocksInMcu;
}

// Data after a restart marker does not depend on what came before, so the DC predictions go back
// to 0 and a pending end-of-band run is dropped, as at the start of a scan.
void CJpegDecoderCore::ClearPredictors()
{
    predictors = {};
    endOfBandRun = 0;
}

// Returns 0 when ReadScanHeader reports no further scan. The order counts: PrepareHuffmanTables
// uses the mcuMembership set by ComputeScanGeometry, and PrimeScanBits comes last because it
// already takes scan bytes from the input.
int32_t CJpegDecoderCore::StartScan()
{
    if (!ReadScanHeader())
        return 0;
    ComputeScanGeometry();
    PrepareHuffmanTables();
    CheckQuantTables(false);
    ClearPredictors();
    if (restartInterval) {
        restartsLeft = restartInterval;
        nextRestart = 0;
    }
    PrimeScanBits();
    return 1;
}

void CJpegDecoderCore::ProcessRestart()
{
    // Bits still held here are leftovers from before the marker. When FillScanBits has met the
    // marker it has pushed it back, so FetchByte finds it at once; otherwise the loop below skips
    // up to 1536 other bytes.
    bitBuffer = 0;
    bitCount = 0;
    int32_t searched = 0;
    uint8_t byte = FetchByte();
    while (byte != 0xFF) {
        if (++searched > kRestartSearchLimit)
            Fail(kErrRestart);
        byte = FetchByte();
    }
    do {
        byte = FetchByte();
    } while (byte == 0xFF);
    // Restart codes run from 0xD0 to 0xD7 in a circle: after 0xD7, nextRestart goes back to 0. A
    // code out of turn means that data was lost or repeated.
    if (byte != 0xD0 + nextRestart)
        Fail(kErrRestart);
    ClearPredictors();
    restartsLeft = restartInterval;
    nextRestart = (nextRestart + 1) & 7;
    PrimeScanBits();
}

void CJpegDecoderCore::DecodeBaselineRow()
{
    // A scan that does not match the frame's layout (a single-component baseline scan of a
    // colour frame) still decodes into the slots of one row, never past them.
    if (blocksInMcuRow > rowSlots)
        Fail(kErrLimits);
    int32_t slot = 0;
    for (int32_t mcu = 0; mcu < scanMcusPerRow; ++mcu) {
        // Checked before an MCU and not after it, so no marker is expected behind the last MCU of
        // the scan.
        if (restartInterval) {
            if (restartsLeft == 0)
                ProcessRestart();
            --restartsLeft;
        }
        for (int32_t b = 0; b < blocksInMcu; ++b, ++slot) {
            const int32_t component = mcuMembership[static_cast<size_t>(b)];
            const uint16_t* quant = quantTables[static_cast<size_t>(components[static_cast<size_t>(component)].quantTable)];
            int16_t* block = coefficients + 64 * slot;
            // The extent left by the previous row tells which zigzag positions may still be
            // non-zero. Only those are cleared, which saves zeroing 64 values for each block.
            const int32_t extent = extents[slot];

            int32_t size = DecodeHuffman(blockDcLookup[static_cast<size_t>(b)]);
            if (size > 16)
                Fail(kErrCorruptData);
            const int32_t difference = size ? Extend(static_cast<int32_t>(GetScanBits(size)), size) : 0;
            int32_t& predictor = *blockPredictor[static_cast<size_t>(b)];
            predictor = ToCoefficient(predictor + difference);
            block[0] = ToCoefficient(predictor * quant[0]);

            const HuffmanLookup* acTable = blockAcLookup[static_cast<size_t>(b)];
            int32_t k = 1;
            for (; k <= 63; ++k) {
                const int32_t symbol = DecodeHuffman(acTable);
                const int32_t run = symbol >> 4;
                size = symbol & 15;
                if (size) {
                    if (run > 0) {
                        // Symbol 0x25 at k = 1 means two zeros, at positions 1 and 2, and a 5-bit
                        // value at position 3. A run that leads past 63 fails before anything is
                        // written.
                        if (k + run > 63)
                            Fail(kErrCorruptData);
                        for (int32_t z = k; z < k + run && z < extent; ++z)
                            block[kZigzag[z]] = 0;
                        k += run;
                    }
                    const int32_t value = Extend(static_cast<int32_t>(GetScanBits(size)), size);
                    // The first 64 entries of quant are indexed by k, in zigzag order, while
                    // kZigzag gives the value's place in the block.
                    block[kZigzag[k]] = ToCoefficient(value * quant[k]);
                } else if (run == 15) {
                    if (k + 15 > 63)
                        Fail(kErrCorruptData);
                    for (int32_t z = k; z < k + 16 && z < extent; ++z)
                        block[kZigzag[z]] = 0;
                    k += 15;
                } else {
                    break;
                }
            }
            for (int32_t z = k; z < extent; ++z)
                block[kZigzag[z]] = 0;
            // k is the first position without a value. With the last value at position 5 the
            // extent is 6; an end code right after the DC value gives 1, which TransformRow takes
            // as DC only.
            extents[slot] = static_cast<uint8_t>(k);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Progressive frames

void CJpegDecoderCore::CreateCoefficientBuffer(CoefficientBuffer& buffer, int32_t blocksAcross,
                                               int32_t blocksDown, int32_t blockWidth, int32_t blockHeight)
{
    buffer.blocksAcross = blocksAcross;
    buffer.blocksDown = blocksDown;
    buffer.blockWidth = blockWidth;
    buffer.blockHeight = blockHeight;
    buffer.bytesPerBlock = blockWidth * blockHeight * 2;
    const size_t bytes = static_cast<size_t>(blocksAcross) * static_cast<size_t>(blocksDown) *
                         static_cast<size_t>(buffer.bytesPerBlock);
    // The decoding steps expect zeros at the start: a refinement scan tells known coefficients
    // from new ones by testing for non-zero.
    buffer.data = static_cast<int16_t*>(Allocate(bytes));
}

inline int16_t* CJpegDecoderCore::BlockAddress(const CoefficientBuffer& buffer, int32_t x, int32_t y)
{
    // The position is checked here because the decoding steps do no check of their own. With 4
    // blocks across, x = 1 and y = 2 give index 9, which is 576 values into a buffer of 8 x 8
    // blocks.
    if (x < 0 || y < 0 || x >= buffer.blocksAcross || y >= buffer.blocksDown)
        Fail(kErrLimits);
    const size_t index = static_cast<size_t>(y) * static_cast<size_t>(buffer.blocksAcross) + static_cast<size_t>(x);
    return buffer.data + index * static_cast<size_t>(buffer.blockWidth * buffer.blockHeight);
}

void CJpegDecoderCore::DecodeProgressive()
{
    if (componentCount == 4)
        Fail(kErrComponentCount);
    for (int32_t c = 0; c < componentCount; ++c) {
        const FrameComponent& component = components[static_cast<size_t>(c)];
        // Grey frames are laid out in 8 x 8 MCUs whatever their sampling factors say.
        const int32_t h = componentCount == 1 ? 1 : component.h;
        const int32_t v = componentCount == 1 ? 1 : component.v;
        // DC and AC values have separate buffers, as a scan carries one kind or the other. The
        // sizes count whole MCUs, so the padding blocks of interleaved scans at the right and
        // lower edges have a place.
        CreateCoefficientBuffer(dcBuffers[static_cast<size_t>(c)], mcusPerRow * h, mcuRows * v, 1, 1);
        CreateCoefficientBuffer(acBuffers[static_cast<size_t>(c)], mcusPerRow * h, mcuRows * v, 8, 8);
    }
    int32_t scans = 0;
    while (StartScan()) {
        if (++scans > kMaxScans)
            Fail(kErrScans);
        if (spectralEnd < spectralStart || spectralEnd > 63 || (spectralStart == 0 && spectralEnd != 0) ||
            (spectralStart > 0 && scanComponentCount > 1))
            Fail(kErrSpectral);
        if (approxHigh != 0 && approxHigh != approxLow + 1)
            Fail(kErrApproximation);
        ProgressiveStep step;
        if (spectralStart == 0)
            step = approxHigh == 0 ? ProgressiveStep::DcFirst : ProgressiveStep::DcRefine;
        else
            step = approxHigh == 0 ? ProgressiveStep::AcFirst : ProgressiveStep::AcRefine;
        DecodeProgressiveScan(step);
        // The marker after the scan is read as header bytes again.
        bitBuffer = 0;
        bitCount = 0;
    }
    // With the scans read, the frame is described as one interleaved scan over all components, so
    // that LoadProgressiveRow fills the slots in the order ConvertLines expects.
    scanComponentCount = componentCount;
    for (int32_t c = 0; c < componentCount; ++c)
        scanComponents[static_cast<size_t>(c)] = c;
    ComputeScanGeometry();
    // Every component is dequantised on output, also one that no scan named.
    CheckQuantTables(true);
    progressiveRow = {};
}

void CJpegDecoderCore::DecodeProgressiveScan(ProgressiveStep step)
{
    std::array<int32_t, 4> column{};
    std::array<int32_t, 4> row{};
    for (int32_t mcuRow = 0; mcuRow < scanMcuRows; ++mcuRow) {
        column = {};
        for (int32_t mcu = 0; mcu < scanMcusPerRow; ++mcu) {
            if (restartInterval) {
                if (restartsLeft == 0)
                    ProcessRestart();
                --restartsLeft;
            }
            for (int32_t i = 0; i < scanComponentCount; ++i) {
                const int32_t c = scanComponents[static_cast<size_t>(i)];
                const bool single = scanComponentCount == 1;
                // In a single-component scan each MCU is one block, so x and y stay 0 and the walk
                // goes block by block. In an interleaved scan with 2x2 luminance, MCU 1 covers
                // luminance columns 2 and 3 in rows 0 and 1.
                const int32_t h = single ? 1 : components[static_cast<size_t>(c)].h;
                const int32_t v = single ? 1 : components[static_cast<size_t>(c)].v;
                for (int32_t y = 0; y < v; ++y)
                    for (int32_t x = 0; x < h; ++x) {
                        const int32_t bx = column[static_cast<size_t>(c)] + x;
                        const int32_t by = row[static_cast<size_t>(c)] + y;
                        switch (step) {
                        case ProgressiveStep::DcFirst: DecodeDcFirst(c, bx, by); break;
                        case ProgressiveStep::DcRefine: DecodeDcRefine(c, bx, by); break;
                        case ProgressiveStep::AcFirst: DecodeAcFirst(c, bx, by); break;
                        case ProgressiveStep::AcRefine: DecodeAcRefine(c, bx, by); break;
                        }
                    }
                column[static_cast<size_t>(c)] += h;
            }
        }
        for (int32_t i = 0; i < scanComponentCount; ++i) {
            const int32_t c = scanComponents[static_cast<size_t>(i)];
            row[static_cast<size_t>(c)] += scanComponentCount == 1 ? 1 : components[static_cast<size_t>(c)].v;
        }
    }
}

void CJpegDecoderCore::DecodeDcFirst(int32_t component, int32_t x, int32_t y)
{
    int16_t* value = BlockAddress(dcBuffers[static_cast<size_t>(component)], x, y);
    const FrameComponent& frameComponent = components[static_cast<size_t>(component)];
    const int32_t size = DecodeHuffman(huffmanLookups[static_cast<size_t>(frameComponent.dcSlot)]);
    if (size > 16)
        Fail(kErrCorruptData);
    const int32_t difference = size ? Extend(static_cast<int32_t>(GetScanBits(size)), size) : 0;
    int32_t& predictor = predictors[static_cast<size_t>(component)];
    // The predictor stays unscaled while the stored value is scaled: predictor 5 with approxLow 1
    // is stored as 10.
    predictor = ToCoefficient(predictor + difference);
    *value = ToCoefficient(predictor * (1 << approxLow));
}

void CJpegDecoderCore::DecodeDcRefine(int32_t component, int32_t x, int32_t y)
{
    int16_t* value = BlockAddress(dcBuffers[static_cast<size_t>(component)], x, y);
    // One raw bit per block, without a Huffman code. Setting it with OR also suits negative values
    // in two's complement: -4 | 1 is -3.
    if (GetScanBits(1))
        *value = ToCoefficient(*value | (1 << approxLow));
}

void CJpegDecoderCore::DecodeAcFirst(int32_t component, int32_t x, int32_t y)
{
    int16_t* block = BlockAddress(acBuffers[static_cast<size_t>(component)], x, y);
    if (endOfBandRun > 0) {
        --endOfBandRun;
        return;
    }
    const HuffmanLookup* table = huffmanLookups[static_cast<size_t>(components[static_cast<size_t>(component)].acSlot)];
    for (int32_t k = spectralStart; k <= spectralEnd; ++k) {
        const int32_t symbol = DecodeHuffman(table);
        const int32_t run = symbol >> 4;
        const int32_t size = symbol & 15;
        if (size) {
            k += run;
            if (k > 63)
                Fail(kErrCorruptData);
            const int32_t value = Extend(static_cast<int32_t>(GetScanBits(size)), size);
            block[kZigzag[k]] = ToCoefficient(value * (1 << approxLow));
        } else if (run == 15) {
            k += 15;
            if (k > 63)
                Fail(kErrCorruptData);
        } else {
            // The run is 2^run plus the value of run extra bits, counting this block: run = 3 with
            // extra bits of value 5 gives 8 + 5 = 13, of which 12 remain for later blocks.
            endOfBandRun = 1 << run;
            if (run)
                endOfBandRun += static_cast<int32_t>(GetScanBits(run));
            --endOfBandRun;
            break;
        }
    }
}

void CJpegDecoderCore::DecodeAcRefine(int32_t component, int32_t x, int32_t y)
{
    int16_t* block = BlockAddress(acBuffers[static_cast<size_t>(component)], x, y);
    const int32_t plus = 1 << approxLow;
    const int32_t minus = -plus;
    // A coefficient already non-zero takes one correction bit: away from 0 by one step.
    auto refine = [&](int16_t& coefficient) {
        // The bit has to be read first, as it is in the stream even if the coefficient already has
        // this step. With plus = 1, -4 becomes -5.
        if (GetScanBits(1) && (coefficient & plus) == 0)
            coefficient = ToCoefficient(coefficient + (coefficient >= 0 ? plus : minus));
    };
    int32_t k = spectralStart;
    if (endOfBandRun == 0) {
        const HuffmanLookup* table = huffmanLookups[static_cast<size_t>(components[static_cast<size_t>(component)].acSlot)];
        for (; k <= spectralEnd; ++k) {
            const int32_t symbol = DecodeHuffman(table);
            int32_t run = symbol >> 4;
            const int32_t size = symbol & 15;
            int32_t newValue = 0;
            if (size) {
                if (size != 1)
                    Fail(kErrCorruptData);
                // The sign bit precedes the correction bits of the coefficients passed over, so it
                // is read before the loop below.
                newValue = GetScanBits(1) ? plus : minus;
            } else if (run != 15) {
                // Unlike in DecodeAcFirst, the run is not reduced at once: the remaining non-zero
                // coefficients of this block still have correction bits, which are read below
                // before the block is counted.
                endOfBandRun = 1 << run;
                if (run)
                    endOfBandRun += static_cast<int32_t>(GetScanBits(run));
                break;
            }
            // Passes over run zero positions and stops at the next one; non-zero coefficients in
            // between take their correction bits and do not count. With run = 2 the third zero
            // position takes the new value; with run = 15 and no value the sixteenth is stepped
            // over.
            while (k <= spectralEnd) {
                int16_t& coefficient = block[kZigzag[k]];
                if (coefficient != 0) {
                    refine(coefficient);
                } else if (--run < 0) {
                    break;
                }
                ++k;
            }
            if (newValue && k <= 63)
                block[kZigzag[k]] = ToCoefficient(newValue);
        }
    }
    if (endOfBandRun > 0) {
        for (; k <= spectralEnd; ++k) {
            int16_t& coefficient = block[kZigzag[k]];
            if (coefficient != 0)
                refine(coefficient);
        }
        --endOfBandRun;
    }
}

void CJpegDecoderCore::LoadProgressiveRow()
{
    if (blocksInMcuRow > rowSlots)
        Fail(kErrLimits);
    std::array<int32_t, 4> column{};
    const bool single = componentCount == 1;
    int32_t slot = 0;
    for (int32_t mcu = 0; mcu < scanMcusPerRow; ++mcu) {
        for (int32_t c = 0; c < componentCount; ++c) {
            const int32_t h = single ? 1 : components[static_cast<size_t>(c)].h;
            const int32_t v = single ? 1 : components[static_cast<size_t>(c)].v;
            // The second 64 entries serve values that are already in block order, so quant[n]
            // belongs to block[n] without kZigzag.
            const uint16_t* quant = quantTables[static_cast<size_t>(components[static_cast<size_t>(c)].quantTable)] + 64;
            for (int32_t y = 0; y < v; ++y)
                for (int32_t x = 0; x < h; ++x, ++slot) {
                    const int32_t bx = column[static_cast<size_t>(c)] + x;
                    const int32_t by = progressiveRow[static_cast<size_t>(c)] + y;
                    const int16_t* ac = BlockAddress(acBuffers[static_cast<size_t>(c)], bx, by);
                    const int16_t dc = *BlockAddress(dcBuffers[static_cast<size_t>(c)], bx, by);
                    int16_t* block = coefficients + 64 * slot;
                    block[0] = dc;
                    std::memcpy(block + 1, ac + 1, 63 * sizeof(int16_t));
                    // Whole blocks in block order (the compiler vectorises both loops); the
                    // extent only tells the transform whether any AC value is left.
                    for (int32_t n = 0; n < 64; ++n)
                        block[n] = ToCoefficient(block[n] * quant[n]);
                    int32_t anyAc = 0;
                    for (int32_t n = 1; n < 64; ++n)
                        anyAc |= block[n];
                    extents[slot] = anyAc ? 64 : 1;
                }
            column[static_cast<size_t>(c)] += h;
        }
    }
    // Keeps the place for the next call. With 2x2 sampling the luminance moves on by two block
    // rows for each one of chroma.
    for (int32_t c = 0; c < componentCount; ++c)
        progressiveRow[static_cast<size_t>(c)] += single ? 1 : components[static_cast<size_t>(c)].v;
}
