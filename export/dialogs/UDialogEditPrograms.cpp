/*
 * Lets the user assign a program to each extension in the application's registry and saves the
 * choices as preferences on confirmation. BuildControls places the editor on the inner window of a
 * panel and gives a scroll bar the part of the editor that does not fit. The bar's position
 * messages come back through HandleMessage, which shifts that inner window. The registry's entries
 * are shared by both ends: the editor builds its rows from them, and Confirm has the editor write
 * the fields back before it saves them.
 */
#include "export/dialogs/UDialogEditPrograms.h"

#include "ui/host/CImportHost.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CPrefsStore.h"
#include "export/dialogs/CEditProgramList.h"
#include "export/dialogs/UEditProgramPanel.h"
#include "ui/UButton.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialogControls.h"
#include "ui/ULabel.h"
#include "ui/UPanel.h"
#include "ui/UScrollBar.h"

#include <algorithm>

namespace
{
constexpr int32_t kClientWidth = 700;
constexpr int32_t kClientHeight = 600;

UBatchDialog::Frame MakeFrame()
{
    UBatchDialog::Frame frame = UBatchDialog::ShortForm("dialogeditprograms", "dlgeditprograms",
                                                        UDialogEditPrograms::kOk, UDialogEditPrograms::kCancel,
                                                        UDialogEditPrograms::kUnused);
    frame.defaultLeft = 40;
    frame.defaultTop = 40;
    frame.designWidth = kClientWidth;
    frame.designHeight = kClientHeight;
    frame.clientWidth = kClientWidth;
    frame.clientHeight = kClientHeight;
    return frame;
}
}  // namespace

// Without an application the registry stays null; the dialog then opens with no rows and Confirm
// has nothing to save.
UDialogEditPrograms::UDialogEditPrograms(CImportHost* application, HINSTANCE instance, HWND parent)
    : UBatchDialog(application, instance, parent, MakeFrame()),
      registry(application ? application->GetExternalPrograms() : nullptr)
{
}

// The list panel, its scroll bar and the editor on the panel's inner window are adopted: the
// dialog deletes them (the editor with the panel).
UDialogEditPrograms::~UDialogEditPrograms() = default;

void UDialogEditPrograms::BuildControls(int32_t w, int32_t h)
{
    titleLabel = ui::AddDialogLabel(this, kTitle, 10, 21, w - 20, 26, ui::LanguageText(kTitleText), "center", "top", false,
                                    ui::MakeHeadlineFont());
    Adopt(titleLabel);

    const int32_t listHeight = h - 140;
    const int32_t rows = registry ? int32_t(registry->GetEntries().size()) : 0;
    // Worked out before any window is made, because the panel's scrollable area, the editor and
    // the scroll range must all use the same height.
    const int32_t editorHeight = UEditProgramPanel::HeightForRows(rows);

    listPanel = new UPanel(GetInstance(), GetHwnd(), kListPanel, 1, 77, w - 8, listHeight, 0, true);
    listPanel->SetBackgroundColor(0x414141);
    listPanel->Subclass(listPanel);
    listPanel->SetClientSize(w - 8, editorHeight);
    AdoptChild(listPanel);
    listPanel->Show();

    UControl* inner = listPanel->GetClientWindow();
    editor = new UEditProgramPanel(GetInstance(), listPanel->GetClientHandle(), kEditor, 0, 0, w, editorHeight);
    editor->Subclass(editor);
    if (inner)
        inner->AdoptChild(editor);
    editor->Show();

    scrollBar = new UScrollBar(GetInstance(), GetHwnd(), kScrollBar, w - 7, 77, 6, listHeight, UScrollBar::kVertical, 0);
    scrollBar->Subclass(scrollBar);
    scrollBar->SetListener(this);
    // The range covers every row, however many extensions the registry lists.
    scrollBar->GetPosition()->SetUpper(std::max(0, editorHeight - listHeight));
    // With h = 600 and ten rows, the list is 460 high and the editor 1100, so the position runs
    // from 0 to 640 and a page is 460 of 1100.
    scrollBar->GetPage()->SetUpper(editorHeight);
    scrollBar->SetPage(listHeight);
    scrollBar->SetWheelStep(50);
    AdoptChild(scrollBar);
    scrollBar->Show();
    editor->SetScrollBar(scrollBar);
    editor->SetEntries(registry ? &registry->GetEntries() : nullptr);

    AddStartButton(w / 2 - 38, h - 46, 76, 28, ui::LanguageText(12));
    AddCloseButton(w - 111, h - 46, 87, 28, ui::LanguageText(26));
}

void UDialogEditPrograms::Confirm()
{
    // The fields must reach the entries before the loop reads them; otherwise text typed without
    // Enter would be lost.
    if (editor)
        editor->CommitEdits();
    CPrefsStore* prefs = application ? application->GetPrefsStore() : nullptr;
    if (prefs && registry)
        for (const CEditProgramList::Entry& entry : registry->GetEntries())
            prefs->SetString(CEditProgramList::PrefsKey(entry.extension).c_str(), entry.program.c_str(), nullptr);
    Close(1);
}

bool UDialogEditPrograms::HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3)
{
    // The sender in word3 is compared as well, so position messages from another bar go on to the
    // base class. A position of 100 moves the inner window to -100, which shows the rows further
    // down.
    if (code == UScrollBar::kPositionChanged && word3 == reinterpret_cast<BusWord>(scrollBar)) {
        if (listPanel) {
            listPanel->MoveClient(0, -int32_t(word2));
            listPanel->InvalidateAll();
            listPanel->Update();
        }
        return true;
    }
    // Taken before the base class sees it, so OK saves and closes here and the message goes no
    // further.
    if (code == kOk) {
        Confirm();
        return true;
    }
    return UBatchDialog::HandleMessage(code, word1, word2, word3);
}

void UDialogEditPrograms::Recolor()
{
    if (titleLabel)
        titleLabel->SetBackgroundColor(ui::ThemeColor(1));
}
