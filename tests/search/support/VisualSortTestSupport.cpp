/*
 * Lets a test wait for background work without blocking the thread that serves it, and makes JPEG
 * thumbnails with known pixels. The waiting loop alternates between events, the bus timer and the
 * caller's condition. Both thumbnail makers fill a packed RGB buffer and pass it through the one
 * encoder at quality 100.
 */
#include "search/support/VisualSortTestSupport.h"

#include "core/ApplicationGlobals.h"
#include "core/CControler.h"

#include <turbojpeg.h>

#include <QCoreApplication>

#include <chrono>
#include <thread>

namespace visualsorttest {

bool WaitUntil(const std::function<bool()>& done, int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents();
        if (g_controler)
            g_controler->PumpTimerTick();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::vector<uint8_t> EncodeJpeg(const uint8_t* rgb, int32_t width, int32_t height, int quality)
{
    std::vector<uint8_t> out;
    tjhandle encoder = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // A failed compression leaves the vector empty. The library allocates the JPEG buffer, so it
    // is copied and goes back through tjFree.
    if (tjCompress2(encoder, rgb, width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_444, quality, 0) == 0)
        out.assign(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(encoder);
    return out;
}

std::vector<uint8_t> UniformJpeg(int32_t width, int32_t height, uint8_t red, uint8_t green, uint8_t blue)
{
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = red;
        rgb[i + 1] = green;
        rgb[i + 2] = blue;
    }
    return EncodeJpeg(rgb.data(), width, height, 100);
}

std::vector<uint8_t> SquareThumbnail(bool square)
{
    std::vector<uint8_t> rgb(40 * 40 * 3, 60);
    // Pixels 16 to 23 of 40 leave a border of 16 on each side.
    if (square)
        for (int y = 16; y < 24; ++y)
            for (int x = 16; x < 24; ++x)
                for (int c = 0; c < 3; ++c)
                    rgb[size_t(y * 40 + x) * 3 + c] = 220;
    return EncodeJpeg(rgb.data(), 40, 40, 100);
}

}  // namespace visualsorttest
