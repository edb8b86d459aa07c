// The program's text entry: a system "EDIT" window wrapped in a control, with its own font,
// a character limit and a kept copy of the text guarded by a named mutex (worker threads may
// set the text). TextViewProc sees the key releases before the edit does: Return hands the
// text to the listener, Escape goes to OnEscape, Tab moves on in plain windows, and with
// notify-on-key every other release is reported.
#pragma once

#include "ui/UControl.h"

#include <string_view>

class CGdiFont;
class CNamedMutex;
class CStringObject;

class UTextView : public UControl
{
public:
    static constexpr int32_t kDefaultLimit = 512;
    static constexpr DWORD kLockMs = 1000;

    UTextView(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, DWORD exStyle,
              bool tabStop);
    UTextView(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, DWORD exStyle,
              bool tabStop);
    UTextView(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
              DWORD exStyle, bool tabStop, int32_t styleBits);
    ~UTextView() override;

    bool Create() override;
    bool DrawItem(HDC hdc) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    int32_t OnEscape() override;

    virtual void Initialize();
    // Takes over the text (deleted in any case); gives up when the mutex stays taken for 1 s.
    virtual void SetText(CStringObject* text);
    // Copies the text, under the same lock.
    void SetText(std::string_view text);
    // The window's text, at most the limit; valid until the next call.
    virtual const char* GetText();
    // Hands a new copy of the text to the listener, which takes it over.
    virtual int32_t OnReturn(UINT msg, WPARAM key, LPARAM lParam);
    virtual DWORD GetStyle();
    virtual void SetStyle(DWORD style);
    virtual void ClearText();
    virtual void SetMultiline(bool on);
    virtual void SetLimit(int32_t characters);
    virtual bool HasListener();
    virtual void SetNotifyOnKey(bool on);
    virtual bool GetNotifyOnKey();
    virtual int32_t OnKeyRelease(UINT msg, WPARAM key, LPARAM lParam);

    bool IsMultiline() const { return multiline; }
    CNamedMutex* GetMutex() const { return mutex; }

protected:
    CGdiFont* font = nullptr;
    CStringObject* text = nullptr;
    CNamedMutex* mutex = nullptr;
    bool tabStop = false;
    bool multiline = false;
    int32_t limit = kDefaultLimit;
    bool notifyOnKey = false;

private:
    void Construct();
};

LRESULT TextViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
