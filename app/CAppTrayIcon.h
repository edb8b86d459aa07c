// The main window's icon in the notification area (icon id 12005, callback message 13030,
// tip "Tovix <version>"). Its mouse events reach the main window procedure as the callback
// message, which opens the tray menu.
#pragma once

#include "ui/CTrayIcon.h"

class CAppTrayIcon : public CTrayIcon
{
public:
    static constexpr UINT kIconId = 12005;
    static constexpr UINT kCallbackMessage = 13030;

    // Takes the tip text over.
    CAppTrayIcon(HWND owner, UINT iconId, UINT callbackMessage, HICON icon, CStringObject* tip)
        : CTrayIcon(owner, iconId, callbackMessage, icon, tip)
    {
    }
};
