// The modal dialog "dialogdrives" that runs an import: a folder (a drive or a folder tree) to
// scan into the catalogue, or a list of catalogued images to read again. It shows what will be
// imported, offers three options and an XMP/IPTC preset (full mode), and on its start button
// runs a CImportJob on its own worker thread with a progress bar that follows the job. When
// the job ends it refreshes the catalogue view, sends 223 (the date sort recounts) and closes
// with the job's result.
#pragma once

#include "import/ImportDialogParts.h"
#include "ui/UDialog.h"

#include <memory>

class CBoundedCounter;
class CImportHost;
class CImportJob;
class CMainCatalog;
class CPtrList;
class CStringObject;
class CXmpIptcAssignmentTable;
class UButton;
class UCheckBox;
class UChoiceBox;
class ULabel;
class UProgressBar;

class UDialogDrives : public UDialog
{
public:
    static constexpr int32_t kStartButton = 13062;
    static constexpr int32_t kCloseButton = 13066;
    static constexpr int32_t kProgressBar = 13067;
    static constexpr int32_t kPathLabel = 13068;
    static constexpr int32_t kExifCheckBox = 13071;
    static constexpr int32_t kExifLabel = 13072;
    static constexpr int32_t kIptcCheckBox = 13073;
    static constexpr int32_t kIptcLabel = 13074;
    static constexpr int32_t kThumbCheckBox = 13075;
    static constexpr int32_t kThumbLabel = 13076;
    static constexpr int32_t kPresetLabel = 13077;
    static constexpr int32_t kHeadlineLabel = 13078;   // the preset choice shares this id
    static constexpr int32_t kPathSize = 1024;

    UDialogDrives(CImportHost* application, HINSTANCE instance, HWND parent);
    ~UDialogDrives() override;

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    void OnTick() override;
    int32_t OnEraseBackground(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    void OnInitDialog(HWND hwnd) override;

    // Copies at most 1023 characters; null empties the path.
    virtual void SetPath(const char* text);
    // Set before Run: 1 shows only the buttons, the progress bar and the two labels.
    virtual void SetReducedMode(uint8_t flag);
    // The status text of a failed import, or the files that an import which went through could
    // not read (the caller deletes it); null otherwise.
    virtual CStringObject* GetStatusText();
    // Takes over the list of CImageRecords to read again.
    virtual void SetFileList(CPtrList* list);

    // The alert text for an import result (the caller deletes it). Every negative result is
    // shown: -2 has its own text, the others say that the import failed, with the failing
    // file's name when there is one. An import that went through is shown only when its status
    // text names files it could not read; null otherwise. Deletes the status text.
    static CStringObject* BuildResultAlert(int32_t result, CStringObject* statusText);
    // "%4.2f %s" of a size in megabytes in MB, GB or TB.
    const char* FormatSize(double megabytes);
    static const char* DriveTypeText(int32_t driveType);

    // For tests: the controls and the running state.
    UProgressBar* GetProgressBar() const { return progressBar; }
    UChoiceBox* GetPresetChoice() const { return presetChoice; }
    CBoundedCounter* GetProgressCounter() const { return progress.get(); }
    bool IsRunning() const { return running; }

protected:
    void StartImport();
    void EndImport(int32_t result, CStringObject* status);
    void SaveCheckboxes();
    void RemoveControls();
    void FillPresetChoice();
    // Lays the folder's path out on the path label's lines.
    void ShowPathOnLabel();
    // The selected preset's assignments; an empty table when there is none.
    CXmpIptcAssignmentTable* BuildAssignmentTable(int64_t presetId);
    DWORD RunWorker();

    importui::DialogWorker worker{[this] { return RunWorker(); }};
    CStringObject* statusText = nullptr;
    CImportHost* application;
    char sizeText[512] = {};
    UButton* startButton = nullptr;
    UButton* closeButton = nullptr;
    char path[kPathSize] = {};
    CImportJob* job = nullptr;
    std::unique_ptr<CBoundedCounter> progress;
    UProgressBar* progressBar = nullptr;
    uint8_t reducedMode = 0;
    ULabel* pathLabel = nullptr;
    ULabel* headlineLabel = nullptr;
    ULabel* exifLabel = nullptr;
    ULabel* iptcLabel = nullptr;
    ULabel* thumbLabel = nullptr;
    UCheckBox* exifCheckBox = nullptr;
    UCheckBox* iptcCheckBox = nullptr;
    UCheckBox* thumbCheckBox = nullptr;
    UChoiceBox* presetChoice = nullptr;
    ULabel* presetLabel = nullptr;
    CMainCatalog* catalogue = nullptr;
    CPtrList* imageList = nullptr;
    bool running = false;
};
