// The online update dialog "dialogupdate": asks the update server for the latest version
// (check button), and when it is newer than the running one, downloads its installer into a
// file the user chooses (download button). Both run on the dialog's worker thread, which
// reports through bus messages the dialog itself handles. The downloaded installer is never
// run: when it arrived whole and matched the server's size and SHA-256, the dialog offers to
// open its folder. The server's address is the setting "update.server" (empty: no server).
#pragma once

#include "app/CUpdateCheck.h"
#include "import/ImportDialogParts.h"
#include "ui/UDialog.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class CTovixApp;
class UButton;
class ULabel;

class UDialogUpdate : public UDialog
{
public:
    static constexpr int32_t kCheckButton = 13161;
    static constexpr int32_t kDownloadButton = 13162;
    static constexpr int32_t kCloseButton = 13163;
    static constexpr int32_t kVersionLabel = 1641;
    static constexpr int32_t kStatusLabel = 1643;
    static constexpr int32_t kJobCheck = 55;
    static constexpr int32_t kJobDownload = 59;
    static constexpr int32_t kCheckSeconds = 10;

    UDialogUpdate(CTovixApp* application, HINSTANCE instance, HWND parent);
    ~UDialogUpdate() override;

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    void OnDestroy() override;
    void OnInitDialog(HWND hwnd) override;
    int32_t OnEraseBackground(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Keeps a caller's argument; the dialog itself does not use it.
    virtual void SetArgument(int32_t value) { argument = value; }

    // The status text and whether a download is offered, for an answer of the server (text id
    // 193 for an unreadable answer, 64 newer, 65 not newer).
    struct Verdict {
        int32_t text;
        bool newer;
        CUpdateCheck::Answer answer;
    };
    static Verdict JudgeAnswer(const std::string& answerText, const std::string& runningVersion);

    // Tests give the roots of their own server.
    void SetTrustedRoots(const std::string& file) { trustedRoots = file; }
    const char* GetStatusText();
    bool IsDownloadOffered();
    bool IsBusy() const { return busy; }
    bool GetLastDownloadMatched() const { return downloadMatched; }
    const std::string& GetTargetPath() const { return targetPath; }

protected:
    DWORD RunWorker();
    void SetBusy(bool flag);
    void SetStatus(const std::string& text);
    void StartJob(int32_t code);
    std::unique_ptr<CUpdateCheck> MakeCheck();

    CTovixApp* application;
    UButton* checkButton = nullptr;
    UButton* downloadButton = nullptr;
    UButton* closeButton = nullptr;
    ULabel* frameLabel = nullptr;
    ULabel* versionName = nullptr;
    ULabel* statusName = nullptr;
    ULabel* versionLabel = nullptr;
    ULabel* statusLabel = nullptr;
    std::atomic<int32_t> job{0};
    int32_t argument = 0;
    bool busy = false;
    bool downloadMatched = false;
    std::string trustedRoots;
    std::string targetPath;
    CUpdateCheck::Answer latest;   // the last readable answer
    // Made last and stopped first in the destructor: the jobs use the members above.
    importui::DialogWorker worker{[this] { return RunWorker(); }};
};
