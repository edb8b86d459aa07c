/*
 * Carries out the commands of the main menu and of the tray icon's menu. OnCommand looks a command
 * up in a table first and posts its bus code, which HandleMessage answers with a dialog later;
 * commands outside the table are handled in the switch. OnOtherMessage opens the tray menu and
 * shows or hides the main window.
 */
#include "app/CTovixApp.h"

#include "app/CAppTrayIcon.h"
#include "core/BusCodes.h"
#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "core/CStringObject.h"
#include "platform/Windows.h"
#include "ui/CPopupMenu.h"
#include "ui/CPrinter.h"
#include "ui/UControlHelpers.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr int32_t kTrayShowText = 515;
constexpr int32_t kTrayHideText = 516;
constexpr int32_t kTrayCancelText = 26;
constexpr int32_t kCloseCommand = 40000;
constexpr int32_t kInfoCommand = 40001;
constexpr int32_t kManualCommand = 40011;
constexpr int32_t kPageSetupCommand = 40016;
constexpr int32_t kIgnoredCommand = 20003;
constexpr int32_t kManualMissingText = 1974;   // "%s" the manual's path
constexpr int32_t kManualNotShownText = 2161;  // no program shows PDF files; "%s" the manual's path
// Menu commands that post a bus code (values 0, 0, no object).
constexpr struct {
    int32_t command;
    int32_t code;
} kPostingCommands[] = {{40008, bus::kSettings},        {40024, bus::kEmail},
                        {40025, bus::kEmailAccounts},   {40026, bus::kStoredPreviews},
                        {40027, bus::kExternalPrograms}, {40028, bus::kXmpIptcPresets},
                        {40012, bus::kOnlineUpdate}};

}  // namespace

LRESULT CTovixApp::OnCommand(HWND, UINT, WPARAM wParam, LPARAM)
{
    // The high word tells a menu (0) from a keyboard shortcut (1). For 40008 by shortcut wParam is
    // 0x19C48, and the low word 0x9C48 is 40008 again.
    const int32_t command = LOWORD(wParam);
    for (const auto& entry : kPostingCommands)
        if (entry.command == command) {
            if (g_controler)
                g_controler->Post(entry.code, 0, 0, 0);
            return 1;
        }
    switch (command) {
    case kCloseCommand:
        // A running job stops the close here, with the warning requested by true.
        if (!IsBusy(true) && mainWindow)
            PostMessageA(mainWindow, WM_CLOSE, 0, 0);
        return 0;
    case kInfoCommand:
        ShowInfo();
        return 1;
    case kManualCommand: {
        // Joined without a separator, so the program folder has to end with one.
        const std::string manual = std::string(GetProgramFolder()) + "Manual Tovix.pdf";
        // Where the manual cannot be shown, nothing at all would happen: say where it is.
        const auto sayWhere = [&](int32_t textId) {
            std::string text = ui::LanguageText(textId);
            // Replaced by hand, so other percent signs in a translation do no harm, and a text
            // without %s is shown as it is.
            if (const size_t at = text.find("%s"); at != std::string::npos)
                text.replace(at, 2, manual);
            ShowAlert(new CStringObject(text.c_str()));
        };
        std::error_code error;
        // The file is checked first because HasProgramFor fails for a missing one too, which would
        // bring up the wrong text. ShellOpen is tried only if a program was found.
        if (!std::filesystem::is_regular_file(manual, error))
            sayWhere(kManualMissingText);
        else if (!HasProgramFor(manual.c_str()) || ShellOpen(manual.c_str()) <= 32)
            sayWhere(kManualNotShownText);
        return 1;
    }
    case kPageSetupCommand:
        if (printer)
            printer->PageSetup(mainWindow);
        return 1;
    case kIgnoredCommand:
        return 1;
    default:
        return 0;
    }
}

LRESULT CTovixApp::OnOtherMessage(HWND, UINT msg, WPARAM, LPARAM lParam)
{
    // The tray icon reports the mouse event in lParam; the menu opens on release of the left
    // button, and other events are ignored.
    if (msg != CAppTrayIcon::kCallbackMessage || lParam != WM_LBUTTONUP)
        return 0;
    CPopupMenu menu(mainWindow, false);
    POINT cursor{};
    GetCursorPos(&cursor);
    if (menu.Create()) {
        const struct {
            int32_t id;
            int32_t text;
        } items[] = {{kTrayShow, kTrayShowText}, {kTrayHide, kTrayHideText}, {kTrayCancel, kTrayCancelText}};
        for (const auto& item : items) {
            CStringObject text(ui::LanguageText(item.text));
            menu.AddItem(item.id, &text, false, false, false);
        }
        // Cancel, or a menu closed without a choice, falls to the default and changes nothing.
        switch (menu.Track(cursor.x, cursor.y)) {
        case kTrayShow:
            ShowWindow(mainWindow, SW_SHOW);
            ShowWindow(mainWindow, SW_MAXIMIZE);
            SetForegroundWindow(mainWindow);
            break;
        case kTrayHide:
            // Minimised first, then hidden, which also removes the window's button from the
            // taskbar; the tray menu's show command brings it back maximised.
            ShowWindow(mainWindow, SW_SHOWMINIMIZED);
            ShowWindow(mainWindow, SW_HIDE);
            break;
        default:
            break;
        }
    }
    return 0;
}
