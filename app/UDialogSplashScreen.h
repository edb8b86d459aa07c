// The start-up picture: a borderless, topmost 600 x 400 window with rounded corners, centred
// on the screen, showing skin bitmap 8006 with the program's information text over its right
// part. The frame set-up runs it modelessly on template 2025; the application base switches it
// on before the views are built. It hides itself five seconds later (tested on the bus tick)
// or as soon as the mouse moves over it.
#pragma once

#include "ui/UDialog.h"

#include <string>

class CGdiFont;
class CSkinBitmap;
class CTovixApp;

class UDialogSplashScreen : public UDialog
{
public:
    static constexpr int32_t kTemplate = 2025;
    static constexpr int32_t kPicture = 8006;
    static constexpr int32_t kWidth = 600;
    static constexpr int32_t kHeight = 400;
    static constexpr DWORD kShowMilliseconds = 5000;
    // Longest wait for the window system to map the splash before the start goes on.
    static constexpr DWORD kOnScreenWaitMilliseconds = 500;

    UDialogSplashScreen(CTovixApp* application, HINSTANCE instance, HWND parent);
    ~UDialogSplashScreen() override;

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    void OnTick() override;
    int32_t OnCommand(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Paints through the off-screen buffer while the window is shown.
    int32_t OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    // The erase step draws the picture and the text straight onto the device context.
    int32_t OnEraseBackground(UINT msg, WPARAM wParam, LPARAM lParam) override;
    int32_t OnMouseMove(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // While a status line shows, a click or Escape asks the start to go on (TakeGoOnRequest).
    int32_t OnLButtonDown(UINT msg, WPARAM wParam, LPARAM lParam) override;
    int32_t OnKeyDown(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    INT_PTR Run(int32_t templateId, bool modal) override;
    // Show(true) switches the splash on (once: while it shows, nothing changes); Show(false)
    // changes nothing.
    void Show(bool flag) override;
    // Does nothing: the splash stays until its own rules hide it.
    void Hide() override;
    virtual int32_t PaintBuffered(HDC hdc);

    bool IsShowing() const { return showing; }
    // Hides it now, before its own rules would (a question of the start must not open behind it).
    void HideForGood();
    // Paints it again now, while it shows: its text tells what the services found (the
    // camera-raw plug-in's version), and they start after it is first on the screen.
    void Repaint();
    // A line under the picture's text that tells what the start is waiting for ("" removes
    // it), painted now; the splash shows (again) while it is there and does not hide by itself.
    void SetStatusText(const std::string& text);
    // Runs the splash's own messages (the start runs no message loop): true when the person
    // pressed Escape or clicked on it since the last call.
    bool TakeGoOnRequest();

protected:
    int32_t Paint(HDC hdc);
    void DrawSubtitle(HDC hdc);
    void DrawInfoText(HDC hdc);

    CTovixApp* application;
    CSkinBitmap* picture;
    bool showing = false;
    POINT cursorAtShow{};
    DWORD hideTime = 0;
    CGdiFont* font;
    std::string statusText;
    bool goOnRequested = false;
    CGdiFont* subtitleFont;
};
