// The settings dialog "dialogsettings": user-interface language, database folder, backup
// reminder interval and stored-preview quality, and the catalogue's two maintenance jobs
// (backup into a dated folder, optimisation), which run on the dialog's worker thread while
// the progress bar and the status line report. The controls stay disabled until no view is
// at work (job 1). Opened by the application on bus::kSettings; with the backup reminder set
// (a due backup at start-up) the backup section is framed in orange.
#pragma once

#include "import/ImportDialogParts.h"
#include "ui/UDialog.h"

#include <atomic>
#include <memory>
#include <string>

class CInt64Range;
class CTovixApp;
class UButton;
class UChoiceBox;
class UControl;
class ULabel;
class UProgressBar;
class UTextView;

class UDialogSettings : public UDialog
{
public:
    static constexpr int32_t kBrowseButton = 13262;
    static constexpr int32_t kBackupButton = 13263;
    static constexpr int32_t kOptimiseButton = 13264;
    static constexpr int32_t kCloseButton = 13265;
    static constexpr int32_t kProgressBar = 13266;
    static constexpr int32_t kLanguageLabel = 13267;
    static constexpr int32_t kFolderLabel = 13268;
    static constexpr int32_t kReminderLabel = 13269;
    static constexpr int32_t kQualityLabel = 13270;
    static constexpr int32_t kReminderChoice = 13273;
    static constexpr int32_t kQualityChoice = 13275;
    static constexpr int32_t kFolderField = 13276;
    static constexpr int32_t kStatusLabel = 13277;
    static constexpr int32_t kLanguageChoice = 13278;
    static constexpr COLORREF kErrorColor = 0x2778FF;
    static constexpr COLORREF kSuccessColor = 0x27FF78;

    enum Job { kNoJob = 0, kWaitUntilIdle = 1, kBackup = 2, kOptimise = 3 };

    UDialogSettings(CTovixApp* application, HINSTANCE instance, HWND parent);
    ~UDialogSettings() override;

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    void OnTick() override;
    int32_t OnEraseBackground(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    void OnInitDialog(HWND hwnd) override;
    virtual void SetBackupReminder(bool flag);

    bool IsBackupReminder() const { return backupReminder; }
    int32_t GetLastJobResult() const { return lastResult.load(); }
    bool IsJobRunning() const { return jobRunning; }
    ULabel* GetStatusLabel() const { return statusLabel; }
    UChoiceBox* GetChoice(int32_t id) const;
    UControl* GetControl(int32_t id) const;
    // The key of the language at a place of the choice (the language store's order); "" for
    // a place without a language.
    static std::string LanguageKeyAt(int32_t index);
    // Days to the next reminder for a reminder choice (0: no reminder).
    static int32_t ReminderDays(int32_t choice);

protected:

    void EnableControls(bool enable);
    void FillControls();
    void StartJob(Job job);
    DWORD RunJob();
    void SetStatus(int32_t textId, COLORREF colour);
    void Enter(UControl* control, bool listens, bool enabled);

    CTovixApp* application;
    std::unique_ptr<CInt64Range> progress;
    UButton* browseButton = nullptr;
    UButton* backupButton = nullptr;
    UButton* optimiseButton = nullptr;
    // Outside the control table: it stays usable while the dialog waits for busy views.
    UButton* closeButton = nullptr;
    UProgressBar* progressBar = nullptr;
    ULabel* languageLabel = nullptr;
    ULabel* folderLabel = nullptr;
    ULabel* reminderLabel = nullptr;
    ULabel* qualityLabel = nullptr;
    ULabel* statusLabel = nullptr;
    UTextView* folderField = nullptr;
    UChoiceBox* languageChoice = nullptr;
    UChoiceBox* reminderChoice = nullptr;
    UChoiceBox* qualityChoice = nullptr;
    UControl* controls[32] = {};
    int32_t controlCount = 0;
    std::atomic<int32_t> job{kNoJob};
    std::atomic<bool> animate{false};
    bool backupReminder = false;
    bool jobRunning = false;
    Job activeJob = kNoJob;   // the job the worker was started for
    std::atomic<int32_t> lastResult{0};
    // Made last and stopped first in the destructor: the jobs use the members above.
    importui::DialogWorker worker{[this] { return RunJob(); }};
};
