/*
 * Compresses a 3-byte-per-pixel buffer to JPEG 2000 or plain JPEG, and expands JPEG 2000 data into
 * such a buffer. OpenJPEG does its input and output through callbacks on a MemoryStream, so the
 * coding itself needs no temporary file. Encode collects the result in a vector and then either
 * writes it to the output path or copies it to the caller's buffer. Rows are bottom first in the
 * caller's buffers and top first in the coded picture, so both directions mirror them. Library
 * objects sit in unique_ptrs, which lets any step return early.
 */
#include "imaging/CJpeg2000Coder.h"

#include "core/CStringObject.h"
#include "imaging/CJpegWriter.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// A growing memory stream for writing, or a fixed one for reading.
struct MemoryStream
{
    // A non-null sink marks a stream for writing; the skip and seek callbacks use this to choose
    // between growing the vector and refusing to pass the end.
    std::vector<uint8_t>* sink = nullptr;
    const uint8_t* data = nullptr;
    size_t length = 0;
    size_t position = 0;
};

OPJ_SIZE_T ReadBytes(void* buffer, OPJ_SIZE_T count, void* user)
{
    auto* s = static_cast<MemoryStream*>(user);
    // OpenJPEG takes -1, not 0, as the end of the data. With 100 bytes and position 90, a request
    // for 64 returns 10 and the next one returns -1.
    if (s->position >= s->length)
        return OPJ_SIZE_T(-1);
    const size_t n = std::min<size_t>(count, s->length - s->position);
    std::memcpy(buffer, s->data + s->position, n);
    s->position += n;
    return n;
}

OPJ_SIZE_T WriteBytes(void* buffer, OPJ_SIZE_T count, void* user)
{
    auto* s = static_cast<MemoryStream*>(user);
    // The vector grows only when the write passes its end. After a seek back, as when a box length
    // is filled in later, existing bytes are overwritten and the rest is kept.
    if (s->sink->size() < s->position + count)
        s->sink->resize(s->position + count);
    std::memcpy(s->sink->data() + s->position, buffer, count);
    s->position += count;
    return count;
}

size_t StreamLength(const MemoryStream* s)
{
    return s->sink != nullptr ? s->sink->size() : s->length;
}

OPJ_OFF_T SkipBytes(OPJ_OFF_T count, void* user)
{
    auto* s = static_cast<MemoryStream*>(user);
    // Calculated as a signed value so that a skip back before the start is caught before the
    // conversion to size_t.
    const int64_t target = int64_t(s->position) + count;
    if (target < 0)
        return -1;
    // A reader may stand exactly at the end but not beyond it. A writer may go further, and the
    // gap is filled with zeros.
    if (s->sink == nullptr && size_t(target) > s->length)
        return -1;
    s->position = size_t(target);
    if (s->sink != nullptr && s->sink->size() < s->position)
        s->sink->resize(s->position);
    return count;
}

OPJ_BOOL SeekTo(OPJ_OFF_T offset, void* user)
{
    auto* s = static_cast<MemoryStream*>(user);
    if (offset < 0 || (s->sink == nullptr && size_t(offset) > StreamLength(s)))
        return OPJ_FALSE;
    s->position = size_t(offset);
    if (s->sink != nullptr && s->sink->size() < s->position)
        s->sink->resize(s->position);
    return OPJ_TRUE;
}

// The stream keeps only a pointer to state and, with a null free function, never deletes it.
// Callers therefore declare the state before the stream, so that it is destroyed after it.
opj_stream_t* OpenMemoryStream(MemoryStream* state, bool input)
{
    opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, input ? OPJ_TRUE : OPJ_FALSE);
    if (stream == nullptr)
        return nullptr;
    opj_stream_set_user_data(stream, state, nullptr);
    if (input) {
        opj_stream_set_read_function(stream, ReadBytes);
        // The library needs the total length to work out how many bytes are left while reading.
        opj_stream_set_user_data_length(stream, state->length);
    } else {
        opj_stream_set_write_function(stream, WriteBytes);
    }
    opj_stream_set_skip_function(stream, SkipBytes);
    opj_stream_set_seek_function(stream, SeekTo);
    return stream;
}

// Drops the library's messages; failures still show in the return values of its calls.
void Quiet(const char*, void*) {}

void SilenceCodec(opj_codec_t* codec)
{
    opj_set_info_handler(codec, Quiet, nullptr);
    opj_set_warning_handler(codec, Quiet, nullptr);
    opj_set_error_handler(codec, Quiet, nullptr);
}

