// The own JPEG engine: object, memory pool, failures, input and the marker segments.
#include "imaging/CJpegDecoderCore.h"

#include <cstring>
#include <new>

namespace {
// Counts the bytes read after the first pair, so the two SOI bytes must lie within the first 2 +
// 511 = 513 bytes.
constexpr int32_t kMaxSoiSearch = 511;
}

CJpegDecoderCore::CJpegDecoderCore() = default;

CJpegDecoderCore::~CJpegDecoderCore()
{
    // The pool's blocks would go with their unique_ptrs anyway, but the source is a raw pointer
    // that is handed back only through the Release in FreeAll.
    FreeAll();
}

void CJpegDecoderCore::ResetState()
{
    // Must come first: it releases a source still held from an earlier Open, before Open stores
    // the new one.
    FreeAll();
    width = height = 0;
    progressive = 0;
    huffmanDefinitions = {};
    quantTables = {};
    scanType = 0;
    componentCount = 0;
    components = {};
    scanComponentCount = 0;
    scanComponents = {};
    spectralStart = spectralEnd = approxHigh = approxLow = 0;
    mcuWidth = mcuHeight = blocksInMcu = blocksInMcuRow = scanMcusPerRow = scanMcuRows = 0;
    mcuMembership = {};
    linesLeft = linesLeftInMcuRow = lineLength = paddedLineLength = bytesPerPixel = 0;
    huffmanLookups = {};
    dcBuffers = {};
    acBuffers = {};
    endOfBandRun = 0;
    progressiveRow = {};
    // Starting kPushBackSize bytes into the area leaves room in front of the data for PushBack.
    inputCursor = inputArea.data() + kPushBackSize;
    inputLeft = 0;
    eoiToggle = 0;
    sourceEnded = 0;
    bitBuffer = 0;
    bitCount = 0;
    markerReached = false;
    restartInterval = restartsLeft = nextRestart = 0;
    mcusPerRow = blocksPerMcu = mcuRows = rowSlots = 0;
    blockPredictor = {};
    blockDcLookup = {};
    blockAcLookup = {};
    predictors = {};
    coefficients = nullptr;
    extents = nullptr;
    samples = nullptr;
    lineA = lineB = nullptr;
    useMmx = 0;
    errorCode = 0;
    ready = 0;
    bytesRead = 0;
}

void CJpegDecoderCore::Fail(int32_t code)
{
    // The first failure wins: errorCode keeps its value until ResetState, while the exception
    // carries the code of this call.
    if (errorCode == 0)
        errorCode = code;
    // Memory goes before the throw, so a handler must not use a pointer obtained from Allocate.
    FreeAll();
    throw Failure{code};
}

// Hands out zero-filled blocks that the pool owns. There is no way to return a single block; they
// live until FreeAll, and each call uses up one of the kPoolBlocks entries.
void* CJpegDecoderCore::Allocate(size_t size)
{
    for (auto& block : pool) {
        if (block)
            continue;
        // Subtracting instead of adding keeps a huge size from wrapping round; allocated never
        // exceeds kMaxMemory, so the difference cannot go below zero.
        if (size > kMaxMemory - allocated)
            Fail(kErrMemory);
        allocated += size;
        // new[] already aligns to 16 bytes, beyond the 8 that the blocks need.
        block.reset(new (std::nothrow) uint8_t[size + 8]());
        if (!block)
            Fail(kErrMemory);
        return block.get();
    }
    Fail(kErrPoolFull);
}

// Clears every pointer into the pool along with the blocks, so none is left dangling. Dimensions,
// component data and errorCode stay, which lets the getters still answer after a failure. Repeated
// calls are harmless because source is nulled after its Release.
void CJpegDecoderCore::FreeAll()
{
    for (auto& block : pool)
        block.reset();
    allocated = 0;
    huffmanDefinitions = {};
    quantTables = {};
    huffmanLookups = {};
    dcBuffers = {};
    acBuffers = {};
    coefficients = nullptr;
    extents = nullptr;
    samples = nullptr;
    lineA = lineB = nullptr;
    if (source) {
        source->Release();
        source = nullptr;
    }
}

