// A small DNG written with libtiff for the tests that need a camera-raw file the raw plug-in
// (LibRaw) reads: a 16-bit Bayer picture, optionally with an 8-bit preview.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dngtest {

// Writes a 16-bit RGGB Bayer DNG of the given size; each 2x2 cell's colours follow the
// picture's position so that the decoded rows are not uniform. With a preview, the first
// directory is a small 8-bit RGB picture and the raw data sit in its sub-directory.
inline bool WriteDng(const std::string& path, uint32_t width, uint32_t height, uint16_t orientation,
                     uint32_t previewWidth = 0, uint32_t previewHeight = 0)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr)
        return false;
    if (previewWidth > 0) {
        const uint8_t dngVersion[4] = {1, 4, 0, 0};
        uint64_t subDirectory = 0;
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, previewWidth);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, previewHeight);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, previewHeight);
        TIFFSetField(tif, TIFFTAG_MAKE, "Tovix");
        TIFFSetField(tif, TIFFTAG_MODEL, "TestCam 1");
        TIFFSetField(tif, TIFFTAG_DNGVERSION, dngVersion);
        TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, "Tovix TestCam 1");
        TIFFSetField(tif, TIFFTAG_SUBIFD, 1, &subDirectory);
        std::vector<uint8_t> row(size_t(previewWidth) * 3, 0x80);
        for (uint32_t y = 0; y < previewHeight; ++y)
            TIFFWriteScanline(tif, row.data(), y, 0);
        TIFFWriteDirectory(tif);
    }
    const uint8_t dngVersion[4] = {1, 4, 0, 0};
    const uint16_t repeat[2] = {2, 2};
    const uint8_t pattern[4] = {0, 1, 1, 2};
    const float matrix[9] = {1.0f, 0, 0, 0, 1.0f, 0, 0, 0, 1.0f};
    const float neutral[3] = {1.0f, 1.0f, 1.0f};
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, 32803);   // colour filter array
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
    TIFFSetField(tif, TIFFTAG_MAKE, "Tovix");
    TIFFSetField(tif, TIFFTAG_MODEL, "TestCam 1");
    TIFFSetField(tif, TIFFTAG_DATETIME, "2024:05:06 07:08:09");
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, repeat);
    TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, pattern);
    TIFFSetField(tif, TIFFTAG_DNGVERSION, dngVersion);
    TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, "Tovix TestCam 1");
    TIFFSetField(tif, TIFFTAG_COLORMATRIX1, 9, matrix);
    TIFFSetField(tif, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
    TIFFSetField(tif, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
    std::vector<uint16_t> row(width);
    bool ok = true;
    for (uint32_t y = 0; y < height && ok; ++y) {
        for (uint32_t x = 0; x < width; ++x)
            row[x] = uint16_t(((x * 997 + y * 613) % 40000) + 2000);
        ok = TIFFWriteScanline(tif, row.data(), y, 0) >= 0;
    }
    TIFFClose(tif);
    return ok;
}

}  // namespace dngtest
