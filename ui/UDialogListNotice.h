// A note whose files or reasons do not fit a line: the headline "Note", a message above a
// list that scrolls (one entry a line), Close and, when given, a button of its own that ends
// the dialog with kAction. Modal on template 2000; its position is kept under the keys
// "<key>.left" and "<key>.top" that its user names.
#pragma once

#include "ui/UDialog.h"

#include <string>
#include <vector>

class CPrefsStore;
class UButton;
class ULabel;
class UTextView;

class UDialogListNotice : public UDialog
{
public:
    static constexpr int32_t kActionButton = 13741;
    static constexpr int32_t kCloseButton = 13742;
    static constexpr int32_t kHeadlineLabel = 13743;
    static constexpr int32_t kMessageLabel = 13744;
    static constexpr int32_t kList = 13745;
    static constexpr int32_t kClientWidth = 520;
    static constexpr int32_t kClientHeight = 420;
    static constexpr INT_PTR kAction = 1;

    UDialogListNotice(HINSTANCE instance, HWND parent, std::string positionKey);
    ~UDialogListNotice() override;

    // Before Run: the message, the list's lines, the lang.xml text of the own button (0: none)
    // and whether that button can be pressed.
    void SetContent(std::string message, std::vector<std::string> lines, int32_t actionText = 0,
                    bool actionEnabled = true);
    // Runs the notice as the program runs its dialogs (the current one, on the bus) and returns
    // kAction or 0 (closed).
    INT_PTR RunModal(CPrefsStore* prefs);

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    void OnTick() override {}
    int32_t OnEraseBackground(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    void OnInitDialog(HWND hwnd) override;

    UTextView* GetList() const { return list; }
    UButton* GetActionButton() const { return actionButton; }
    ULabel* GetMessageLabel() const { return messageLabel; }

private:
    void End(INT_PTR result);

    std::string leftKey;
    std::string topKey;
    std::string message;
    std::vector<std::string> lines;
    int32_t actionText = 0;
    bool actionEnabled = true;
    UButton* actionButton = nullptr;
    UButton* closeButton = nullptr;
    ULabel* headlineLabel = nullptr;
    ULabel* messageLabel = nullptr;
    UTextView* list = nullptr;
};
