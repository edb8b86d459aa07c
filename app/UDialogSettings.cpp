/*
 * Builds and runs the settings window, writing each choice to the preferences as it is made and
 * running long catalogue work on a worker thread. OnInitDialog creates the controls, fills them
 * from the preferences and starts the waiting job. StartJob hands a job number to RunJob on the
 * worker, which leaves the controls alone and posts kSettingsJobFinished; HandleMessage then joins
 * the worker, shows the outcome and enables the controls again. While a backup or an optimisation
 * runs, OnTick draws the bar from the shared progress range and the animate flag. One job runs at
 * a time, guarded by jobRunning.
 */
#include "app/UDialogSettings.h"

#include "app/CAppPrefs.h"
#include "app/CCatalogueBackup.h"
#include "core/BusCodes.h"
#include "grabber/CUrlDatabase.h"
#include "grabber/USwitchableUrlGrabberView.h"
#include "patterns/CCategoryDatabase.h"
#include "app/CTovixApp.h"
#include "catalogue/CMainCatalog.h"
#include "import/ImportDialogParts.h"
#include "core/ApplicationGlobals.h"
#include "core/AsciiText.h"
#include "core/CControler.h"
#include "core/CDirectoryOps.h"
#include "core/CLanguageStore.h"
#include "core/CObjectList.h"
#include "core/CStringObject.h"
#include "imaging/PreviewQuality.h"
#include "core/CInt64Range.h"
#include "ui/CTheme.h"
#include "ui/UButton.h"
#include "ui/UChoiceBox.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialogControls.h"
#include "ui/ULabel.h"
#include "ui/UProgressBar.h"
#include "ui/UTextView.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {
// The same two keys are used to place the window in OnInitDialog and to save its position in
// OnDestroy, so they must stay a pair.
constexpr const char* kLeftKey = "dlgsettings.left";
constexpr const char* kTopKey = "dlgsettings.top";
constexpr COLORREF kPanelColor = 0x383838;
constexpr COLORREF kLineColor = 0x444444;
constexpr int32_t kStatusText = 117;
constexpr int32_t kFailedText = 998;
constexpr int32_t kBackupDoneText = 999;
constexpr int32_t kBackupAfterUnfinishedText = 1966;   // a note after the backup
constexpr int32_t kCatalogueDamagedText = 1967;
constexpr int32_t kOptimiseDoneText = 1000;
constexpr int32_t kChooseFolderText = 6;
}  // namespace

UDialogSettings::UDialogSettings(CTovixApp* application, HINSTANCE instance, HWND parent)
    : UDialog(instance, parent), application(application),
      progress(std::make_unique<CInt64Range>(0))
{
    // The range starts as 0 to 100, so OnTick has a usable maximum before a job sets its own.
    progress->SetMinimum(0);
    progress->SetMaximum(100);
    SetName("dialogsettings");
}

UDialogSettings::~UDialogSettings()
{
    worker.Kill(INFINITE);   // a running job ends first: it uses the progress counter and the catalogue
    // Ends the ticks before the controls go, since OnTick draws on the progress bar.
    if (g_controler)
        g_controler->RemoveTimerClient(this);
    DeleteOwnedChildren();   // the controls report to this dialog: they go while it is whole
}

void UDialogSettings::SetBackupReminder(bool flag) { backupReminder = flag; }

void UDialogSettings::OnDestroy() { ui::SaveDialogPosition(this, kLeftKey, kTopKey); }

std::string UDialogSettings::LanguageKeyAt(int32_t index)
{
    // The key of the language at that place of the store's list, whatever the file's order.
    if (!g_languageStore || index < 0 || index >= g_languageStore->GetLanguageCount())
        return {};
    // The store hands out a new object that the caller owns; the text is copied into the returned
    // string before the object is freed.
    std::unique_ptr<CStringObject> key(g_languageStore->GetLanguageKey(index));
    return key && key->CStr() ? key->CStr() : "";
}

int32_t UDialogSettings::ReminderDays(int32_t choice)
{
    // Choices 0, 1, 2 and 3 give 0, 2, 7 and 14 days; any other value, negative ones included,
    // also gives 14. Callers take 0 as "schedule nothing".
    return choice == 0 ? 0 : choice == 1 ? 2 : choice == 2 ? 7 : 14;
}

