/*
 * Decodes PNG pictures with libpng in two stages. Open checks the signature, reads the header,
 * sets the row transformations and the reduction factor, and leaves libpng standing before the
 * picture data. Decode then reads the rows either straight into the sink or, with a factor above
 * 1, one at a time through a CRowReducer. The decode box has to be set before Open, since the
 * factor is chosen there. A fatal libpng error jumps back to the setjmp of the method that is
 * running, which then returns false.
 */
#include "imaging/CPngDecoder.h"

#include "core/CStringObject.h"
#include "imaging/CImageByteSource.h"
#include "imaging/CRowReducer.h"
#include "imaging/ImageInfo.h"
#include "ui/CDibBitmap.h"
#include "platform/RegularFile.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

struct CPngDecoder::State
{
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;

    // Frees whatever Open had got to, so each early return there can leave a half-built state
    // behind. The info struct is passed on only if it exists, and libpng's structs go before the
    // stream they read from.
    ~State()
    {
        if (png != nullptr)
            png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
        if (file != nullptr)
            std::fclose(file);
    }
};

namespace {

// libpng requires that this does not return. The message goes into the string registered with
// png_create_read_struct (lastError), then the jump lands in the setjmp armed last.
void OnError(png_structp png, png_const_charp message)
{
    if (auto* text = static_cast<std::string*>(png_get_error_ptr(png)))
        *text = message != nullptr ? message : "";
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

} // namespace

CPngDecoder::CPngDecoder() = default;

CPngDecoder::~CPngDecoder()
{
    Close();
}

// Width and height keep their values; it is the empty state that makes a later Decode return
// false.
void CPngDecoder::Close()
{
    state.reset();
}

bool CPngDecoder::Open(const char* filePath)
{
    Close();
    width = height = 0;
    factor = 1;
    openedPath.clear();
    if (filePath == nullptr)
        return false;
    openedPath = filePath;
    state = std::make_unique<State>();
    state->file = platform::OpenRegularFileStream(filePath);
    if (state->file == nullptr)
        return false;
    png_byte signature[8];
    if (std::fread(signature, 1, 8, state->file) != 8 || png_sig_cmp(signature, 0, 8) != 0)
        return false;
    state->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &lastError, OnError, OnWarning);
    if (state->png == nullptr)
        return false;
    state->info = png_create_info_struct(state->png);
    if (state->info == nullptr)
        return false;
    png_structp png = state->png;
    png_infop info = state->info;
    // Guards the libpng calls in this method only. The jump buffer is dead once Open returns, so
    // the decoding methods arm it again.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, state->file);
    // The stream already stands behind the signature, so libpng must be told not to expect those 8
    // bytes.
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);

    png_uint_32 w = 0, h = 0;
    int bitDepth = 0, type = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &bitDepth, &type, &interlace, nullptr, nullptr);
    if (!WithinPixelLimit(w, h))
        return false;
    colourType = type;
    // Interlaced rows arrive in seven passes over the whole picture: only a picture stored
    // row by row can be shrunk as it is read.
    factor = interlace == PNG_INTERLACE_NONE ? CRowReducer::FactorForBox(int32_t(w), int32_t(h), boxWidth, boxHeight)
                                             : 1;
    // Rows for the sink are R, G, B, A; rows for the reducer keep an opaque picture's pixels
    // as R, G, B or grey, which it reads as they are.
    const bool opaque = !png_get_valid(png, info, PNG_INFO_tRNS) && !(type & PNG_COLOR_MASK_ALPHA);
    const bool grey = type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA;
    // A single grey byte per pixel is kept only for the reducer. The direct path needs 4 bytes per
    // pixel, and a picture with transparency needs its alpha beside the colour.
    const bool keepGrey = factor > 1 && opaque && grey;
    if (type == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (grey && !keepGrey)
        png_set_gray_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    // Either way the pixel gains its fourth byte: transparency becomes real alpha, while an opaque
    // picture for the sink gets 255. An opaque RGB row 100 pixels wide thus grows from 300 to 400
    // bytes.
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    else if (opaque && factor == 1)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    if (bitDepth == 16)
        png_set_strip_16(png);
    png_set_interlace_handling(png);
    // From here on png_get_rowbytes describes the transformed rows, so every transformation has to
    // be requested before this call.
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    if (w == 0 || h == 0 || rowBytes % w != 0)
        return false;
    pixelBytes = int32_t(rowBytes / w);
    // Sink rows have 4 bytes per pixel, so other sizes pass only with a reducer, which also takes
    // 3 or 1.
    if (pixelBytes != 4 && (factor == 1 || (pixelBytes != 3 && pixelBytes != 1)))
        return false;
    // The size is set last: after a failed Open it is still 0 by 0 and Decode refuses to run.
    width = int32_t(w);
    height = int32_t(h);
    componentCount = (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) ? 1 : 3;
    return true;
}

