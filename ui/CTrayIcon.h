// The notification-area icon of a window: added with its tooltip, removed again on request.
// Mouse events on it reach the owner window as the callback message.
#pragma once

#include "core/CRootObject.h"
#include "platform/Controls.h"
#include "platform/Shell.h"

class CStringObject;

class CTrayIcon : public CRootObject
{
public:
    // Takes over the tooltip (may be null). The icon is not added yet.
    CTrayIcon(HWND owner, UINT iconId, UINT callbackMessage, HICON icon, CStringObject* tooltip);
    CTrayIcon(const CTrayIcon&) = delete;
    CTrayIcon& operator=(const CTrayIcon&) = delete;
    // Removes the icon from the tray (when it is there) and deletes the tooltip.
    ~CTrayIcon() override;

    // The shell keeps its own copy of the icon: the handle is destroyed here.
    virtual bool Add();
    // False when the icon was never added.
    virtual bool Remove();

    bool IsAdded() const { return added; }

protected:
    HWND owner;
    bool added = false;
    UINT iconId;
    UINT callbackMessage;
    HICON icon;
    CStringObject* tooltip;
};
