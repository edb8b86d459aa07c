// Writes pictures of one colour, of any size, a row at a time (libpng and libtiff; GIF's LZW
// codes of one colour are written here): a picture
// near the pixel limit costs its test one row of memory and a second or so. A file another test
// program already wrote is reused; a new one is written beside its name and renamed into place,
// so programs that run side by side never read half a file. Header-only: the imaging and import
// tests and the large-picture benchmark use it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <png.h>
#include <tiffio.h>
#include <zlib.h>

namespace dectest {

namespace flat {

template <typename Write>
std::string Shared(const std::string& path, Write write)
{
    if (std::filesystem::exists(path))
        return path;
    const std::string part = path + "." + std::to_string(getpid());
    if (!write(part))
        return {};
    std::filesystem::rename(part, path);
    return path;
}

} // namespace flat

#ifdef TOVIX_BINARY_DIR
// A path in the folder of large pictures that every test program of the build shares.
inline std::string SharedPicturePath(const std::string& name)
{
    const std::string dir = std::string(TOVIX_BINARY_DIR) + "/test-scratch/flat-pictures";
    std::filesystem::create_directories(dir);
    return dir + "/" + name;
}
#endif

// An 8-bit RGB PNG of one grey level; interlaced (Adam7) or a row after the other.
inline std::string FlatPng(const std::string& path, uint32_t width, uint32_t height, uint8_t level,
                           bool interlaced = false)
{
    return flat::Shared(path, [&](const std::string& part) {
        std::FILE* file = std::fopen(part.c_str(), "wb");
        if (file == nullptr)
            return false;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
        const std::vector<png_byte> row(size_t(width) * 3, level);
        bool ok = info != nullptr;
        if (ok && setjmp(png_jmpbuf(png)) == 0) {
            png_init_io(png, file);
            png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB,
                         interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                         PNG_FILTER_TYPE_DEFAULT);
            // Runs of one byte: run-length deflate makes them small and fast.
            png_set_filter(png, 0, PNG_FILTER_NONE);
            png_set_compression_strategy(png, Z_RLE);
            png_write_info(png, info);
            const int passes = png_set_interlace_handling(png);
            for (int pass = 0; pass < passes; ++pass)
                for (uint32_t y = 0; y < height; ++y)
                    png_write_row(png, row.data());
            png_write_end(png, nullptr);
        } else {
            ok = false;
        }
        png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        return std::fclose(file) == 0 && ok;
    });
}

// A new 8-bit TIFF in deflated strips of `rows` rows, its samples a pixel or a plane after the
// other (RGB: three; grey: one).
inline TIFF* OpenDeflatedTiff(const std::string& path, uint32_t width, uint32_t height, bool rgbPlanes,
                              uint32_t rows, int quality)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr)
        return nullptr;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, rgbPlanes ? 3 : 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, rgbPlanes ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, rgbPlanes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_ZIPQUALITY, quality);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows);
    return tif;
}

// An 8-bit grey TIFF of one level in deflated strips of 64 rows, read a scanline at a time.
inline std::string FlatTiff(const std::string& path, uint32_t width, uint32_t height, uint8_t level)
{
    return flat::Shared(path, [&](const std::string& part) {
        TIFF* tif = OpenDeflatedTiff(part, width, height, false, 64, 1);
        if (tif == nullptr)
            return false;
        std::vector<uint8_t> row(width, level);
        bool ok = true;
        for (uint32_t y = 0; y < height && ok; ++y)
            ok = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
        TIFFClose(tif);
        return ok;
    });
}

// An 8-bit RGB TIFF of one colour stored in separate planes (one a sample), each plane one
// deflated strip, as `tiffcp -p separate` writes it.
inline std::string FlatPlanarTiff(const std::string& path, uint32_t width, uint32_t height,
                                  const std::array<uint8_t, 3>& colour)
{
    return flat::Shared(path, [&](const std::string& part) {
        TIFF* tif = OpenDeflatedTiff(part, width, height, true, height, 9);
        if (tif == nullptr)
            return false;
        bool ok = true;
        for (uint16_t plane = 0; plane < 3 && ok; ++plane) {
            std::vector<uint8_t> row(width, colour[plane]);
            for (uint32_t y = 0; y < height && ok; ++y)
                ok = TIFFWriteScanline(tif, row.data(), y, plane) == 1;
        }
        TIFFClose(tif);
        return ok;
    });
}

// A GIF of one colour (index 1 of a four-colour table, grey `level`) in one frame over the
// screen. Its LZW codes are those of ever longer runs of that index up to the longest the
// table holds, then that one again and again: a 196-megapixel picture takes about 70 KB.
inline std::string FlatGif(const std::string& path, uint16_t width, uint16_t height, uint8_t level)
{
    return flat::Shared(path, [&](const std::string& part) {
        constexpr int kClear = 4, kEnd = 5, kFirst = 6, kCodes = 4096;
        std::vector<uint8_t> codes;
        uint64_t bits = 0;
        int bitCount = 0, codeSize = 3, next = kFirst;
        bool first = true;
        // Written as the decoder reads: each code after the first after a clear defines one.
        auto put = [&](int code) {
            bits |= uint64_t(code) << bitCount;
            bitCount += codeSize;
            for (; bitCount >= 8; bitCount -= 8, bits >>= 8)
                codes.push_back(uint8_t(bits));
            if (code == kClear) {
                codeSize = 3, next = kFirst, first = true;
                return;
            }
            if (!first && next < kCodes && ++next == (1 << codeSize) && codeSize < 12)
                ++codeSize;
            first = false;
        };
        // Code c >= kFirst stands for a run of c - 4 pixels, the root 1 for one.
        auto run = [](int64_t length) { return length == 1 ? 1 : int(length + 4); };
        put(kClear);
        int64_t left = int64_t(width) * height, length = 1;
        while (left > 0) {
            const int64_t take = std::min(left, length);
            put(run(take));
            left -= take;
            if (length < kCodes - 1 - 4)
                ++length;
        }
        put(kEnd);
        if (bitCount > 0)
            codes.push_back(uint8_t(bits));
        std::vector<uint8_t> b = {'G', 'I', 'F', '8', '9', 'a', uint8_t(width), uint8_t(width >> 8),
                                  uint8_t(height), uint8_t(height >> 8), 0x81, 0, 0, 0, 0, 0, level, level, level,
                                  0, 0, 0, 0, 0, 0, ',', 0, 0, 0, 0, uint8_t(width), uint8_t(width >> 8),
                                  uint8_t(height), uint8_t(height >> 8), 0, 2};
        for (size_t at = 0; at < codes.size(); at += 255) {
            const size_t size = std::min<size_t>(255, codes.size() - at);
            b.push_back(uint8_t(size));
            b.insert(b.end(), codes.begin() + long(at), codes.begin() + long(at + size));
        }
        b.insert(b.end(), {0, ';'});
        std::FILE* file = std::fopen(part.c_str(), "wb");
        if (file == nullptr)
            return false;
        const bool written = std::fwrite(b.data(), 1, b.size(), file) == b.size();
        return std::fclose(file) == 0 && written;
    });
}

// A copy of a picture with `padding` zero bytes after its end (a hole in the file: no disk).
inline std::string PaddedCopy(const std::string& source, const std::string& path, uint64_t padding)
{
    return flat::Shared(path, [&](const std::string& part) {
        std::error_code error;
        std::filesystem::copy_file(source, part, std::filesystem::copy_options::overwrite_existing, error);
        if (!error)
            std::filesystem::resize_file(part, std::filesystem::file_size(part) + padding, error);
        return !error;
    });
}

} // namespace dectest
