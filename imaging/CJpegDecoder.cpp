#include "imaging/CJpegDecoder.h"

#include "core/CStringObject.h"
#include "core/CWorkerPool.h"
#include "imaging/CImageByteSource.h"
#include "imaging/CJpegMetadataReader.h"
#include "imaging/ImageInfo.h"
#include "ui/CDibBitmap.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <algorithm>
#include <limits>
#include <utility>

#include <jpeglib.h>
#include <jerror.h>

#include "imaging/JpegDecodeLimits.h"
#include "platform/RegularFile.h"

namespace {

struct ErrorManager
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool cutShort;      // the data ended before the picture did
};

void OnError(j_common_ptr info)
{
    // A damaged file ends the call that met it, never the process.
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void OnMessage(j_common_ptr info, int level)
{
    // libjpeg pads a cut stream with grey and only warns; such a picture is not decoded.
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    if (level < 0 && errors->base.msg_code == JWRN_JPEG_EOF)
        errors->cutShort = true;
}

// The file is read as libjpeg asks for it, in reads that start small and double: reading the
// header reads only the segments before the scan data, and a decode reads the file once, in
// large pieces, without a copy of the whole file.
constexpr size_t kFirstRead = 16 * 1024;
constexpr size_t kReadBuffer = 256 * 1024;

// Read buffers stay with the thread that used them and serve its next files; a buffer is
// lent to one decoder at a time, so two decoders open on one thread never share one.
class ReadBufferShelf
{
public:
    std::unique_ptr<uint8_t[]> Take()
    {
        if (spare.empty())
            return std::unique_ptr<uint8_t[]>(new uint8_t[kReadBuffer]);   // not cleared: reads fill it
        std::unique_ptr<uint8_t[]> buffer = std::move(spare.back());
        spare.pop_back();
        return buffer;
    }
    void Give(std::unique_ptr<uint8_t[]> buffer)
    {
        if (buffer && spare.size() < 2)
            spare.push_back(std::move(buffer));
    }

private:
    std::vector<std::unique_ptr<uint8_t[]>> spare;
};

thread_local ReadBufferShelf t_readBuffers;

struct FileReader
{
    jpeg_source_mgr manager{};
    std::FILE* file = nullptr;
    std::unique_ptr<uint8_t[]> buffer;
    size_t nextRead = kFirstRead;

    ~FileReader()
    {
        if (file != nullptr)
            std::fclose(file);
        t_readBuffers.Give(std::move(buffer));
    }

    bool Open(const char* path)
    {
        file = platform::OpenRegularFileStream(path);
        if (file == nullptr)
            return false;
        std::setvbuf(file, nullptr, _IONBF, 0);   // reads go straight into our buffer
        buffer = t_readBuffers.Take();
        manager.init_source = [](j_decompress_ptr) {};
        manager.fill_input_buffer = Fill;
        manager.skip_input_data = Skip;
        manager.resync_to_restart = jpeg_resync_to_restart;
        manager.term_source = [](j_decompress_ptr) {};
        return true;
    }

    static boolean Fill(j_decompress_ptr info)
    {
        auto* reader = reinterpret_cast<FileReader*>(info->src);
        size_t got = std::fread(reader->buffer.get(), 1, reader->nextRead, reader->file);
        reader->nextRead = std::min(reader->nextRead * 2, kReadBuffer);
        if (got == 0) {
            // As libjpeg's own sources do: warn and end the stream with an EOI marker.
            WARNMS(info, JWRN_JPEG_EOF);
            reader->buffer[0] = 0xFF;
            reader->buffer[1] = JPEG_EOI;
            got = 2;
        }
        reader->manager.next_input_byte = reader->buffer.get();
        reader->manager.bytes_in_buffer = got;
        return TRUE;
    }

    static void Skip(j_decompress_ptr info, long count)
    {
        auto* reader = reinterpret_cast<FileReader*>(info->src);
        if (count <= 0)
            return;
        while (size_t(count) > reader->manager.bytes_in_buffer) {
            count -= long(reader->manager.bytes_in_buffer);
            Fill(info);
        }
        reader->manager.next_input_byte += count;
        reader->manager.bytes_in_buffer -= size_t(count);
    }
};

// Rows the colour path decodes before it converts them in one piece.
constexpr JDIMENSION kBandRows = 16;

// Turns rows as libjpeg delivers them (grey, R, G, B or CMYK, packed) into the sink's rows,
// through the colour transform when there is one.
struct RowConverter
{
    cmsHTRANSFORM transform = nullptr;
    int components = 3;
    bool inverted = false;      // Adobe CMYK
    uint32_t width = 0;

    // rgb: room for rows x width x 3 bytes.
    void Convert(const uint8_t* decoded, uint8_t* rgb, int32_t first, int32_t rows, CDibBitmap* sink) const
    {
        const size_t pixels = size_t(width) * size_t(rows);
        const uint8_t* source = rgb;
        int32_t step = 3;
        if (transform != nullptr)
            cmsDoTransform(transform, decoded, rgb, cmsUInt32Number(pixels));
        else if (components == 4)
            CmykRowToRgb(decoded, 4, rgb, 3, int32_t(pixels), inverted);
        else {
            source = decoded;
            step = components;
        }
        int32_t sinkHeight = 0;
        sink->GetSize(nullptr, &sinkHeight);
        // As CDibBitmap::AppendRow writes them: R, G, B (grey three times) and a zero byte.
        for (int32_t r = 0; r < rows && first + r < sinkHeight; ++r) {
            const uint8_t* from = source + size_t(r) * width * size_t(step);
            uint8_t* to = sink->GetRow(first + r);
            for (uint32_t x = 0; x < width; ++x, from += step, to += 4) {
                to[0] = from[0];
                to[1] = from[step == 1 ? 0 : 1];
                to[2] = from[step == 1 ? 0 : 2];
                to[3] = 0;
            }
        }
    }
};

// The colour path's bands of rows on their way from the decoder to the sink. With a pool a
// band is converted there while the decoder goes on with the next ones (each band writes rows
// of its own); without one, at once on the decoding thread. Whatever ends the decode, the
// destructor waits until no task writes into the sink or the bands any more.
class BandPipeline
{
public:
    BandPipeline(const RowConverter& converter, CDibBitmap* sink, CWorkerPool* pool)
        : converter(converter), sink(sink), pool(pool),
          slots(pool != nullptr ? size_t(2 * pool->GetThreadCount() + 2) : 1)
    {
        const size_t pixels = size_t(kBandRows) * converter.width;
        for (Slot& slot : slots) {
            slot.decoded.reset(new uint8_t[pixels * size_t(converter.components)]);
            slot.rgb.reset(new uint8_t[pixels * 3]);
        }
    }
    ~BandPipeline() { Finish(); }
    BandPipeline(const BandPipeline&) = delete;
    BandPipeline& operator=(const BandPipeline&) = delete;

    // Room for the next band's decoded rows (waits until its slot's last band is in the sink).
    uint8_t* Next()
    {
        Slot& slot = slots[next];
        Settle(slot);
        return slot.decoded.get();
    }
    // Hands the rows decoded into Next's room on to the sink.
    void Hand(int32_t first, int32_t rows)
    {
        Slot& slot = slots[next];
        next = (next + 1) % slots.size();
        slot.first = first;
        slot.rows = rows;
        if (rows <= 0)
            return;
        if (pool != nullptr)
            slot.ticket = pool->Submit([this, &slot] { Convert(slot); });
        // A pool that stops takes no task: the band is converted here.
        if (slot.ticket == 0)
            Convert(slot);
    }
    // Waits until every band handed on is in the sink (the oldest first).
    void Finish()
    {
        for (size_t i = 0; i < slots.size(); ++i)
            Settle(slots[(next + i) % slots.size()]);
    }

private:
    struct Slot
    {
        std::unique_ptr<uint8_t[]> decoded, rgb;
        int32_t first = 0, rows = 0;
        uint64_t ticket = 0;
    };

    void Convert(Slot& slot) const { converter.Convert(slot.decoded.get(), slot.rgb.get(), slot.first, slot.rows, sink); }
    void Settle(Slot& slot)
    {
        if (slot.ticket == 0)
            return;
        const uint64_t ticket = std::exchange(slot.ticket, 0);
        // A band no worker has started yet (they are held up) is converted here at once; one
        // the pool dropped (it stops) too. A started one is waited for, however long: its
        // slot is used again next.
        if (pool->WaitInOrder(ticket, std::numeric_limits<int32_t>::max()) != CWorkerPool::InOrder::Ended)
            Convert(slot);
    }

    const RowConverter converter;
    CDibBitmap* const sink;
    CWorkerPool* const pool;
    std::vector<Slot> slots;
    size_t next = 0;
};

} // namespace

