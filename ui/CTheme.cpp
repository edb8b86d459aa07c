/*
 * Holds the colours of the interface and supplies the skin bitmaps painted from them. LoadSettings
 * takes two base colours from the preferences, or fixed ones when there is no store, and derives
 * the other shades from the second. GetElementBitmap makes an element on first request, either
 * from a resource or by painting a blank bitmap in the current colours, and keeps it. Reloading
 * the settings sets the made elements aside, so later requests paint them afresh. elementLock
 * covers the element tables, not the colours.
 */
#include "ui/CTheme.h"

#include "ui/CApplicationBase.h"

#include "core/CPrefsStore.h"
#include "ui/CPainter.h"
#include "ui/CSkinBitmap.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr COLORREF kBackground = 0x323232;
constexpr COLORREF kLightText = 0xE6E6E6;
constexpr COLORREF kDarkText = 0x0A0A0A;

// Resource pictures among the elements (0 where the element is drawn).
constexpr int32_t kElementResources[CTheme::kElementCount] = {9023, 0, 0, 9016, 0, 0, 9034, 0, 0, 0,
                                                              9039, 9037, 9038, 9010};

// strncpy writes no terminator when the name fills the space, so the last byte is set by hand;
// longer names are cut.
void CopyName(char* target, const char* name)
{
    std::strncpy(target, name, CTheme::kFontNameSize - 1);
    target[CTheme::kFontNameSize - 1] = '\0';
}

// A memory context on a blank element while it is painted.
class ElementCanvas
{
public:
    explicit ElementCanvas(CSkinBitmap* element)
        : dc(CreateCompatibleDC(nullptr)), previous(dc ? SelectObject(dc, element->GetHandle()) : nullptr)
    {
    }
    ~ElementCanvas()
    {
        if (!dc) return;
        // The element must leave the context before anyone else can select it, and before the
        // context is deleted. This runs as the Make methods return, so callers get a bitmap that
        // is free to draw from.
        SelectObject(dc, previous);
        DeleteDC(dc);
    }
    ElementCanvas(const ElementCanvas&) = delete;
    ElementCanvas& operator=(const ElementCanvas&) = delete;
    HDC get() const { return dc; }

private:
    HDC dc;
    HGDIOBJ previous;
};

}  // namespace

CTheme::CTheme(CApplicationBase* owner) : owner(owner)
{
    LoadSettings();
}

CTheme::CTheme()
{
    LoadSettings();
}

CTheme::~CTheme()
{
    FreeElementBitmaps();
}

COLORREF CTheme::GetColor(int32_t index)
{
    return index >= 0 && index < kColorCount ? colors[index] : 0;
}

// Changes this one entry. The shades derived from it in LoadSettings and the elements already
// painted keep their old colours.
void CTheme::SetColor(int32_t index, COLORREF color)
{
    if (index >= 0 && index < kColorCount) colors[index] = color;
}

COLORREF CTheme::GetSelectionShadowColor()
{
    return Darken(colors[1], 25);
}

COLORREF CTheme::GetBackgroundColor()
{
    return colors[2];
}

void CTheme::SetBackgroundColor(COLORREF color)
{
    colors[2] = color;
}

// The theme keeps ownership of the bitmap. An owner is required even for painted elements, since
// resource pictures are loaded from its instance.
CSkinBitmap* CTheme::GetElementBitmap(int32_t element)
{
    if (element < 0 || element >= kElementCount || !owner) return nullptr;
    // Painting threads may ask at the same time: the element is made once.
    const std::lock_guard<std::mutex> guard(elementLock);
    // Runs under elementLock, so MakeElement must not call back into this method. A null result is
    // not remembered and is tried again on the next request.
    if (!elements[element]) elements[element] = MakeElement(element);
    return elements[element];
}

const char* CTheme::GetFontName(int32_t index)
{
    return index >= 0 && index < 3 ? fontNames[index] : nullptr;
}

void CTheme::LoadSettings()
{
    transparency = 0;
    if (CPrefsStore* store = GetPrefs()) {
        colors[0] = MakeColor(store->GetInt("selectioncolor.images.red", 75),
                              store->GetInt("selectioncolor.images.green", 75),
                              store->GetInt("selectioncolor.images.blue", 75));
        colors[1] = MakeColor(store->GetInt("selectioncolor2.images.red", 41),
                              store->GetInt("selectioncolor2.images.green", 41),
                              store->GetInt("selectioncolor2.images.blue", 41));
        // The range 0 to 100 keeps GetDialogAlpha within one byte.
        transparency = std::clamp(store->GetInt("dialogtransparency", 0), 0, 100);
    } else {
        colors[0] = MakeColor(235, 241, 248);
        colors[1] = MakeColor(162, 193, 237);
    }
    colors[2] = kBackground;
    // Order matters: entry 3 comes from entry 1, and entries 4 to 6 come from entry 3.
    colors[3] = Lighten(colors[1], 20);
    colors[4] = Lighten(colors[3], 12);
    colors[5] = Darken(colors[3], 20);
    colors[6] = Lighten(colors[3], 16);
    {
        // Elements made in the old colours stay alive (windows may hold them) until the
        // theme goes; new requests make new ones.
        const std::lock_guard<std::mutex> guard(elementLock);
        // Done after the colours are set: were it done before, a painting thread could make an
        // element in the old colours and it would stay in use.
        for (CSkinBitmap*& element : elements) {
            if (element) retired.emplace_back(element);
            element = nullptr;
        }
    }
    CopyName(fontNames[0], "MS Sans Serif");
    CopyName(fontNames[1], "Arial");
    CopyName(fontNames[2], "Arial");
}

