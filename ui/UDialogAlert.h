// The program's alert: one message with a headline and an OK button, modal on template 2000,
// its position kept under "dlgalert.left" and "dlgalert.top".
#pragma once

#include "ui/UDialog.h"

class CApplicationBase;
class UButton;
class ULabel;

class UDialogAlert : public UDialog
{
public:
    static constexpr int32_t kOkButton = 13256;
    static constexpr int32_t kMessageLabel = 13258;
    static constexpr int32_t kHeadlineLabel = 13259;
    static constexpr int32_t kTextSize = 1024;

    UDialogAlert(CApplicationBase* application, HINSTANCE instance, HWND parent);
    ~UDialogAlert() override;

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    int32_t OnEraseBackground(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    // Each message or question is its own: several may be open at once.
    bool IsSingleCopy() override { return false; }
    void OnInitDialog(HWND hwnd) override;

    // Copies at most 1023 characters; call it before Run.
    virtual void SetText(const char* text);

    const char* GetText() const { return text; }

protected:
    CApplicationBase* application;
    UButton* okButton = nullptr;
    char text[kTextSize] = {};
    ULabel* messageLabel = nullptr;
    ULabel* headlineLabel = nullptr;
};