bool CPngDecoder::GetSize(int32_t* outWidth, int32_t* outHeight)
{
    return WriteSize(outWidth, outHeight);
}

void CPngDecoder::SetDecodeBox(int32_t w, int32_t h)
{
    boxWidth = w;
    boxHeight = h;
}

bool CPngDecoder::GetDecodeSize(int32_t* outWidth, int32_t* outHeight)
{
    return CRowReducer::WriteReducedSize(width, height, factor, outWidth, outHeight);
}

bool CPngDecoder::Decode(CDibBitmap* sink, bool, const ColorTransformSpec*)
{
    if (sink == nullptr || !state || state->png == nullptr || width < 1 || height < 1)
        return false;
    if (factor > 1)
        return DecodeReduced(sink);
    std::vector<png_bytep> rowPointers(static_cast<size_t>(height));
    for (int32_t i = 0; i < height; ++i) {
        ReportProgress(i, height);
        rowPointers[size_t(i)] = sink->GetRow(i);
    }
    png_structp png = state->png;
    // The row pointers are built before this point because a jump runs no destructors. After an
    // error libpng's structs are given up, and the picture must be opened again.
    if (setjmp(png_jmpbuf(png))) {
        Close();
        return false;
    }
    png_read_image(png, rowPointers.data());
    // Reads the chunks behind the picture data; a fatal error there fails the decode even though
    // the rows are already in the sink.
    png_read_end(png, nullptr);
    sink->UpdateHandle();
    return true;
}

bool CPngDecoder::DecodeReduced(CDibBitmap* sink)
{
    // Everything a libpng error jump would skip is made before the jump buffer is armed.
    std::vector<png_byte> row(size_t(width) * size_t(pixelBytes));
    CRowReducer reducer(sink, width, height, factor);
    png_structp png = state->png;
    if (setjmp(png_jmpbuf(png))) {
        Close();
        return false;
    }
    for (int32_t i = 0; i < height; ++i) {
        ReportProgress(i, height);
        png_read_row(png, row.data(), nullptr);
        reducer.AddRow(row.data(), pixelBytes);
    }
    png_read_end(png, nullptr);
    sink->UpdateHandle();
    return true;
}

int64_t CPngDecoder::GetBytesHeld()
{
    return CImageDecoder::GetBytesHeld() + (factor > 1 ? CRowReducer::BytesHeld(width, factor) : 0);
}

// Walks the file through a source of its own, so the position of libpng's stream is not disturbed
// and this can be asked before Decode.
int64_t CPngDecoder::GetImageDataBytes()
{
    // The chunks from the signature on, each a length, a type, its data and a check sum, up to
    // the end chunk: libpng reads no picture data beyond it.
    CImageByteSource file;
    if (!file.Open(openedPath.c_str()) || !file.Seek(8))
        return 0;
    int64_t bytes = 0;
    uint32_t length = 0;
    uint8_t type[4];
    while (file.ReadU32BE(length) && file.Read(type, 4)) {
        if (std::memcmp(type, "IEND", 4) == 0)
            break;
        // A chunk may claim more than the file holds: with a length of 5000 and 1200 bytes left,
        // 1200 are counted.
        if (std::memcmp(type, "IDAT", 4) == 0)
            bytes += std::min<uint64_t>(length, file.Remaining());
        // The 4 extra bytes are the check sum behind the data.
        if (!file.Skip(uint64_t(length) + 4))
            break;
    }
    return bytes;
}

// Describes the picture last opened, not the one at path, which is only deleted here: the caller
// gives up ownership even when no record could be made.
ImageInfo* CPngDecoder::ReadImageInfo(CStringObject* path)
{
    ImageInfo* info = NewImageInfo();
    if (info != nullptr) {
        info->orig_breite = width;
        info->orig_hoehe = height;
        if (colourType == PNG_COLOR_TYPE_RGB)
            info->colorspace = 1;
        else if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
            info->colorspace = 3;
        info->IsExif = 1;
    }
    delete path;
    return info;
}
