/*
 * Paints a grid cell in layers, from the background up to the marks, so later steps cover earlier
 * ones. DrawCell takes its colours from the record, centres the thumbnail, writes the texts
 * through DrawCaption and DrawNumber, and lays the marks on top. Both text methods end in
 * DrawTextIn, which puts the device context back as it was. Besides drawing, DrawCell writes the
 * cell's rectangle into the record. DrawGridMessage stands apart: it is static and takes its font
 * from the caller.
 */
#include "ui_catalogue/CThumbnailCellPainter.h"

#include "core/CFileOps.h"
#include "core/CStringObject.h"
#include "imaging/CImageRecord.h"
#include "ui/CDibBitmap.h"
#include "ui/CGdiFont.h"
#include "ui/CSkinBitmap.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// COLORREF keeps red in the low byte (0x00BBGGRR). Greys read the same either way, but a tinted
// value does not: kFrameColor 0xFFBB77 is red 0x77, green 0xBB, blue 0xFF.
constexpr COLORREF kPlain = 0x444444;
constexpr COLORREF kMarked = 0x585858;
constexpr COLORREF kTopBand = 0x505050;
constexpr COLORREF kTopLine = 0x6E6E6E;
constexpr COLORREF kBottomBand = 0x5A5A5A;
constexpr COLORREF kBottomLine = 0x646464;
constexpr COLORREF kBevelLight = 0x5E5E5E;
constexpr COLORREF kBevelDark = 0x282828;
constexpr COLORREF kHitFrame = 0x00FF00;
constexpr COLORREF kCaptionColor = 0xB4B4B4;
constexpr COLORREF kNumberColor = 0xA0A0A0;

// A file of 0 bytes, one that cannot be read and one that is gone all count as missing.
bool FileMissing(const char* path)
{
    // A null or empty path is answered here, before a file object is made for it.
    if (!path || !*path) return true;
    CFileOps file(new CStringObject(path));
    return file.GetSize32() == 0;
}

// Scales the whole mark into the given box; a null mark draws nothing, so callers need not test
// for it.
void DrawMark(HDC hdc, CSkinBitmap* mark, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (mark) mark->AlphaDraw(hdc, x, y, width, height, 0, 0, mark->GetWidth(), mark->GetHeight());
}

}  // namespace

CThumbnailCellPainter::CThumbnailCellPainter()
{
    numberFont = new CGdiFont(12, "Times New Roman", false);
    captionFont = new CGdiFont(11, "Verdana", false);
}

CThumbnailCellPainter::~CThumbnailCellPainter()
{
    delete numberFont;
    delete captionFont;
}

COLORREF CThumbnailCellPainter::BackgroundColor(int32_t colorLabel, bool marked)
{
    if (colorLabel == 0) return marked ? kMarked : kPlain;
    // Labels start at 1 and the table at 0: label 1 takes entry 0, label 5 entry 4. The clamp
    // keeps odd values inside the table, so 9 also takes entry 4 and -1 takes entry 0.
    return kLabelColors[std::clamp(colorLabel - 1, 0, 4)];
}

// DT_MODIFYSTRING lets GDI write the ellipsis into the text itself, so the caller must pass a
// writable buffer, not a literal.
void CThumbnailCellPainter::DrawTextIn(HDC hdc, HFONT font, COLORREF color, int32_t x, int32_t y, int32_t width,
                                       int32_t height, char* text, UINT flags)
{
    if (!text) return;
    // Insets the text by 3 pixels on the left and 2 on the right and bottom: x 0 with width 70
    // gives 3 to 68, which is 65 pixels for the letters.
    RECT box{x + 3, y, x + width - 2, y + height - 2};
    HGDIOBJ oldFont = SelectObject(hdc, font);
    COLORREF oldColor = SetTextColor(hdc, color);
    int oldMode = SetBkMode(hdc, TRANSPARENT);
    DrawTextA(hdc, text, -1, &box, flags | DT_SINGLELINE | DT_WORD_ELLIPSIS | DT_MODIFYSTRING);
    SetBkMode(hdc, oldMode);
    SetTextColor(hdc, oldColor);
    SelectObject(hdc, oldFont);
}

void CThumbnailCellPainter::DrawCaption(HDC hdc, int32_t x, int32_t y, int32_t width, int32_t height, char* text,
                                        UINT flags)
{
    DrawTextIn(hdc, captionFont->GetHandle(), kCaptionColor, x, y, width, height, text, flags);
}

