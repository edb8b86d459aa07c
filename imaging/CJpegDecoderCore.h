// The program's own JPEG decoding engine, independent of the library-based JPEG decoder.
//
// Decodes baseline (SOF0, SOF1) and progressive (SOF2) Huffman-coded streams of one component
// (grey) or three (YCbCr with luminance sampled 1x1, 2x1, 1x2 or 2x2 and chroma 1x1) into
// scan lines of 8-bit grey or R, G, B, 0 pixels, pulling its input from a CJpegStreamSource.
//
// Use: Open(source); read GetWidth/GetHeight/GetComponentCount; BeginDecoding(); then call
// DecodeScanline height times. Every failure stores one negative code (GetErrorCode, the
// codes below), frees all memory and leaves the engine failed for good.
// Every value that comes from the file (segment lengths, table ids, sampling factors, scan
// parameters, restart markers, coefficient positions) is checked before it is used, so a bad
// stream fails with its code and never reads or writes outside the engine's buffers; input
// that runs out reads on as a synthetic end-of-image marker.
#pragma once

#include "imaging/CJpegStreamSource.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

class CJpegDecoderCore
{
public:
    CJpegDecoderCore();
    ~CJpegDecoderCore();
    CJpegDecoderCore(const CJpegDecoderCore&) = delete;
    CJpegDecoderCore& operator=(const CJpegDecoderCore&) = delete;

