// The "STATIC" class (text labels) and the "tooltips_class32" class (tips over tool
// rectangles of other windows, shown through Qt's tooltip).
#include "platform/Controls.h"

#include "platform/ControlsInternal.h"
#include "platform/HostWidget.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QToolTip>

#include <string>
#include <vector>

namespace platform::controls {
namespace {

// ---- STATIC ----------------------------------------------------------------------------------

struct StaticState {
    // Borrowed from whoever sent WM_SETFONT; nothing here deletes it. Null leaves the font already
    // selected in the paint DC.
    HFONT font = nullptr;
};

// The table is allocated once and never freed, so messages that reach windows while the program's
// static objects are being destroyed still find it.
StateTable<StaticState>& statics() {
    static auto* table = new StateTable<StaticState>;
    return *table;
}

// Paints background and text in one pass. WM_ERASEBKGND does no filling for this class, so the
// FillRect here is the only thing that removes the old text.
void paintStatic(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (!hdc) return;
    RECT rc;
    GetClientRect(hwnd, &rc);
    ControlColors colors = askParentColors(hwnd, WM_CTLCOLORSTATIC, hdc);
    // Win32 accepts a system colour index plus one in place of a brush handle, so no brush has to
    // be created or deleted when the parent supplies none.
    HBRUSH fill = colors.brush ? colors.brush : reinterpret_cast<HBRUSH>(uintptr_t(COLOR_BTNFACE + 1));
    FillRect(hdc, &rc, fill);
    if (HFONT font = statics().get(hwnd)->font) SelectObject(hdc, font);
    // A disabled label is grey whatever text colour the parent chose.
    SetTextColor(hdc, IsWindowEnabled(hwnd) ? colors.text : GetSysColor(COLOR_GRAYTEXT));
    // Without this, DrawTextA would paint each character cell in the DC's background colour over
    // the fill.
    SetBkMode(hdc, TRANSPARENT);
    int n = GetWindowTextLengthA(hwnd);
    // The length excludes the terminating zero, which GetWindowTextA also writes. For "Name" n is
    // 4, the buffer holds 5 bytes, and DrawTextA is given 4.
    std::string text(size_t(n) + 1, '\0');
    GetWindowTextA(hwnd, text.data(), n + 1);
    DWORD style = DWORD(GetWindowLongA(hwnd, GWL_STYLE));
    UINT format = DT_WORDBREAK | DT_EXPANDTABS;
    // The type is a number in the low style bits, not a set of flags, so it is masked and compared
    // whole. SS_CENTER is 1 and SS_RIGHT is 2; a plain bit test would take type 3 for both.
    if ((style & SS_TYPEMASK) == SS_CENTER) format |= DT_CENTER;
    if ((style & SS_TYPEMASK) == SS_RIGHT) format |= DT_RIGHT;
    // Without DT_NOPREFIX an ampersand is not drawn but underlines the character after it.
    if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
    // DT_VCENTER only works together with DT_SINGLELINE, so a vertically centred label gives up
    // word wrap.
    if (style & SS_CENTERIMAGE) format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
    DrawTextA(hdc, text.data(), n, &rc, format);
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    // WM_NCDESTROY is the last message a window receives, so no later handler needs the state.
    case WM_NCDESTROY: statics().drop(hwnd); return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_PAINT: paintStatic(hwnd); return 0;
    // Reports the background as erased. paintStatic fills it anyway, and erasing first would make
    // the label flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SETTEXT: {
        // The default procedure stores the text first; the repaint then reads it back with
        // GetWindowTextA.
        LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case WM_SETFONT:
        statics().get(hwnd)->font = reinterpret_cast<HFONT>(wParam);
        // lParam is the sender's redraw flag. With zero the new font shows at the next repaint.
        if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(statics().get(hwnd)->font);
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_LBUTTONUP:
        if (GetWindowLongA(hwnd, GWL_STYLE) & SS_NOTIFY) notifyParent(hwnd, STN_CLICKED);
        return 0;
    case WM_GETDLGCODE: return DLGC_STATIC;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// ---- Tooltips --------------------------------------------------------------------------------

struct Tool {
    // The window and id together identify a tool when it is deleted.
    HWND window = nullptr;
    UINT_PTR id = 0;
    UINT flags = 0;
    // In client coordinates of the window; the right and bottom edges lie outside. Not used when
    // flags has TTF_IDISHWND.
    RECT rect{};
    std::string text;
};

class TipWatcher;

struct TipState {
    std::vector<Tool> tools;
    // Milliseconds: the wait before a tip appears and the time it stays. TTM_SETDELAYTIME goes
    // back to the same 500 and 5000 for negative values.
    int initial = 500, autopop = 5000;
    // Pixels; zero or less means the text is not wrapped.
    int maxWidth = -1;
    COLORREF background = GetSysColor(COLOR_INFOBK);
    COLORREF foreground = GetSysColor(COLOR_INFOTEXT);
    // Each watcher is a child of the host widget it observes and may be deleted with it, so the
    // pointers must become null by themselves.
    std::vector<QPointer<TipWatcher>> watchers;
};

StateTable<TipState>& tips() {
    static auto* table = new StateTable<TipState>;
    return *table;
}

// Greedy word wrap to the tip's maximum width (Qt's plain-text tips do not wrap by themselves).
QString wrapped(const QString& text, int maxWidth) {
    // Words are added to the line while it still fits. With a limit of 100, if "open the" measures
    // 60 and "open the file" 105, "open the" is finished and "file" starts the next line.
    if (maxWidth <= 0) return text;
    QFontMetrics fm(QToolTip::font());
    QString out, line;
    for (const QString& word : text.split(QLatin1Char(' '))) {
        QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        // The width is tested only when the line already has a word, so a single word wider than
        // the limit gets a line of its own and is not cut.
        if (!line.isEmpty() && fm.horizontalAdvance(candidate) > maxWidth) {
            out += line + QLatin1Char('\n');
            line = word;
        } else {
            line = candidate;
        }
    }
    // The loop appends a line only when the next one starts, so the last line is still pending
    // here.
    return out + line;
}

// Watches the mouse over one tool window and shows the tip of the tool under it.
class TipWatcher : public QObject {
public:
    // The widget becomes the QObject parent, so the watcher and its timer cannot outlive the
    // widget they use.
    TipWatcher(HWND tip, HWND tool, QWidget* widget) : QObject(widget), tip_(tip), tool_(tool), widget_(widget) {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { show(); });
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::MouseMove: {
            // Kept because show() runs later from the timer, when there is no event to take a
            // position from.
            last_ = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
            auto s = tips().get(tip_);
            // A running timer is not restarted: the delay counts from the first move, and show()
            // uses the latest position. While a tip is visible no new one is scheduled.
            if (!QToolTip::isVisible() && !timer_.isActive()) timer_.start(std::max(s->initial, 1));
            break;
        }
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
            timer_.stop();
            QToolTip::hideText();
            break;
        case QEvent::ToolTip: return true;  // the tips of this window are ours
        default: break;
        }
        // The event is only observed here; the widget still handles it.
        return false;
    }

private:
    void show() {
        // Either window may have been destroyed while the timer was running.
        if (!IsWindow(tip_) || !IsWindow(tool_)) return;
        POINT p{last_.x(), last_.y()};
        ScreenToClient(tool_, &p);
        auto s = tips().get(tip_);
        // Tools are tried in the order they were added and the first match with text wins, so of
        // two overlapping rectangles the earlier one shows its tip.
        for (const Tool& t : s->tools) {
            if (t.window != tool_) continue;
            // With TTF_IDISHWND the tool covers its whole window. Otherwise a rectangle from left
            // 0 to right 20 contains x 19 but not x 20.
            bool inside = (t.flags & TTF_IDISHWND) ||
                          (p.x >= t.rect.left && p.x < t.rect.right && p.y >= t.rect.top && p.y < t.rect.bottom);
            if (!inside || t.text.empty()) continue;
            QPalette pal = QToolTip::palette();
            pal.setColor(QPalette::ToolTipBase, toQColor(s->background));
            pal.setColor(QPalette::ToolTipText, toQColor(s->foreground));
            // The palette is shared by the whole program's tooltips, so this tip's colours are set
            // right before each showing.
            QToolTip::setPalette(pal);
            QToolTip::showText(last_, wrapped(QString::fromUtf8(t.text.c_str()), s->maxWidth), widget_, QRect(),
                               s->autopop);
            return;
        }
    }

