#include "app/UDialogInfo.h"

#include "core/ApplicationGlobals.h"
#include "core/BusCodes.h"
#include "core/CControler.h"
#include "core/CStringObject.h"
#include "ui/UInfoTextPanel.h"

UDialogInfo::UDialogInfo(HINSTANCE instance, HWND parent) : UDialogMessage(instance, parent) {}

// The panel is adopted: it leaves the bus (it ticks through it) and goes with the dialog.
UDialogInfo::~UDialogInfo() = default;

INT_PTR UDialogInfo::Run(int32_t templateId, bool modal)
{
    const INT_PTR result = UDialog::Run(templateId, modal);
    if (result == 0)
        return result;
    SetClientSize(600, 400);
    // The panel is the window's whole face: the message template's own text and OK button would
    // otherwise show through over it, the same text twice. Escape and the close box still close.
    for (const int item : {IDOK, int(kTextItem)})
        if (HWND child = GetDlgItem(hwnd, item))
            ShowWindow(child, SW_HIDE);
    Invalidate();
    panel = new UInfoTextPanel(this, kPanelId, 0, 0, 600, 400);
    if (panel->Create()) {
        panel->Show();
        panel->Subclass(panel);
        AdoptChild(panel);
        if (g_controler)
            g_controler->AddTimerClient(panel);
        panel->StartAnimation();
    } else {
        delete panel;   // a panel without its window shows nothing
        panel = nullptr;
    }
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    return result;
}

void UDialogInfo::SetText(std::string_view text)
{
    UDialogMessage::SetText(text);
    if (panel)
        panel->SetText(text);
}

void UDialogInfo::Focus()
{
    UDialog::Focus();
    if (panel)
        panel->Invalidate(false);
    Invalidate();
}

int32_t UDialogInfo::OnCommand(UINT, WPARAM wParam, LPARAM)
{
    // Escape and the close box close it (Return reaches the hidden OK button).
    if ((LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK) && g_controler)
        g_controler->Post(bus::kInfoClosed, 0, 0, 0);
    return 0;
}

void UDialogInfo::CloseAndRelease()
{
    UDialog::Close(0);
    DeleteChild(panel);
    panel = nullptr;
}
