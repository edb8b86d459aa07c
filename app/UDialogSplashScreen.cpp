#include "app/UDialogSplashScreen.h"

#include "app/CTovixApp.h"
#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "ui/CGdiFont.h"
#include "ui/CMemoryDCBitmap.h"
#include "ui/CSkinBitmap.h"
#include "ui/UControlHelpers.h"
#include "platform/Window.h"

#include <memory>
#include <string>

namespace {
constexpr int32_t kInfoBufferSize = 4000;
constexpr COLORREF kInfoTextColour = 0xD2D2D2;
constexpr COLORREF kStatusTextColour = 0xFFFFFF;
// The line under the picture's title, in the program's language (the picture has no words but
// the name).
constexpr int32_t kSubtitleText = 96;
constexpr int32_t kSubtitleLeft = 30;
constexpr int32_t kSubtitleTop = 94;
constexpr COLORREF kSubtitleColour = 0xB4B4B4;
}  // namespace

UDialogSplashScreen::UDialogSplashScreen(CTovixApp* application, HINSTANCE instance, HWND parent)
    : UDialog(instance, parent), application(application)
{
    if (g_controler)
        g_controler->AddTimerClient(this);
    font = new CGdiFont(13, "Tahoma", false);
    subtitleFont = new CGdiFont(15, "DejaVu Sans", false);
    picture = new CSkinBitmap(application ? application->GetInstance() : instance, kPicture);
    SetName("dialogsplashscreen");
}

UDialogSplashScreen::~UDialogSplashScreen()
{
    if (g_controler)
        g_controler->RemoveTimerClient(this);
    delete picture;
    delete font;
    delete subtitleFont;
}

bool UDialogSplashScreen::HandleMessage(int32_t, BusWord, BusWord, BusWord) { return false; }

INT_PTR UDialogSplashScreen::Run(int32_t templateId, bool modal)
{
    const INT_PTR result = UDialog::Run(templateId, modal);
    if (!hwnd)
        return result;
    SetWindowPos(hwnd, HWND_TOPMOST, 100, 100, kWidth, kHeight, SWP_HIDEWINDOW);
    // Without caption and border the window is all client: 600 x 400, the size of the picture.
    SetWindowLongA(hwnd, GWL_STYLE, GetWindowLongA(hwnd, GWL_STYLE) & ~LONG(WS_CAPTION | WS_THICKFRAME));
    SetClientSize(kWidth, kHeight);
    SetWindowRgn(hwnd, CreateRoundRectRgn(0, 0, kWidth - 1, kHeight - 1, 18, 18), TRUE);
    InvalidateRect(hwnd, nullptr, TRUE);
    CenterOnScreen(true);
    return result;
}

void UDialogSplashScreen::Show(bool flag)
{
    // The frame set-up shows it as soon as it exists; the start's own call finds it shown.
    if (!flag || showing)
        return;
    hideTime = timeGetTime() + kShowMilliseconds;
    // Hidden for good before (a question of the start, or its five seconds passed while the
    // start was long) it left the tick: without it again it would stay until the mouse moves.
    if (g_controler)
        g_controler->AddTimerClient(this);
    UDialog::Show(true);
    showing = true;
    GetCursorPos(&cursorAtShow);
    if (hwnd) {
        SetFocus(hwnd);
        // The start goes on without running the message loop until the views are made: the
        // picture must be on the screen now, or the window stays an empty (black) rectangle.
        platform::PaintOnScreenNow(hwnd, kOnScreenWaitMilliseconds);
    }
}

void UDialogSplashScreen::Hide() {}

void UDialogSplashScreen::Repaint()
{
    if (!showing || !hwnd)
        return;
    InvalidateRect(hwnd, nullptr, FALSE);
    platform::PaintOnScreenNow(hwnd, kOnScreenWaitMilliseconds);
}

void UDialogSplashScreen::SetStatusText(const std::string& text)
{
    statusText = text;
    if (!text.empty() && !showing)
        Show(true);
    Repaint();
}

