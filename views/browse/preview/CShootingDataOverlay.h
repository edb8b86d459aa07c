// A small box of shooting data (ISO, exposure, aperture, date, camera make and model, picture
// size) rendered into a bitmap of its own and blended half-transparently onto a picture.
#pragma once

#include "ui/CPainter.h"

#include <array>
#include <memory>
#include <string>

class CDibBitmap;
class CGdiFont;
struct ImageInfo;

class CShootingDataOverlay : public CPainter
{
public:
    static constexpr int32_t kMaxLines = 32;
    static constexpr int32_t kLineSize = 512;

    CShootingDataOverlay();
    CShootingDataOverlay(const CShootingDataOverlay&) = delete;
    CShootingDataOverlay& operator=(const CShootingDataOverlay&) = delete;
    ~CShootingDataOverlay() override;

    virtual void SetMargin(int32_t value);
    virtual void SetLineHeight(int32_t value);
    virtual void SetSize(int32_t width, int32_t height);
    // Not owned; null shows nothing.
    virtual void SetInfo(const ImageInfo* info);
    virtual void Render();
    virtual bool DrawAt(HDC hdc, int32_t x, int32_t y);
    virtual bool SetShown(bool flag);
    virtual bool IsShown();

    // Builds the lines of the current record into the line buffers; returns how many.
    int32_t BuildLines();
    const char* GetLine(int32_t index) const { return lines[size_t(index)].data(); }
    CDibBitmap* GetBitmap() const { return bitmap.get(); }

private:
    int32_t width = 0;
    int32_t height = 0;
    const ImageInfo* info = nullptr;
    std::unique_ptr<CGdiFont> font;
    std::unique_ptr<CDibBitmap> bitmap;
    int32_t margin = 0;   // kept for callers; the drawing does not use it
    int32_t lineHeight = 14;
    std::string text;
    bool shown = true;
    std::array<std::array<char, kLineSize>, kMaxLines> lines{};
};
