// Menus: menu handles with their items, the window's menu bar (a QMenuBar) and popup menus
// tracked through QMenu. Owner-drawn items are measured and drawn by the owner window
// through WM_MEASUREITEM and WM_DRAWITEM, into an image that the Qt menu shows.
#include "platform/Controls.h"

#include "platform/ControlsInternal.h"
#include "platform/GdiQt.h"
#include "platform/HostWidget.h"
#include "platform/WindowInternal.h"

#include <QEnterEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QWidgetAction>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// One entry of a menu. A non-null submenu makes it a drop-down, which lookups by command descend
// into instead of comparing its id. For owner-drawn entries, data is the owner's own value, handed
// back in WM_MEASUREITEM and WM_DRAWITEM.
struct MenuItem {
    UINT type = MFT_STRING;  // MFT_ bits
    UINT state = 0;          // MFS_ bits
    UINT id = 0;
    HMENU submenu = nullptr;
    std::string text;
    ULONG_PTR data = 0;
};

// The state behind a menu handle. SetMenu sets window when it attaches the menu and clears it when
// another replaces it; refreshBarOf uses it to find the bar to rebuild.
struct Menu {
    bool popup = false;
    std::vector<MenuItem> items;
    HWND window = nullptr;  // the window whose menu bar it is
};

// Guards the menus, their items and g_menuBars. It is recursive because locate and SetMenu call
// findMenu, which locks again, while it is already held.
std::recursive_mutex g_menuMutex;
// Shared ownership lets a caller that got its Menu from findMenu go on using it after destroyMenu
// has taken the handle out of the map.
std::map<uintptr_t, std::shared_ptr<Menu>> g_menus;
// Handles are numbers, not pointers: 0x30000, then 0x30010 and so on. They are not reused, so a
// stale handle finds no entry instead of another menu.
uintptr_t g_nextMenu = 0x30000;
std::map<HWND, HMENU> g_menuBars;
// Used on the GUI thread alone, hence without the mutex. The QPointer turns null when Qt deletes a
// bar together with its parent, and buildBar then makes a new one.
std::map<HWND, QPointer<QMenuBar>> g_barWidgets;
std::atomic<platform::MenuAnswer> g_menuAnswer{nullptr};

std::shared_ptr<Menu> findMenu(HMENU menu) {
    std::lock_guard lock(g_menuMutex);
    auto it = g_menus.find(reinterpret_cast<uintptr_t>(menu));
    return it == g_menus.end() ? nullptr : it->second;
}

HMENU newMenu(bool popup) {
    std::lock_guard lock(g_menuMutex);
    auto m = std::make_shared<Menu>();
    m->popup = popup;
    uintptr_t h = g_nextMenu;
    g_nextMenu += 0x10;
    g_menus[h] = m;
    return reinterpret_cast<HMENU>(h);
}

// The item an item argument names: by position, or by command anywhere in the menu's tree.
// Returns the menu that holds it and its index there (g_menuMutex held).
bool locate(HMENU menu, UINT item, bool byPosition, std::shared_ptr<Menu>* holder, size_t* index, int depth = 0) {
    // Nothing stops a menu from being appended to itself or to one of its descendants, so the
    // depth limit is what ends the recursion in such a cycle.
    auto m = findMenu(menu);
    if (!m || depth > 16) return false;
    if (byPosition) {
        if (item >= m->items.size()) return false;
        *holder = m;
        *index = item;
        return true;
    }
    for (size_t i = 0; i < m->items.size(); ++i) {
        const MenuItem& it = m->items[i];
        // The search is depth-first in item order, so with a duplicate id the first one met wins.
        // Drop-downs and separators do not match by command, which keeps a separator's default id
        // of 0 from being found.
        if (it.submenu && locate(it.submenu, item, false, holder, index, depth + 1)) return true;
        if (!it.submenu && it.id == item && !(it.type & MFT_SEPARATOR)) {
            *holder = m;
            *index = i;
            return true;
        }
    }
    return false;
}