struct CodecDeleter
{
    void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct StreamDeleter
{
    void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct ImageDeleter
{
    void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};

} // namespace

CJpeg2000Coder::CJpeg2000Coder(const Jpeg2000CoderParams& p, float r, int32_t m) : params(p), rate(r), mode(m) {}

CJpeg2000Coder::CJpeg2000Coder() = default;

CJpeg2000Coder::~CJpeg2000Coder()
{
    delete outputPath;
}

// Takes over the path. With a path set, Encode writes the result to that file and leaves the
// caller's buffer alone; null selects the buffer.
void CJpeg2000Coder::SetOutputPath(CStringObject* path)
{
    delete outputPath;
    outputPath = path;
}

void CJpeg2000Coder::FormatRateOption(char* buffer, int32_t capacity) const
{
    // The text is cut to the capacity and stays terminated. A rate of 0.25 gives "rate=0.250".
    if (buffer != nullptr && capacity > 0)
        std::snprintf(buffer, size_t(capacity), "rate=%.3f", double(rate));
}

bool CJpeg2000Coder::Encode(uint8_t* output, int32_t* size, int32_t capacity)
{
    // Cleared first, so that a failure before the coding is finished reports a length of 0.
    if (size != nullptr)
        *size = 0;
    if (output == nullptr || params.rgb == nullptr || params.width <= 0 || params.height <= 0)
        return false;
    const int32_t w = params.width, h = params.height;
    std::vector<uint8_t> encoded;

    if (mode == 1) {
        // The same rows as a JPEG: the buffer's first row is the picture's bottom row.
        CJpegWriter writer(".jpg", 90, nullptr, false);
        const size_t stride = size_t(w) * 3;
        std::vector<uint8_t> topDown(stride * size_t(h));
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(&topDown[size_t(y) * stride], params.rgb + size_t(h - 1 - y) * stride, stride);
        // The raw size plus 200000 bytes gives tiny pictures room for the JPEG headers and tables:
        // 100 x 100 pixels get 230000 bytes. The sum is made in 64 bits and capped because the
        // length is an int32_t.
        int32_t length = int32_t(std::min<int64_t>(int64_t(stride) * h + 200000, 0x7FFFFFFF));
        uint8_t* buffer = new (std::nothrow) uint8_t[size_t(length)];
        if (buffer == nullptr)
            return false;
        writer.EncodeWithLibrary(topDown.data(), &buffer, &length, 90, w, h, 10);
        encoded.assign(buffer, buffer + length);
        delete[] buffer;
        if (encoded.empty())
            return false;
    } else if (mode == 0) {
        opj_image_cmptparm_t components[3];
        std::memset(components, 0, sizeof(components));
        for (auto& c : components) {
            // A step of 1 in both directions stores all three components at full resolution.
            c.dx = c.dy = 1;
            c.w = OPJ_UINT32(w);
            c.h = OPJ_UINT32(h);
            c.prec = 8;
            c.sgnd = 0;
        }
        std::unique_ptr<opj_image_t, ImageDeleter> image(opj_image_create(3, components, OPJ_CLRSPC_SRGB));
        if (!image)
            return false;
        image->x0 = image->y0 = 0;
        image->x1 = OPJ_UINT32(w);
        image->y1 = OPJ_UINT32(h);
        // The buffer's first row becomes the image's bottom row.
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* src = params.rgb + size_t(h - 1 - y) * size_t(w) * 3;
            // The library wants one plane of 32-bit values per component, so the interleaved bytes
            // are spread over three arrays.
            for (int c = 0; c < 3; ++c) {
                OPJ_INT32* dst = image->comps[c].data + size_t(y) * size_t(w);
                for (int32_t x = 0; x < w; ++x)
                    dst[x] = src[size_t(x) * 3 + size_t(c)];
            }
        }
        opj_cparameters_t parameters;
        opj_set_default_encoder_parameters(&parameters);
        parameters.tcp_numlayers = 1;
        parameters.cp_disto_alloc = 1;
        // The rate is the share of the raw size to keep; 1 or more keeps every bit.
        parameters.tcp_rates[0] = rate > 0.0f && rate < 1.0f ? 1.0f / rate : 0.0f;
        // Turns on the colour transform across the three components.
        parameters.tcp_mct = 1;
        // Small pictures cannot carry the default six resolution levels.
        const int32_t shorter = std::min(w, h);
        // Each level beyond the first halves the picture. With a shorter side of 20, six levels
        // need 32 and are too many, while five need 16 and fit; a side of 1 ends at one level.
        while (parameters.numresolution > 1 && (1 << (parameters.numresolution - 1)) > shorter)
            --parameters.numresolution;

        std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj_create_compress(OPJ_CODEC_JP2));
        if (!codec)
            return false;
        SilenceCodec(codec.get());
        if (!opj_setup_encoder(codec.get(), &parameters, image.get()))
            return false;
        MemoryStream state;
        state.sink = &encoded;
        std::unique_ptr<opj_stream_t, StreamDeleter> stream(OpenMemoryStream(&state, false));
        // The order is fixed by the library, and the vector holds a complete file only after
        // opj_end_compress has succeeded.
        if (!stream || !opj_start_compress(codec.get(), image.get(), stream.get()) ||
            !opj_encode(codec.get(), stream.get()) || !opj_end_compress(codec.get(), stream.get()))
            return false;
    } else {
        return false;
    }

    if (size != nullptr)
        *size = int32_t(std::min<size_t>(encoded.size(), 0x7FFFFFFF));
    if (outputPath != nullptr && outputPath->CStr() != nullptr) {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(outputPath->CStr(), "wb"), std::fclose);
        if (!file)
            return false;
        const bool written = std::fwrite(encoded.data(), 1, encoded.size(), file.get()) == encoded.size();
        // Closing flushes the buffered bytes, so its result counts as part of the write. release()
        // keeps the unique_ptr from closing the file a second time.
        return std::fclose(file.release()) == 0 && written;
    }
    // Only a whole result is copied. With 5000 bytes and a capacity of 4096 the buffer stays
    // untouched, while size still reports 5000.
    if (capacity >= 0 && encoded.size() <= size_t(capacity))
        std::memcpy(output, encoded.data(), encoded.size());
    return true;
}