// Returns this on failure too, so callers have to look at GetErrorCode. On success the input
// stands just behind the frame header, with any tables that preceded it already stored.
CJpegDecoderCore* CJpegDecoderCore::Open(CJpegStreamSource* newSource, bool mmxRequested)
{
    ResetState();
    if (!newSource) {
        errorCode = kErrSource;
        return this;
    }
    try {
        source = newSource;
        useMmx = mmxRequested ? 1 : 0;
        source->Attach();
        FillInput();
        LocateSoi();
        // Table segments are consumed inside ReadMarkers. A scan or end-of-image marker that
        // arrives before a frame header comes back here and ends in the default case.
        switch (ReadMarkers()) {
        case 0xC2:
            progressive = 1;
            ReadSof();
            break;
        case 0xC0:
        case 0xC1:
            ReadSof();
            break;
        case 0xC9:
            Fail(kErrArithmetic);
        default:
            Fail(kErrFrameType);
        }
    } catch (const Failure&) {
        // errorCode holds the code; the engine stays failed.
    }
    return this;
}

// ---------------------------------------------------------------------------------------------
// Input

void CJpegDecoderCore::FillInput()
{
    uint8_t* const start = inputArea.data() + kPushBackSize;
    inputCursor = start;
    inputLeft = 0;
    // Short reads are gathered until 4096 bytes are in or the source ends. A missing source counts
    // as -1 and so fails like a read error.
    while (!sourceEnded && inputLeft < kInputSize) {
        uint8_t endFlag = 0;
        const int32_t got = source ? source->Read(start + inputLeft, kInputSize - inputLeft, &endFlag) : -1;
        if (got < 0 || got > kInputSize - inputLeft)
            Fail(kErrSource);
        inputLeft += got;
        // A source that delivers nothing without saying it has ended would stall us forever.
        if (endFlag || got == 0)
            sourceEnded = 1;
    }
    bytesRead += inputLeft;
    // Readers that run ahead meet an end-of-image marker instead of stale bytes.
    uint8_t* padding = start + inputLeft;
    // The padding follows directly on the last real byte and is not counted in inputLeft; the
    // area's extra 128 bytes hold these 64 pairs even when the buffer is full.
    for (int32_t i = 0; i < kPaddingSize / 2; ++i) {
        padding[2 * i] = 0xFF;
        padding[2 * i + 1] = 0xD9;
    }
}

// Refills only once the buffer is empty, since FillInput overwrites what is there. After the end
// it alternates FF and D9, so loops that look for a marker finish, while segment readers receive
// these bytes as ordinary data.
uint8_t CJpegDecoderCore::FetchByte()
{
    if (inputLeft <= 0) {
        if (!sourceEnded)
            FillInput();
        if (inputLeft <= 0) {
            // The input is exhausted: a synthetic EOI marker, for ever.
            eoiToggle ^= 1;
            return eoiToggle ? 0xFF : 0xD9;
        }
    }
    --inputLeft;
    return *inputCursor++;
}

void CJpegDecoderCore::PushBack(uint8_t byte)
{
    // At least 128 bytes can be pushed back, even right after a refill; beyond that the write
    // would leave the front of inputArea.
    if (inputCursor <= inputArea.data())
        Fail(kErrLimits);
    --inputCursor;
    *const_cast<uint8_t*>(inputCursor) = byte;
    ++inputLeft;
}

int32_t CJpegDecoderCore::Read16()
{
    const int32_t high = FetchByte();
    return (high << 8) | FetchByte();
}

void CJpegDecoderCore::LocateSoi()
{
    uint8_t previous = FetchByte();
    uint8_t current = FetchByte();
    // The window moves one byte at a time, so FF FF D8 is still recognised on its second pair.
    for (int32_t extra = 0; !(previous == 0xFF && current == 0xD8); ++extra) {
        if (extra >= kMaxSoiSearch)
            Fail(kErrNoSoi);
        previous = current;
        current = FetchByte();
    }
    const uint8_t next = FetchByte();
    if (next != 0xFF)
        Fail(kErrNoSoi);
    // NextMarker needs this FF: without it, the code of the first marker would be skipped as a
    // stray byte.
    PushBack(next);
}

// Skips stray bytes up to an FF, then any further FF fill bytes. A following 00 marks a stuffed
// data byte, so the search resumes: 12 FF 00 FF FF C4 yields C4.
int32_t CJpegDecoderCore::NextMarker()
{
    for (;;) {
        uint8_t byte = FetchByte();
        while (byte != 0xFF)
            byte = FetchByte();
        do {
            byte = FetchByte();
        } while (byte == 0xFF);
        if (byte != 0)
            return byte;
    }
}