    // Reads the headers up to the frame header. The engine has one portable decoding path;
    // useMmx is accepted for callers that ask for the fast path and changes nothing.
    CJpegDecoderCore* Open(CJpegStreamSource* source, bool useMmx = false);
    // 0 ready, -1 failed (GetErrorCode tells why).
    int32_t BeginDecoding();
    // 0 a line (valid until the next call), 1 no lines left, -1 failed or not begun,
    // -227 a failure while the line's MCU row was decoded (the specific code in GetErrorCode).
    int32_t DecodeScanline(uint8_t** line, int32_t* length);

    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }
    int32_t GetComponentCount() const { return componentCount; }
    bool IsProgressive() const { return progressive != 0; }
    int32_t GetErrorCode() const { return errorCode; }
    int32_t GetBytesRead() const { return bytesRead; }

    // Error codes.
    enum : int32_t {
        kErrTooManyCodes = -200,        // DHT: more than 255 codes, or codes that do not fit their lengths
        kErrHuffmanSlot = -201,         // DHT: table slot above 7
        kErrDhtLength = -202,           // DHT: segment length below 2, or a table past the segment
        kErrDqtLength = -203,           // DQT: segment length below 2
        kErrDqtNumber = -204,           // DQT: table number above 3
        kErrPrecision = -205,           // frame: precision other than 8
        kErrHeight = -206,              // frame: height outside 1..8192
        kErrWidth = -207,               // frame: width outside 1..8192
        kErrComponents = -208,          // frame: more than 4 components
        kErrSofLength = -209,           // frame: length other than 8 + 3 x components
        kErrSegmentLength = -210,       // a skipped segment shorter than 2
        kErrDriLength = -211,           // DRI: length other than 4
        kErrSosLength = -212,           // SOS: bad length or component count
        kErrSosComponent = -213,        // SOS: a component id the frame lacks
        kErrArithmetic = -215,          // arithmetic coding
        kErrMarker = -216,              // a marker where it may not stand, or no scan
        kErrNoSoi = -217,               // no SOI within 513 bytes, or SOI not followed by a marker
        kErrFrameType = -218,           // a frame type other than SOF0, SOF1, SOF2, SOF9
        kErrDqtShort = -219,            // DQT: segment shorter than its tables
        kErrPoolFull = -221,            // the 100 pool blocks are used up
        kErrNoQuantTable = -222,        // a component's quantisation table is undefined
        kErrNoHuffmanTable = -223,      // a Huffman table the scan needs is undefined
        kErrComponentCount = -225,      // a component count other than 1 or 3
        kErrSampling = -226,            // sampling factors the engine does not decode
        kErrCorruptData = -227,         // corrupt entropy-coded data
        kErrRestart = -228,             // restart marker missing or of the wrong number
        kErrLimits = -229,              // internal limits (blocks per row, block positions)
        kErrSpectral = -230,            // progressive: bad spectral selection
        kErrApproximation = -231,       // progressive: bad successive approximation
        kErrSource = -232,              // the byte source failed
        kErrMemory = -233,              // memory exhausted, or the picture needs more than kMaxMemory
        kErrScans = -234,               // progressive: more scans than kMaxScans
    };

    static constexpr int32_t kMaxDimension = 8192;
    static constexpr int32_t kMaxRowBlocks = 6144;
    static constexpr int32_t kMaxMcuBlocks = 10;
    static constexpr int32_t kPoolBlocks = 100;
    // A progressive frame keeps every coefficient of the picture (130 bytes a block) and each
    // scan is another pass over them: a small file must not cost gigabytes or minutes.
    static constexpr size_t kMaxMemory = size_t(192) << 20;
    static constexpr int32_t kMaxScans = 64;
    static constexpr int32_t kInputSize = 4096;
    static constexpr int32_t kPushBackSize = 128;
    static constexpr int32_t kPaddingSize = 128;

    // Natural (row-major) position of each zigzag index.
    static constexpr uint8_t kZigzagToNatural[64] = {
        0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
        12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
        35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
        58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
    // Where each zigzag index is kept in a block: blocks are stored column by column (the
    // transpose of the natural order), so that the row pass of the inverse DCT reads all
    // eight rows side by side.
    static constexpr std::array<uint8_t, 64> kZigzagToBlock = [] {
        std::array<uint8_t, 64> table{};
        for (int k = 0; k < 64; ++k)
            table[static_cast<size_t>(k)] =
                static_cast<uint8_t>(kZigzagToNatural[k] % 8 * 8 + kZigzagToNatural[k] / 8);
        return table;
    }();

private:
    struct HuffmanDefinition {
        uint8_t* counts = nullptr;   // 17 entries: [0] = 0, [L] = codes of length L
        uint8_t* values = nullptr;   // 256 symbols in code order
    };
    // First level: entry >= 0 holds (code length << 8) | symbol of a code of at most 8 bits;
    // a negative entry is the tree node below which the longer codes with this prefix hang.
    // Node -(2m + 1) keeps its 1-child in tree[2m] and its 0-child in tree[2m + 1].
    struct HuffmanLookup {
        int32_t first[256];
        int32_t tree[1024];
    };
    struct FrameComponent {
        int32_t h = 0, v = 0;              // sampling factors
        int32_t quantTable = 0;            // as read (0..255)
        int32_t id = 0;
        int32_t widthInBlocks = 0, heightInBlocks = 0;
        int32_t dcSlot = 0, acSlot = 0;    // of the current scan (selectors as read)
    };
    struct CoefficientBuffer {
        int32_t blocksAcross = 0, blocksDown = 0;
        int32_t blockWidth = 0, blockHeight = 0;
        int32_t bytesPerBlock = 0;
        int16_t* data = nullptr;
    };
    struct Failure {
        int32_t code;
    };
    enum class ProgressiveStep { DcFirst, DcRefine, AcFirst, AcRefine };

    // Object, memory and errors.
    void ResetState();
    [[noreturn]] void Fail(int32_t code);
    void* Allocate(size_t size);
    void FreeAll();

    // Input and headers.
    void FillInput();
    uint8_t FetchByte();
    void PushBack(uint8_t byte);
    int32_t Read16();
    void LocateSoi();
    int32_t NextMarker();
    int32_t ReadMarkers();
    void SkipSegment();
    void ReadDri();
    void ReadSof();
    void ReadDht();
    void ReadDqt();
    void ReadSos();
    int32_t ReadScanHeader();

    // Entropy decoding.
    uint8_t FetchScanByte();
    void FillScanBits();
    uint32_t GetScanBits(int32_t count);
    int32_t DecodeHuffman(const HuffmanLookup* table);
    static int32_t Extend(int32_t value, int32_t size);
    void PrimeScanBits();
    void BuildHuffmanLookup(int32_t slot);
    int32_t StartScan();
    void ComputeScanGeometry();
    void PrepareHuffmanTables();
    void CheckQuantTables(bool allFrameComponents);
    void ClearPredictors();
    void ProcessRestart();
    void DecodeBaselineRow();
    void DecodeProgressive();
    void CreateCoefficientBuffer(CoefficientBuffer& buffer, int32_t blocksAcross, int32_t blocksDown,
                                 int32_t blockWidth, int32_t blockHeight);
    int16_t* BlockAddress(const CoefficientBuffer& buffer, int32_t x, int32_t y);
    void DecodeProgressiveScan(ProgressiveStep step);
    void DecodeDcFirst(int32_t component, int32_t x, int32_t y);
    void DecodeDcRefine(int32_t component, int32_t x, int32_t y);
    void DecodeAcFirst(int32_t component, int32_t x, int32_t y);
    void DecodeAcRefine(int32_t component, int32_t x, int32_t y);
    void LoadProgressiveRow();

    // Output.
    void SetupOutput();
    void BuildColourTables();
    void FinishFrame();
    void TransformRow();
    static void IdctInteger(const int16_t* coefficients, uint8_t* samples);
    void ConvertLines(int32_t line, uint8_t* out, uint8_t* outBelow) const;

    // Frame.
    int32_t width = 0;
    int32_t height = 0;
    CJpegStreamSource* source = nullptr;
    int32_t progressive = 0;
    std::array<HuffmanDefinition, 8> huffmanDefinitions{};
    // 64 entries in zigzag order, then the same 64 in block order (16-bit tables may exceed int16).
    std::array<uint16_t*, 4> quantTables{};
    int32_t scanType = 0;
    int32_t componentCount = 0;
    std::array<FrameComponent, 4> components{};

    // Current scan.
    int32_t scanComponentCount = 0;
    std::array<int32_t, 4> scanComponents{};
    int32_t spectralStart = 0, spectralEnd = 0;
    int32_t approxHigh = 0, approxLow = 0;

    // MCU size in pixels of the output layout; then the MCU geometry of the current scan.
    int32_t mcuWidth = 0, mcuHeight = 0;
    int32_t blocksInMcu = 0;
    int32_t blocksInMcuRow = 0;
    int32_t scanMcusPerRow = 0, scanMcuRows = 0;
    std::array<int32_t, kMaxMcuBlocks> mcuMembership{};

    // Output counters.
    int32_t linesLeft = 0;
    int32_t linesLeftInMcuRow = 0;
    int32_t lineLength = 0;
    int32_t paddedLineLength = 0;
    int32_t bytesPerPixel = 0;

    // Memory pool.
    std::array<std::unique_ptr<uint8_t[]>, kPoolBlocks> pool;
    size_t allocated = 0;   // bytes in the pool's blocks

    std::array<HuffmanLookup*, 8> huffmanLookups{};

    // Progressive state.
    std::array<CoefficientBuffer, 4> dcBuffers{};
    std::array<CoefficientBuffer, 4> acBuffers{};
    int32_t endOfBandRun = 0;
    std::array<int32_t, 4> progressiveRow{};

    // Input: 128 bytes for pushed-back bytes, 4096 of data, 128 of FF D9 padding.
    const uint8_t* inputCursor = nullptr;
    int32_t inputLeft = 0;
    uint8_t eoiToggle = 0;
    uint8_t sourceEnded = 0;
    std::array<uint8_t, kPushBackSize + kInputSize + kPaddingSize> inputArea{};

    // Scan bit reader: the low bitCount bits of bitBuffer, first bit highest.
    uint64_t bitBuffer = 0;
    int32_t bitCount = 0;
    bool markerReached = false;

    // Restarts.
    int32_t restartInterval = 0;
    int32_t restartsLeft = 0;
    int32_t nextRestart = 0;

    // Output geometry (the frame's MCUs).
    int32_t mcusPerRow = 0;
    int32_t blocksPerMcu = 0;
    int32_t mcuRows = 0;
    int32_t rowSlots = 0;          // block slots of one MCU row

    // Per MCU block: its component's predictor, DC and AC lookup.
    std::array<int32_t*, kMaxMcuBlocks> blockPredictor{};
    std::array<const HuffmanLookup*, kMaxMcuBlocks> blockDcLookup{};
    std::array<const HuffmanLookup*, kMaxMcuBlocks> blockAcLookup{};
    std::array<int32_t, 4> predictors{};

    int16_t* coefficients = nullptr;   // rowSlots blocks of 64, in block order (kZigzagToBlock)
    uint8_t* extents = nullptr;        // per slot: zigzag index past its last coefficient
    uint8_t* samples = nullptr;        // rowSlots blocks of 8 x 8 samples

    std::array<int32_t, 256> crToR{}, cbToB{}, crToG{}, cbToG{};
    uint8_t* lineA = nullptr;
    uint8_t* lineB = nullptr;

    uint8_t useMmx = 0;
    int32_t errorCode = 0;
    uint8_t ready = 0;
    int32_t bytesRead = 0;
};