void CThumbnailCellPainter::DrawNumber(HDC hdc, int32_t x, int32_t y, int32_t width, int32_t height, int32_t number)
{
    char text[16];
    // The longest int, -2147483648, takes 11 characters and a terminator, so 16 bytes are enough.
    std::snprintf(text, sizeof text, "%d", number);
    DrawTextIn(hdc, numberFont->GetHandle(), kNumberColor, x, y, width, height, text, 0);
}

// Measures the text on one line first and picks the layout from the result. No DT_MODIFYSTRING is
// passed here, which is why the const text may be cast for DrawTextA.
void CThumbnailCellPainter::DrawGridMessage(HDC hdc, HFONT font, int32_t width, int32_t height, const char* text)
{
    // Left of the scroll bar, so that no letter hides under it.
    RECT box{3, 0, width - kScrollBarWidth - 2, height - 2};
    HGDIOBJ oldFont = SelectObject(hdc, font);
    const COLORREF oldColor = SetTextColor(hdc, 0xDCDCDC);
    const int oldMode = SetBkMode(hdc, TRANSPARENT);
    char* message = const_cast<char*>(text ? text : "");
    // DT_CALCRECT draws nothing and widens the rectangle to fit the line. As it starts at 0, its
    // right edge is the text width.
    RECT measured{0, 0, 0, 0};
    DrawTextA(hdc, message, -1, &measured, DT_CALCRECT | DT_SINGLELINE);
    if (measured.right <= box.right - box.left) {
        DrawTextA(hdc, message, -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    } else {
        // Too long for one line in a narrow column: whole words on centred lines.
        RECT lines{box.left, 0, box.right, 0};
        // With DT_WORDBREAK the measuring call keeps the width and extends the bottom, which gives
        // the height of the wrapped lines.
        DrawTextA(hdc, message, -1, &lines, DT_CALCRECT | DT_WORDBREAK | DT_CENTER);
        const int32_t linesHeight = lines.bottom - lines.top;
        // DT_VCENTER works for single lines only, so the top is computed: a box from 0 to 198 with
        // 60 pixels of lines starts at 69. Lines taller than the box start at its top, and
        // DT_END_ELLIPSIS marks what is cut.
        RECT area{box.left, std::max<int32_t>(box.top, (box.top + box.bottom - linesHeight) / 2), box.right, box.bottom};
        DrawTextA(hdc, message, -1, &area, DT_CENTER | DT_WORDBREAK | DT_END_ELLIPSIS);
    }
    SetBkMode(hdc, oldMode);
    SetTextColor(hdc, oldColor);
    SelectObject(hdc, oldFont);
}

CRectangle CThumbnailCellPainter::BackgroundOf(int32_t x, int32_t y, int32_t cellWidth, int32_t cellHeight) const
{
    const auto w = static_cast<int32_t>(cellWidth * zoom);
    const auto h = static_cast<int32_t>(cellHeight * zoom);
    return CRectangle(x, y, x + w - 1, y + h - 1);
}

bool CThumbnailCellPainter::DrawCell(HDC hdc, CImageRecord* record, int32_t x, int32_t y, int32_t cellWidth,
                                     int32_t cellHeight, int32_t index, CSkinBitmap* missingMark,
                                     CSkinBitmap* effectsMark, CSkinBitmap* previewMark, CSkinBitmap* rotationMark,
                                     CSkinBitmap* keywordsMark, CSkinBitmap* ratingStar)
{
    if (!record) return true;
    // w and h follow the zoom; W and H keep the unscaled size, from which the bottom band and the
    // marks are placed. At the initial zoom of 1 they are equal.
    const int32_t w = static_cast<int32_t>(cellWidth * zoom);
    const int32_t h = static_cast<int32_t>(cellHeight * zoom);
    const int32_t W = cellWidth;
    const int32_t H = cellHeight;

    FillRect(hdc, BackgroundColor(record->colorLabel, record->marked != 0), BackgroundOf(x, y, cellWidth, cellHeight));
    FillRect(hdc, kTopBand, CRectangle(x, y, x + w - 1, y + 31));
    Line(hdc, CIntPair(x, y + 31), CIntPair(x + w - 1, y + 31), kTopLine, 1);
    FillRect(hdc, kBottomBand, CRectangle(x, y + H - 26, x + w - 1, y + H - 1));
    Line(hdc, CIntPair(x, y + H - 26), CIntPair(x + w - 1, y + H - 26), kBottomLine, 1);

    // Five points for four corners: the last repeats the first to close the outline.
    const POINT frame[5] = {{x, y}, {x + w - 2, y}, {x + w - 2, y + h - 2}, {x, y + h - 2}, {x, y}};
    if (record->marked) Polyline(hdc, frame, 5, frameColor, 1);
    if (record->hovered) Polyline(hdc, frame, 5, frameColor, 1);

    if (record->bitmap) {
        int32_t tw = 0, th = 0;
        record->bitmap->GetSize(&tw, &th);
        // Centres by halves: a 100 pixel wide thumbnail in a 130 pixel cell starts 65 - 50 = 15
        // pixels from the cell's left edge.
        const int32_t left = x + w / 2 - tw / 2;
        const int32_t top = y + h / 2 - th / 2;
        record->bitmap->Draw(hdc, left, top);
        Bevel(hdc, kBevelLight, kBevelDark, CRectangle(left, top, left + tw, top + th));
        // The count comes from the record, so it is clamped before it serves as a loop bound. Hit
        // edges are relative to the thumbnail and are shifted by its top left corner.
        const int32_t hits = std::clamp(record->hits.count, 0, PatternHitList::kMaxHits);
        for (int32_t i = 0; i < hits; ++i) {
            const HitEdges& hit = record->hits.hit[i];
            FrameRect(hdc, kHitFrame,
                      CRectangle(left + hit.left, top + hit.top, left + hit.right, top + hit.bottom));
        }
    }

    DrawNumber(hdc, x, y, w - 1, h - 1, index + 1);

    // Name without folder and extension, the extension in upper case as the type.
    const char* path = record->filename;
    // The later of the two separators wins, so mixed paths work: "a\b/c.jpg" yields "c.jpg".
    const char* slash = std::max(std::strrchr(path, '\\'), std::strrchr(path, '/'));
    std::string name = slash ? slash + 1 : path;
    std::string type;
    // Splits at the last dot: "a.b.jpg" becomes "a.b" and "JPG". Without a dot the type stays
    // empty and its line is left out.
    if (const size_t dot = name.rfind('.'); dot != std::string::npos) {
        type = name.substr(dot + 1);
        name.resize(dot);
        // toupper is undefined for negative values, which a plain char above 127 may be, hence the
        // cast to unsigned char.
        for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Name and type share a right edge: 120 - 114 and 70 - 64 both leave 6 pixels, plus the 2 that
    // DrawTextIn takes off.
    DrawCaption(hdc, x + w - 120, y + 2, 114, 16, name.data(), DT_RIGHT);
    if (!type.empty()) DrawCaption(hdc, x + w - 70, y + 16, 64, 18, type.data(), DT_RIGHT);
    if (record->origWidth > 0 && record->origHeight > 0) {
        char size[40];
        std::snprintf(size, sizeof size, "%d x %d", record->origWidth, record->origHeight);
        DrawCaption(hdc, x, y + 16, 70, 18, size, 0);
    }

    record->cellLeft = x;
    record->cellTop = y;
    record->cellRight = x + w - 1;
    record->cellBottom = y + h - 1;

    // The mark is tested first, so a caller that passes none spares a file access for the cell.
    if (missingMark && FileMissing(record->filename)) DrawMark(hdc, missingMark, x + W - 40, y + H - 21, 16, 16);
    if (record->effectsAvailable == 1) DrawMark(hdc, effectsMark, x + W - 20, y + H - 21, 16, 16);
    // These three marks do not depend on the record here: passing a mark draws it, so the caller
    // decides per cell.
    DrawMark(hdc, previewMark, x + 6, y + H - 21, 19, 17);
    DrawMark(hdc, keywordsMark, x + 30, y + H - 18, 10, 10);
    DrawMark(hdc, rotationMark, x + W - 62, y + H - 25, 18, 22);
    // Stars are 16 pixels wide at a step of 17, leaving one pixel between them: with W 200 and
    // rating 3 they start at x + 46, 63 and 80. A rating of 0 draws none.
    if (ratingStar)
        for (int32_t i = 0; i < record->rating; ++i) DrawMark(hdc, ratingStar, x + W - 154 + 17 * i, y + H - 45, 16, 16);
    return true;
}
