// Icons behind icon handles: pictures from the program's resources or the system's theme.
#include "platform/Controls.h"

#include "platform/ControlsInternal.h"
#include "platform/GdiQt.h"
#include "platform/Kernel.h"
#include "platform/WindowInternal.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>

#include <map>
#include <mutex>

namespace {

// Gives pictures numeric icon handles and keeps them in one table until DestroyIcon. LoadIconA
// takes them from the theme or the resources, and keep stores them; iconImage looks them up again.
// The mutex guards table and counter and is not recursive, so a function holding it must not call
// another that locks it.
std::mutex g_iconMutex;
std::map<uintptr_t, QImage>& icons() {
    static auto* m = new std::map<uintptr_t, QImage>;
    return *m;
}
uintptr_t g_nextIcon = 0x50000;

HICON keep(const QImage& image) {
    // A failed load or an unknown handle thus ends as a null handle, not as an entry without a
    // picture.
    if (image.isNull()) return nullptr;
    std::lock_guard lock(g_iconMutex);
    uintptr_t h = g_nextIcon;
    // Handles are plain numbers, 0x50000, 0x50010 and so on; destroying one doesn't free its
    // number for reuse.
    g_nextIcon += 0x10;
    icons()[h] = image;
    return reinterpret_cast<HICON>(h);
}

QImage resourceImage(HINSTANCE instance, LPCSTR name, LPCSTR type) {
    HRSRC found = FindResourceA(instance, name, type);
    if (!found) return {};
    HGLOBAL data = LoadResource(instance, found);
    const void* bytes = data ? LockResource(data) : nullptr;
    DWORD size = SizeofResource(instance, found);
    if (!bytes || size == 0) return {};
    return platform::DecodeEmbeddedPicture(static_cast<const uint8_t*>(bytes), size);
}

}  // namespace

QImage platform::controls::iconImage(HICON icon) {
    std::lock_guard lock(g_iconMutex);
    auto it = icons().find(reinterpret_cast<uintptr_t>(icon));
    // Returns an image by value, which stays valid if the icon is destroyed afterwards.
    return it == icons().end() ? QImage() : it->second;
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    if (!name) return nullptr;
    uintptr_t number = IS_INTRESOURCE(name) ? reinterpret_cast<uintptr_t>(name) : 0;
    if (!instance && number >= 32512 && number <= 32517) {
        // The style used below needs the Qt application to exist.
        platform::detail::ensureGui();
        QStyle::StandardPixmap which;
        switch (number) {
        case 32513: which = QStyle::SP_MessageBoxCritical; break;
        case 32514: which = QStyle::SP_MessageBoxQuestion; break;
        case 32515: which = QStyle::SP_MessageBoxWarning; break;
        case 32516: which = QStyle::SP_MessageBoxInformation; break;
        default: which = QStyle::SP_DesktopIcon; break;
        }
        return keep(QApplication::style()->standardIcon(which).pixmap(32, 32).toImage());
    }
    QImage image = resourceImage(instance, name, RT_GROUP_ICON);
    // Falls back to a single icon when the group gives no picture.
    if (image.isNull()) image = resourceImage(instance, name, RT_ICON);
    return keep(image);
}

HICON CopyIcon(HICON icon) { return keep(platform::controls::iconImage(icon)); }

BOOL DestroyIcon(HICON icon) {
    std::lock_guard lock(g_iconMutex);
    return icons().erase(reinterpret_cast<uintptr_t>(icon)) ? TRUE : FALSE;
}