void refreshBarOf(const std::shared_ptr<Menu>& m);
void refreshBar(HWND hwnd);

// ---- Qt menus ----------------------------------------------------------------------------------

QString menuText(const std::string& text) {
    // '&' marks the mnemonic in both; a tab separates the accelerator text.
    QString t = QString::fromUtf8(text.c_str());
    return t;
}

// Draws one owner-drawn item through its owner's WM_DRAWITEM into an image.
QImage drawOwnerItem(HWND owner, HMENU menu, const MenuItem& item, QSize size, bool selected) {
    // At least one pixel each way, because an empty QImage could not be filled or drawn on. An
    // owner that measures an item as 0 by 0 still gets a valid surface.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(platform::controls::toQColor(GetSysColor(COLOR_MENU)));
    HBITMAP bitmap = platform::BitmapFromImage(image, false);
    HDC dc = CreateCompatibleDC(nullptr);
    if (!bitmap || !dc) {
        // Either of the two may have been created, so each is released separately. The caller then
        // gets the plain menu-coloured image.
        if (bitmap) DeleteObject(bitmap);
        if (dc) DeleteDC(dc);
        return image;
    }
    HGDIOBJ old = SelectObject(dc, bitmap);
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_MENU;
    dis.itemID = item.id;
    dis.itemAction = ODA_DRAWENTIRE;
    if (selected) dis.itemState |= ODS_SELECTED;
    if (item.state & MFS_GRAYED) dis.itemState |= ODS_GRAYED | ODS_DISABLED;
    if (item.state & MFS_CHECKED) dis.itemState |= ODS_CHECKED;
    // For menus, WM_DRAWITEM carries the menu handle in the field that holds a window for other
    // controls.
    dis.hwndItem = reinterpret_cast<HWND>(menu);
    dis.hDC = dc;
    dis.rcItem = RECT{0, 0, size.width(), size.height()};
    dis.itemData = item.data;
    SendMessageA(owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
    // The bitmap has to leave the device context before it is deleted. The owner's drawing is in
    // the bitmap, so the image is read back from it before both are released.
    SelectObject(dc, old);
    image = platform::ImageFromBitmap(bitmap);
    DeleteDC(dc);
    DeleteObject(bitmap);
    return image;
}

QSize measureOwnerItem(HWND owner, const MenuItem& item) {
    MEASUREITEMSTRUCT mis{};
    mis.CtlType = ODT_MENU;
    mis.itemID = item.id;
    mis.itemData = item.data;
    SendMessageA(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
    // The caps are applied while the values are still unsigned, so a huge width becomes 4096 and
    // not a negative int. Fields the owner leaves alone stay 0 from the initialiser.
    return QSize(int(std::min<UINT>(mis.itemWidth, 4096)), int(std::min<UINT>(mis.itemHeight, 1024)));
}

// The widget of an owner-drawn item: the owner paints it, selected while the mouse is over it.
class OwnerDrawnItem : public QWidget {
public:
    OwnerDrawnItem(HWND owner, HMENU menu, MenuItem item, QSize size, QWidgetAction* action)
        : owner_(owner), menu_(menu), item_(std::move(item)), size_(size), action_(action) {
        setFixedSize(size.expandedTo(QSize(1, 1)));
        // Without tracking, a widget receives move events only while a button is down.
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Each repaint asks the owner again with the current hot_ value, so enterEvent and
        // leaveEvent need only flip the flag and call update().
        painter.drawImage(0, 0, drawOwnerItem(owner_, menu_, item_, size_, hot_));
    }
    void enterEvent(QEnterEvent*) override {
        hot_ = true;
        update();
    }
    void leaveEvent(QEvent*) override {
        hot_ = false;
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // The widget covers its action and receives the click itself, so it has to trigger the
        // action by hand. action_ is a QPointer because the widget does not own the action, and a
        // null one ends the click here.
        if (e->button() != Qt::LeftButton || !action_ || !action_->isEnabled()) return;
        action_->trigger();
        // The parents of a nested drop-down lead through the menus that opened it, so the walk
        // closes the whole chain and not just the innermost menu.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* menu = qobject_cast<QMenu*>(w)) menu->close();
    }

private:
    HWND owner_;
    HMENU menu_;
    MenuItem item_;
    QSize size_;
    bool hot_ = false;
    QPointer<QWidgetAction> action_;
};

// Fills a Qt menu from a menu handle; every command action carries its id.
void fillQtMenu(QMenu* target, HMENU menu, HWND owner, int depth = 0) {
    auto m = findMenu(menu);
    if (!m || depth > 16) return;
    std::vector<MenuItem> items;
    {
        // Works on a copy so that the mutex is free while the owner measures items. Holding it
        // through SendMessageA would stall other threads' menu calls, and a handler that edits
        // this menu would change the vector under the loop.
        std::lock_guard lock(g_menuMutex);
        items = m->items;
    }
    // As in a Windows menu, every owner-drawn entry spans the menu's whole width (its widest
    // entry's), and the menu around the entries is the menu colour the owner fills them with.
    std::vector<QSize> sizes(items.size());
    int widest = 0;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].type & MFT_OWNERDRAW) {
            // A first pass measures all owner-drawn entries, since the common width is known only
            // at the end: widths 80 and 120 give both entries 120, each with its own height. Zero
            // means there are none and leaves the palette as it was.
            sizes[i] = measureOwnerItem(owner, items[i]);
            widest = std::max(widest, sizes[i].width());
        }
    if (widest > 0) {
        QPalette palette = target->palette();
        const QColor menuColour = platform::controls::toQColor(GetSysColor(COLOR_MENU));
        palette.setColor(QPalette::Window, menuColour);
        palette.setColor(QPalette::Base, menuColour);
        target->setPalette(palette);
    }
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuItem& item = items[i];
        bool enabled = !(item.state & MFS_GRAYED);
        if (item.type & MFT_OWNERDRAW) {
            auto* action = new QWidgetAction(target);
            // The id travels in the action's data, where trackOnGui and the menu bar's triggered
            // handler read it back.
            action->setData(QVariant::fromValue(uint(item.id)));
            action->setEnabled(enabled);
            const QSize size(widest, sizes[i].height());
            action->setDefaultWidget(new OwnerDrawnItem(owner, menu, item, size, action));
            target->addAction(action);
            continue;
        }
        // Tested after MFT_OWNERDRAW, so a separator that is also owner-drawn is painted by its
        // owner and does not become a Qt separator.
        if (item.type & MFT_SEPARATOR) {
            target->addSeparator();
            continue;
        }
        if (item.type & (MFT_MENUBARBREAK | MFT_MENUBREAK)) {
            // Qt menus have no columns of their own: a column break shows as a separator line.
            target->addSeparator();
            // An entry without text of its own was there just for the break, so the separator line
            // replaces it. One with text follows the line as a normal entry.
            if (item.text.empty() || item.text == "-") continue;
        }
        if (item.submenu) {
            QMenu* sub = target->addMenu(menuText(item.text));
            sub->setEnabled(enabled);
            // Nested menus are filled at once, not when they open. No id is attached to the
            // drop-down's own action, so its data stays invalid and it cannot be taken for a
            // command.
            fillQtMenu(sub, item.submenu, owner, depth + 1);
            continue;
        }
        QAction* action = target->addAction(menuText(item.text));
        action->setData(QVariant::fromValue(uint(item.id)));
        action->setEnabled(enabled);
        if (item.state & MFS_CHECKED) {
            action->setCheckable(true);
            action->setChecked(true);
        }
    }
}

