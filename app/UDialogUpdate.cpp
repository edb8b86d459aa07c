/*
 * Runs the update dialog as a round trip between two threads. A button message reaches
 * HandleMessage, which marks the dialog busy, stores a job code and starts the worker; RunWorker
 * takes the code, does the network work and posts a bus message; HandleMessage receives that,
 * waits for the worker to end, shows the result and lifts the busy state. The members latest and
 * targetPath pass between the threads without a lock, so the dialog writes them only while no job
 * is running. The worker itself touches no control.
 */
#include "app/UDialogUpdate.h"

#include "app/CAppPrefs.h"
#include "app/CTovixApp.h"
#include "core/ApplicationGlobals.h"
#include "core/BusCodes.h"
#include "core/CControler.h"
#include "core/CPrefsStore.h"
#include "core/CStringObject.h"
#include "ui/CFileChooser.h"
#include "ui/UButton.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialogControls.h"
#include "ui/ULabel.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {
constexpr const char* kServerKey = "update.server";
constexpr const char* kScriptKey = "update.script";
constexpr const char* kDefaultScript = "update.php";
constexpr int32_t kAskingText = 59;
constexpr int32_t kCountdownText = 62;
constexpr int32_t kNoAnswerText = 63;
constexpr int32_t kNewerText = 64;
constexpr int32_t kNotNewerText = 65;
constexpr int32_t kNoServerText = 66;
constexpr int32_t kMismatchText = 67;
constexpr int32_t kUnreadableText = 193;
constexpr int32_t kOpenFolderText = 192;

// The language text is itself the format, so its placeholders must fit the values passed: a double
// for the countdown, a C string for the two version texts. Results over 511 characters are cut.
template <typename... Values>
std::string Format(int32_t textId, Values... values)
{
    char line[512];
    std::snprintf(line, sizeof line, ui::LanguageText(textId), values...);
    return line;
}
}  // namespace

UDialogUpdate::UDialogUpdate(CTovixApp* application, HINSTANCE instance, HWND parent)
    : UDialog(instance, parent), application(application)
{
    SetName("dialogupdate");
}

UDialogUpdate::~UDialogUpdate()
{
    worker.Kill(INFINITE);
    ui::DeleteDialogControls(this, {checkButton, downloadButton, closeButton, frameLabel, versionName, statusName,
                                    versionLabel, statusLabel});
}

void UDialogUpdate::OnDestroy()
{
    CPrefsStore* prefs = GetPrefs();
    HWND window = GetHwnd();
    if (!prefs || !window)
        return;
    RECT area{};
    GetWindowRect(window, &area);
    prefs->SetInt("dlgonlineupdate.left", area.left, 0);
    prefs->SetInt("dlgonlineupdate.top", area.top, 0);
    // The rectangle holds edges, so sizes are differences: left 393 and right 780 store a width of
    // 387.
    prefs->SetInt("dlgonlineupdate.width", area.right - area.left, 0);
    prefs->SetInt("dlgonlineupdate.height", area.bottom - area.top, 0);
    prefs->SetInt("dlgonlineupdate.visible", IsWindowVisible(window) ? 1 : 0, 0);
}

void UDialogUpdate::OnInitDialog(HWND window)
{
    UDialog::OnInitDialog(window);
    ui::PlaceDialog(this, window, "dlgonlineupdate.left", "dlgonlineupdate.top", 393, 180, 387, 156);
    SetWindowTextA(window, ui::LanguageText(182));
    frameLabel = ui::AddDialogLabel(this, 1611, 8, 9, 374, 14, ui::LanguageText(183));
    versionName = ui::AddDialogLabel(this, 1638, 23, 24, 110, 18, ui::LanguageText(184));
    statusName = ui::AddDialogLabel(this, 1640, 23, 47, 110, 18, ui::LanguageText(185));
    versionLabel = ui::AddDialogLabel(this, kVersionLabel, 134, 24, 237, 18, "");
    statusLabel = ui::AddDialogLabel(this, kStatusLabel, 134, 47, 237, 40, "");
    checkButton = ui::AddDialogButton(this, kCheckButton, 24, 107, 79, 23, ui::LanguageText(186));
    downloadButton = ui::AddDialogButton(this, kDownloadButton, 117, 107, 93, 23, ui::LanguageText(187));
    closeButton = ui::AddDialogButton(this, kCloseButton, 288, 107, 79, 23, ui::LanguageText(188));
    // Nothing can be downloaded before an answer has named a newer version; SetBusy(false) makes
    // that decision later.
    downloadButton->SetGreyed(true);
    if (!MakeCheck()->HasServer())
        SetStatus(ui::LanguageText(kNoServerText));
}

