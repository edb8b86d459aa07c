/*
 * Reads a JPEG 2000 file in two passes. Open takes sizes and component count from the header and
 * keeps the path, and Decode opens that path again for the samples. Both passes go through
 * DecodeFile, which picks the codec from the first bytes and gives its caller an image to destroy.
 * The number of resolution levels to leave out is settled in Open, and the size, memory and decode
 * methods then share it, so a decode box counts only when it is set before Open.
 */
#include "imaging/CJpeg2000Decoder.h"

#include "core/CStringObject.h"
#include "imaging/CImageByteSource.h"
#include "imaging/ImageInfo.h"
#include "platform/RegularFile.h"
#include "ui/CDibBitmap.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr uint8_t kJp2Signature[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
constexpr uint8_t kCodestreamSignature[4] = {0xFF, 0x4F, 0xFF, 0x51};

// Drops OpenJPEG's messages; a failure shows only in the return values.
void Quiet(const char*, void*) {}

// OpenJPEG's own file stream opens by name: this one reads a file the program opened as a
// regular file, so that a FIFO named like a picture never holds the decoder.
opj_stream_t* OpenFileStream(const char* path)
{
    std::FILE* file = platform::OpenRegularFileStream(path);
    if (file == nullptr)
        return nullptr;
    // Stays -1 when the seek fails, as it does when ftell fails, so one test below covers both.
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        length = std::ftell(file);
    opj_stream_t* stream = length >= 0 && std::fseek(file, 0, SEEK_SET) == 0
                               ? opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE)
                               : nullptr;
    if (stream == nullptr) {
        std::fclose(file);
        return nullptr;
    }
    // From here the stream owns the file: opj_stream_destroy runs this callback. Until now each
    // failing path had to close it itself.
    opj_stream_set_user_data(stream, file, [](void* user) { std::fclose(static_cast<std::FILE*>(user)); });
    opj_stream_set_user_data_length(stream, OPJ_UINT64(length));
    opj_stream_set_read_function(stream, [](void* buffer, OPJ_SIZE_T count, void* user) -> OPJ_SIZE_T {
        const size_t got = std::fread(buffer, 1, count, static_cast<std::FILE*>(user));
        // OpenJPEG takes -1 as the end of the data, so a read of nothing must not be returned as
        // 0. A short read is returned as it is.
        return got > 0 ? got : OPJ_SIZE_T(-1);
    });
    opj_stream_set_skip_function(stream, [](OPJ_OFF_T count, void* user) -> OPJ_OFF_T {
        return std::fseek(static_cast<std::FILE*>(user), long(count), SEEK_CUR) == 0 ? count : OPJ_OFF_T(-1);
    });
    opj_stream_set_seek_function(stream, [](OPJ_OFF_T offset, void* user) -> OPJ_BOOL {
        return std::fseek(static_cast<std::FILE*>(user), long(offset), SEEK_SET) == 0 ? OPJ_TRUE : OPJ_FALSE;
    });
    return stream;
}

// One component sample scaled to 0..255 (rounded), signed samples shifted to unsigned first.
inline uint8_t Sample(const opj_image_comp_t& c, int32_t x, int32_t y)
{
    // A component with dx 2 gives sample 0 to pixels 0 and 1, and sample 1 to pixels 2 and 3. A dx
    // of 0 counts as 1 to avoid a division by zero.
    const int32_t sx = x / int32_t(c.dx ? c.dx : 1);
    const int32_t sy = y / int32_t(c.dy ? c.dy : 1);
    // Rounding can put the last pixels beyond a subsampled component, so they repeat its last
    // sample. DecodeFile lets through only components with sides above 0, which keeps the index
    // from becoming -1.
    const int32_t cx = std::min<int32_t>(sx, int32_t(c.w) - 1);
    const int32_t cy = std::min<int32_t>(sy, int32_t(c.h) - 1);
    int64_t v = c.data[size_t(cy) * c.w + size_t(cx)];
    // The bounds keep the shifts below valid: a precision of 0 counts as 8, and anything above 31
    // as 31.
    const uint32_t prec = c.prec == 0 ? 8 : std::min<uint32_t>(c.prec, 31);
    // With 8 bits, -128 becomes 0 and 127 becomes 255.
    if (c.sgnd)
        v += int64_t(1) << (prec - 1);
    const int64_t maximum = (int64_t(1) << prec) - 1;
    if (v < 0)
        v = 0;
    if (v > maximum)
        v = maximum;
    if (prec == 8)
        return uint8_t(v);
    // Adding half the maximum rounds to nearest: the 12-bit value 2048 gives (522240 + 2047) /
    // 4095 = 128, where plain division would give 127.
    return uint8_t((v * 255 + maximum / 2) / maximum);
}

} // namespace

CJpeg2000Decoder::CJpeg2000Decoder() = default;

CJpeg2000Decoder::~CJpeg2000Decoder()
{
    Close();
}

// Frees the samples only. The path and the sizes stay, so Decode can run again afterwards.
void CJpeg2000Decoder::Close()
{
    if (image != nullptr) {
        opj_image_destroy(image);
        image = nullptr;
    }
}