// An id the menu offers as an enabled command (the answer hook may name anything).
bool offersCommand(HMENU menu, UINT id) {
    // Held until the state is read, because locate expects the mutex and the index is valid only
    // as long as nobody edits the menu.
    std::lock_guard lock(g_menuMutex);
    std::shared_ptr<Menu> holder;
    size_t index;
    if (!locate(menu, id, false, &holder, &index)) return false;
    return !(holder->items[index].state & MFS_GRAYED);
}

// Each owner-drawn item of the tree, drawn once as the menu would show it.
void drawAllOwnerItems(HMENU menu, HWND owner, int depth = 0) {
    auto m = findMenu(menu);
    if (!m || depth > 16) return;
    std::vector<MenuItem> items;
    {
        std::lock_guard lock(g_menuMutex);
        items = m->items;
    }
    for (const MenuItem& item : items) {
        if (item.type & MFT_OWNERDRAW) drawOwnerItem(owner, menu, item, measureOwnerItem(owner, item), false);
        if (item.submenu) drawAllOwnerItems(item.submenu, owner, depth + 1);
    }
}

UINT trackOnGui(HMENU menu, UINT flags, int x, int y, HWND owner) {
    // Sent before any item is read, so changes the owner makes to the menu in its handler show up
    // in this popup.
    if (!(flags & TPM_NONOTIFY) && owner) SendMessageA(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
    if (platform::MenuAnswer answer = g_menuAnswer.load()) {
        // With an answer hook no QMenu appears, but the owner still gets its WM_MEASUREITEM and
        // WM_DRAWITEM messages for the whole tree. The hook's id counts only if the menu offers it
        // enabled; otherwise the result is 0, as for a dismissed menu.
        drawAllOwnerItems(menu, owner);
        UINT id = answer(menu);
        return id && offersCommand(menu, id) ? id : 0;
    }
    QMenu qmenu(owner ? static_cast<QWidget*>(platform::WindowHostWidget(owner)) : nullptr);
    fillQtMenu(&qmenu, menu, owner);
    // The menu must be filled before its size is known, and alignment shifts the given point by
    // that size. For x = 500 and a width of 200, right alignment starts at 300 and centre
    // alignment at 400.
    QSize size = qmenu.sizeHint();
    QPoint at(x, y);
    if (flags & TPM_RIGHTALIGN) at.rx() -= size.width();
    else if (flags & TPM_CENTERALIGN) at.rx() -= size.width() / 2;
    if (flags & TPM_BOTTOMALIGN) at.ry() -= size.height();
    else if (flags & TPM_VCENTERALIGN) at.ry() -= size.height() / 2;
    QAction* chosen = qmenu.exec(at);
    // exec gives null when the menu is dismissed, which becomes 0. An entry with id 0 therefore
    // looks the same as no choice.
    return chosen ? chosen->data().toUInt() : 0;
}

// ---- Menu bar ----------------------------------------------------------------------------------

void buildBar(HWND hwnd) {
    // Rebuilds the window's bar from the current menu; refreshBar makes sure this runs on the GUI
    // thread. The window's menu is looked up here and not passed in, so a queued rebuild shows
    // what is attached when it runs.
    platform::HostWidget* host = nullptr;
    HMENU menu = nullptr;
    {
        std::lock_guard lock(g_menuMutex);
        auto it = g_menuBars.find(hwnd);
        if (it != g_menuBars.end()) menu = it->second;
    }
    host = platform::WindowHostWidget(hwnd);
    QPointer<QMenuBar>& bar = g_barWidgets[hwnd];
    if (!menu || !host) {
        // Deleting a null pointer is harmless, so this also covers a window that had no bar. The
        // entry that operator[] just created is erased again, and bar must not be used after that.
        delete bar.data();
        g_barWidgets.erase(hwnd);
        return;
    }
    if (!bar) {
        bar = new QMenuBar(host);
        bar->setNativeMenuBar(false);  // the window keeps room for it above the client area
        // Connected once, when the bar is created, and kept through later rebuilds, which only
        // replace the actions. The command is posted, so the window handles it after Qt has
        // finished with the click. WM_COMMAND has 16 bits for the id, and a high word of 0 marks a
        // menu as its source.
        QObject::connect(bar.data(), &QMenuBar::triggered, bar.data(), [hwnd](QAction* a) {
            if (a->data().isValid() && IsWindowEnabled(hwnd))
                PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(WORD(a->data().toUInt()), 0), 0);
        });
    }
    bar->setEnabled(IsWindowEnabled(hwnd) != FALSE);
    bar->clear();
    auto m = findMenu(menu);
    std::vector<MenuItem> items;
    {
        std::lock_guard lock(g_menuMutex);
        if (m) items = m->items;
    }
    QMenuBar* right = nullptr;
    for (const MenuItem& item : items) {
        if (!item.submenu) {
            if (item.type & MFT_SEPARATOR) continue;
            QAction* a = bar->addAction(menuText(item.text));
            a->setData(QVariant::fromValue(uint(item.id)));
            a->setEnabled(!(item.state & MFS_GRAYED));
            continue;
        }
        QMenuBar* into = bar.data();
        if (item.type & MFT_RIGHTJUSTIFY) {
            // Right-justified drop-downs share a second bar in the corner.
            if (!right) {
                right = new QMenuBar(bar.data());
                QObject::connect(right, &QMenuBar::triggered, bar.data(), [hwnd](QAction* a) {
                    if (a->data().isValid()) PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(WORD(a->data().toUInt()), 0), 0);
                });
                bar->setCornerWidget(right, Qt::TopRightCorner);
            }
            into = right;
        }
        QMenu* sub = into->addMenu(menuText(item.text));
        sub->setEnabled(!(item.state & MFS_GRAYED));
        // The handle is captured by value, because item refers to a vector that is gone once this
        // function returns.
        QObject::connect(sub, &QMenu::aboutToShow, sub, [hwnd, h = item.submenu] {
            SendMessageA(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(h), 0);
        });
        fillQtMenu(sub, item.submenu, hwnd);
    }
    host->setMenuBar(bar.data());  // the window's geometry gives its place
}

