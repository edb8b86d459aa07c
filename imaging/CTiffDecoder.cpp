/*
 * Reads TIFF pictures and their metadata through libtiff. Open keeps a handle, which the size
 * estimates and Decode then use, and fixes the reduction factor, so SetDecodeBox has to come
 * before it. ReadLayout decides from the tags which of three readers Decode takes: interleaved
 * scanlines, separate planes or libtiff's RGBA reader. ReadImageInfo works on a handle of its own
 * and needs no Open, but it writes the same bitsPerSample and componentCount members as the
 * decoding side.
 */
#include "imaging/CTiffDecoder.h"

#include "core/CStringObject.h"
#include "imaging/CRowReducer.h"
#include "imaging/CXmpMetadata.h"
#include "imaging/ImageInfo.h"
#include "platform/RegularFile.h"
#include "ui/CDibBitmap.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// libtiff is handed a descriptor of a regular file only; one it refuses is still ours to close.
TIFF* OpenTiff(const char* path)
{
    const int fd = platform::OpenRegularFileToRead(path);
    if (fd < 0)
        return nullptr;
    // On success the descriptor belongs to the TIFF handle, and TIFFClose closes both.
    TIFF* tiff = TIFFFdOpen(fd, path, "r");
    if (tiff == nullptr)
        platform::CloseFileDescriptor(fd);
    return tiff;
}

// The handlers are global to libtiff, so this silences it for the whole process, not for one
// handle.
void Silence()
{
    // libtiff prints nothing: failures are our return values.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
}

// The target needs maximum + 1 bytes: strncpy writes no terminator when the text fills the
// maximum, so one is set behind it. Without the tag the target keeps its content.
void CopyText(TIFF* tif, ttag_t tag, char* target, size_t maximum)
{
    const char* text = nullptr;
    if (TIFFGetField(tif, tag, &text) == 1 && text != nullptr) {
        std::strncpy(target, text, maximum);
        target[maximum] = '\0';
    }
}

// Rational fields are stored as float or double depending on the tag's definition.
bool GetReal(TIFF* tif, ttag_t tag, float& value)
{
    const TIFFField* field = TIFFFieldWithTag(tif, tag);
    if (field == nullptr)
        return false;
    // This is the size of the variable TIFFGetField writes through. Handing it a float where it
    // stores a double would put 8 bytes into 4.
    if (TIFFFieldSetGetSize(field) == 8) {
        double wide = 0;
        if (TIFFGetField(tif, tag, &wide) != 1)
            return false;
        value = float(wide);
        return true;
    }
    return TIFFGetField(tif, tag, &value) == 1;
}

} // namespace

CTiffDecoder::CTiffDecoder() = default;

CTiffDecoder::~CTiffDecoder()
{
    if (handle != nullptr)
        TIFFClose(handle);
}