struct CJpegDecoder::State
{
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    JpegDecodeLimits limits;
    bool created = false;
    cmsHTRANSFORM transform = nullptr;   // kept here so that an error jump can release it
    FileReader reader;                   // outlives the decompression that reads from it
    std::unique_ptr<BandPipeline> bands; // likewise: an error jump waits for its tasks here

    ~State()
    {
        bands.reset();   // its tasks use the transform
        if (transform != nullptr)
            cmsDeleteTransform(transform);
        if (created)
            jpeg_destroy_decompress(&info);
    }
};

CJpegDecoder::CJpegDecoder() = default;

CJpegDecoder::~CJpegDecoder()
{
    state.reset();
}

void CJpegDecoder::Close() {}

void CJpegDecoder::SetDecodeBox(int32_t w, int32_t h)
{
    boxWidth = w;
    boxHeight = h;
}

bool CJpegDecoder::Open(const char* path)
{
    width = height = componentCount = 0;
    state.reset();
    CImageByteSource source;
    uint8_t head[2];
    if (!source.Open(path) || !source.Read(head, 2) || head[0] != 0xFF || head[1] != 0xD8)
        return false;
    if (source.Size() > (uint64_t(1) << 31))
        return false;
    source.Close();
    return Start(path);
}

bool CJpegDecoder::Start(const char* path)
{
    state = std::make_unique<State>();
    if (!state->reader.Open(path)) {
        state.reset();
        return false;
    }
    jpeg_decompress_struct& info = state->info;
    info.err = jpeg_std_error(&state->errors.base);
    state->errors.base.error_exit = OnError;
    state->errors.base.emit_message = OnMessage;
    if (setjmp(state->errors.jump)) {
        state.reset();
        width = height = componentCount = 0;
        return false;
    }
    jpeg_create_decompress(&info);
    state->created = true;
    state->limits.Install(info);
    info.src = &state->reader.manager;
    jpeg_read_header(&info, TRUE);
    width = int32_t(info.image_width);
    height = int32_t(info.image_height);
    componentCount = info.num_components;
    if (!WithinPixelLimit(width, height) || !JpegDecodeLimits::WithinMemoryLimit(info)) {
        state.reset();
        width = height = componentCount = 0;
        return false;
    }
    // The smallest of 1/8, 1/4, 1/2 that still covers the box.
    scaleDenominator = 1;
    if (boxWidth > 0 && boxHeight > 0) {
        for (int d : {8, 4, 2}) {
            const int64_t w = (int64_t(width) + d - 1) / d;
            const int64_t h = (int64_t(height) + d - 1) / d;
            if (w >= boxWidth && h >= boxHeight) {
                scaleDenominator = d;
                break;
            }
        }
    }
    return width >= 1 && height >= 1;
}