// The theme's background and frame: without them the part of the client area below and beside
// the controls stays black.
int32_t UDialogUpdate::OnEraseBackground(UINT, WPARAM wParam, LPARAM)
{
    ui::PaintDialogFrame(this, reinterpret_cast<HDC>(wParam));
    // For this message, non-zero says the background is done, so the default erasing does not
    // follow.
    return 1;
}

// Builds a new check from the current settings on every call, so a changed server counts from the
// next press or job. It runs on both threads.
std::unique_ptr<CUpdateCheck> UDialogUpdate::MakeCheck()
{
    CAppPrefs* prefs = application ? application->GetAppPrefs() : nullptr;
    std::string server = prefs ? prefs->GetString(kServerKey, "") : "";
    // "host/app" becomes "host/app/", while an empty setting stays empty and so still means that
    // there is no server.
    if (!server.empty() && server.back() != '/')
        server += '/';
    auto check = std::make_unique<CUpdateCheck>(server, prefs ? prefs->GetString(kScriptKey, kDefaultScript)
                                                              : kDefaultScript);
    check->SetTrustedRoots(trustedRoots);
    return check;
}

// Starts from the unreadable verdict and improves it only for a valid answer. A comparison below 0
// (running version older) gives text 64; 0 or above, so also equal versions, gives 65.
UDialogUpdate::Verdict UDialogUpdate::JudgeAnswer(const std::string& answerText, const std::string& runningVersion)
{
    Verdict verdict{kUnreadableText, false, CUpdateCheck::ParseAnswer(answerText)};
    if (!verdict.answer.valid)
        return verdict;
    verdict.newer = CUpdateCheck::CompareVersions(runningVersion, verdict.answer.version) < 0;
    verdict.text = verdict.newer ? kNewerText : kNotNewerText;
    return verdict;
}

const char* UDialogUpdate::GetStatusText() { return statusLabel && statusLabel->GetText() ? statusLabel->GetText() : ""; }

// The button's grey state is the only record of the offer, so this is also false during a job.
bool UDialogUpdate::IsDownloadOffered() { return downloadButton && !downloadButton->IsGreyed(); }

void UDialogUpdate::SetStatus(const std::string& text)
{
    if (!statusLabel)
        return;
    statusLabel->SetText(text);
    statusLabel->Invalidate(true);
}

void UDialogUpdate::SetBusy(bool flag)
{
    busy = flag;
    for (UButton* button : {checkButton, downloadButton, closeButton})
        if (button)
            button->SetGreyed(flag);
    // The loop above has just enabled all three buttons, so the download button is decided again:
    // it stays grey without a valid answer or when the comparison gives 0 or more.
    if (!flag && downloadButton)
        downloadButton->SetGreyed(!latest.valid || CUpdateCheck::CompareVersions(application->GetVersionText(),
                                                                                 latest.version) >= 0);
}

void UDialogUpdate::StartJob(int32_t code)
{
    // The code must be stored before the start, because the worker reads it first thing. If the
    // start fails, no message will ever come to end the busy state, so it is lifted here.
    job = code;
    if (!worker.Start()) {
        job = 0;
        SetBusy(false);
    }
}

DWORD UDialogUpdate::RunWorker()
{
    // Taking the code also clears it, so one StartJob leads to one run of the job.
    const int32_t current = job.exchange(0);
    std::unique_ptr<CUpdateCheck> check = MakeCheck();
    if (current == kJobCheck) {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::seconds(kCheckSeconds);
        std::string answer;
        // The request comes first in the condition, so at least one is made. Time and stop request
        // are looked at only between attempts, so a slow request can outlast the ten seconds.
        while (!check->RequestVersion(&answer) && Clock::now() < deadline && !worker.IsStopRequested()) {
            Sleep(200);
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // The pause can run past the deadline, which would make the rest negative; it is
            // posted as 0 then.
            if (g_controler)
                g_controler->Post(bus::kUpdateCountdown, int32_t(std::max<int64_t>(left, 0)), 0, 0);
        }
        if (answer.empty()) {
            if (g_controler) g_controler->Post(bus::kUpdateNoAnswer, 0, 0, 0);
        } else {
            // The message carries the text's ownership; the kUpdateAnswer case takes it back out
            // of word3.
            bus::Post<bus::kUpdateAnswer>(0, 0, std::make_unique<CStringObject>(answer.c_str()));
        }
    } else if (current == kJobDownload) {
        const bool matched = check->Download(latest, targetPath);
        if (g_controler)
            g_controler->Post(bus::kUpdateDownloaded, matched ? 1 : 0, 0, 0);
    }
    return 0;
}

