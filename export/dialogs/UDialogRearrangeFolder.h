// The dialog that moves a medium of the catalogue to a new root folder: it rewrites every stored
// path of the medium (its root, its folders, its files and their previews) from the old root to
// the chosen one in one transaction. The close button cancels a running change, which is then
// rolled back completely. The pictures on disk are not touched.
#pragma once

#include "export/dialogs/UBatchDialog.h"

#include <cstdint>
#include <memory>
#include <string>

struct CatalogTreeNode;
class ULabel;

class UDialogRearrangeFolder : public UBatchDialog
{
public:
    static constexpr int32_t kStart = 13635;
    static constexpr int32_t kClose = 13636;
    static constexpr int32_t kProgressBar = 13637;
    static constexpr int32_t kTitle = 13638;
    static constexpr int32_t kOldRootLabel = 13639;
    static constexpr int32_t kNewRootLabel = 13640;
    static constexpr int32_t kEnded = 13641;

    UDialogRearrangeFolder(CImportHost* application, HINSTANCE instance, HWND parent);
    ~UDialogRearrangeFolder() override;

    // The medium (not owned; the caller keeps it until the dialog has run) and the new root.
    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;

    virtual void SetTarget(const CatalogTreeNode* medium, const char* newRoot);

    // The new root as handed to the catalogue: with a trailing path separator.
    static std::string RootWithSeparator(const char* root);

    CBoundedCounter* GetCancelCounter() const { return cancel.get(); }

protected:
    void BuildControls(int32_t clientWidth, int32_t clientHeight) override;
    int32_t RunWorker() override;
    bool BeforeStart() override;
    void AfterRun(int32_t result, bool stopped) override;
    void Recolor() override;

private:
    std::unique_ptr<CBoundedCounter> cancel;
    const CatalogTreeNode* medium = nullptr;
    std::string newRoot;
    ULabel* titleLabel = nullptr;
};