// Common last step for the controls that follow the dialog's busy state: it puts them into the
// table that EnableControls and GetControl walk. Pass listens only for controls made here with
// new, because the dialog helpers have already registered theirs with the bus.
void UDialogSettings::Enter(UControl* control, bool listens, bool enabled)
{
    AdoptChild(control);   // listed already when a helper made it
    control->SetBackgroundColor(kPanelColor);
    if (listens) {
        control->SetListener(this);
        if (g_controler)
            g_controler->AddListener(control);
        control->Show();
    }
    if (!enabled)
        control->Enable(false);
    // A control beyond the table's 32 places would still be a child of the dialog, but
    // EnableControls would not reach it and GetControl would not find it.
    if (controlCount < int32_t(std::size(controls)))
        controls[controlCount++] = control;
}

void UDialogSettings::OnInitDialog(HWND window)
{
    UDialog::OnInitDialog(window);
    ui::PlaceDialog(this, window, kLeftKey, kTopKey, ui::kSmallDialogDesignWidth, ui::kSmallDialogDesignHeight, 382,
                    450);

    // The helpers register buttons, labels and the bar with the bus and the child table.
    auto button = [&](int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, const char* text) {
        UButton* made = ui::AddDialogButton(this, id, x, y, w, h, text);
        Enter(made, false, true);
        return made;
    };
    auto label = [&](int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, const char* text) {
        ULabel* made = ui::AddDialogLabel(this, id, x, y, w, h, text);
        Enter(made, false, false);
        return made;
    };
    auto choice = [&](int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
        auto* made = new UChoiceBox(this, id, x, y, w, h);
        made->SetBackgroundColor(kPanelColor);
        made->Create();
        made->Subclass(made);
        Enter(made, true, true);
        return made;
    };

    browseButton = button(kBrowseButton, 318, 94, 47, 28, "...");
    backupButton = button(kBackupButton, 238, 158, 127, 28, ui::LanguageText(325));
    optimiseButton = button(kOptimiseButton, 238, 190, 127, 28, ui::LanguageText(407));
    // Does by hand what Enter would do, except for the table entry, so EnableControls leaves this
    // button alone.
    closeButton = ui::AddDialogButton(this, kCloseButton, 276, 450 - 47, 87, 28, ui::LanguageText(188));
    AdoptChild(closeButton);
    closeButton->SetBackgroundColor(kPanelColor);
    progressBar = importui::AddProgressBar(this, kProgressBar, 17, 214, 205, 6);
    Enter(progressBar, false, false);
    languageLabel = label(kLanguageLabel, 18, 14, 328, 18, ui::LanguageText(326));
    folderLabel = label(kFolderLabel, 18, 79, 299, 18, ui::LanguageText(171));
    reminderLabel = label(kReminderLabel, 17, 138, 348, 18, ui::LanguageText(173));
    qualityLabel = label(kQualityLabel, 17, 233, 348, 18, ui::LanguageText(172));
    // Two lines beside the optimise button: a failure says why after the status's name.
    statusLabel = ui::AddDialogLabel(this, kStatusLabel, 17, 186, 206, 26, ui::LanguageText(kStatusText), "left",
                                     "middle", true);
    Enter(statusLabel, false, false);
    languageChoice = choice(kLanguageChoice, 16, 35, 327, 21);
    reminderChoice = choice(kReminderChoice, 16, 161, 206, 21);
    qualityChoice = choice(kQualityChoice, 16, 255, 327, 21);
    folderField = new UTextView(this, kFolderField, 17, 104, 298, 18, 0, false);
    folderField->SetBackgroundColor(kPanelColor);
    folderField->Create();
    Enter(folderField, true, true);

    // The place in the list is the value stored under "dlgprefs.savetime" and passed to
    // ReminderDays, so the four texts must keep the order of the day counts there. The qualities
    // below are tied to "dlgprefs.quality" in the same way.
    auto* reminders = new CObjectList();
    for (int32_t i = 0; i < 4; ++i)
        reminders->Add(new CStringObject(ui::LanguageText(1053 + i)), i + 1, 0);
    reminderChoice->SetItems(reminders);
    auto* qualities = new CObjectList();
    for (int32_t i = 0; i < 3; ++i)
        qualities->Add(new CStringObject(ui::LanguageText(1057 + i)), i + 1, 0);
    qualityChoice->SetItems(qualities);

    // Comes after both SetItems calls, because it selects entries in those lists.
    FillControls();
    EnableControls(false);
    // The controls come back when this job's finished message arrives, or at once if the worker
    // can't be started.
    StartJob(kWaitUntilIdle);
}