// Deletes current and retired elements alike, so no pointer from GetElementBitmap may be used
// afterwards.
void CTheme::FreeElementBitmaps()
{
    const std::lock_guard<std::mutex> guard(elementLock);
    for (CSkinBitmap*& element : elements) {
        delete element;
        element = nullptr;
    }
    retired.clear();
}

COLORREF CTheme::Darken(COLORREF color, int32_t amount)
{
    return CPainter().Darken(color, amount);
}

COLORREF CTheme::Lighten(COLORREF color, int32_t amount)
{
    return CPainter().Lighten(color, amount);
}

COLORREF CTheme::GetContrastTextColor(COLORREF background)
{
    // Weights on the COLORREF bytes as they stand: 0.11 on the low byte (red), 0.30 on the
    // high byte (blue); products and sum in single precision, truncated.
    const float grey = 0.11f * float(GetRValue(background)) + 0.59f * float(GetGValue(background)) +
                       0.30f * float(GetBValue(background));
    // Background 0x323232 has 50 in each channel, which gives a grey of about 50 and light text;
    // pure green gives 150 and dark text.
    return int32_t(grey) < 127 ? kLightText : kDarkText;
}

COLORREF CTheme::GetHighlightColor()
{
    // A COLORREF has blue in its high byte: this is red 0x77, green 0xBB, blue 0xFF, a light blue.
    // The two below are read the same way, as a red and a green.
    return 0xFFBB77;
}

COLORREF CTheme::GetWarningColor()
{
    return 0x4557E6;
}

COLORREF CTheme::GetOkColor()
{
    return 0x26AC43;
}

int32_t CTheme::GetDialogAlpha()
{
    // Multiplied before dividing to keep the integer precision: 40 gives 10200 / 100 = 102, and
    // 100 gives 255.
    return transparency * 255 / 100;
}

COLORREF CTheme::MakeColor(int32_t red, int32_t green, int32_t blue)
{
    // Only the low byte counts, so a stored value out of range wraps instead of being limited: 300
    // becomes 44.
    return RGB(BYTE(red & 0xFF), BYTE(green & 0xFF), BYTE(blue & 0xFF));
}

CSkinBitmap* CTheme::MakeElement(int32_t element)
{
    if (kElementResources[element] != 0)
        return new CSkinBitmap(owner->GetInstance(), kElementResources[element], 0, false);
    // Reached for elements whose table entry is 0; each of those needs a case here, or the request
    // yields nullptr.
    switch (element) {
    case 1: return MakePanel(148, 148, colors[3]);
    case 2: return MakePanel(148, 148, colors[4]);
    case 4: return MakeCaptionBar(60, 30);
    case 5: return MakeCaptionBar(80, 35);
    case 7: return MakeButtonStates();
    case 8: return MakePanel(340, 340, colors[3]);
    case 9: return MakePanel(340, 340, colors[4]);
    default: return nullptr;
    }
}

CSkinBitmap* CTheme::MakePanel(int32_t width, int32_t height, COLORREF fill)
{
    auto* element = new CSkinBitmap(width, height);
    ElementCanvas canvas(element);
    element->FillRect(canvas.get(), fill, CRectangle(0, 0, width, height));
    element->Bevel(canvas.get(), colors[6], colors[5], CRectangle(0, 0, width, height - 1));
    return element;
}

// Paints a vertical gradient from the first base colour, lightened, to the second, darkened; the
// amounts tell the two bars apart.
CSkinBitmap* CTheme::MakeCaptionBar(int32_t lighten, int32_t darken)
{
    auto* element = new CSkinBitmap(1200, 21);
    ElementCanvas canvas(element);
    element->GradientRect(canvas.get(), Lighten(colors[0], lighten), Darken(colors[1], darken),
                          int(GRADIENT_FILL_RECT_V), CRectangle(0, 0, 1199, 20));
    element->Bevel(canvas.get(), colors[6], colors[5], CRectangle(0, 0, 1199, 20));
    return element;
}

// Two pictures of 80 x 92 stacked in one strip: rows 0 to 91 in the second base colour, rows 92 to
// 183 in the lighter shade. Code that draws the lower one starts at source row 92.
CSkinBitmap* CTheme::MakeButtonStates()
{
    auto* element = new CSkinBitmap(80, 184);
    ElementCanvas canvas(element);
    element->FillRect(canvas.get(), colors[1], CRectangle(0, 0, 80, 92));
    element->Bevel(canvas.get(), colors[6], colors[5], CRectangle(0, 0, 80, 92));
    element->FillRect(canvas.get(), colors[4], CRectangle(0, 92, 80, 184));
    element->Bevel(canvas.get(), colors[6], colors[5], CRectangle(0, 93, 80, 183));
    return element;
}