// The bar's widgets live on the GUI thread: other threads queue the rebuild there.
void refreshBar(HWND hwnd) {
    // From another thread this returns before the bar has changed. Only hwnd is captured, so the
    // queued call holds no pointer to a menu that may be destroyed meanwhile.
    if (platform::IsGuiThread())
        buildBar(hwnd);
    else
        platform::detail::postToGui([hwnd] { buildBar(hwnd); });
}

void refreshBarOf(const std::shared_ptr<Menu>& m) {
    HWND hwnd = nullptr;
    {
        std::lock_guard lock(g_menuMutex);
        // Null for a menu that is not attached as a bar, and then there is nothing to rebuild. The
        // handle is copied out so that refreshBar runs without the mutex.
        hwnd = m->window;
    }
    if (hwnd) refreshBar(hwnd);
}

BOOL destroyMenu(HMENU menu, int depth) {
    std::shared_ptr<Menu> m;
    {
        std::lock_guard lock(g_menuMutex);
        auto it = g_menus.find(reinterpret_cast<uintptr_t>(menu));
        if (it == g_menus.end()) return FALSE;
        m = it->second;
        // Erased before the submenus are visited: a menu that contains itself is not found the
        // second time, and the recursion stops there. The local m keeps the items alive until the
        // end.
        g_menus.erase(it);
        if (m->window) g_menuBars.erase(m->window);
    }
    if (depth < 16)
        for (const MenuItem& item : m->items)
            if (item.submenu) destroyMenu(item.submenu, depth + 1);
    if (m->window) {
        // The window's entry in g_menuBars is already gone, so this rebuild finds no menu and
        // deletes the bar widget. After that the window is told to give up the bar's space.
        refreshBar(m->window);
        platform::detail::setMenuBarShown(m->window, false);
    }
    return TRUE;
}

}  // namespace

