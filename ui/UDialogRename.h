// The rename dialog ("dialogrename"): shows the old name of something a view shows and lets
// the user type a new one. The view posts a RenameRequest with bus::kRename; the
// application's dialog factory runs this dialog with it. When the user confirms (OK, or
// Return in the edit field once the key is handled) a name that differs from the old one not
// only in case, the name goes into the request and the request's reply is sent at once.
// Cancel, or an unchanged name, sends nothing. The dialog frees the request.
#pragma once

#include "ui/UDialog.h"

class CApplicationBase;
class UButton;
class ULabel;
class UTextView;
struct RenameRequest;

class UDialogRename : public UDialog
{
public:
    static constexpr int32_t kOkButton = 13297;
    static constexpr int32_t kCancelButton = 13298;
    static constexpr int32_t kHeadlineLabel = 13299;
    static constexpr int32_t kFirstPromptLabel = 13300;
    static constexpr int32_t kOldNameLabel = 13301;
    static constexpr int32_t kSecondPromptLabel = 13302;
    static constexpr int32_t kEditField = 13303;

    UDialogRename(CApplicationBase* application, HINSTANCE instance, HWND parent);
    ~UDialogRename() override;

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    int32_t OnCommand(UINT msg, WPARAM wParam, LPARAM lParam) override;
    int32_t OnEraseBackground(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    // The modal result is always 0.
    // Each message or question is its own: several may be open at once.
    bool IsSingleCopy() override { return false; }
    void OnInitDialog(HWND hwnd) override;

    // Takes the request over; call it before Run.
    virtual void SetTarget(RenameRequest* request);

    UTextView* GetEditField() const { return editField; }

protected:
    void Confirm();

    CApplicationBase* application;
    UButton* okButton = nullptr;
    UButton* cancelButton = nullptr;
    ULabel* headlineLabel = nullptr;
    ULabel* firstPromptLabel = nullptr;
    ULabel* secondPromptLabel = nullptr;
    ULabel* oldNameLabel = nullptr;
    UTextView* editField = nullptr;
    RenameRequest* request = nullptr;
};
