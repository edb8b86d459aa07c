// Helpers of the decoder tests: a scratch folder, running reference tools, decoding a file
// through the loader into plain R, G, B bytes, and comparing pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dectest {

struct Picture
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;     // width x height x 3, top row first
    bool ok = false;
};

// A fresh folder below the build folder for this test program.
std::string ScratchDir(const std::string& name);
// Runs a shell command line built only from our own fixed texts and scratch paths; true on
// exit status 0.
bool RunTool(const std::string& command);
// Standard output of a command; ok false when it did not exit with 0.
std::vector<uint8_t> Capture(const std::string& command, bool* ok = nullptr);
// Fails the calling test clearly when a tool is not installed.
bool HaveTool(const char* tool);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFile(const std::string& path);

// Decodes through CImageLoader (type from the registry unless typeId is given).
Picture DecodeWithLoader(const std::string& path, int32_t typeId = 0, int32_t boxWidth = 0,
                         int32_t boxHeight = 0);
// ImageMagick's reading of the file's first picture as 8-bit R, G, B.
Picture ImageMagickRgb(const std::string& path);
// A binary PPM/PGM/PAM (8 bits) as R, G, B.
Picture ParseNetpbm(const std::vector<uint8_t>& bytes);
// The blue, green and red bytes of 4-byte pixels (a bitmap's bits): the fourth byte is no
// part of a picture.
std::vector<uint8_t> ColourBytes(const uint8_t* bits, size_t pixels);
// Largest difference of any byte; -1 when the sizes differ.
int MaxDifference(const Picture& a, const Picture& b);

} // namespace dectest
