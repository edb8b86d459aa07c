#include "export/dialogs/UDialogRearrangeFolder.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "catalogue/CatalogTreeNode.h"
#include "ui/host/CImportHost.h"
#include "core/CBoundedCounter.h"
#include "core/CStringObject.h"
#include "ui/CGdiFont.h"
#include "ui/UButton.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialogControls.h"
#include "ui/ULabel.h"

#include <cstdio>

namespace
{
UBatchDialog::Frame MakeFrame()
{
    UBatchDialog::Frame frame =
        UBatchDialog::ShortForm("dialogrearrangefolder", "dlgrearrangefolder", UDialogRearrangeFolder::kStart,
                                UDialogRearrangeFolder::kClose, UDialogRearrangeFolder::kEnded);
    frame.defaultLeft = 40;
    frame.defaultTop = 40;
    // The close button cancels a running change.
    frame.stoppable = true;
    return frame;
}

std::string Formatted(int32_t textId, const std::string& value)
{
    const char* format = ui::LanguageText(textId);
    if (!format || !*format)
        return value;
    const int size = std::snprintf(nullptr, 0, format, value.c_str());
    if (size < 0)
        return value;
    std::string text(size_t(size) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, value.c_str());
    text.resize(size_t(size));
    return text;
}
}  // namespace

UDialogRearrangeFolder::UDialogRearrangeFolder(CImportHost* application, HINSTANCE instance, HWND parent)
    : UBatchDialog(application, instance, parent, MakeFrame()), cancel(std::make_unique<CBoundedCounter>(0))
{
}

UDialogRearrangeFolder::~UDialogRearrangeFolder()
{
    // The worker reads the cancel counter: it ends before the counter goes.
    Kill(INFINITE);
}

void UDialogRearrangeFolder::SetTarget(const CatalogTreeNode* node, const char* root)
{
    medium = node;
    newRoot = root ? std::string(root).substr(0, 1023) : std::string();
}

std::string UDialogRearrangeFolder::RootWithSeparator(const char* root)
{
    std::string text = root ? root : "";
    if (text.empty() || text.back() != '/')
        text += '/';
    return text;
}

void UDialogRearrangeFolder::BuildControls(int32_t, int32_t h)
{
    titleLabel = ui::AddDialogLabel(this, kTitle, 10, 21, 390, 26, ui::LanguageText(1132), "center", "top", false,
                                    ui::MakeHeadlineFont());
    Adopt(titleLabel);
    // The roots are wrapped whole, however deep they lie: the dialog grows by the lines they need.
    const std::string oldRoot = medium ? medium->name : "";
    ULabel* source = ui::AddDialogLabel(this, kOldRootLabel, 48, 89, 314, 22, Formatted(1130, oldRoot).c_str(), "left",
                                        "top", true, new CGdiFont(14, "Arial", false));
    Adopt(source);
    const int32_t below = ui::GrowForWrappedLabel(this, source, h);
    ULabel* target = ui::AddDialogLabel(this, kNewRootLabel, 48, 121 + below, 314, 22, Formatted(1131, newRoot).c_str(),
                                        "left", "top", true, new CGdiFont(14, "Arial", false));
    target->SetTextColor(ui::ThemeHighlightColor());
    Adopt(target);
    const int32_t further = below + ui::GrowForWrappedLabel(this, target, h);
    AddProgressBar(kProgressBar, 48, 157 + further, 314, 6);
    UButton* start = AddStartButton(48, h - 40, 150, 28, ui::LanguageText(1133));
    start->SetTextColor(ui::ThemeHighlightColor());
    AddCloseButton(275, h - 40, 87, 28, ui::LanguageText(188));
}

bool UDialogRearrangeFolder::BeforeStart()
{
    cancel->Set(0);
    return medium != nullptr && !newRoot.empty();
}

int32_t UDialogRearrangeFolder::RunWorker()
{
    CMainCatalog* catalogue = application ? application->GetCatalogue() : nullptr;
    if (!catalogue)
        return 1;
    CScopedConnection connection(catalogue, true);
    if (!connection)
        return connection.OpenResult();
    const int rc = catalogue->ChangeMediumPath(connection.get(), medium,
                                               new CStringObject(RootWithSeparator(newRoot.c_str()).c_str()),
                                               Progress(), cancel.get(), true);
    // A cancelled or failed change leaves the catalogue as it was.
    if (cancel->Get() != 0 || StopRequested() || rc != 0)
        connection.RollBack();
    const int closed = connection.Close();
    // A failed change is the dialog's result, so that it is not taken for a success.
    if (rc > 0)
        return rc;
    return cancel->Get() == 0 && closed != 0 ? closed : 0;
}

bool UDialogRearrangeFolder::HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3)
{
    // While the change runs the close button cancels it: the catalogue checks the counter
    // before each item.
    if (code == kClose && IsRunning())
        cancel->Set(1);
    return UBatchDialog::HandleMessage(code, word1, word2, word3);
}

void UDialogRearrangeFolder::AfterRun(int32_t result, bool stopped)
{
    // A cancelled change has been rolled back; the dialog closes by itself as after a run.
    if (stopped)
        Close(result);
}

void UDialogRearrangeFolder::Recolor()
{
    if (titleLabel)
        titleLabel->SetBackgroundColor(ui::ThemeColor(1));
}
