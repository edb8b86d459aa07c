// Helpers of the visual sort tests: waiting for the views' workers while the user-interface
// thread keeps serving the window calls and the bus, and stored thumbnails made as the
// catalogue keeps them (JPEG).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace visualsorttest {

// Runs the event loop and the bus timer until done() holds; false after `seconds`.
bool WaitUntil(const std::function<bool()>& done, int seconds = 60);   // the limit only ends a hang

// A JPEG of the packed RGB rows (4:4:4 chroma).
std::vector<uint8_t> EncodeJpeg(const uint8_t* rgb, int32_t width, int32_t height, int quality);

// A dark 40 x 40 thumbnail (JPEG), with a bright 8 x 8 square in its middle when asked: what
// the pattern tests' centre model finds.
std::vector<uint8_t> SquareThumbnail(bool square);

// A JPEG of one colour.
std::vector<uint8_t> UniformJpeg(int32_t width, int32_t height, uint8_t red, uint8_t green, uint8_t blue);

}  // namespace visualsorttest