bool CTiffDecoder::Open(const char* path)
{
    width = height = 0;
    factor = 1;
    if (path == nullptr)
        return false;
    Silence();
    handle = OpenTiff(path);
    if (handle == nullptr)
        return false;
    uint32_t w = 0, h = 0;
    uint16_t bits = 8;
    TIFFGetField(handle, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(handle, TIFFTAG_IMAGELENGTH, &h);
    // The member must be set before ReadLayout runs below, which admits only 8 and 16 bits to the
    // scanline readers.
    if (TIFFGetField(handle, TIFFTAG_BITSPERSAMPLE, &bits) == 1)
        bitsPerSample = bits;
    if (!WithinPixelLimit(w, h))
        return false;
    width = int32_t(w);
    height = int32_t(h);
    // For a 4000 x 3000 picture and a 1000 x 1000 box the sides allow 3999 / 999 = 4 and 2999 /
    // 999 = 3; the smaller wins, and the reduced picture is 1334 x 1000. The RGBA reader cannot
    // reduce, so its factor stays 1.
    factor = ReadLayout().scanlines ? CRowReducer::FactorForBox(width, height, boxWidth, boxHeight) : 1;
    return true;
}

// The box is only stored here; the next Open turns it into a factor.
void CTiffDecoder::SetDecodeBox(int32_t w, int32_t h)
{
    boxWidth = w;
    boxHeight = h;
}

// Gives the size the sink needs for Decode, while GetSize gives that of the unreduced picture.
bool CTiffDecoder::GetDecodeSize(int32_t* outWidth, int32_t* outHeight)
{
    return CRowReducer::WriteReducedSize(width, height, factor, outWidth, outHeight);
}

int64_t CTiffDecoder::GetBytesHeld()
{
    if (handle == nullptr)
        return CImageDecoder::GetBytesHeld();
    const Layout layout = ReadLayout();
    // The reducer's sums count even at factor 1, because both scanline readers build one
    // regardless. For planes the figure is an upper estimate: grey uses three reducers together,
    // RGB one after the other.
    if (layout.scanlines) {
        // A scanline and its 8-bit, packed and output forms beside the sink.
        const int64_t line = int64_t(TIFFScanlineSize64(handle));
        // A plane of grey fills three channels, each through a reducer of its own.
        return CImageDecoder::GetBytesHeld() + line * 2 + CRowReducer::BytesHeld(width, factor) * (layout.planes ? 3 : 1);
    }
    // The RGBA reader decodes a strip or tile at a time, of every plane at once.
    const int64_t piece = TIFFIsTiled(handle) ? int64_t(TIFFTileSize64(handle)) : int64_t(TIFFStripSize64(handle));
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(handle, TIFFTAG_PLANARCONFIG, &planar);
    // An interleaved strip or tile already holds every sample; a separate one holds a single
    // plane, so it counts once for each sample.
    return CImageDecoder::GetBytesHeld() + piece * (planar == PLANARCONFIG_SEPARATE ? layout.samples : 1);
}

int64_t CTiffDecoder::GetImageDataBytes()
{
    if (handle == nullptr)
        return 0;
    // The file's bytes that some strip or tile covers, each once: pieces may overlap, and libtiff
    // reads nothing beyond the file's end.
    const uint64_t fileBytes = uint64_t(TIFFGetSizeProc(handle)(TIFFClientdata(handle)));
    const uint32_t pieces = TIFFIsTiled(handle) ? TIFFNumberOfTiles(handle) : TIFFNumberOfStrips(handle);
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    ranges.reserve(pieces);
    for (uint32_t i = 0; i < pieces; ++i) {
        // The start is limited first, so the subtraction on the next line cannot wrap. In a file
        // of 1000 bytes, a piece at 900 with a count of 500 keeps 100 bytes; one that starts at
        // 2000 keeps none and is left out.
        const uint64_t start = std::min<uint64_t>(TIFFGetStrileOffset(handle, i), fileBytes);
        const uint64_t length = std::min<uint64_t>(TIFFGetStrileByteCount(handle, i), fileBytes - start);
        if (length > 0)
            ranges.emplace_back(start, start + length);
    }
    // Sorted by start, the ranges can be summed in one pass that adds only what lies beyond the
    // furthest end so far. 0-100, 50-150 and 60-80 add 100, 50 and 0, which makes 150.
    std::sort(ranges.begin(), ranges.end());
    uint64_t bytes = 0, reached = 0;
    for (const auto& [start, end] : ranges) {
        if (end > reached)
            bytes += end - std::max(start, reached);
        // The maximum matters for a range inside an earlier one: its smaller end must not pull the
        // mark back, or later bytes would count twice.
        reached = std::max(reached, end);
    }
    return int64_t(bytes);
}

CTiffDecoder::Layout CTiffDecoder::ReadLayout() const
{
    Layout layout;
    if (handle == nullptr)
        return layout;
    uint16_t planar = PLANARCONFIG_CONTIG, inkSet = INKSET_CMYK, sampleFormat = SAMPLEFORMAT_UINT;
    // The Defaulted calls fill in the value the standard gives a missing tag. Photometric is read
    // without that help, so that its absence shows in known and makes Decode fail.
    TIFFGetFieldDefaulted(handle, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    TIFFGetFieldDefaulted(handle, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
    TIFFGetFieldDefaulted(handle, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(handle, TIFFTAG_INKSET, &inkSet);
    layout.known = TIFFGetField(handle, TIFFTAG_PHOTOMETRIC, &layout.photometric) == 1;
    // A picture of one sample a pixel has nothing to separate, so it is treated as interleaved
    // whatever its planar tag says.
    const uint16_t s = layout.samples, p = layout.photometric;
    // A CMYK pixel needs its four planes at once: separate CMYK planes go to the RGBA reader.
    layout.planes = planar == PLANARCONFIG_SEPARATE && s > 1;
    // The least sample counts protect the row loops, which take three samples for RGB, four for
    // CMYK and one for grey from each pixel. More samples are allowed: 8-bit RGB with alpha has s
    // = 4 and is still read by scanlines.
    layout.scanlines = layout.known && !TIFFIsTiled(handle) &&
                       (planar == PLANARCONFIG_CONTIG || planar == PLANARCONFIG_SEPARATE) &&
                       sampleFormat == SAMPLEFORMAT_UINT && (bitsPerSample == 8 || bitsPerSample == 16) &&
                       ((p == PHOTOMETRIC_RGB && s >= 3) || (p == PHOTOMETRIC_MINISBLACK && s >= 1) ||
                        (p == PHOTOMETRIC_SEPARATED && s >= 4 && inkSet == INKSET_CMYK && !layout.planes));
    return layout;
}

bool CTiffDecoder::GetSize(int32_t* outWidth, int32_t* outHeight)
{
    return WriteSize(outWidth, outHeight);
}

bool CTiffDecoder::Decode(CDibBitmap* sink, bool, const ColorTransformSpec* colour)
{
    if (sink == nullptr || handle == nullptr || width < 1 || height < 1)
        return false;
    const Layout layout = ReadLayout();
    if (!layout.known)
        return false;
    const uint16_t photometric = layout.photometric;
    // Other photometric values leave the count as it was.
    if (photometric == PHOTOMETRIC_RGB)
        componentCount = 3;
    else if (photometric == PHOTOMETRIC_SEPARATED)
        componentCount = 4;
    else if (photometric == PHOTOMETRIC_MINISBLACK)
        componentCount = 1;
    // Only scanlines are read reduced (Open chose the factor by the same layout).
    bool ok = false;
    // The RGBA reader fills a sink of full size only, so a reduced decode is turned down here.
    if (!layout.scanlines)
        ok = factor == 1 && DecodeRgba(sink);
    else if (layout.planes)
        ok = DecodePlanes(sink, colour, photometric == PHOTOMETRIC_RGB ? 3 : 1);
    else
        ok = DecodeScanlines(sink, colour, layout.samples, photometric);
    // After a failure the sink may already hold some rows, but its handle is not updated.
    if (ok)
        sink->UpdateHandle();
    return ok;
}

// Takes each row through up to four steps: read, cut to 8 bits, pack the colour samples, convert
// to RGB. A pointer moves from buffer to buffer, so a step that is not needed costs no copy. Both
// ways out, the reducer and the sink, take rows without a row number, so the rows must come top
// first.
bool CTiffDecoder::DecodeScanlines(CDibBitmap* sink, const ColorTransformSpec* colour, int s,
                                   int photometric)
{
    const bool rgb = photometric == PHOTOMETRIC_RGB;
    const bool cmyk = photometric == PHOTOMETRIC_SEPARATED;
    const tmsize_t lineSize = TIFFScanlineSize(handle);
    const size_t bytesPerSample = size_t(bitsPerSample / 8);
    // The loops below index by width and sample count, so a shorter line would be read past its
    // end. 100 pixels of four 16-bit samples need 800 bytes.
    if (lineSize <= 0 || size_t(lineSize) < size_t(width) * size_t(s) * bytesPerSample)
        return false;
    std::vector<uint8_t> line(static_cast<size_t>(lineSize));
    // 16-bit samples cut to their most significant byte, s samples a pixel.
    std::vector<uint8_t> samples8(bytesPerSample == 1 ? 0 : size_t(width) * size_t(s));
    // Room for the widest case, four CMYK samples a pixel; the output row always has three bytes a
    // pixel.
    std::vector<uint8_t> packed(size_t(width) * 4);
    std::vector<uint8_t> output(size_t(width) * 3);

    cmsHTRANSFORM transform = nullptr;
    // The transform may come back null. RGB and grey rows then pass unchanged, while CMYK rows
    // still have to be converted by CmykRowToRgb.
    if (rgb)
        transform = CreateDecoderTransform(colour, TYPE_RGB_8, TYPE_RGB_8);
    else if (cmyk)
        transform = CreateDecoderTransform(colour, TYPE_CMYK_8, TYPE_RGB_8);
    else
        transform = CreateDecoderTransform(colour, TYPE_GRAY_8, TYPE_RGB_8);

    CRowReducer reducer(sink, width, height, factor);
    bool ok = true;
    for (int32_t r = 0; r < height && ok; ++r) {
        ReportProgress(r, height);
        if (TIFFReadScanline(handle, line.data(), uint32_t(r), 0) < 0) {
            // Leaving the loop instead of the method lets the transform be freed below.
            ok = false;
            break;
        }
        const uint8_t* eight = EightBits(line, samples8);
        // The colour samples of each pixel; extra samples such as alpha are dropped.
        const int colours = rgb ? 3 : (cmyk ? 4 : 1);
        const uint8_t* pixelsRow = eight;
        // With s = 4 and three colours, pixel 2 moves from byte 8 to byte 6, which closes the gaps
        // the alpha samples leave.
        if (s != colours) {
            for (int32_t x = 0; x < width; ++x)
                std::memcpy(&packed[size_t(x) * size_t(colours)], &eight[size_t(x) * size_t(s)], size_t(colours));
            pixelsRow = packed.data();
        }
        // R, G, B rows, or grey ones (one byte a pixel) that the sink and the reducer widen.
        int32_t step = colours;
        if (transform != nullptr) {
            cmsDoTransform(transform, pixelsRow, output.data(), cmsUInt32Number(width));
            pixelsRow = output.data();
            step = 3;
        } else if (cmyk) {
            CmykRowToRgb(pixelsRow, 4, output.data(), 3, width, false);
            pixelsRow = output.data();
            step = 3;
        }
        // Without a reduction the rows skip the reducer and its sums and go straight to the sink.
        if (factor > 1)
            reducer.AddRow(pixelsRow, step);
        else
            sink->AppendRow(pixelsRow, step);
    }
    if (transform != nullptr)
        cmsDeleteTransform(transform);
    return ok;
}

// The result points into one of the two buffers and holds only until the next scanline is read
// into them. For 16 bits the size of samples8 sets how many samples are converted, so the caller
// sizes it for a whole row, or for one plane's row.
const uint8_t* CTiffDecoder::EightBits(const std::vector<uint8_t>& line, std::vector<uint8_t>& samples8) const
{
    if (bitsPerSample == 8)
        return line.data();
    // libtiff hands out 16-bit samples in the machine's own byte order, so the shift finds the
    // high byte on every machine: 0xABCD becomes 0xAB.
    const uint16_t* wide = reinterpret_cast<const uint16_t*>(line.data());
    for (size_t i = 0; i < samples8.size(); ++i)
        samples8[i] = uint8_t(wide[i] >> 8);
    return samples8.data();
}

// Fills the sink one colour byte at a time. Even at factor 1 the rows go through a reducer, with
// cells of a single pixel, because it can write one channel and leave the others alone.
bool CTiffDecoder::DecodePlanes(CDibBitmap* sink, const ColorTransformSpec* colour, int colours)
{
    const tmsize_t lineSize = TIFFScanlineSize(handle);
    const size_t bytesPerSample = size_t(bitsPerSample / 8);
    // A scanline here covers one plane, so it needs one sample a pixel, not all of them.
    if (lineSize <= 0 || size_t(lineSize) < size_t(width) * bytesPerSample)
        return false;
    std::vector<uint8_t> line(static_cast<size_t>(lineSize));
    std::vector<uint8_t> samples8(bytesPerSample == 1 ? 0 : size_t(width));
    // Plane after plane, each read from its first strip on: libtiff decodes a strip forwards
    // only. Grey fills the three colour bytes.
    for (int plane = 0; plane < colours; ++plane) {
        // Reducers count their rows and cannot start over, so every plane gets new ones: three for
        // grey, writing channels 0, 1 and 2 from the same row, or one for the current colour.
        std::vector<CRowReducer> reducers;
        for (int channel = 0; channel < (colours == 1 ? 3 : 1); ++channel)
            reducers.emplace_back(sink, width, height, factor, colours == 1 ? channel : plane);
        for (int32_t r = 0; r < height; ++r) {
            // Progress runs across all planes: row 500 of the second of three planes with 1000
            // rows is 1500 of 3000. The 64-bit product keeps tall pictures from overflowing.
            ReportProgress(int64_t(plane) * height + r, int64_t(colours) * height);
            if (TIFFReadScanline(handle, line.data(), uint32_t(r), uint16_t(plane)) < 0)
                return false;
            const uint8_t* eight = EightBits(line, samples8);
            for (CRowReducer& reducer : reducers)
                reducer.AddRow(eight, 1);
        }
    }
    // Colours can be converted only now, since a pixel has its three values only after the last
    // plane. The transform therefore works on the sink's rows, already reduced, in their four-byte
    // layout.
    if (colours == 3) {
        if (cmsHTRANSFORM transform = CreateDecoderTransform(colour, TYPE_RGBA_8, TYPE_RGBA_8)) {
            int32_t sinkWidth = 0, sinkHeight = 0;
            sink->GetSize(&sinkWidth, &sinkHeight);
            std::vector<uint8_t*> rows;
            for (int32_t y = 0; y < sinkHeight; ++y)
                rows.push_back(sink->GetRow(y));
            TransformRows(transform, rows, sinkWidth);
            cmsDeleteTransform(transform);
        }
    }
    return true;
}

bool CTiffDecoder::DecodeRgba(CDibBitmap* sink)
{
    char message[1024] = {};
    // libtiff puts the reason for a refusal into the message; only the refusal itself is used.
    if (!TIFFRGBAImageOK(handle, message))
        return false;
    // libtiff's reader needs the whole picture at once; beyond 2^28 pixels it is refused.
    const size_t count = size_t(width) * size_t(height);
    // 20000 x 20000 makes 400000000 pixels, above the limit of 268435456, and fails here.
    if (count > (size_t(1) << 28))
        return false;
    // The sink's rows (4 bytes a pixel, no padding) are the raster: no second picture-sized
    // buffer. Its words are turned into R, G, B, 0 in place.
    int32_t sinkWidth = 0, sinkHeight = 0;
    sink->GetSize(&sinkWidth, &sinkHeight);
    // libtiff writes width x height words in one run, so a sink of any other size would be overrun
    // or get its rows displaced.
    if (sinkWidth != width || sinkHeight != height || sink->GetBits() == nullptr)
        return false;
    auto* raster = reinterpret_cast<uint32_t*>(sink->GetBits());
    // Rows in the order the file stores them, as the scanline road delivers them: asking for
    // the file's own orientation keeps libtiff from flipping the picture.
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(handle, TIFFTAG_ORIENTATION, &orientation);
    // Only the four orientations that keep rows as rows, 1 to 4, are passed on; 5 to 8 and invalid
    // values are read as top left.
    if (orientation < ORIENTATION_TOPLEFT || orientation > ORIENTATION_BOTLEFT)
        orientation = ORIENTATION_TOPLEFT;
    // The final 0 tells libtiff to carry on after a read error, so a damaged strip need not cost
    // the whole picture.
    if (!TIFFReadRGBAImageOriented(handle, uint32_t(width), uint32_t(height), raster, orientation, 0))
        return false;
    for (int32_t r = 0; r < height; ++r) {
        ReportProgress(r, height);
        uint8_t* row = sink->GetRow(r);
        for (int32_t x = 0; x < width; ++x, row += 4) {
            // The word is copied out before its bytes are overwritten in the same place. The
            // TIFFGet macros pick the colours by value, so the result does not depend on the
            // machine's byte order.
            uint32_t px;
            std::memcpy(&px, row, 4);
            row[0] = uint8_t(TIFFGetR(px));
            row[1] = uint8_t(TIFFGetG(px));
            row[2] = uint8_t(TIFFGetB(px));
            row[3] = 0;
        }
    }
    return true;
}

// Takes over the path object and deletes it in every case. The caller owns the result, which is
// null only when NewImageInfo fails; a file that cannot be opened gives a record without any
// values from it.
ImageInfo* CTiffDecoder::ReadImageInfo(CStringObject* path)
{
    ImageInfo* info = NewImageInfo();
    if (info == nullptr || path == nullptr) {
        delete path;
        return info;
    }
    Silence();
    TIFF* tif = OpenTiff(path->CStr());
    delete path;
    if (tif == nullptr)
        return info;

    uint32_t w = 0, h = 0;
    uint16_t bits = 0, photometric = 0, unit = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    // These are the stored sides; they are not exchanged for a picture whose orientation lies on
    // its side.
    info->orig_breite = int32_t(w);
    info->orig_hoehe = int32_t(h);
    if (TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits) == 1)
        bitsPerSample = bits;
    // A photometric value other than these three leaves both the component count and the colour
    // space as they were.
    if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) == 1) {
        if (photometric == PHOTOMETRIC_RGB) {
            componentCount = 3;
            info->colorspace = 1;
        } else if (photometric == PHOTOMETRIC_SEPARATED) {
            componentCount = 4;
            info->colorspace = 2;
        } else if (photometric == PHOTOMETRIC_MINISBLACK) {
            componentCount = 1;
            info->colorspace = 3;
        }
    }
    // Rows come out in the order the file stores them; the orientation tells the views how
    // to turn them, as the Exif orientation does for JPEG files.
    uint16_t orientation = 0;
    // Values outside 1 to 8 have no meaning in TIFF, so the record keeps what it had.
    if (TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation) == 1 && orientation >= 1 && orientation <= 8)
        info->orientation = orientation;
    float resolution = 0;
    if (GetReal(tif, TIFFTAG_XRESOLUTION, resolution))
        info->Xresolution = resolution;
    if (GetReal(tif, TIFFTAG_YRESOLUTION, resolution))
        info->Yresolution = resolution;
    // This stores a factor, not the tag's code: 100 dots per centimetre times 2.54 are 254 per
    // inch. Every other unit counts as inches.
    if (TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit) == 1)
        info->ResolutionUnit = unit == RESUNIT_CENTIMETER ? 2.54f : 1.0f;
    info->IsExif = 1;

    uint32_t iccLength = 0;
    void* icc = nullptr;
    // The profile lies in libtiff's memory and goes with the handle, so the record gets its own
    // copy. The upper limit also keeps the length within the signed size field.
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccLength, &icc) == 1 && icc != nullptr &&
        iccLength > 0 && iccLength < (1u << 28)) {
        if (auto* copy = static_cast<uint8_t*>(std::malloc(iccLength))) {
            std::memcpy(copy, icc, iccLength);
            info->IccProfileData = copy;
            info->IccProfileSize = int32_t(iccLength);
        }
    }
    // Each number is the longest text without its terminator, so the field behind it must be at
    // least one byte larger.
    CopyText(tif, TIFFTAG_SOFTWARE, info->software, 64);
    CopyText(tif, TIFFTAG_ARTIST, info->author_creator, 31);
    CopyText(tif, TIFFTAG_DATETIME, info->datum, 19);
    CopyText(tif, TIFFTAG_MAKE, info->cameramake, 31);
    CopyText(tif, TIFFTAG_MODEL, info->cameramodel, 39);
    CopyText(tif, TIFFTAG_IMAGEDESCRIPTION, info->caption_abstract, 1999);
    CopyText(tif, TIFFTAG_COPYRIGHT, info->copyright_notice, 127);

    uint32_t xmpLength = 0;
    void* xmp = nullptr;
    if (TIFFGetField(tif, TIFFTAG_XMLPACKET, &xmpLength, &xmp) == 1 && xmp != nullptr && xmpLength > 0) {
        // The packet is parsed while the main directory is still loaded, because its bytes belong
        // to libtiff.
        CXmpMetadata packet(nullptr, xmpAssignments);
        packet.ParsePacket(static_cast<const char*>(xmp), int64_t(xmpLength));
        packet.ApplyToImageInfo(info);
    }

    toff_t exifOffset = 0;
    // Reading the Exif directory replaces the main one in the handle. Tags of the main directory
    // must therefore be read above this point.
    if (TIFFGetField(tif, TIFFTAG_EXIFIFD, &exifOffset) == 1 &&
        TIFFReadEXIFDirectory(tif, exifOffset)) {
        uint16_t count = 0;
        uint16_t* iso = nullptr;
        // This tag is a list with its count; the first entry is used, and an empty list is passed
        // over.
        if (TIFFGetField(tif, EXIFTAG_ISOSPEEDRATINGS, &count, &iso) == 1 && count > 0 && iso)
            info->ISOequivalent = iso[0];
        // The time the picture was taken replaces the file's DATETIME from above, which stays when
        // this tag is missing.
        CopyText(tif, EXIFTAG_DATETIMEORIGINAL, info->datum, 19);
        float value = 0;
        uint16_t word = 0;
        // Values reach the record only after a successful read, so a missing tag cannot pass on
        // the value left by the one before it.
        if (GetReal(tif, EXIFTAG_EXPOSURETIME, value))
            info->ExposureTime = value;
        if (GetReal(tif, EXIFTAG_FNUMBER, value))
            info->ApertureFNumber = value;
        if (TIFFGetField(tif, EXIFTAG_EXPOSUREPROGRAM, &word) == 1)
            info->ExposureProgram = word;
        if (TIFFGetField(tif, EXIFTAG_METERINGMODE, &word) == 1)
            info->MeteringMode = word;
        if (GetReal(tif, EXIFTAG_FOCALLENGTH, value))
            info->FocalLength = value;
        if (TIFFGetField(tif, EXIFTAG_WHITEBALANCE, &word) == 1)
            info->Whitebalance = word;
    }
    // Closing frees the texts and arrays libtiff handed out; what the record keeps has been copied
    // by now.
    TIFFClose(tif);
    return info;
}