void UDialogSettings::FillControls()
{
    CAppPrefs* prefs = application ? application->GetAppPrefs() : nullptr;
    if (!prefs)
        return;
    const std::string program = application->GetProgramFolder();
    std::string folder = prefs->GetDatabasePath();
    // The bare word "database", in any case, stands for the folder of that name under the program
    // folder. Only the displayed text is expanded; the preference is not rewritten here.
    if (ascii::EqualsNoCase(folder.c_str(), "database"))
        folder = program + "database";
    folderField->SetText(folder);

    USwitchableUrlGrabberView::ChosenFolder(application);   // brings an old "database" up to date

    const std::string key = prefs->GetString("dlgprefs.lang", "de");
    auto* languages = new CObjectList();
    // Stays -1 when the stored key matches no language in the store; the list is then left without
    // a selection made here.
    int32_t chosen = -1;
    const int32_t count = g_languageStore ? g_languageStore->GetLanguageCount() : 0;
    for (int32_t i = 0; i < count; ++i) {
        // Both come as new objects of the caller's.
        std::unique_ptr<CStringObject> name(g_languageStore->GetLanguageName(i));
        // A language without a name still gets an entry, an empty one. Skipping it would shift the
        // later places, and LanguageKeyAt uses the place as the store's index.
        languages->Add(new CStringObject(name && name->CStr() ? name->CStr() : ""), i + 1, 0);
        std::unique_ptr<CStringObject> languageKey(g_languageStore->GetLanguageKey(i));
        // The choice shows the stored language; the program keeps the language it started with
        // until the next start, so that no window mixes two.
        if (languageKey && languageKey->CStr() && key == languageKey->CStr())
            chosen = i;
    }
    languageChoice->SetItems(languages);
    if (chosen >= 0)
        languageChoice->Select(chosen);

    // The clamp keeps a stored value outside the list from being selected: 9 becomes 3, -1 becomes
    // 0. Without a stored value the choice is 2, which is 7 days.
    reminderChoice->Select(std::clamp(prefs->GetInt("dlgprefs.savetime", 2), 0, 3));
    const int32_t quality = std::clamp(prefs->GetInt("dlgprefs.quality", 2), 0, 2);
    // Sets the working level along with the display, so the two agree even when the stored value
    // had to be clamped.
    preview_quality::SetLevel(quality);
    qualityChoice->Select(quality);
}

UChoiceBox* UDialogSettings::GetChoice(int32_t id) const
{
    return id == kLanguageChoice ? languageChoice
           : id == kReminderChoice ? reminderChoice
           : id == kQualityChoice  ? qualityChoice
                                   : nullptr;
}

UControl* UDialogSettings::GetControl(int32_t id) const
{
    for (int32_t i = 0; i < controlCount; ++i)
        if (controls[i] && controls[i]->GetId() == id)
            return controls[i];
    return nullptr;
}

void UDialogSettings::EnableControls(bool enable)
{
    // Works only on the table filled by Enter. Enabled state and greyed look are changed together,
    // so a control that takes no input also looks that way.
    for (int32_t i = 0; i < controlCount; ++i) {
        UControl* control = controls[i];
        if (!control || control == progressBar || dynamic_cast<ULabel*>(control))
            continue;   // labels and the bar stay disabled: they take no input
        control->Enable(enable);
        control->SetGreyed(!enable);
    }
}

void UDialogSettings::StartJob(Job next)
{
    EnableControls(false);
    // Must be set before the worker starts, because RunJob reads it on the other thread. RunJob
    // clears it on reading, so activeJob keeps the number for the dialog's own checks.
    job = next;
    activeJob = next;
    jobRunning = true;
    if (!worker.Start()) {
        // No finished message will come from a worker that did not start, so the busy state is
        // undone here; otherwise the controls would stay disabled.
        jobRunning = false;
        activeJob = kNoJob;
        job = kNoJob;
        EnableControls(true);
    }
}

