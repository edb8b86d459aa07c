// The modal dialog "dialogmedien" that compacts the catalogue: its start button runs "vacuum"
// on a worker thread while a progress bar runs round, and the dialog closes itself when the
// command has finished (13083).
#pragma once

#include "import/ImportDialogParts.h"
#include "ui/UDialog.h"

#include <memory>

class CBoundedCounter;
class CImportHost;
class CMainCatalog;
class UButton;
class ULabel;
class UProgressBar;

class UDialogMedien : public UDialog
{
public:
    static constexpr int32_t kStartButton = 13079;
    static constexpr int32_t kCloseButton = 13084;
    static constexpr int32_t kProgressBar = 13085;
    static constexpr int32_t kInfoLabel = 13086;
    static constexpr int32_t kHeadlineLabel = 13096;

    UDialogMedien(CImportHost* application, HINSTANCE instance, HWND parent);
    ~UDialogMedien() override;

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    void OnTick() override;
    int32_t OnEraseBackground(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    void OnInitDialog(HWND hwnd) override;

    UProgressBar* GetProgressBar() const { return progressBar; }

protected:
    void RemoveControls();
    DWORD RunWorker();

    importui::DialogWorker worker{[this] { return RunWorker(); }};
    CImportHost* application;
    UButton* startButton = nullptr;
    UButton* closeButton = nullptr;
    char infoText[1024] = {};
    std::unique_ptr<CBoundedCounter> progress;
    UProgressBar* progressBar = nullptr;
    ULabel* infoLabel = nullptr;
    ULabel* headlineLabel = nullptr;
    CMainCatalog* catalogue = nullptr;
};
