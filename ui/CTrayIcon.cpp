/*
 * Puts one icon into the notification area and takes it out again. The added flag links the two
 * steps, so the destructor can call Remove whether or not the icon is still there.
 */
#include "ui/CTrayIcon.h"

#include "core/CStringObject.h"

#include <cstdio>

CTrayIcon::CTrayIcon(HWND owner, UINT iconId, UINT callbackMessage, HICON icon, CStringObject* tooltip)
    : owner(owner), iconId(iconId), callbackMessage(callbackMessage), icon(icon), tooltip(tooltip)
{
}

CTrayIcon::~CTrayIcon()
{
    CTrayIcon::Remove();
    delete tooltip;
}

bool CTrayIcon::Add()
{
    NOTIFYICONDATAA data{};
    data.cbSize = sizeof data;
    data.hWnd = owner;
    data.uID = iconId;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = callbackMessage;
    data.hIcon = icon;
    // At most 127 characters and the NUL.
    std::snprintf(data.szTip, sizeof data.szTip, "%s", tooltip && tooltip->CStr() ? tooltip->CStr() : "");
    Shell_NotifyIconA(NIM_ADD, &data);
    if (icon) DestroyIcon(icon);
    // Cleared so that a second Add does not destroy the same handle again.
    icon = nullptr;
    added = true;
    return true;
}

bool CTrayIcon::Remove()
{
    if (!added) return false;
    NOTIFYICONDATAA data{};
    data.cbSize = sizeof data;
    data.hWnd = owner;
    // The shell finds the icon by window and id, so both must equal those given in Add.
    data.uID = iconId;
    Shell_NotifyIconA(NIM_DELETE, &data);
    added = false;
    return true;
}