bool UDialogUpdate::HandleMessage(int32_t code, BusWord word1, BusWord, BusWord word3)
{
    switch (code) {
    case kCheckButton:
        // A press during a job is dropped, as a second StartJob would overwrite the job code.
        if (busy)
            return true;
        if (!MakeCheck()->HasServer()) {
            SetStatus(ui::LanguageText(kNoServerText));
            return true;
        }
        // Busy must be set before StartJob, which lifts it again on a failed start; the other way
        // round the buttons would stay grey.
        SetBusy(true);
        SetStatus(ui::LanguageText(kAskingText));
        if (versionLabel)
            versionLabel->SetText(ui::LanguageText(kAskingText));
        StartJob(kJobCheck);
        return true;
    case kDownloadButton: {
        if (busy || !IsDownloadOffered())
            return true;
        CFileChooser chooser(this);
        // The filter is a list of null-ended strings closed by an extra null, hence the explicit
        // size: a description "All" gives 7 bytes.
        std::string filter = std::string(ui::LanguageText(68)) + '\0' + "*" + '\0' + '\0';
        chooser.SetFilterBytes(filter.data(), int32_t(filter.size()));
        chooser.SetTitle(ui::LanguageText(69));
        if (!chooser.ChooseSave(new CStringObject("SetupTovix.exe")))
            return true;
        targetPath = chooser.GetFileBuffer() ? chooser.GetFileBuffer() : "";
        if (targetPath.empty())
            return true;
        SetBusy(true);
        StartJob(kJobDownload);
        return true;
    }
    case kCloseButton:
        Close(0);
        return true;
    case bus::kUpdateAnswer: {
        auto text = bus::Take<bus::kUpdateAnswer>(word3);
        // The message is posted from inside the job, so the thread may still be finishing; after
        // the wait, latest can be written and a new job started.
        worker.Wait();
        const std::string running = application->GetVersionText();
        if (versionLabel)
            versionLabel->SetText(running);
        const Verdict verdict = JudgeAnswer(text && text->CStr() ? text->CStr() : "", running);
        // An unreadable answer also clears an earlier good one. This has to precede
        // SetBusy(false), which reads latest to decide on the download button.
        latest = verdict.answer.valid ? verdict.answer : CUpdateCheck::Answer{};
        SetStatus(verdict.text == kUnreadableText ? std::string(ui::LanguageText(kUnreadableText))
                                                  : Format(verdict.text, verdict.answer.version.c_str()));
        SetBusy(false);
        return true;
    }
    case bus::kUpdateNoAnswer:
        worker.Wait();
        SetStatus(ui::LanguageText(kNoAnswerText));
        SetBusy(false);
        return true;
    case bus::kUpdateCountdown:
        // Word1 holds milliseconds, so 7400 shows as 7.4 seconds. Once the job is over, a
        // countdown must not replace its result.
        if (busy)
            SetStatus(Format(kCountdownText, double(int32_t(word1)) / 1000.0));
        return true;
    case bus::kUpdateDownloaded: {
        worker.Wait();
        // The answer in latest is kept, so the same download is offered again, whether it matched
        // or not.
        SetBusy(false);
        downloadMatched = word1 == 1;
        if (!downloadMatched) {
            SetStatus(ui::LanguageText(kMismatchText));
            return true;
        }
        SetStatus("");
        // Never run what came from the network: offer its folder instead.
        if (MessageBoxA(GetHwnd(), ui::LanguageText(kOpenFolderText), "Tovix Update", MB_YESNO | MB_ICONQUESTION) ==
            IDYES)
            application->ShellOpen(std::filesystem::path(targetPath).parent_path().c_str());
        return true;
    }
    default:
        return false;
    }
}