// Applies table and restart-interval segments as it meets them and returns at the first frame,
// scan, SOI or EOI marker, whose segment is still unread. The cases that call Fail need no break
// because it does not return.
int32_t CJpegDecoderCore::ReadMarkers()
{
    for (;;) {
        const int32_t marker = NextMarker();
        switch (marker) {
        case 0x01:
        case 0xC8:
        case 0xD0: case 0xD1: case 0xD2: case 0xD3: case 0xD4: case 0xD5: case 0xD6: case 0xD7:
            Fail(kErrMarker);
        case 0xC0: case 0xC1: case 0xC2: case 0xC3:
        case 0xC5: case 0xC6: case 0xC7:
        case 0xC9: case 0xCA: case 0xCB:
        case 0xCD: case 0xCE: case 0xCF:
        case 0xD8: case 0xD9: case 0xDA:
            return marker;
        case 0xC4:
            ReadDht();
            break;
        case 0xCC:
            Fail(kErrArithmetic);
        case 0xDB:
            ReadDqt();
            break;
        case 0xDD:
            ReadDri();
            break;
        default:
            SkipSegment();
            break;
        }
    }
}

void CJpegDecoderCore::SkipSegment()
{
    const int32_t length = Read16();
    if (length < 2)
        Fail(kErrSegmentLength);
    // Jumps over buffered bytes in one step; FetchByte takes one byte to trigger the refill. With
    // length 5000 and 1000 bytes buffered, 4998 are skipped as 1000, then 1, then 3997 if the
    // refill is full.
    for (int32_t left = length - 2; left > 0;) {
        if (inputLeft > 0) {
            const int32_t step = left < inputLeft ? left : inputLeft;
            inputCursor += step;
            inputLeft -= step;
            left -= step;
        } else {
            FetchByte();
            --left;
        }
    }
}

void CJpegDecoderCore::ReadDri()
{
    if (Read16() != 4)
        Fail(kErrDriLength);
    restartInterval = Read16();
}

void CJpegDecoderCore::ReadSof()
{
    const int32_t length = Read16();
    if (FetchByte() != 8)
        Fail(kErrPrecision);
    height = Read16();
    if (height < 1 || height > kMaxDimension)
        Fail(kErrHeight);
    width = Read16();
    if (width < 1 || width > kMaxDimension)
        Fail(kErrWidth);
    componentCount = FetchByte();
    if (componentCount > 4)
        Fail(kErrComponents);
    // Three components need 8 + 9 = 17. The limit of 4 above keeps the loop inside the components
    // array.
    if (length != 8 + 3 * componentCount)
        Fail(kErrSofLength);
    for (int32_t i = 0; i < componentCount; ++i) {
        FrameComponent& component = components[static_cast<size_t>(i)];
        component.id = FetchByte();
        const int32_t sampling = FetchByte();
        // Horizontal factor in the high four bits, vertical in the low four: 0x21 gives h = 2, v =
        // 1.
        component.h = sampling >> 4;
        component.v = sampling & 0x0F;
        component.quantTable = FetchByte();
    }
}