void platform::detail::syncMenuBarEnabled(HWND hwnd) {
    auto apply = [hwnd] {
        // Uses find and not operator[], so a window without a bar does not gain an empty entry.
        auto it = g_barWidgets.find(hwnd);
        if (it != g_barWidgets.end() && it->second) it->second->setEnabled(IsWindowEnabled(hwnd) != FALSE);
    };
    if (platform::IsGuiThread())
        apply();
    else
        platform::detail::postToGui(apply);
}

// A null answer removes the hook, and TrackPopupMenu shows real menus again.
void platform::SetMenuAnswer(MenuAnswer answer) { g_menuAnswer = answer; }

HMENU CreateMenu() { return newMenu(false); }
HMENU CreatePopupMenu() { return newMenu(true); }
BOOL DestroyMenu(HMENU menu) { return destroyMenu(menu, 0); }
BOOL IsMenu(HMENU menu) { return findMenu(menu) != nullptr; }

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR newItem, LPCSTR text) {
    auto m = findMenu(menu);
    if (!m) return FALSE;
    MenuItem item;
    // One flags argument carries both kinds of bits. They are split here because GetMenuItemInfoA
    // reports type and state separately, while GetMenuState joins them again.
    item.type = flags & (MF_SEPARATOR | MF_OWNERDRAW | MF_MENUBARBREAK | MF_MENUBREAK | MF_RIGHTJUSTIFY | MF_BITMAP);
    item.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT);
    if (flags & MF_POPUP) {
        // newItem has two meanings: a submenu handle with MF_POPUP, otherwise the command id. An
        // unknown handle is refused before anything is added to the menu.
        item.submenu = reinterpret_cast<HMENU>(newItem);
        if (!findMenu(item.submenu)) return FALSE;
    } else {
        item.id = UINT(newItem);
    }
    if (flags & MF_OWNERDRAW)
        item.data = reinterpret_cast<ULONG_PTR>(text);  // the owner's value; never read here
    else if (!(flags & (MF_SEPARATOR | MF_BITMAP)) && text)
        item.text = text;
    {
        std::lock_guard lock(g_menuMutex);
        // Locked just for the insertion; the rebuild that follows takes the mutex itself when it
        // needs it.
        m->items.push_back(std::move(item));
    }
    refreshBarOf(m);
    return TRUE;
}