    HWND tip_, tool_;
    QWidget* widget_;
    QTimer timer_;
    QPoint last_;
};

LRESULT CALLBACK TooltipProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case TTM_ADDTOOLA: {
        auto* info = reinterpret_cast<const TOOLINFOA*>(lParam);
        if (!info || !IsWindow(info->hwnd)) return FALSE;
        Tool tool;
        tool.window = info->hwnd;
        tool.id = info->uId;
        tool.flags = info->uFlags;
        tool.rect = info->rect;
        // The text is copied: a tool never reads memory its caller may have freed.
        if (info->lpszText && !IS_INTRESOURCE(info->lpszText)) tool.text = info->lpszText;
        auto s = tips().get(hwnd);
        s->tools.push_back(tool);
        if (tool.flags & TTF_SUBCLASS) {
            // One watcher per window is enough, since show() searches all tools of that window.
            // The new tool is already in the list and must be skipped, or it would count as its
            // own predecessor and no watcher would ever be made.
            bool watched = false;
            for (const Tool& t : s->tools)
                if (&t != &s->tools.back() && t.window == tool.window && (t.flags & TTF_SUBCLASS)) watched = true;
            if (!watched)
                if (HostWidget* widget = WindowHostWidget(tool.window))
                    s->watchers.emplace_back(new TipWatcher(hwnd, tool.window, widget));
        }
        return TRUE;
    }
    case TTM_DELTOOLA: {
        auto* info = reinterpret_cast<const TOOLINFOA*>(lParam);
        if (!info) return 0;
        auto s = tips().get(hwnd);
        std::erase_if(s->tools, [&](const Tool& t) { return t.window == info->hwnd && t.id == info->uId; });
        return 0;
    }
    case TTM_GETTOOLCOUNT: return LRESULT(tips().get(hwnd)->tools.size());
    case TTM_SETDELAYTIME: {
        auto s = tips().get(hwnd);
        // The low word is read as signed: 0xFFFF becomes -1 and selects the default, while 300
        // stays 300.
        int value = int(SHORT(LOWORD(DWORD_PTR(lParam))));
        switch (wParam) {
        case TTDT_INITIAL: s->initial = value < 0 ? 500 : value; break;
        case TTDT_AUTOPOP: s->autopop = value < 0 ? 5000 : value; break;
        // One value sets both times, the display time being ten times the wait: 200 gives 200 and
        // 2000.
        case TTDT_AUTOMATIC:
            s->initial = value < 0 ? 500 : value;
            s->autopop = value < 0 ? 5000 : value * 10;
            break;
        default: break;
        }
        return 0;
    }
    case TTM_GETDELAYTIME: {
        auto s = tips().get(hwnd);
        return wParam == TTDT_AUTOPOP ? s->autopop : s->initial;
    }
    case TTM_SETMAXTIPWIDTH: {
        auto s = tips().get(hwnd);
        // The caller gets the previous width back, so it must be read before it is overwritten.
        int old = s->maxWidth;
        s->maxWidth = int(lParam);
        return old;
    }
    case TTM_GETMAXTIPWIDTH: return tips().get(hwnd)->maxWidth;
    case TTM_SETTIPBKCOLOR: tips().get(hwnd)->background = COLORREF(wParam); return 0;
    case TTM_SETTIPTEXTCOLOR: tips().get(hwnd)->foreground = COLORREF(wParam); return 0;
    case TTM_GETTIPBKCOLOR: return tips().get(hwnd)->background;
    case TTM_GETTIPTEXTCOLOR: return tips().get(hwnd)->foreground;
    case WM_NCDESTROY: {
        auto s = tips().get(hwnd);
        // The watchers look up this window's state by handle, so they go before the state is
        // dropped. Deleting one whose widget is already gone is a delete of null, which does
        // nothing.
        for (auto& w : s->watchers) delete w.data();
        tips().drop(hwnd);
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

void registerStaticClass() {
    WNDCLASSA wc{};
    // CS_GLOBALCLASS makes the class available to every module in the process, whichever instance
    // handle a window is created with.
    wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
    wc.lpfnWndProc = StaticProc;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = "STATIC";
    RegisterClassA(&wc);
}

void registerTooltipClass() {
    WNDCLASSA wc{};
    wc.style = CS_GLOBALCLASS | CS_SAVEBITS;
    wc.lpfnWndProc = TooltipProc;
    wc.lpszClassName = "tooltips_class32";
    RegisterClassA(&wc);
}

}  // namespace platform::controls
