#include "views/organise/metadata/UDialogWriteBackNotice.h"

#include "catalogue/CMainCatalog.h"
#include "core/BusCodes.h"
#include "core/CControler.h"
#include "core/CStringObject.h"
#include "ui/host/CAppHost.h"
#include "views/organise/metadata/CMetadataFileWriter.h"
#include "views/organise/metadata/CPendingWriteBacks.h"
#include "ui/UButton.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialogControls.h"
#include "ui/ULabel.h"
#include "ui/UTextView.h"
#include "catalogue/CScopedConnection.h"

#include <memory>

namespace {

constexpr const char* kLeftKey = "dlgwritebacknotice.left";
constexpr const char* kTopKey = "dlgwritebacknotice.top";
constexpr int32_t kTextIntro = 1970;        // "... these files still carry the old texts:"
constexpr int32_t kTextWriteAgain = 1986;   // "Write again"
constexpr int32_t kTextClose = 188;
constexpr int32_t kTextFailures = 1681;    // the write-back's alert, followed by the files and why
// A read-only list of several lines that scrolls: ES_MULTILINE, ES_AUTOVSCROLL, ES_READONLY,
// WS_VSCROLL, WS_TABSTOP.
constexpr DWORD kListStyle = 0x4 | 0x40 | 0x800 | 0x00200000 | 0x10000;

}  // namespace

UDialogWriteBackNotice::UDialogWriteBackNotice(CApplicationBase* app, HINSTANCE instance, HWND parent)
    : UDialog(instance, parent), application(app)
{
    SetName("dialogwritebacknotice");
}

UDialogWriteBackNotice::~UDialogWriteBackNotice()
{
    ui::DeleteDialogControls(this, {writeAgainButton, closeButton, headlineLabel, messageLabel, fileList});
}

void UDialogWriteBackNotice::SetFiles(const std::vector<std::string>& paths, bool canWriteAgain)
{
    files = paths;
    writable = canWriteAgain;
}

void UDialogWriteBackNotice::End(INT_PTR result)
{
    ui::RemoveDialogControls(this, {writeAgainButton, closeButton, headlineLabel, messageLabel, fileList});
    Close(result);
}

bool UDialogWriteBackNotice::HandleMessage(int32_t code, BusWord, BusWord, BusWord word3)
{
    switch (code) {
    case bus::kColoursChanged:
        ui::RecolorDialogControls(this, {writeAgainButton, closeButton, headlineLabel, messageLabel});
        return false;
    case kWriteAgainButton:
        End(kWriteAgain);
        return true;
    case kCloseButton:
        End(0);
        return true;
    case kFileList:
        delete reinterpret_cast<CRootObject*>(word3);
        return true;
    default:
        return false;
    }
}

int32_t UDialogWriteBackNotice::OnEraseBackground(UINT, WPARAM wParam, LPARAM)
{
    ui::PaintSmallDialogBackground(this, reinterpret_cast<HDC>(wParam));
    return 1;
}

void UDialogWriteBackNotice::OnDestroy()
{
    ui::SaveDialogPosition(this, kLeftKey, kTopKey);
}

void UDialogWriteBackNotice::OnInitDialog(HWND window)
{
    UDialog::OnInitDialog(window);
    const int32_t w = kClientWidth;
    const int32_t h = ui::PlaceDialog(this, window, kLeftKey, kTopKey, w, kClientHeight, w, kClientHeight);
    headlineLabel = ui::AddDialogLabel(this, kHeadlineLabel, 49, 16, w - 98, 33, ui::LanguageText(274), "left", "top",
                                       false, ui::MakeHeadlineFont());
    messageLabel = ui::AddDialogLabel(this, kMessageLabel, 20, 70, w - 40, 40, ui::LanguageText(kTextIntro), "left",
                                      "top", true, nullptr);
    fileList = ui::AddDialogField(this, window, kFileList, 20, 116, w - 40, h - 116 - 60, 1 << 20, kListStyle);
    AddChild(fileList);
    std::string lines;
    for (const std::string& path : files)
        lines += (lines.empty() ? "" : "\r\n") + path;
    fileList->SetText(lines);
    writeAgainButton = ui::AddDialogButton(this, kWriteAgainButton, 20, h - 47, 180, 28, ui::LanguageText(kTextWriteAgain));
    if (!writable) {
        writeAgainButton->SetGreyed(true);
        writeAgainButton->Enable(false);
    }
    closeButton = ui::AddDialogButton(this, kCloseButton, w - 20 - 120, h - 47, 120, 28, ui::LanguageText(kTextClose));
}

void UDialogWriteBackNotice::TellOfUnfinished(CApplicationBase* app, HINSTANCE instance, HWND owner)
{
    CAppHost* host = CAppHost::From(app);
    const std::string folder = host ? host->GetUserDataFolder() : "";
    const CPendingWriteBacks::Unfinished unfinished = CPendingWriteBacks::Read(folder);
    if (unfinished.paths.empty()) {
        CPendingWriteBacks::Forget(folder);
        return;
    }
    INT_PTR answer = 0;
    {
        auto dialog = std::make_unique<UDialogWriteBackNotice>(app, instance, owner);
        dialog->SetFiles(unfinished.paths, unfinished.texts != nullptr);
        UDialog::SetCurrentDialog(dialog.get());
        if (g_controler)
            g_controler->AddListener(dialog.get());
        if (host)
            dialog->SetPrefs(host->GetPrefsStore());
        answer = dialog->Run(2000, true);
        if (g_controler)
            g_controler->RemoveListener(dialog.get());
    }
    if (answer != kWriteAgain || !unfinished.texts) {
        CPendingWriteBacks::Forget(folder);
        return;
    }
    // Written again as the first time: under a record of its own, which replaces this one.
    CMainCatalog* catalogue = host ? host->GetCatalogue() : nullptr;
    CPendingWriteBacks pending(folder, unfinished.paths, unfinished.texts.get());
    std::vector<std::pair<int64_t, std::string>> files;
    {
        CScopedConnection session(catalogue);
        for (const std::string& path : unfinished.paths)
            files.emplace_back(session.IsOpen() ? catalogue->QueryInt64("SELECT id FROM files WHERE filename=?", {path},
                                                                         session.get())
                                                      .value_or(0)
                                                : 0,
                               path);
    }
    const std::string failures = CMetadataFileWriter(catalogue).WriteAll(files, *unfinished.texts, pending);
    if (!failures.empty() && host)
        host->ShowAlert(new CStringObject((std::string(ui::LanguageText(kTextFailures)) + failures).c_str()));
}
