// The program's question: one question with a headline and a yes and a no button, modal on
// template 2000; the modal result is 1 for yes and 0 for no. Its position is kept under
// "dlgask.left" and "dlgask.top".
#pragma once

#include "ui/UDialog.h"

class CApplicationBase;
class CStringObject;
class UButton;
class ULabel;

class UDialogAsk : public UDialog
{
public:
    static constexpr int32_t kYesButton = 13191;
    static constexpr int32_t kNoButton = 13192;
    static constexpr int32_t kHeadlineLabel = 13193;
    static constexpr int32_t kQuestionLabel = 13194;
    static constexpr int32_t kTextSize = 1024;
    static constexpr int32_t kCaptionSize = 128;

    UDialogAsk(CApplicationBase* application, HINSTANCE instance, HWND parent);
    ~UDialogAsk() override;

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    int32_t OnEraseBackground(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    // Each message or question is its own: several may be open at once.
    bool IsSingleCopy() override { return false; }
    void OnInitDialog(HWND hwnd) override;

    // Copies at most 1023 characters; call it before Run.
    virtual void SetText(const char* text);
    // Take the caption over (a null one does nothing); at most 127 characters are kept.
    virtual void SetYesCaption(CStringObject* caption);
    virtual void SetNoCaption(CStringObject* caption);

    const char* GetYesCaption() const { return yesCaption; }
    const char* GetNoCaption() const { return noCaption; }

protected:
    CApplicationBase* application;
    UButton* yesButton = nullptr;
    UButton* noButton = nullptr;
    char text[kTextSize] = {};
    char yesCaption[kCaptionSize] = {};
    char noCaption[kCaptionSize] = {};
    ULabel* questionLabel = nullptr;
    ULabel* headlineLabel = nullptr;
};