BOOL InsertMenuItemA(HMENU menu, UINT where, BOOL byPosition, LPCMENUITEMINFOA info) {
    auto m = findMenu(menu);
    if (!m || !info) return FALSE;
    MenuItem item;
    // Fields the mask leaves out are not read from info. They keep the MenuItem defaults: a string
    // item, no state bits, id 0 and no submenu.
    if (info->fMask & (MIIM_TYPE | MIIM_FTYPE)) item.type = info->fType;
    if (info->fMask & MIIM_STATE) item.state = info->fState;
    if (info->fMask & MIIM_ID) item.id = info->wID;
    if (info->fMask & MIIM_SUBMENU) item.submenu = info->hSubMenu;
    if (info->fMask & MIIM_DATA) item.data = info->dwItemData;
    // With MIIM_TYPE the meaning of dwTypeData depends on the type: text for a string item, the
    // owner's value for an owner-drawn one. MIIM_STRING makes it text in either case.
    bool stringItem = !(item.type & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW));
    if (((info->fMask & MIIM_TYPE) && stringItem) || (info->fMask & MIIM_STRING)) {
        if (info->dwTypeData) item.text = info->dwTypeData;
    } else if ((info->fMask & MIIM_TYPE) && (item.type & MFT_OWNERDRAW) && !(info->fMask & MIIM_DATA)) {
        // Reached only without MIIM_DATA, so an explicit dwItemData is not overwritten.
        item.data = reinterpret_cast<ULONG_PTR>(info->dwTypeData);
    }
    {
        std::lock_guard lock(g_menuMutex);
        size_t at = m->items.size();
        if (byPosition) {
            // A position past the end appends: with 3 items, 10 becomes 3, and so does UINT(-1).
            at = std::min<size_t>(where, m->items.size());
        } else {
            // Before the item with that command; a command not in the menu appends.
            for (size_t i = 0; i < m->items.size(); ++i)
                if (!m->items[i].submenu && m->items[i].id == where) {
                    at = i;
                    break;
                }
        }
        m->items.insert(m->items.begin() + ptrdiff_t(at), std::move(item));
    }
    refreshBarOf(m);
    return TRUE;
}

