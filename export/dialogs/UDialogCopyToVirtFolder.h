// Copies a list of image records into one virtual folder chosen by the user: each image gets
// a virtual-folder entry with its thumbnail, metadata, stored preview, adjustments, rotation,
// rating and colour label, without touching the image file. With "skip" checked, images whose
// path the folder already holds are passed over. The whole run is one transaction; a stopped
// run commits what it copied.
#pragma once

#include "export/dialogs/UBatchDialog.h"

class CImageRecord;
class CMainCatalog;
class UCheckBox;
struct DbConnection;
class UChoiceBox;

class UDialogCopyToVirtFolder : public UBatchDialog
{
public:
    static constexpr int32_t kStart = 13484;
    static constexpr int32_t kClose = 13485;
    static constexpr int32_t kProgressBar = 13486;
    static constexpr int32_t kTitle = 13487;
    static constexpr int32_t kFolderChoice = 13488;
    static constexpr int32_t kSkipBox = 13489;
    static constexpr int32_t kSkipLabel = 13490;
    static constexpr int32_t kCompletion = 13491;
    static constexpr int32_t kSurface = 13492;
    static constexpr int32_t kStatus = 13493;
    static constexpr const char* kLastSelectedKey = "copytovirtualfolder.lastselected";

    UDialogCopyToVirtFolder(CImportHost* application, HINSTANCE instance, HWND parent);
    ~UDialogCopyToVirtFolder() override;

    void SetImageList(void* object, BusWord first, BusWord second) override;
    void OnDestroy() override;

    const char* GetStartText() const;
    UChoiceBox* GetFolderChoice() const { return folderChoice; }
    UCheckBox* GetSkipBox() const { return skipBox; }

protected:
    void BuildControls(int32_t clientWidth, int32_t clientHeight) override;
    bool BeforeStart() override;
    int32_t RunWorker() override;
    void EnableInputs(bool on) override;
    void AfterRun(int32_t result, bool stopped) override;
    std::string EndLine(int32_t result, bool stopped) override;

private:
    void FillFolderChoice();
    // Tells, in the end line's place, that a virtual folder must be made before copying.
    void ShowNoFolderYet();
    // True when the picture got its entry in the virtual folder.
    bool CopyOne(CMainCatalog* catalogue, DbConnection* conn, const CImageRecord* record, int32_t quality);

    UChoiceBox* folderChoice = nullptr;
    UCheckBox* skipBox = nullptr;
    int32_t imageCount = 0;
    int32_t folderCount = 0;
    // Read on the user-interface thread when the run starts.
    bool skipPresent = true;
    int64_t target = 0;
};