void CJpegDecoderCore::ReadDht()
{
    const int32_t length = Read16();
    if (length < 2)
        Fail(kErrDhtLength);
    int32_t remaining = length - 2;
    while (remaining > 0) {
        const int32_t classAndId = FetchByte();
        std::array<uint8_t, 17> counts{};
        int32_t total = 0;
        // Canonical codes must fit their lengths: at each length the codes so far may not
        // exceed what that many bits can number (else the lookup tree would overflow).
        uint32_t nextCode = 0;
        bool fits = true;
        for (int32_t i = 1; i <= 16; ++i) {
            counts[static_cast<size_t>(i)] = FetchByte();
            total += counts[static_cast<size_t>(i)];
            // Example: one code of length 1 gives 1, doubled to 2; three codes of length 2 make 5,
            // more than the 4 that two bits can number, so the table is refused.
            nextCode = (nextCode + counts[static_cast<size_t>(i)]);
            if (nextCode > (1u << i))
                fits = false;
            nextCode <<= 1;
        }
        if (total > 255 || !fits)
            Fail(kErrTooManyCodes);
        // The 17 bytes are the class byte and 16 counts. Checking before the values are read keeps
        // a table inside its segment.
        if (17 + total > remaining)
            Fail(kErrDhtLength);
        // DC tables take slots 0 to 3 and AC tables 4 to 7: 0x11 gives 1 + 4 = 5.
        const int32_t slot = (classAndId & 0x0F) + 4 * ((classAndId >> 4) & 1);
        if (slot > 7)
            Fail(kErrHuffmanSlot);
        HuffmanDefinition& definition = huffmanDefinitions[static_cast<size_t>(slot)];
        // A redefined table reuses its two blocks, so repeated DHT segments do not use up the
        // pool.
        if (!definition.counts) {
            definition.counts = static_cast<uint8_t*>(Allocate(17));
            definition.values = static_cast<uint8_t*>(Allocate(256));
        }
        std::memcpy(definition.counts, counts.data(), counts.size());
        definition.counts[0] = 0;
        std::memset(definition.values, 0, 256);
        for (int32_t i = 0; i < total; ++i)
            definition.values[i] = FetchByte();
        remaining -= 17 + total;
    }
}

void CJpegDecoderCore::ReadDqt()
{
    const int32_t length = Read16();
    if (length < 2)
        Fail(kErrDqtLength);
    int32_t remaining = length - 2;
    while (remaining > 0) {
        const int32_t precisionAndNumber = FetchByte();
        const int32_t number = precisionAndNumber & 0x0F;
        if (number > 3)
            Fail(kErrDqtNumber);
        const bool wide = precisionAndNumber > 15;
        const int32_t tableBytes = wide ? 129 : 65;
        if (remaining < tableBytes)
            Fail(kErrDqtShort);
        uint16_t*& table = quantTables[static_cast<size_t>(number)];
        if (!table)
            table = static_cast<uint16_t*>(Allocate(128 * sizeof(uint16_t)));
        // Zigzag order for the baseline decoder, which dequantises as it places coefficients;
        // block order for whole progressive blocks.
        for (int32_t k = 0; k < 64; ++k) {
            table[k] = static_cast<uint16_t>(wide ? Read16() : FetchByte());
            // For k = 1 the natural position is 1, the block position 8, so the value is stored at
            // table[1] and table[72].
            table[64 + kZigzagToBlock[static_cast<size_t>(k)]] = table[k];
        }
        remaining -= tableBytes;
    }
}

void CJpegDecoderCore::ReadSos()
{
    const int32_t length = Read16();
    const int32_t count = FetchByte();
    if (length != 6 + 2 * count || count < 1 || count > 4)
        Fail(kErrSosLength);
    scanComponentCount = count;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t id = FetchByte();
        const int32_t selectors = FetchByte();
        int32_t found = -1;
        for (int32_t c = 0; c < componentCount && found < 0; ++c)
            if (components[static_cast<size_t>(c)].id == id)
                found = c;
        if (found < 0)
            Fail(kErrSosComponent);
        // Keeps the index into components, not the file's id; if the frame repeats an id, the
        // first match is used.
        scanComponents[static_cast<size_t>(i)] = found;
        components[static_cast<size_t>(found)].dcSlot = selectors >> 4;
        // The added 4 matches the slot numbering in ReadDht. Selectors can be as high as 15, so
        // both slots need a range check before they index the eight tables.
        components[static_cast<size_t>(found)].acSlot = (selectors & 0x0F) + 4;
    }
    spectralStart = FetchByte();
    spectralEnd = FetchByte();
    const int32_t approximation = FetchByte();
    approxHigh = approximation >> 4;
    approxLow = approximation & 0x0F;
    // The spectral bytes must still be read to reach the scan data, but a baseline scan always
    // covers all 64 coefficients.
    if (!progressive) {
        spectralStart = 0;
        spectralEnd = 63;
    }
}

// Returns 1 with the scan parameters loaded and the input at the first entropy-coded byte, or 0 at
// the end of the image. Input that runs out between segments also gives 0, through the synthetic
// EOI; a second frame header fails.
int32_t CJpegDecoderCore::ReadScanHeader()
{
    const int32_t marker = ReadMarkers();
    if (marker == 0xD9)
        return 0;
    if (marker != 0xDA)
        Fail(kErrMarker);
    ReadSos();
    return 1;
}