// Returns null only for bad arguments or when memory runs out. Data that cannot be decoded gives a
// zeroed, thus black, buffer instead, so a non-null result does not prove success. The caller
// frees the buffer with delete[].
uint8_t* CJpeg2000Coder::Decode(const uint8_t* data, int32_t width, int32_t height, int32_t length)
{
    if (data == nullptr || width <= 0 || height <= 0)
        return nullptr;
    const size_t capacity = size_t(width) * size_t(height) * 3;
    auto* out = new (std::nothrow) uint8_t[capacity]();
    if (out == nullptr)
        return nullptr;
    // Ensures that the 12 signature bytes can be read and also turns away negative lengths before
    // the cast to size_t.
    if (length < 12)
        return out;
    // A JP2 file starts with its signature box, a bare codestream with SOC and SIZ.
    static const uint8_t kJp2[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    OPJ_CODEC_FORMAT format;
    if (std::memcmp(data, kJp2, 12) == 0)
        format = OPJ_CODEC_JP2;
    else if (data[0] == 0xFF && data[1] == 0x4F && data[2] == 0xFF && data[3] == 0x51)
        format = OPJ_CODEC_J2K;
    else
        return out;

    std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj_create_decompress(format));
    if (!codec)
        return out;
    SilenceCodec(codec.get());
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(codec.get(), &parameters))
        return out;
    MemoryStream state;
    state.data = data;
    state.length = size_t(length);
    std::unique_ptr<opj_stream_t, StreamDeleter> stream(OpenMemoryStream(&state, true));
    opj_image_t* raw = nullptr;
    if (!stream || !opj_read_header(stream.get(), codec.get(), &raw)) {
        // A failed header read may still have created an image, which no unique_ptr owns yet.
        opj_image_destroy(raw);
        return out;
    }
    std::unique_ptr<opj_image_t, ImageDeleter> image(raw);
    // A damaged header may claim any size; the library would allocate all of it.
    constexpr uint64_t kMaxPixels = 25'000'000;
    // The edges are unsigned, so their order is tested before subtracting; otherwise a reversed
    // pair would wrap to a huge size. 6000 x 4000 passes, 5001 x 5000 does not.
    if (image->x1 <= image->x0 || image->y1 <= image->y0 ||
        uint64_t(image->x1 - image->x0) * uint64_t(image->y1 - image->y0) > kMaxPixels)
        return out;
    if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get()) ||
        image->numcomps < 1)
        return out;

    // The image's own size rules the loops; the buffer takes what fits, the image's bottom
    // row first. A grey image fills all three bytes from its one component.
    const opj_image_comp_t& first = image->comps[0];
    const int32_t iw = int32_t(first.w), ih = int32_t(first.h);
    size_t written = 0;
    // Bytes are written one after another, without a jump at the end of a row, so rows line up
    // with the caller's only when the image is as wide as the width argument. Each loop also tests
    // capacity, so a larger image is cut off.
    for (int32_t y = ih - 1; y >= 0 && written < capacity; --y) {
        for (int32_t x = 0; x < iw && written < capacity; ++x) {
            for (int c = 0; c < 3 && written < capacity; ++c) {
                // The component index stops at the last one present, and components after the
                // third are ignored.
                const opj_image_comp_t& comp = image->comps[std::min<OPJ_UINT32>(OPJ_UINT32(c), image->numcomps - 1)];
                if (comp.data == nullptr || comp.w == 0 || comp.h == 0)
                    return out;
                // Maps the position to a component stored at lower resolution. With steps of 1 for
                // the first component and 2 for this one, x = 5 reads column 2. The outer minimum
                // keeps odd sizes inside the plane, and the inner maximum prevents a division by
                // zero.
                const OPJ_UINT32 cx = std::min(OPJ_UINT32(x) * first.dx / std::max<OPJ_UINT32>(comp.dx, 1), comp.w - 1);
                const OPJ_UINT32 cy = std::min(OPJ_UINT32(y) * first.dy / std::max<OPJ_UINT32>(comp.dy, 1), comp.h - 1);
                int value = comp.data[size_t(cy) * comp.w + cx];
                // Deeper samples keep their top 8 bits: a 12-bit 4095 shifted by 4 gives 255. The
                // clamp below turns negative values into 0.
                if (comp.prec > 8)
                    value >>= (comp.prec - 8);
                out[written++] = uint8_t(std::clamp(value, 0, 255));
            }
        }
    }
    return out;
}
