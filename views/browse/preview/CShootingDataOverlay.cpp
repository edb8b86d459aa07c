/*
 * Formats a picture's shooting data into fixed line buffers and draws them right-aligned into a
 * bitmap, which DrawAt then blends onto another picture. SetSize and SetInfo must come before
 * Render, which does nothing without a bitmap or a record. The record is read only when lines are
 * built, so it must still exist at that moment.
 */
#include "views/browse/preview/CShootingDataOverlay.h"

#include "core/CRectangle.h"
#include "core/CStringObject.h"
#include "imaging/ImageInfo.h"
#include "platform/Gdi.h"
#include "platform/Controls.h"
#include "platform/KernelSync.h"
#include "ui/CDibBitmap.h"
#include "ui/CGdiFont.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The number in characters [from, from + count) of a text.
int32_t NumberAt(const char* textIn, size_t from, size_t count)
{
    char part[8] = {};
    // At most 7 characters are copied, which leaves the closing zero of the 8 in place.
    std::memcpy(part, textIn + from, std::min(count, sizeof part - 1));
    return int32_t(std::strtol(part, nullptr, 10));
}

}  // namespace

CShootingDataOverlay::CShootingDataOverlay()
    : font(std::make_unique<CGdiFont>(13, new CStringObject("Verdana", 0), false))
{
    text.reserve(32900);
}

CShootingDataOverlay::~CShootingDataOverlay() = default;

void CShootingDataOverlay::SetMargin(int32_t value) { margin = value; }
void CShootingDataOverlay::SetLineHeight(int32_t value) { lineHeight = value; }

void CShootingDataOverlay::SetSize(int32_t w, int32_t h)
{
    // The bitmap is made again only when the size changes, so repeated calls with the same size
    // cost nothing.
    if (!bitmap || w != width || h != height) {
        bitmap = std::make_unique<CDibBitmap>(std::max(w, 1), std::max(h, 1), false);
        bitmap->Create();
    }
    width = w;
    height = h;
}

void CShootingDataOverlay::SetInfo(const ImageInfo* value) { info = value; }

// Values that are absent add no line, so later lines move up. At most seven lines come out (ISO,
// exposure, aperture, date, make, model, size), well within the 32 buffers.
int32_t CShootingDataOverlay::BuildLines()
{
    if (!info) return 0;
    int32_t n = 0;
    auto add = [&](const char* format, auto... values) {
        std::snprintf(lines[size_t(n)].data(), kLineSize, format, values...);
        ++n;
    };
    if (info->ISOequivalent > 0) add("ISO: %2d", info->ISOequivalent);
    // Short times are shown as a rounded fraction: 0.008 gives 1 / 0.008 + 0.5 = 125.5, cut to
    // "1/125 s". Above half a second the time is decimal, so 0.6 gives "0.60 s".
    if (info->ExposureTime != 0 && info->ExposureTime <= 0.5f)
        add("1/%d s", int32_t(1.0 / double(info->ExposureTime) + 0.5));
    else if (info->ExposureTime > 0.5f)
        add("%4.2f s", double(info->ExposureTime));
    if (info->ApertureFNumber > 0) add("f/%3.1f", double(info->ApertureFNumber));
    // The field may be filled to its end without a closing zero, hence the bounded length. Ten
    // characters are needed: in "2021:05:17" the year starts at 0, the month at 5 and the day at
    // 8.
    const size_t dateLength = strnlen(info->datum, sizeof info->datum);
    if (dateLength > 9) {
        SYSTEMTIME date{};
        date.wYear = WORD(NumberAt(info->datum, 0, 4));
        date.wMonth = WORD(NumberAt(info->datum, 5, 2));
        date.wDay = WORD(NumberAt(info->datum, 8, 2));
        // The numeric date stays when Windows rejects the date, such as one with month 0;
        // otherwise the longer form overwrites this same line.
        add("%02d.%02d.%04d", int(date.wDay), int(date.wMonth), int(date.wYear));
        char longDate[255];
        if (GetDateFormatA(LOCALE_SYSTEM_DEFAULT, 0, &date, "ddd, dd. MMM yyyy", longDate, sizeof longDate) > 0)
            std::snprintf(lines[size_t(n - 1)].data(), kLineSize, "%s", longDate);
    }
    if (info->cameramake[0]) add("%.*s", int(sizeof info->cameramake), info->cameramake);
    if (info->cameramodel[0]) add("%.*s", int(sizeof info->cameramodel), info->cameramodel);
    add("%d x %d Pixel", info->orig_breite, info->orig_hoehe);
    return n;
}

void CShootingDataOverlay::Render()
{
    if (!bitmap || !info) return;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return;
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap->GetHandle());
    HGDIOBJ oldFont = SelectObject(dc, font->GetHandle());
    FillRect(dc, 0x141414, CRectangle(0, 0, width - 1, height));
    FrameRect(dc, 0x505050, CRectangle(0, 0, width, height));
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = SetTextColor(dc, 0xFFFFFF);
    const int32_t n = BuildLines();
    int32_t top = 0;
    for (int32_t i = 0; i < n; ++i) {
        text = std::string(lines[size_t(i)].data()) + " ";
        RECT box{0, top, width - 1, height};
        DrawTextA(dc, text.data(), int(text.size()), &box, DT_RIGHT | DT_SINGLELINE | DT_WORD_ELLIPSIS | DT_MODIFYSTRING);
        // With a line height of 14, seven lines need 98 pixels.
        top += lineHeight;
    }
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    // The bitmap must leave this context before it is deleted, so that it can be selected
    // elsewhere for drawing.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteDC(dc);
}

bool CShootingDataOverlay::DrawAt(HDC hdc, int32_t x, int32_t y)
{
    if (bitmap && shown) bitmap->AlphaDraw(hdc, x, y);
    return true;
}

bool CShootingDataOverlay::SetShown(bool flag)
{
    shown = flag;
    return true;
}

bool CShootingDataOverlay::IsShown() { return shown; }