opj_image* CJpeg2000Decoder::DecodeFile(const char* filePath, bool headerOnly, int32_t reduce,
                                         int32_t* resolutions)
{
    // A file shorter than 12 bytes ends here, before OpenJPEG is involved.
    CImageByteSource probe;
    uint8_t head[12] = {};
    if (!probe.Open(filePath) || !probe.Read(head, 12))
        return nullptr;
    probe.Close();
    OPJ_CODEC_FORMAT format;
    if (std::memcmp(head, kJp2Signature, 12) == 0)
        format = OPJ_CODEC_JP2;
    else if (std::memcmp(head, kCodestreamSignature, 4) == 0)
        format = OPJ_CODEC_J2K;
    else
        return nullptr;

    opj_stream_t* stream = OpenFileStream(filePath);
    if (stream == nullptr)
        return nullptr;
    opj_codec_t* codec = opj_create_decompress(format);
    opj_image_t* result = nullptr;
    if (codec != nullptr) {
        opj_set_info_handler(codec, Quiet, nullptr);
        opj_set_warning_handler(codec, Quiet, nullptr);
        opj_set_error_handler(codec, Quiet, nullptr);
        opj_dparameters_t parameters;
        opj_set_default_decoder_parameters(&parameters);
        // Strict: a cut codestream fails instead of giving a blurred or partial picture.
        bool read = opj_setup_decoder(codec, &parameters) && opj_decoder_set_strict_mode(codec, OPJ_TRUE) &&
                    opj_read_header(stream, codec, &result);
        // This needs the header, which has just been read. The count includes the full size, so
        // components with 6, 6 and 4 resolutions give 4, and at most 3 levels can be left out.
        if (read && resolutions != nullptr) {
            // Levels can be left out only as far as every component has them.
            opj_codestream_info_v2_t* info = opj_get_cstr_info(codec);
            *resolutions = 1;
            if (info != nullptr && info->m_default_tile_info.tccp_info != nullptr && info->nbcomps > 0) {
                OPJ_UINT32 fewest = info->m_default_tile_info.tccp_info[0].numresolutions;
                for (OPJ_UINT32 i = 1; i < info->nbcomps; ++i)
                    fewest = std::min(fewest, info->m_default_tile_info.tccp_info[i].numresolutions);
                *resolutions = int32_t(std::max<OPJ_UINT32>(fewest, 1));
            }
            opj_destroy_cstr_info(&info);
        }
        // The factor must be set after the header is read and before the decode. A failure in
        // opj_end_decompress also rejects the picture.
        if (read && !headerOnly)
            read = (reduce == 0 || opj_set_decoded_resolution_factor(codec, OPJ_UINT32(reduce))) &&
                   opj_decode(codec, stream, result) && opj_end_decompress(codec, stream);
        // The header may already have created the image when a later step failed.
        if (!read && result != nullptr) {
            opj_image_destroy(result);
            result = nullptr;
        }
        opj_destroy_codec(codec);
    }
    // This also closes the file, through the callback set in OpenFileStream.
    opj_stream_destroy(stream);
    if (result != nullptr) {
        // Every component must carry its samples.
        bool usable = result->numcomps >= 1;
        // A header-only image has no samples yet, so its data pointers are not tested.
        for (OPJ_UINT32 i = 0; i < result->numcomps && usable; ++i)
            usable = (headerOnly || result->comps[i].data != nullptr) && result->comps[i].w > 0 &&
                     result->comps[i].h > 0;
        if (!usable) {
            opj_image_destroy(result);
            result = nullptr;
        }
    }
    return result;
}

bool CJpeg2000Decoder::Open(const char* filePath)
{
    Close();
    // Cleared first, so that after a failed Open the sides are 0 and Decode refuses.
    width = height = componentCount = 0;
    reduction = 0;
    if (filePath == nullptr)
        return false;
    path = filePath;
    // The header alone: the picture is decoded by Decode, once its memory is reserved.
    int32_t resolutions = 1;
    opj_image* header = DecodeFile(filePath, true, 0, &resolutions);
    if (header == nullptr)
        return false;
    components = int32_t(header->numcomps);
    precision = int32_t(header->comps[0].prec);
    // The picture's size is its area on the reference grid; a single component may be subsampled
    // and smaller.
    const int64_t w = int64_t(header->x1) - int64_t(header->x0);
    const int64_t h = int64_t(header->y1) - int64_t(header->y0);
    opj_image_destroy(header);
    if (!WithinPixelLimit(w, h))
        return false;
    width = int32_t(w);
    height = int32_t(h);
    componentCount = components;
    // The most levels left out whose picture still covers the box.
    if (boxWidth > 0 && boxHeight > 0)
        while (reduction + 1 < resolutions && reduction < 30 && (w >> (reduction + 1)) >= boxWidth &&
               (h >> (reduction + 1)) >= boxHeight)
            ++reduction;
    return true;
}