bool CJpegDecoder::GetSize(int32_t* outWidth, int32_t* outHeight)
{
    return WriteSize(outWidth, outHeight);
}

bool CJpegDecoder::GetDecodeSize(int32_t* outWidth, int32_t* outHeight)
{
    const int32_t d = scaleDenominator;
    if (outWidth)
        *outWidth = width > 0 ? int32_t((int64_t(width) + d - 1) / d) : 0;
    if (outHeight)
        *outHeight = height > 0 ? int32_t((int64_t(height) + d - 1) / d) : 0;
    return true;
}

int64_t CJpegDecoder::GetPixelsHeld()
{
    // A multi-scan stream keeps the whole picture's coefficients, whatever the scale.
    if (state && jpeg_has_multiple_scans(&state->info))
        return int64_t(width) * int64_t(height);
    return CImageDecoder::GetPixelsHeld();
}

int64_t CJpegDecoder::GetBytesHeld()
{
    const int64_t coefficients = state ? JpegDecodeLimits::CoefficientBytes(state->info) : 0;
    return CImageDecoder::GetBytesHeld() + coefficients;
}

bool CJpegDecoder::Decode(CDibBitmap* sink, bool, const ColorTransformSpec* colour)
{
    if (sink == nullptr || !state)
        return false;
    jpeg_decompress_struct& info = state->info;
    // An exception (no memory, a listener's) leaves no band task writing into the sink; an
    // error jump lands below and releases the state, which waits for them too.
    struct BandsGuard
    {
        std::unique_ptr<State>& state;
        ~BandsGuard()
        {
            if (state)
                state->bands.reset();
        }
    } bandsGuard{state};
    if (setjmp(state->errors.jump)) {
        state.reset();
        return false;
    }
    info.scale_num = 1;
    info.scale_denom = unsigned(scaleDenominator);
    const bool colourRequested = colour != nullptr && colour->enabled != 0;
    // Colour pictures without a colour request take the fast road: libjpeg-turbo writes
    // R, G, B, X straight into the sink's rows, several rows a call.
    const bool direct = !colourRequested && info.num_components == 3 &&
                        (info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_RGB);
    // Adobe CMYK/YCCK stays CMYK; everything else comes out as stored (grey) or RGB.
    if (direct)
        info.out_color_space = JCS_EXT_RGBX;
    else if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK)
        info.out_color_space = JCS_CMYK;
    else if (info.num_components == 1)
        info.out_color_space = JCS_GRAYSCALE;
    else
        info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    if (direct) {
        JSAMPROW targets[16];
        while (info.output_scanline < info.output_height) {
            const JDIMENSION first = info.output_scanline;
            const JDIMENSION count = std::min<JDIMENSION>(
                std::min<JDIMENSION>(JDIMENSION(info.rec_outbuf_height), 16), info.output_height - first);
            for (JDIMENSION i = 0; i < count; ++i) {
                ReportProgress(first + i, info.output_height);
                targets[i] = sink->GetRow(int32_t(first + i));
            }
            // The rows are final as libjpeg-turbo writes them: its fourth byte (255) stays, as
            // no reader of a picture's pixels looks at that byte.
            if (jpeg_read_scanlines(&info, targets, count) == 0)
                break;
        }
    }
    if (!direct) {
        const int components = info.output_components;
        // Adobe applications store CMYK inverted (255 = no ink); libjpeg flags that by the marker.
        const bool inverted = info.saw_Adobe_marker != 0;
        // Bands converted on several threads at once share one transform, made without
        // LittleCMS's one-pixel cache (the cache is what threads must not share).
        const cmsUInt32Number flags = workers != nullptr ? cmsFLAGS_NOCACHE : 0;
        if (components == 3)
            state->transform = CreateDecoderTransform(colour, TYPE_RGB_8, TYPE_RGB_8, flags);
        else if (components == 4)
            state->transform = CreateDecoderTransform(
                colour, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, TYPE_RGB_8, flags);
        else if (components == 1)
            state->transform = CreateDecoderTransform(colour, TYPE_GRAY_8, TYPE_RGB_8, flags);
        RowConverter converter;
        converter.transform = state->transform;
        converter.components = components;
        converter.inverted = inverted;
        converter.width = info.output_width;
        state->bands = std::make_unique<BandPipeline>(converter, sink, workers);
        const size_t stride = size_t(info.output_width) * size_t(components);
        while (info.output_scanline < info.output_height) {
            const JDIMENSION first = info.output_scanline;
            const JDIMENSION count = std::min(kBandRows, info.output_height - first);
            uint8_t* band = state->bands->Next();
            for (JDIMENSION i = 0; i < count; ++i)
                ReportProgress(first + i, info.output_height);
            JSAMPROW targets[kBandRows];
            for (JDIMENSION i = 0; i < count; ++i)
                targets[i] = band + size_t(i) * stride;
            JDIMENSION got = 0;
            while (got < count) {
                const JDIMENSION more = jpeg_read_scanlines(&info, targets + got, count - got);
                if (more == 0)
                    break;
                got += more;
            }
            state->bands->Hand(int32_t(first), int32_t(got));
            if (got < count)
                break;
        }
        state->bands->Finish();
    }
    const bool complete =
        info.output_scanline == info.output_height && !state->errors.cutShort;
    if (complete)
        jpeg_finish_decompress(&info);
    state.reset();
    if (complete)
        sink->UpdateHandle();
    return complete;
}

