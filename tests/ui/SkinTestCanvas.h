// A small drawing target for the skin, theme and painter tests: a memory device context on a
// top-down 32-bit DIB section whose pixels the test reads directly.
#pragma once

#include "core/CStringObject.h"
#include "platform/Gdi.h"
#include "ui/CGdiFont.h"

#include <cstdint>
#include <cstdlib>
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

// The smallest box around the pixels of the area (0, 0, width, height) that clearly differ from
// `background` (by more than 64 in a channel: the faint edges of smoothed letters, which depend
// on the colours, do not count), each read as pixel(x, y); right < left when none does.
template <class PixelAt>
RECT InkBox(PixelAt pixel, int width, int height, COLORREF background)
{
    const auto differs = [&](COLORREF c) {
        return std::abs(int(GetRValue(c)) - int(GetRValue(background))) > 64 ||
               std::abs(int(GetGValue(c)) - int(GetGValue(background))) > 64 ||
               std::abs(int(GetBValue(c)) - int(GetBValue(background))) > 64;
    };
    RECT box{width, height, -1, -1};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (differs(pixel(x, y))) {
                if (x < box.left) box.left = x;
                if (x > box.right) box.right = x;
                if (y < box.top) box.top = y;
                if (y > box.bottom) box.bottom = y;
            }
    return box;
}

// The size of the ink of `text` drawn on one line in the font `face` at `height`: what the same
// text measures on the screen when a view draws it in that font.
inline SIZE TextInkSize(const char* text, int height, const char* face)
{
    TestCanvas canvas(800, 120, 0);
    CGdiFont font(height, new CStringObject(face), false);
    HGDIOBJ old = SelectObject(canvas.dc, font.GetHandle());
    SetTextColor(canvas.dc, 0xDCDCDC);
    SetBkMode(canvas.dc, TRANSPARENT);
    RECT area{0, 0, canvas.width, canvas.height};
    DrawTextA(canvas.dc, const_cast<char*>(text), -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(canvas.dc, old);
    const RECT box = InkBox([&](int x, int y) { return canvas.At(x, y); }, canvas.width, canvas.height, 0);
    return SIZE{box.right - box.left + 1, box.bottom - box.top + 1};
}
