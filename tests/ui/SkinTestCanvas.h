// A small drawing target for the skin, theme and painter tests: a memory device context on a
// top-down 32-bit DIB section whose pixels the test reads directly.
#pragma once

#include "platform/Gdi.h"

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

class TestCanvas
{
public:
    TestCanvas(int width, int height, COLORREF background = 0x404040) : width(width), height(height)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;   // top-down: row y is memory row y
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc = CreateCompatibleDC(nullptr);
        void* memory = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &memory, nullptr, 0);
        bits = static_cast<uint32_t*>(memory);
        previous = SelectObject(dc, bitmap);
        Fill(background);
    }
    ~TestCanvas()
    {
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    TestCanvas(const TestCanvas&) = delete;
    TestCanvas& operator=(const TestCanvas&) = delete;

    void Fill(COLORREF color)
    {
        for (int i = 0; i < width * height; ++i) bits[i] = Pixel(color);
    }
    // The colour at (x, y) as a COLORREF (fourth byte dropped).
    COLORREF At(int x, int y) const
    {
        const uint32_t p = bits[y * width + x];
        return RGB(BYTE(p >> 16), BYTE(p >> 8), BYTE(p));
    }
    static uint32_t Pixel(COLORREF c) { return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c); }

    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    uint32_t* bits = nullptr;
    int width;
    int height;

private:
    HGDIOBJ previous = nullptr;
};

// Largest channel difference between two colours.
inline int ColorDistance(COLORREF a, COLORREF b)
{
    auto d = [](int x, int y) { return x > y ? x - y : y - x; };
    int m = d(GetRValue(a), GetRValue(b));
    if (d(GetGValue(a), GetGValue(b)) > m) m = d(GetGValue(a), GetGValue(b));
    if (d(GetBValue(a), GetBValue(b)) > m) m = d(GetBValue(a), GetBValue(b));
    return m;
}

// A new empty folder under the temporary folder; the caller removes it.
inline std::string NewTempFolder(const char* prefix)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / (std::string(prefix) + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    return folder.string();
}
