// The program's look: seven colours, fourteen skin elements made on first use (some loaded
// from the program's bitmap resources, some drawn in the theme's colours), three font face
// names, the dialog transparency, the contrast text colour rule and fixed signal colours.
// The application base makes exactly one theme and keeps it in g_theme.
#pragma once

#include "core/CRootObject.h"
#include "platform/Gdi.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CApplicationBase;
class CSkinBitmap;

class CTheme : public CRootObject
{
public:
    static constexpr int32_t kColorCount = 7;
    static constexpr int32_t kCacheSize = 32;
    static constexpr int32_t kElementCount = 14;
    static constexpr int32_t kFontNameSize = 128;

    // The owner's instance is the module whose skin resources are loaded.
    explicit CTheme(CApplicationBase* owner);
    CTheme();
    CTheme(const CTheme&) = delete;
    CTheme& operator=(const CTheme&) = delete;
    ~CTheme() override;

    // 0 selection, 1 second selection, 2 background, 3 to 6 shades of colour 1; 0 for other
    // indexes.
    virtual COLORREF GetColor(int32_t index);
    virtual void SetColor(int32_t index, COLORREF color);
    virtual COLORREF GetSelectionShadowColor();
    virtual COLORREF GetBackgroundColor();
    virtual void SetBackgroundColor(COLORREF color);
    // The element 0..13, made on first use and kept by the theme; null for other numbers and
    // for a theme without owner.
    virtual CSkinBitmap* GetElementBitmap(int32_t element);
    // The face name 0..2; null for other indexes.
    virtual const char* GetFontName(int32_t index);
    // Colours and transparency from the preferences store when one is attached, else the
    // built-in colours.
    virtual void LoadSettings();
    virtual void FreeElementBitmaps();
    virtual COLORREF Darken(COLORREF color, int32_t amount);
    virtual COLORREF Lighten(COLORREF color, int32_t amount);
    // Light text (0xE6E6E6) on dark backgrounds, dark text (0x0A0A0A) on light ones.
    virtual COLORREF GetContrastTextColor(COLORREF background);
    virtual COLORREF GetHighlightColor();
    virtual COLORREF GetWarningColor();
    virtual COLORREF GetOkColor();
    // The dialogs' layered-window alpha, 0 to 255.
    virtual int32_t GetDialogAlpha();
    virtual COLORREF MakeColor(int32_t red, int32_t green, int32_t blue);

private:
    CSkinBitmap* MakeElement(int32_t element);
    CSkinBitmap* MakePanel(int32_t width, int32_t height, COLORREF fill);
    CSkinBitmap* MakeCaptionBar(int32_t lighten, int32_t darken);
    CSkinBitmap* MakeButtonStates();

    CApplicationBase* owner = nullptr;
    COLORREF colors[kColorCount] = {};
    CSkinBitmap* elements[kCacheSize] = {};
    char fontNames[3][kFontNameSize] = {};
    int32_t transparency = 0;
    // Elements made before the settings were loaded again: windows may still draw them.
    std::vector<std::unique_ptr<CSkinBitmap>> retired;
    std::mutex elementLock;
};