// Runs on the worker thread. It touches no control: the outcome travels in the posted message and
// in lastResult.
DWORD UDialogSettings::RunJob()
{
    // Reading and clearing in one step means a request is carried out once.
    const int32_t current = job.exchange(kNoJob);
    int32_t result = 0;
    switch (current) {
    case kWaitUntilIdle:
        // Looks again every half second. A stop request ends the wait at the next look, so closing
        // the dialog need not wait for the busy views.
        while (application && application->IsBusy(false) && !worker.IsStopRequested())
            Sleep(500);
        break;
    case kBackup: {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        CAppPrefs* prefs = application->GetAppPrefs();
        const std::string data = application->GetUserDataFolder();
        // Receives the progress range and the animate flag, the two values OnTick reads, so the
        // bar can follow the work from this thread. The two files named last come from the user
        // data folder and are passed along with the catalogue.
        result = CCatalogueBackup::Backup(application->GetCatalogue(), prefs ? prefs->GetDatabasePath() : "", local,
                                          progress.get(), &animate,
                                          {data + "/" + CCategoryDatabase::kFileName, data + "/" + CUrlDatabase::kFileName});
        // Zero and positive results count as a saved backup, negative ones as a failure. Only a
        // saved one moves the next reminder, counted by the stored choice; with choice 0 no new
        // date is set.
        if (result >= 0 && prefs) {
            if (const int32_t days = ReminderDays(std::clamp(prefs->GetInt("dlgprefs.savetime", 2), 0, 3)))
                if (CMainCatalog* catalogue = application->GetCatalogue())
                    catalogue->ScheduleNextBackup(days);
        }
        break;
    }
    case kOptimise:
        result = CCatalogueBackup::Optimise(application->GetCatalogue());
        break;
    default:
        break;
    }
    // Stored before the message is posted, so a handler that asks GetLastJobResult gets this job's
    // result.
    lastResult = result;
    if (g_controler)
        g_controler->Post(bus::kSettingsJobFinished, current, result, 0);
    return 0;
}

void UDialogSettings::SetStatus(int32_t textId, COLORREF colour)
{
    if (!statusLabel)
        return;
    char line[512];
    // Builds "name: text" from two language texts; snprintf cuts a line that would exceed the
    // buffer and still terminates it.
    std::snprintf(line, sizeof line, "%s: %s", ui::LanguageText(kStatusText), ui::LanguageText(textId));
    statusLabel->SetText(line);
    statusLabel->SetTextColor(colour);
    statusLabel->Invalidate(true);
}

void UDialogSettings::OnTick()
{
    if (!progressBar)
        return;
    // With animate set the bar shows activity, not a measured share: each tick moves it on, and it
    // returns to 0 on reaching the maximum.
    if (animate) {
        progress->Increment();
        if (progress->GetValue() >= progress->GetMaximum())
            progress->SetValue(0);
    }
    const int64_t maximum = progress->GetMaximum();
    // Multiplying before dividing keeps the fraction: 3 of 12 gives 300 / 12 = 25, where 3 / 12
    // would already be 0. A maximum of 0 shows an empty bar and avoids the division.
    importui::ShowProgress(progressBar, maximum > 0 ? int32_t(progress->GetValue() * 100 / maximum) : 0);
}

