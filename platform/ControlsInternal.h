// What the system classes of the controls half share. Not for use above platform/.
#pragma once

#include "platform/Controls.h"
#include "platform/Gdi.h"

#include <QColor>
#include <QImage>

#include <map>
#include <memory>
#include <mutex>

namespace platform::controls {

void registerButtonClass();
void registerEditClass();
void registerStaticClass();
void registerTooltipClass();
void registerToolbarClasses();

// WM_COMMAND with the control's id and the notification code, sent to its parent.
void notifyParent(HWND hwnd, WORD code);

// Colours a control asks its parent for (WM_CTLCOLOREDIT, WM_CTLCOLORSTATIC, ...): the text
// and background colours the parent set on a device context, and the brush it returned.
struct ControlColors {
    COLORREF text = 0;
    COLORREF background = 0xFFFFFF;
    HBRUSH brush = nullptr;
    bool hasBrushColor = false;
    COLORREF brushColor = 0;
};
ControlColors askParentColors(HWND hwnd, UINT msg, HDC hdc);

// The picture of an icon handle (null for an unknown handle).
QImage iconImage(HICON icon);

inline QColor toQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Per-window state of a system class, kept by handle and dropped at WM_NCDESTROY.
template <class T>
class StateTable {
public:
    std::shared_ptr<T> get(HWND hwnd) {
        std::lock_guard lock(mutex_);
        auto it = map_.find(hwnd);
        if (it != map_.end()) return it->second;
        auto s = std::make_shared<T>();
        map_[hwnd] = s;
        return s;
    }
    void drop(HWND hwnd) {
        std::lock_guard lock(mutex_);
        map_.erase(hwnd);
    }
    std::mutex& mutex() { return mutex_; }

private:
    std::mutex mutex_;
    std::map<HWND, std::shared_ptr<T>> map_;
};

}  // namespace platform::controls
