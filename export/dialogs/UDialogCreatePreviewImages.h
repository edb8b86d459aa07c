// Creates the stored 1024 x 1024 previews of every image of one catalogue folder or one
// virtual folder (an embedded colour profile converted into sRGB), or deletes the stored
// previews of that folder. An existing preview is never replaced, so a second run only makes
// the missing ones. Can be stopped; what was stored stays and the dialog stays open.
#pragma once

#include "export/dialogs/UBatchDialog.h"

#include <string>

struct FolderTreeNode;

class UDialogCreatePreviewImages : public UBatchDialog
{
public:
    static constexpr int32_t kSurface = 13494;
    static constexpr int32_t kCreate = 13495;
    static constexpr int32_t kDelete = 13496;
    static constexpr int32_t kClose = 13497;
    static constexpr int32_t kProgressBar = 13498;
    static constexpr int32_t kTitle = 13499;
    static constexpr int32_t kStatus = 13500;
    static constexpr int32_t kFolderLabel = 13501;
    static constexpr int32_t kCompletion = 13502;
    static constexpr int32_t kBox = 1024;

    UDialogCreatePreviewImages(CImportHost* application, HINSTANCE instance, HWND parent);
    ~UDialogCreatePreviewImages() override;

    // The folder (not owned: the factory frees it) and whether it is a virtual folder (first
    // value 1). The catalogue tree hands over a copy of its node; the virtual-folder view a
    // new node holding the virtual folder's name, identifier and image count.
    void SetFolder(const FolderTreeNode* node, BusWord first, BusWord second);
    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;

    const char* GetTitleText() const;
    bool IsCreateMode() const { return createMode; }

protected:
    void BuildControls(int32_t clientWidth, int32_t clientHeight) override;
    int32_t RunWorker() override;
    void EnableInputs(bool on) override;
    std::string EndLine(int32_t result, bool stopped) override;
    int32_t ProgressUpper() override { return 100; }

private:
    const FolderTreeNode* node = nullptr;
    bool isVirtual = false;
    bool createMode = true;
    UButton* deleteButton = nullptr;
    ULabel* titleLabel = nullptr;
};