bool UDialogSettings::HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3)
{
    CAppPrefs* prefs = application ? application->GetAppPrefs() : nullptr;
    const auto a = int32_t(word1);
    const auto b = int32_t(word2);
    // Control ids and bus codes share this switch. For the three choices only a first word of 1
    // changes anything, and the second word is then the chosen place.
    switch (code) {
    case kLanguageChoice:
        if (a == 1 && prefs) {
            const std::string key = LanguageKeyAt(b);
            if (!key.empty())
                prefs->SetString("dlgprefs.lang", key.c_str(), "de");   // applies from the next start
        }
        return true;
    case kReminderChoice:
        if (a == 1 && prefs) {
            prefs->SetInt("dlgprefs.savetime", b, 2);
            // Choosing "no reminder" gives 0 days and skips the call, so a date already set in the
            // catalogue is not changed here.
            if (const int32_t days = ReminderDays(b))
                if (CMainCatalog* catalogue = application->GetCatalogue())
                    catalogue->ScheduleNextBackup(days);
        }
        return true;
    case kQualityChoice:
        if (a == 1 && prefs) {
            preview_quality::SetLevel(b);
            prefs->SetInt("dlgprefs.quality", b, 2);
        }
        return true;
    case kFolderField:
        // The message brings a heap object that this handler must free, although its text is not
        // used.
        delete reinterpret_cast<CStringObject*>(word3);   // typed text is not taken over
        return true;
    case kBrowseButton: {
        if (!prefs || jobRunning)
            return true;
        const char* chosen =
            application->BrowseForFolder(ui::LanguageText(kChooseFolderText), prefs->GetDatabasePath(), true, GetHwnd());
        if (chosen && *chosen) {
            // Copied first, so the calls below do not depend on how long the returned buffer stays
            // valid.
            const std::string folder = chosen;
            folderField->SetText(folder);
            prefs->SetDatabasePath(folder.c_str());   // the catalogue moves at the next start
        }
        return true;
    }
    case kCloseButton:
        // A backup or an optimisation is left to finish; waiting for busy views is not.
        if (jobRunning && activeJob != kWaitUntilIdle)
            return true;
        Close(0);
        return true;
    case kBackupButton:
        if (jobRunning)
            return true;
        // A backup starts with a measured bar from 0 to 100; an optimisation, below, starts with
        // the animated one, as Optimise is given no progress counter.
        animate = false;
        progress->SetValue(0);
        progress->SetMaximum(100);
        if (g_controler)
            g_controler->AddTimerClient(this);
        StartJob(kBackup);
        return true;
    case kOptimiseButton:
        if (jobRunning)
            return true;
        animate = true;
        if (g_controler)
            g_controler->AddTimerClient(this);
        progress->SetValue(0);
        StartJob(kOptimise);
        return true;
    case bus::kSettingsJobFinished:
        // The message is posted just before RunJob returns, so the thread may still be ending. It
        // has to be over before the buttons can start the next job.
        worker.Wait();
        jobRunning = false;
        activeJob = kNoJob;
        if (g_controler)
            g_controler->RemoveTimerClient(this);
        animate = false;
        // The waiting job matches neither branch: it leaves the status line as it is and only
        // brings the controls back.
        if (a == kBackup) {
            if (b < 0) {
                SetStatus(b == CCatalogueBackup::kDamaged ? kCatalogueDamagedText : kFailedText, kErrorColor);
            } else {
                SetStatus(kBackupDoneText, kSuccessColor);
                // A saved backup settles the reminder; the repaint removes the coloured frame that
                // OnEraseBackground draws while the flag is set.
                backupReminder = false;
                Invalidate();
            }
        } else if (a == kOptimise) {
            // Here every result other than 0 is a failure, unlike a backup, where only negative
            // ones are.
            SetStatus(b != 0 ? kFailedText : kOptimiseDoneText, b != 0 ? kErrorColor : kSuccessColor);
        }
        EnableControls(true);
        progress->SetValue(0);
        if (progressBar)
            importui::ShowProgress(progressBar, 0);
        // The status line has no room for it: the removed leftovers are told in a note.
        if (a == kBackup && b == CCatalogueBackup::kSavedAfterUnfinished && application)
            application->ShowAlert(new CStringObject(ui::LanguageText(kBackupAfterUnfinishedText)), GetHwnd());
        return true;
    case bus::kColoursChanged: {
        const COLORREF colour = ui::ThemeColor(1);
        for (UControl* control : {static_cast<UControl*>(browseButton), static_cast<UControl*>(backupButton),
                                  static_cast<UControl*>(languageLabel), static_cast<UControl*>(folderLabel)})
            if (control)
                control->SetBackgroundColor(colour);
        Invalidate();
        return false;
    }
    default:
        return false;
    }
}

int32_t UDialogSettings::OnEraseBackground(UINT, WPARAM wParam, LPARAM)
{
    HDC hdc = reinterpret_cast<HDC>(wParam);
    HWND window = GetHwnd();
    // Returning 1 tells Windows that the background is done, so it does no erasing of its own.
    if (!hdc || !window)
        return 1;
    RECT client{};
    GetClientRect(window, &client);
    const int32_t w = client.right;
    const int32_t h = client.bottom;
    auto fill = [&](int32_t left, int32_t top, int32_t right, int32_t bottom, COLORREF colour) {
        RECT area{left, top, right, bottom};
        HBRUSH brush = CreateSolidBrush(colour);
        ::FillRect(hdc, &area, brush);
        DeleteObject(brush);
    };
    fill(0, 0, w, h, ui::ThemeColor(1));
    const COLORREF highlight = g_theme ? g_theme->GetHighlightColor() : kLineColor;
    Bevel(hdc, highlight, highlight, CRectangle(0, 0, w, h - 1));   // takes the rectangle over
    FillFramedRect(hdc, kLineColor, CRectangle(5, 5, 377, 445), kPanelColor);
    // One-pixel lines between the sections, at fixed places that must move together with the
    // control positions in OnInitDialog.
    for (int32_t y : {67, 131, 224, 284})
        fill(16, y, 365, y + 1, kLineColor);
    if (backupReminder) {
        // Four one-pixel strips form the frame around the backup section. FillRect leaves out the
        // right and bottom edges, so 369 to 370 is a single column and the frame covers x 11 to
        // 369 and y 135 to 221.
        fill(11, 135, 370, 136, kErrorColor);
        fill(11, 221, 370, 222, kErrorColor);
        fill(11, 135, 12, 222, kErrorColor);
        fill(369, 135, 370, 222, kErrorColor);
    }
    return 1;
}
