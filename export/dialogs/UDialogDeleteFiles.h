// Moves the files of a list of image records into the desktop's trash after the user has
// confirmed (the dialog itself is the confirmation: nothing goes before the start button).
// Empty or missing files are left alone. A file that cannot be trashed stays where it is and
// is reported in the dialog, which then stays open; nothing is ever deleted outright. The URL
// grabber's result view learns of every record through a notification target. A stopped run
// leaves the rest alone.
#pragma once

#include "export/dialogs/UBatchDialog.h"


class CNotifyForwarder;

class UDialogDeleteFiles : public UBatchDialog
{
public:
    static constexpr int32_t kSurface = 13519;
    static constexpr int32_t kStart = 13520;
    static constexpr int32_t kClose = 13521;
    static constexpr int32_t kProgressBar = 13522;
    static constexpr int32_t kTitle = 13523;
    static constexpr int32_t kMessage = 13524;
    static constexpr int32_t kCompletion = 13525;
    static constexpr COLORREF kWarningFrameColor = 0x0400E6;   // red 230, green 0, blue 4

    UDialogDeleteFiles(CImportHost* application, HINSTANCE instance, HWND parent);
    ~UDialogDeleteFiles() override;

    // Not owned; null notifies nobody.
    void SetNotifyTarget(CNotifyForwarder* target) { notifyTarget = target; }
    const char* GetMessageText() const;

protected:
    void BuildControls(int32_t clientWidth, int32_t clientHeight) override;
    int32_t RunWorker() override;
    std::string EndLine(int32_t result, bool stopped) override;
    void PaintExtra(HDC hdc) override;

private:
    CNotifyForwarder* notifyTarget = nullptr;
    ULabel* messageLabel = nullptr;
};
