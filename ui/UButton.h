// The skinned push button of every dialog and view, plain or toggle (check) button. It paints
// itself completely (skin pictureHeight for its state, caption, icon, decoration) into an off-screen
// buffer and reports a completed click to its listener as (id, 1 when now checked else 0, 0,
// null); a greyed button reports nothing.
//
// The skin is a vertical strip of four equal pictures: greyed, normal, hover, pressed.
#pragma once

#include "ui/UControl.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string_view>

class CGdiFont;
class CStringObject;

// Something a button draws over its face after everything else (owned by the button).
class CButtonDecoration
{
public:
    virtual ~CButtonDecoration();
    virtual void Draw(HDC hdc) = 0;
};

class UButton : public UControl
{
public:
    static constexpr int32_t kStateNormal = 1;
    static constexpr int32_t kStatePressed = 2;  // for a toggle button: checked
    static constexpr int32_t kStateHover = 3;
    static constexpr int32_t kSkinResource = 9048;
    static constexpr COLORREF kGreyedTextColor = 0xB4B4B4;

    UButton(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, DWORD exStyle);
    UButton(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, DWORD exStyle);
    UButton(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
            DWORD exStyle);
    ~UButton() override;

    bool DrawItem(HDC hdc) override;
    void SetBackgroundColor(COLORREF color) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnMouseMove(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseLeave() override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonUp() override;
    void SetGreyed(bool on) override;

    // Takes the text over (deleted in every case); no redraw. Views' workers set their title
    // bar's text while the user-interface thread draws it: the caption is kept under a lock.
    virtual void SetText(CStringObject* text);
    // Copies the text, under the same lock.
    void SetText(std::string_view text);
    virtual const char* GetText();
    virtual void SetChecked(bool checked);
    virtual bool IsChecked();
    virtual void SetTextColor(COLORREF color);
    virtual void SetToggle(int32_t toggle);
    virtual void SetToggleState(bool checked);
    virtual void SetFont(CGdiFont* font);
    virtual bool SetDecoration(CButtonDecoration* decoration);
    virtual CButtonDecoration* GetDecoration();

    int32_t GetState() const { return state; }
    int32_t GetToggleLook() const { return toggleLook; }
    bool IsPressed() const { return pressed; }
    CSkinBitmap* GetSkin() const { return skin; }
    // The row of the skin strip that the current state draws.
    int32_t SkinRow();

protected:
    void ReplaceSkin(CSkinBitmap* bitmap);

    CSkinBitmap* skin = nullptr;
    CButtonDecoration* decoration = nullptr;
    // Views' workers check their buttons (SetChecked) while the user-interface thread draws them.
    std::atomic<int32_t> state{kStateNormal};
    int32_t toggleLook = kStateNormal;
    int32_t toggle = 0;
    bool pressed = false;
    CGdiFont* font = nullptr;
    std::mutex captionMutex;   // guards caption's text
    CStringObject* caption = nullptr;
    bool ownBackground = false;
    COLORREF ownBackgroundColor = 0;
    COLORREF textColor = 0xF0F0F0;
};