BOOL GetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOA info) {
    if (!info) return FALSE;
    std::lock_guard lock(g_menuMutex);
    std::shared_ptr<Menu> holder;
    size_t index;
    if (!locate(menu, item, byPosition, &holder, &index)) return FALSE;
    // A reference into the live vector, which is why the mutex is held until the function returns.
    const MenuItem& it = holder->items[index];
    if (info->fMask & (MIIM_TYPE | MIIM_FTYPE)) info->fType = it.type;
    if (info->fMask & MIIM_STATE) info->fState = it.state;
    if (info->fMask & MIIM_ID) info->wID = it.id;
    if (info->fMask & MIIM_SUBMENU) info->hSubMenu = it.submenu;
    if (info->fMask & MIIM_DATA) info->dwItemData = it.data;
    if ((info->fMask & (MIIM_TYPE | MIIM_STRING))) {
        if (info->dwTypeData && info->cch > 0) {
            // Copies at most cch - 1 characters and then the terminator, but reports the full
            // length afterwards. For "Open" and cch 3 the buffer gets "Op" and cch becomes 4, so a
            // first call with a null buffer can ask for the length.
            size_t n = std::min<size_t>(it.text.size(), info->cch - 1);
            std::memcpy(info->dwTypeData, it.text.data(), n);
            info->dwTypeData[n] = 0;
        }
        info->cch = UINT(it.text.size());
    }
    return TRUE;
}

int GetMenuItemCount(HMENU menu) {
    auto m = findMenu(menu);
    // -1 tells an unknown handle from an empty menu, which gives 0.
    if (!m) return -1;
    std::lock_guard lock(g_menuMutex);
    return int(m->items.size());
}

UINT GetMenuItemID(HMENU menu, int position) {
    auto m = findMenu(menu);
    std::lock_guard lock(g_menuMutex);
    if (!m || position < 0 || size_t(position) >= m->items.size()) return UINT(-1);
    // A drop-down has no command, so it gives the same UINT(-1) as a position out of range.
    return m->items[size_t(position)].submenu ? UINT(-1) : m->items[size_t(position)].id;
}

HMENU GetSubMenu(HMENU menu, int position) {
    auto m = findMenu(menu);
    std::lock_guard lock(g_menuMutex);
    if (!m || position < 0 || size_t(position) >= m->items.size()) return nullptr;
    // Null for an ordinary item as well as for a bad handle or position.
    return m->items[size_t(position)].submenu;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    std::lock_guard lock(g_menuMutex);
    std::shared_ptr<Menu> holder;
    size_t index;
    // Zero is a possible state for a plain enabled item, so a failed lookup is reported as all
    // bits set.
    if (!locate(menu, item, flags & MF_BYPOSITION, &holder, &index)) return UINT(-1);
    const MenuItem& it = holder->items[index];
    return it.type | it.state | (it.submenu ? MF_POPUP : 0);
}

namespace {
// Shared by DeleteMenu and RemoveMenu. A lookup by command may find the item in a nested menu, so
// the erase and the refresh apply to holder and not to the menu passed in.
BOOL removeItem(HMENU menu, UINT item, UINT flags, bool destroySubmenu) {
    std::shared_ptr<Menu> holder;
    HMENU sub = nullptr;
    {
        std::lock_guard lock(g_menuMutex);
        size_t index;
        if (!locate(menu, item, flags & MF_BYPOSITION, &holder, &index)) return FALSE;
        // Read before the erase, which would invalidate the item.
        sub = holder->items[index].submenu;
        holder->items.erase(holder->items.begin() + ptrdiff_t(index));
    }
    if (destroySubmenu && sub) DestroyMenu(sub);
    refreshBarOf(holder);
    return TRUE;
}
}  // namespace