ImageInfo* CJpegDecoder::ReadImageInfo(CStringObject* path)
{
    constexpr int32_t kMaxThumbnail = 2000000;
    std::unique_ptr<CStringObject> owned(path);
    if (path == nullptr || path->CStr() == nullptr)
        return nullptr;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::OpenRegularFileStream(path->CStr()), std::fclose);
    if (!file)
        return nullptr;
    ImageInfo* info = NewImageInfo();
    if (info == nullptr)
        return nullptr;
    CJpegMetadataReader reader(info, readXmpSidecar, xmpAssignments);
    if (reader.ReadFile(file.get())) {
        // The thumbnail lives in the reader's buffers: the record gets its own copy.
        const uint8_t* thumbnail = info->ThumbnailData;
        const int32_t length = std::min(info->ThumbnailSize, kMaxThumbnail);
        info->ThumbnailData = nullptr;
        info->ThumbnailSize = 0;
        if (thumbnail != nullptr && length > 0) {
            if (auto* copy = static_cast<uint8_t*>(std::malloc(size_t(length)))) {
                std::memcpy(copy, thumbnail, size_t(length));
                info->ThumbnailData = copy;
                info->ThumbnailSize = length;
            }
        }
        if (componentCount == 1)
            info->colorspace = 3;
        else if (componentCount == 3)
            info->colorspace = 1;
        else if (componentCount == 4)
            info->colorspace = 2;
    } else {
        info->ThumbnailData = nullptr;
        info->ThumbnailSize = 0;
        std::free(info->IccProfileData);    // a partial profile is not kept
        info->IccProfileData = nullptr;
        info->IccProfileSize = 0;
    }
    return info;
}