bool UDialogSplashScreen::TakeGoOnRequest()
{
    // Peeking runs the window system's events, which reach the handlers below.
    MSG msg{};
    while (hwnd && PeekMessageA(&msg, hwnd, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
    const bool requested = goOnRequested;
    goOnRequested = false;
    return requested;
}

int32_t UDialogSplashScreen::OnLButtonDown(UINT msg, WPARAM wParam, LPARAM lParam)
{
    goOnRequested = goOnRequested || !statusText.empty();
    return UDialog::OnLButtonDown(msg, wParam, lParam);
}

int32_t UDialogSplashScreen::OnKeyDown(UINT msg, WPARAM wParam, LPARAM lParam)
{
    goOnRequested = goOnRequested || (!statusText.empty() && wParam == WPARAM(VK_ESCAPE));
    return UDialog::OnKeyDown(msg, wParam, lParam);
}

void UDialogSplashScreen::HideForGood()
{
    showing = false;
    UDialog::Show(false);
    if (g_controler)
        g_controler->RemoveTimerClient(this);
}

void UDialogSplashScreen::OnTick()
{
    // Wrap-safe: the tick count may pass 2^32 while the splash shows.
    if (showing && statusText.empty() && int32_t(timeGetTime() - hideTime) > 0)
        HideForGood();
}

int32_t UDialogSplashScreen::OnMouseMove(UINT msg, WPARAM wParam, LPARAM lParam)
{
    UDialog::OnMouseMove(msg, wParam, lParam);
    POINT cursor{};
    GetCursorPos(&cursor);
    if (showing && statusText.empty() && (cursor.x != cursorAtShow.x || cursor.y != cursorAtShow.y))
        HideForGood();
    return 0;
}

int32_t UDialogSplashScreen::OnCommand(UINT, WPARAM wParam, LPARAM)
{
    if (LOWORD(wParam) == IDCANCEL) {
        goOnRequested = goOnRequested || !statusText.empty();   // Escape in a dialog
        Hide();
        if (application && application->GetMainWindow())
            SetFocus(application->GetMainWindow());
    }
    return 0;
}

void UDialogSplashScreen::OnDestroy() {}

int32_t UDialogSplashScreen::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (IsShown() && paint)
        PaintBuffered(paint->hdc);
    return 1;
}

int32_t UDialogSplashScreen::OnEraseBackground(UINT, WPARAM wParam, LPARAM)
{
    return Paint(reinterpret_cast<HDC>(wParam));
}

int32_t UDialogSplashScreen::Paint(HDC hdc)
{
    if (picture)
        picture->Draw(hdc, 0, 0);
    DrawSubtitle(hdc);
    DrawInfoText(hdc);
    return 1;
}

int32_t UDialogSplashScreen::PaintBuffered(HDC hdc)
{
    CMemoryDCBitmap buffer(hdc, GetClientWidth(), GetClientHeight(), 0);
    if (HDC memory = buffer.GetDC())
        Paint(memory);
    return 1;
}

void UDialogSplashScreen::DrawSubtitle(HDC hdc)
{
    if (!hdc)
        return;
    RECT area{kSubtitleLeft, kSubtitleTop, kSubtitleLeft + 250, kSubtitleTop + 24};
    HGDIOBJ oldFont = SelectObject(hdc, subtitleFont->GetHandle());
    const int oldMode = SetBkMode(hdc, TRANSPARENT);
    const COLORREF oldColour = SetTextColor(hdc, kSubtitleColour);
    std::string text = ui::LanguageText(kSubtitleText);   // DrawTextA takes a writable text
    DrawTextA(hdc, text.data(), -1, &area, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    SetTextColor(hdc, oldColour);
    SetBkMode(hdc, oldMode);
    SelectObject(hdc, oldFont);
}

void UDialogSplashScreen::DrawInfoText(HDC hdc)
{
    if (!hdc || !application)
        return;
    auto text = std::make_unique<char[]>(kInfoBufferSize);
    text[0] = '\0';
    RECT area{};
    GetClientRect(hwnd, &area);
    area.left = 290;
    area.top = 20;
    area.right -= 8;
    area.bottom -= 8;
    application->BuildSystemInfoText(text.get(), 0);
    HGDIOBJ oldFont = SelectObject(hdc, font->GetHandle());
    const int oldMode = SetBkMode(hdc, TRANSPARENT);
    const COLORREF oldColour = SetTextColor(hdc, kInfoTextColour);
    DrawTextA(hdc, text.get(), -1, &area, DT_WORDBREAK | DT_VCENTER);
    if (!statusText.empty()) {
        RECT status{16, kHeight - 64, kWidth - 16, kHeight - 12};
        SetTextColor(hdc, kStatusTextColour);
        DrawTextA(hdc, statusText.data(), -1, &status, DT_WORDBREAK | DT_CENTER);
    }
    SetTextColor(hdc, oldColour);
    SetBkMode(hdc, oldMode);
    SelectObject(hdc, oldFont);
}