// Used by the next Open. For a 4000 x 3000 picture with 6 resolutions and a 1000 x 700 box, two
// levels are left out: 1000 x 750 still covers the box, 500 x 375 does not. A side of 0 or less
// means full size.
void CJpeg2000Decoder::SetDecodeBox(int32_t w, int32_t h)
{
    boxWidth = w;
    boxHeight = h;
}

bool CJpeg2000Decoder::GetDecodeSize(int32_t* outWidth, int32_t* outHeight)
{
    // OpenJPEG's reduced sides round up.
    const int64_t step = int64_t(1) << reduction;
    // With two levels left out the step is 4, and a width of 1001 gives 1004 / 4 = 251.
    if (outWidth)
        *outWidth = width > 0 ? int32_t((width + step - 1) / step) : 0;
    if (outHeight)
        *outHeight = height > 0 ? int32_t((height + step - 1) / step) : 0;
    return true;
}

int64_t CJpeg2000Decoder::GetBytesHeld()
{
    // The reduced size counts here: 1000 x 750 with 3 components adds 18,000,000 bytes.
    int32_t w = 0, h = 0;
    GetDecodeSize(&w, &h);
    // OpenJPEG's samples (4 bytes each) and its tile buffer of the same size, beside the sink.
    return CImageDecoder::GetBytesHeld() + int64_t(w) * int64_t(h) * std::max(components, 1) * 8;
}

bool CJpeg2000Decoder::GetSize(int32_t* outWidth, int32_t* outHeight)
{
    return WriteSize(outWidth, outHeight);
}

bool CJpeg2000Decoder::Decode(CDibBitmap* sink, bool, const ColorTransformSpec*)
{
    if (sink == nullptr || width < 1 || height < 1)
        return false;
    Close();
    // The same reduction feeds GetDecodeSize, so the rows below match the decoded samples.
    image = DecodeFile(path.c_str(), false, reduction);
    if (image == nullptr)
        return false;
    int32_t decodeW = 0, decodeH = 0;
    GetDecodeSize(&decodeW, &decodeH);
    // Colour spaces that need a conversion this decoder does not make are refused.
    if (image->color_space == OPJ_CLRSPC_SYCC || image->color_space == OPJ_CLRSPC_EYCC) {
        Close();
        return false;
    }
    // Four components count as CMYK only when the file declares that colour space; otherwise the
    // first three are taken as R, G, B and the fourth is ignored.
    const bool cmyk = image->color_space == OPJ_CLRSPC_CMYK && components >= 4;
    const bool rgb = !cmyk && components >= 3;
    const opj_image_comp_t* c = image->comps;
    // Components are sampled on the reference grid: pixel x of component k is x / dx.
    std::vector<uint8_t> row(size_t(decodeW) * 4);
    // Rows are appended, so they must be produced in order, top row first.
    for (int32_t y = 0; y < decodeH; ++y) {
        ReportProgress(y, decodeH);
        for (int32_t x = 0; x < decodeW; ++x) {
            uint8_t* p = &row[size_t(x) * 4];
            if (cmyk) {
                const uint8_t k[4] = {Sample(c[0], x, y), Sample(c[1], x, y), Sample(c[2], x, y),
                                      Sample(c[3], x, y)};
                // Converts one pixel at a time, since each component may have its own sampling;
                // false means the inks are not inverted.
                CmykRowToRgb(k, 4, p, 4, 1, false);
            } else if (rgb) {
                p[0] = Sample(c[0], x, y);
                p[1] = Sample(c[1], x, y);
                p[2] = Sample(c[2], x, y);
            } else {
                // One or two components: the first is grey, and a second is not used.
                p[0] = p[1] = p[2] = Sample(c[0], x, y);
            }
        }
        sink->AppendRow(row.data(), 4);
    }
    Close();
    sink->UpdateHandle();
    return true;
}

// Takes over pathObject and deletes it at the end, whether or not the file could be read.
ImageInfo* CJpeg2000Decoder::ReadImageInfo(CStringObject* pathObject)
{
    ImageInfo* info = NewImageInfo();
    if (info != nullptr && pathObject != nullptr) {
        // The decoder's own picture answers when it is open; otherwise decode once to learn it.
        opj_image* source = image;
        opj_image* own = nullptr;
        // The header alone is enough here. Only an image made by this call goes into own, so the
        // decoder's picture is never destroyed below.
        if (source == nullptr || path != pathObject->CStr())
            source = own = DecodeFile(pathObject->CStr(), true);
        if (source != nullptr) {
            info->orig_breite = int32_t(source->comps[0].w);
            info->orig_hoehe = int32_t(source->comps[0].h);
            const OPJ_UINT32 n = source->numcomps;
            // The codes match those CJpegDecoder sets: 1 for three components, 2 for CMYK, 3 for
            // grey.
            if (n >= 4 && source->color_space == OPJ_CLRSPC_CMYK)
                info->colorspace = 2;
            else if (n >= 3)
                info->colorspace = 1;
            else if (n >= 1)
                info->colorspace = 3;
            info->IsExif = 1;
        }
        if (own != nullptr)
            opj_image_destroy(own);
    }
    delete pathObject;
    return info;
}
