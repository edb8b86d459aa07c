// Tells at a start which files a write-back killed on the way left with their old texts: the
// files in a list that scrolls, and a button that writes the texts into them again (when the
// record kept the texts). Modal on template 2000; its result is kWriteAgain or 0 (closed).
#pragma once

#include "ui/UDialog.h"

#include <string>
#include <vector>

class CApplicationBase;
class UButton;
class ULabel;
class UTextView;

class UDialogWriteBackNotice : public UDialog
{
public:
    static constexpr int32_t kWriteAgainButton = 13741;
    static constexpr int32_t kCloseButton = 13742;
    static constexpr int32_t kHeadlineLabel = 13743;
    static constexpr int32_t kMessageLabel = 13744;
    static constexpr int32_t kFileList = 13745;
    static constexpr int32_t kClientWidth = 520;
    static constexpr int32_t kClientHeight = 420;
    static constexpr INT_PTR kWriteAgain = 1;

    UDialogWriteBackNotice(CApplicationBase* application, HINSTANCE instance, HWND parent);

    // The start's step: when the user data folder holds the record of a write-back that did not
    // end, shows its files and, when asked, writes the recorded texts into them again (told like
    // any write-back's failures); the record goes only once the dialog was closed.
    static void TellOfUnfinished(CApplicationBase* application, HINSTANCE instance, HWND owner);
    ~UDialogWriteBackNotice() override;

    // Before Run: the files, and whether they can be written again.
    void SetFiles(const std::vector<std::string>& paths, bool canWriteAgain);

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    void OnTick() override {}
    int32_t OnEraseBackground(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    void OnInitDialog(HWND hwnd) override;

    UTextView* GetFileList() const { return fileList; }
    UButton* GetWriteAgainButton() const { return writeAgainButton; }

private:
    void End(INT_PTR result);

    CApplicationBase* application;
    std::vector<std::string> files;
    bool writable = false;
    UButton* writeAgainButton = nullptr;
    UButton* closeButton = nullptr;
    ULabel* headlineLabel = nullptr;
    ULabel* messageLabel = nullptr;
    UTextView* fileList = nullptr;
};