BOOL DeleteMenu(HMENU menu, UINT item, UINT flags) { return removeItem(menu, item, flags, true); }
// The submenu of a removed item stays a valid handle, and the caller has to attach it elsewhere or
// destroy it.
BOOL RemoveMenu(HMENU menu, UINT item, UINT flags) { return removeItem(menu, item, flags, false); }

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
    std::lock_guard lock(g_menuMutex);
    std::shared_ptr<Menu> holder;
    size_t index;
    if (!locate(menu, item, enable & MF_BYPOSITION, &holder, &index)) return -1;
    MenuItem& it = holder->items[index];
    // Returns the earlier grey and disabled bits, so a caller can restore them; 0 means the item
    // was enabled and -1 that it was not found. Only the stored state changes here, and a bar
    // already on screen shows it after a rebuild such as DrawMenuBar.
    UINT old = it.state & (MF_GRAYED | MF_DISABLED);
    it.state &= ~UINT(MFS_GRAYED);
    if (enable & (MF_GRAYED | MF_DISABLED)) it.state |= enable & (MF_GRAYED | MF_DISABLED);
    return BOOL(old);
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
    std::lock_guard lock(g_menuMutex);
    std::shared_ptr<Menu> holder;
    size_t index;
    if (!locate(menu, item, check & MF_BYPOSITION, &holder, &index)) return DWORD(-1);
    MenuItem& it = holder->items[index];
    // The earlier check bit is the result, with DWORD(-1) for an item not found. As with
    // EnableMenuItem, no rebuild is started.
    DWORD old = it.state & MF_CHECKED;
    if (check & MF_CHECKED)
        it.state |= MF_CHECKED;
    else
        it.state &= ~UINT(MF_CHECKED);
    return old;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
    // As in Windows, a child window cannot have a menu bar.
    if (!IsWindow(hwnd) || (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD)) return FALSE;
    if (menu && !IsMenu(menu)) return FALSE;
    {
        std::lock_guard lock(g_menuMutex);
        // The old menu is detached first, so later edits to it no longer rebuild this window's
        // bar. It is not destroyed and still belongs to the caller.
        auto old = g_menuBars.find(hwnd);
        if (old != g_menuBars.end())
            if (auto m = findMenu(old->second)) m->window = nullptr;
        if (menu) {
            g_menuBars[hwnd] = menu;
            findMenu(menu)->window = hwnd;
        } else {
            g_menuBars.erase(hwnd);
        }
    }
    refreshBar(hwnd);
    // The bar belongs to the non-client area: the client area below it shrinks or grows.
    platform::detail::setMenuBarShown(hwnd, menu != nullptr);
    return TRUE;
}

HMENU GetMenu(HWND hwnd) {
    std::lock_guard lock(g_menuMutex);
    auto it = g_menuBars.find(hwnd);
    return it == g_menuBars.end() ? nullptr : it->second;
}

BOOL DrawMenuBar(HWND hwnd) {
    if (!IsWindow(hwnd) || !GetMenu(hwnd)) return FALSE;
    // Makes changes visible that do not refresh the bar themselves, such as those of
    // EnableMenuItem and CheckMenuItem.
    refreshBar(hwnd);
    return TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    if (!IsMenu(menu)) return FALSE;
    // Menus live on the GUI thread: from another thread the call waits there like a sent message.
    UINT id = UINT(platform::detail::runOnGui([=] { return LRESULT(trackOnGui(menu, flags, x, y, owner)); }));
    // With TPM_RETURNCMD the caller gets the id itself and no WM_COMMAND is posted. Otherwise the
    // result only tells whether something was chosen, and the id reaches the owner through its
    // message queue.
    if (flags & TPM_RETURNCMD) return BOOL(id);
    if (id && owner) PostMessageA(owner, WM_COMMAND, MAKEWPARAM(WORD(id), 0), 0);
    return id ? TRUE : FALSE;
}

// Width in the low word and height in the high word, 15 pixels each.
LONG GetMenuCheckMarkDimensions() { return LONG(MAKELONG(15, 15)); }
