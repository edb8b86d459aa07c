// The "EDIT" class: a Qt editor (QLineEdit, or QPlainTextEdit with ES_MULTILINE) inside the
// window's host widget. Keys typed into the editor become WM_KEYDOWN and WM_CHAR for the
// window procedure first, so that a subclassed edit sees them before the editor; the class's
// own procedure then hands them to the editor. Text messages read and write the editor.
#include "platform/Controls.h"

#include "platform/ControlsInternal.h"
#include "platform/GdiQt.h"
#include "platform/HostWidget.h"
#include "platform/WindowInternal.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QTextCursor>

#include <algorithm>
#include <cstring>
#include <string>

namespace platform::controls {
namespace {

// Pairs each edit window with a Qt editor and carries input and text between the two. EditFilter
// catches the editor's key events and routes them to the window; EditProc gets them back as
// WM_KEYDOWN and WM_CHAR and applies them through replayKey or insertText. createEditor runs at
// WM_CREATE and fills the EditState that the other functions look up by handle. Where there is no
// editor, they fall back to empty text or do nothing. WM_NCDESTROY cuts the editor's connections
// before the state is dropped.
constexpr int kDefaultLimit = 0x7FFFFFFE;

struct EditState {
    // createEditor sets either line or multi, by ES_MULTILINE, and code picks its branch by which
    // one is set. Both turn null by themselves when Qt deletes the editor, for example together
    // with its host, so test them before use.
    QPointer<QLineEdit> line;
    QPointer<QPlainTextEdit> multi;
    QPointer<QObject> filter;
    int limit = 30000;  // Windows' initial limit for an edit control
    HFONT font = nullptr;
    std::string pendingUtf8;  // bytes of a character that WM_CHAR delivers one at a time
};

StateTable<EditState>& edits() {
    static auto* table = new StateTable<EditState>;
    return *table;
}

thread_local bool t_replaying = false;  // a key event the class itself hands to the editor

// Null before createEditor has run and once the editor is gone.
QWidget* editorOf(const EditState& s) {
    if (s.line) return s.line.data();
    return s.multi.data();
}

DWORD styleOf(HWND hwnd) { return DWORD(GetWindowLongA(hwnd, GWL_STYLE)); }

QString editorText(const EditState& s) {
    if (s.line) return s.line->text();
    if (s.multi) return s.multi->toPlainText();
    return {};
}

int selectedLength(const EditState& s) {
    if (s.line) return int(s.line->selectedText().size());
    if (s.multi) {
        QTextCursor c = s.multi->textCursor();
        // Start and end are ordered whichever way the user dragged, so the difference is not
        // negative.
        return c.selectionEnd() - c.selectionStart();
    }
    return 0;
}

// The text as Windows' edit gives it: lines of a multi-line edit end in CR LF.
std::string windowsText(const EditState& s) {
    QString text = editorText(s);
    // WM_GETTEXT and WM_GETTEXTLENGTH both measure this form, so their sizes agree: "a\nb" is 3
    // characters in the editor and 4 bytes here.
    if (s.multi) text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text.toUtf8().toStdString();
}

// Inserts at the selection what the limit still allows; the rest is refused with EN_MAXTEXT.
void insertText(HWND hwnd, EditState& s, QString text) {
    DWORD style = styleOf(hwnd);
    if (style & ES_READONLY) return;
    // Keeps the digits of a mixed text: "12a3" becomes "123". With no digit left it returns early,
    // so a refused letter doesn't delete the selection.
    if (style & ES_NUMBER) {
        QString digits;
        for (QChar c : text)
            if (c.isDigit()) digits += c;
        if (digits.size() != text.size()) {
            text = digits;
            if (text.isEmpty()) return;
        }
    }
    if (style & ES_UPPERCASE) text = text.toUpper();
    if (style & ES_LOWERCASE) text = text.toLower();
    // One line can't hold a break, so a pasted "a\r\nb" becomes "a b". The multi-line editor keeps
    // a bare "\n", and windowsText puts the CR back.
    if (s.line) text.remove(QLatin1Char('\r')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (s.multi) text.remove(QLatin1Char('\r'));
    // The selection is about to be replaced, so its length counts as free. With a limit of 10, 9
    // characters present and 2 of them selected, room is 3 and "abcd" is cut to "abc". Room is
    // negative when a message has set a text longer than the limit, hence the clamp to 0 below.
    qsizetype room = qsizetype(s.limit) - (editorText(s).size() - selectedLength(s));
    bool cut = false;
    if (text.size() > room) {
        text = text.left(std::max<qsizetype>(room, 0));
        cut = true;
    }
    if (!text.isEmpty()) {
        if (s.line) {
            // QLineEdit::setMaxLength sets the text anew, which moves the cursor to the end and
            // drops the selection: grow the length only when needed and keep both.
            const int needed = int(s.line->text().size() + text.size());
            // The needed length ignores that a selection will be replaced, so it may be larger
            // than required. That does no harm: room has already applied the limit, and this just
            // keeps the widget from cutting the text itself.
            if (s.line->maxLength() < needed) {
                const int cursor = s.line->cursorPosition();
                const int selectionStart = s.line->selectionStart();
                const int selectionLength = int(s.line->selectedText().size());
                s.line->setMaxLength(needed);
                // selectionStart is -1 when nothing is selected; then the cursor alone is
                // restored.
                if (selectionStart >= 0)
                    s.line->setSelection(selectionStart, selectionLength);
                else
                    s.line->setCursorPosition(cursor);
            }
            s.line->insert(text);
        } else if (s.multi) {
            s.multi->insertPlainText(text);
        }
    }
    // Sent after the insertion, so a parent that reads the text in its handler finds the part that
    // fitted.
    if (cut) notifyParent(hwnd, EN_MAXTEXT);
}

void replayKey(EditState& s, int qtKey, Qt::KeyboardModifiers mods) {
    QWidget* editor = editorOf(s);
    if (!editor) return;
    // While this is set, EditFilter lets the editor's events pass. Without it a key event arising
    // during the replay could become a window message again.
    t_replaying = true;
    // Straight to the editor: a key it ignores (Down in a one-line field) must not travel on
    // to the window's widget, which would turn it into a new key message for this editor again
    // and again.
    QObject* target = editor;
    // The events carry no text, so the editor acts on the key or shortcut but has no character to
    // insert.
    QKeyEvent press(QEvent::KeyPress, qtKey, mods);
    target->event(&press);
    QKeyEvent release(QEvent::KeyRelease, qtKey, mods);
    target->event(&release);
    t_replaying = false;
}

Qt::KeyboardModifiers currentModifiers() {
    Qt::KeyboardModifiers mods;
    // GetKeyState sets the top bit while a key is down, which makes the result negative.
    if (GetKeyState(VK_SHIFT) < 0) mods |= Qt::ShiftModifier;
    if (GetKeyState(VK_CONTROL) < 0) mods |= Qt::ControlModifier;
    return mods;
}

// Keys that move, select, delete or use the clipboard; characters arrive as WM_CHAR.
void keyDown(HWND hwnd, EditState& s, int vk, LPARAM lParam) {
    // The modifiers of the key press itself: by the time its message is handled a fast Ctrl+A
    // may have released Control already. Messages made by the program carry none.
    const bool fromKeyboard = ((DWORD(lParam) >> 16) & 0xFF) != 0;
    // Bits 16 to 23 of lParam hold the scan code; zero there means that no keyboard made the
    // message, and the current key state is used instead.
    Qt::KeyboardModifiers mods = fromKeyboard ? detail::keyDownModifiers(lParam) : currentModifiers();
    int key = 0;
    switch (vk) {
    case VK_LEFT: key = Qt::Key_Left; break;
    case VK_RIGHT: key = Qt::Key_Right; break;
    case VK_UP: key = Qt::Key_Up; break;
    case VK_DOWN: key = Qt::Key_Down; break;
    case VK_HOME: key = Qt::Key_Home; break;
    case VK_END: key = Qt::Key_End; break;
    case VK_PRIOR: key = Qt::Key_PageUp; break;
    case VK_NEXT: key = Qt::Key_PageDown; break;
    case VK_DELETE: key = Qt::Key_Delete; break;
    case VK_INSERT: key = Qt::Key_Insert; break;
    default: break;
    }
    // Letter key codes equal their ASCII capitals and Qt's letter keys are consecutive too, so 'C'
    // maps to Key_A + 2, which is Key_C. Letters without Control fall through with key 0 and wait
    // for their WM_CHAR.
    if (!key && (mods & Qt::ControlModifier) && vk >= 'A' && vk <= 'Z') {
        if (vk == 'V' && !(mods & Qt::ShiftModifier)) {
            // Pasting keeps to the limit like typing does.
            insertText(hwnd, s, QApplication::clipboard()->text());
            return;
        }
        key = Qt::Key_A + (vk - 'A');
    }
    if (key) replayKey(s, key, mods);
}

void charMessage(HWND hwnd, EditState& s, unsigned char c) {
    if (c == 0x08) {
        s.pendingUtf8.clear();
        // Backspace is the one character that goes in as a key. The read-only test comes first,
        // and Shift is masked out so that it can't change what the key does.
        if (!(styleOf(hwnd) & ES_READONLY)) replayKey(s, Qt::Key_Backspace, currentModifiers() & Qt::ControlModifier);
        return;
    }
    if (c == '\r' || c == '\n' || c == '\t') {
        // Enter is inserted as "\n" even when it arrives as "\r", because insertText strips
        // carriage returns. A one-line edit ignores Enter and Tab.
        if (s.multi) insertText(hwnd, s, c == '\t' ? QStringLiteral("\t") : QStringLiteral("\n"));
        return;
    }
    if (c < 0x20 || c == 0x7F) return;  // control characters: their keys acted on WM_KEYDOWN
    s.pendingUtf8.push_back(char(c));
    unsigned char lead = static_cast<unsigned char>(s.pendingUtf8[0]);
    // The lead byte tells the length of the UTF-8 sequence. For "é" the byte C3 comes first: C3 >>
    // 5 is 6, so need is 2 and the function waits; A9 then completes it. A stray byte that can't
    // lead a sequence counts as 1, so it doesn't hold up the characters after it.
    size_t need = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    if (s.pendingUtf8.size() < need) return;
    QString text = QString::fromUtf8(s.pendingUtf8.data(), qsizetype(s.pendingUtf8.size()));
    // Cleared before the insertion, because that notifies the parent, whose handler may send
    // further characters to this edit.
    s.pendingUtf8.clear();
    insertText(hwnd, s, text);
}

// Turns the editor's key events into the window's messages; mouse presses give the window
// the focus and reach its procedure too, while the editor handles them itself.
class EditFilter : public QObject {
public:
    EditFilter(HWND hwnd, QObject* parent) : QObject(parent), hwnd_(hwnd) {}

    bool eventFilter(QObject*, QEvent* e) override {
        // The editor is deleted with deleteLater and can outlive its window for a moment, so the
        // handle is checked before it is used.
        if (t_replaying || !IsWindow(hwnd_)) return false;
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            // Qt can focus the editor while the window doesn't have the focus, so the window takes
            // it before the key is routed.
            if (GetFocus() != hwnd_) SetFocus(hwnd_);
            detail::routeKey(static_cast<QKeyEvent*>(e), e->type() == QEvent::KeyPress);
            // Consumes the event. The key reaches the editor later, when EditProc handles the
            // message, and would act twice if it passed here as well.
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease: {
            if (e->type() != QEvent::MouseButtonRelease && GetFocus() != hwnd_) SetFocus(hwnd_);
            int kind = e->type() == QEvent::MouseButtonPress ? 1 : e->type() == QEvent::MouseButtonRelease ? 2 : 3;
            detail::routeMouse(WindowHostWidget(hwnd_), static_cast<QMouseEvent*>(e), kind);
            // Unlike keys, mouse events go on to the editor, which places the cursor and selects
            // by itself.
            return false;
        }
        default: return false;
        }
    }

private:
    HWND hwnd_;
};

void placeEditor(HWND hwnd, EditState& s) {
    QWidget* editor = editorOf(s);
    HostWidget* host = WindowHostWidget(hwnd);
    if (!editor || !host) return;
    RECT rc;
    GetClientRect(hwnd, &rc);
    // A client rectangle starts at 0,0, so right and bottom are its size; clientOffset shifts it
    // into the host widget's coordinates.
    editor->setGeometry(QRect(host->clientOffset(), QSize(rc.right, rc.bottom)));
}

void createEditor(HWND hwnd) {
    HostWidget* host = WindowHostWidget(hwnd);
    if (!host) return;
    auto s = edits().get(hwnd);
    DWORD style = styleOf(hwnd);
    QWidget* editor;
    if (style & ES_MULTILINE) {
        auto* multi = new QPlainTextEdit(host);
        multi->setFrameShape(QFrame::NoFrame);
        // With ES_AUTOHSCROLL or a horizontal scroll bar long lines run on sideways; otherwise
        // they wrap at the editor's width.
        multi->setLineWrapMode((style & (ES_AUTOHSCROLL | WS_HSCROLL)) ? QPlainTextEdit::NoWrap
                                                                        : QPlainTextEdit::WidgetWidth);
        multi->setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        multi->setHorizontalScrollBarPolicy((style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        multi->setTabChangesFocus(false);
        multi->setReadOnly(style & ES_READONLY);
        // The editor is also the context object, so the connection ends with it. The lambda holds
        // just the handle, not the state.
        QObject::connect(multi, &QPlainTextEdit::textChanged, multi, [hwnd] { notifyParent(hwnd, EN_CHANGE); });
        s->multi = multi;
        editor = multi;
    } else {
        auto* line = new QLineEdit(host);
        line->setFrame(false);
        // This is the widget's own cap. The limit for typing is EditState::limit, which insertText
        // applies.
        line->setMaxLength(32767);
        if (style & ES_PASSWORD) line->setEchoMode(QLineEdit::Password);
        // Digits only also for what reaches the editor without a WM_CHAR (its own paste).
        if (style & ES_NUMBER)
            line->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), line));
        // ES_CENTER wins when ES_RIGHT is set too.
        Qt::Alignment align = (style & ES_CENTER) ? Qt::AlignHCenter : (style & ES_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
        line->setAlignment(align | Qt::AlignVCenter);
        line->setReadOnly(style & ES_READONLY);
        QObject::connect(line, &QLineEdit::textChanged, line, [hwnd] { notifyParent(hwnd, EN_CHANGE); });
        s->line = line;
        editor = line;
    }
    editor->setAttribute(Qt::WA_InputMethodEnabled, !(style & ES_PASSWORD));
    // The filter is a child of the editor and is deleted along with it.
    auto* filter = new EditFilter(hwnd, editor);
    editor->installEventFilter(filter);
    s->filter = filter;
    // Focus given to the host widget passes on to the editor.
    host->setFocusProxy(editor);
    host->setCursor(Qt::IBeamCursor);
    placeEditor(hwnd, *s);
    editor->show();
}

void setEditorText(EditState& s, const char* text) {
    QString t = QString::fromUtf8(text ? text : "");
    if (s.line) {
        t.remove(QLatin1Char('\r'));
        // setText cuts at maxLength, so the maximum is raised to fit: with a limit of 5, a text of
        // 8 characters is kept whole. The limit restrains later insertions, not texts set by
        // message.
        s.line->setMaxLength(std::max<int>(s.limit > 32767 ? 32767 : s.limit, int(t.size())));
        // Signals stay on here, so a changed one-line text sends EN_CHANGE to the parent.
        s.line->setText(t);
    } else if (s.multi) {
        // A multi-line edit tells its parent of typed changes only, not of texts set by message.
        t.remove(QLatin1Char('\r'));
        QSignalBlocker quiet(s.multi.data());
        s.multi->setPlainText(t);
    }
}

void applyColors(HWND hwnd, EditState& s, HDC hdc) {
    QWidget* editor = editorOf(s);
    if (!editor) return;
    // Read-only and disabled edits ask for the colours of a static control, as Windows does.
    bool readOnlyLook = (styleOf(hwnd) & ES_READONLY) || !IsWindowEnabled(hwnd);
    ControlColors c = askParentColors(hwnd, readOnlyLook ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, hdc);
    QPalette pal = editor->palette();
    // The colour of the returned brush, where known, takes precedence over the background colour
    // set on the device context.
    QColor base = toQColor(c.hasBrushColor ? c.brushColor : c.background);
    pal.setColor(QPalette::Text, toQColor(c.text));
    pal.setColor(QPalette::Base, base);
    pal.setColor(QPalette::Window, base);
    // Runs at each WM_PAINT, so an equal palette is skipped; setting it could start another round
    // of repainting.
    if (pal != editor->palette()) editor->setPalette(pal);
    RECT rc;
    GetClientRect(hwnd, &rc);
    HBRUSH fill = CreateSolidBrush(c.hasBrushColor ? c.brushColor : c.background);
    FillRect(hdc, &rc, fill);
    DeleteObject(fill);
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
        createEditor(hwnd);
        if (auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam); cs && cs->lpszName && *cs->lpszName)
            setEditorText(*edits().get(hwnd), cs->lpszName);
        return 0;
    case WM_NCDESTROY: {
        auto s = edits().get(hwnd);
        if (QWidget* editor = editorOf(*s)) {
            // Disconnected first, so that a late textChanged can't notify the parent of a dying
            // window. The deletion is deferred because this may run from inside one of the
            // editor's own events.
            QObject::disconnect(editor, nullptr, nullptr, nullptr);
            if (s->filter) editor->removeEventFilter(s->filter);
            editor->hide();
            editor->deleteLater();
        }
        edits().drop(hwnd);
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    case WM_SIZE:
        placeEditor(hwnd, *edits().get(hwnd));
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        if (HDC hdc = BeginPaint(hwnd, &ps)) {
            applyColors(hwnd, *edits().get(hwnd), hdc);
            EndPaint(hwnd, &ps);
        } else if (HDC own = GetDC(hwnd)) {
            // A subclassing control painted first and took the paint cycle: the editor still
            // takes its colours from the parent (else it stays white on a dark dialog).
            applyColors(hwnd, *edits().get(hwnd), own);
            ReleaseDC(hwnd, own);
        }
        return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_KEYDOWN: keyDown(hwnd, *edits().get(hwnd), int(wParam), lParam); return 0;
    case WM_CHAR: charMessage(hwnd, *edits().get(hwnd), static_cast<unsigned char>(wParam)); return 0;
    case WM_KEYUP: return 0;
    case WM_SETTEXT: {
        DefWindowProcA(hwnd, msg, wParam, lParam);
        setEditorText(*edits().get(hwnd), reinterpret_cast<const char*>(lParam));
        return TRUE;
    }
    case WM_GETTEXT: {
        char* buffer = reinterpret_cast<char*>(lParam);
        if (!buffer || wParam == 0) return 0;
        std::string text = windowsText(*edits().get(hwnd));
        // Leaves a byte for the null, then steps back to a character boundary. With "aé" (61 C3
        // A9) and a buffer of 3, n starts at 2; byte 2 is the continuation A9, so n drops to 1 and
        // the caller gets "a".
        size_t n = std::min(text.size(), size_t(wParam) - 1);
        while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;  // whole characters
        std::memcpy(buffer, text.data(), n);
        buffer[n] = 0;
        return LRESULT(n);
    }
    case WM_GETTEXTLENGTH: return LRESULT(windowsText(*edits().get(hwnd)).size());
    case EM_LIMITTEXT: {
        auto s = edits().get(hwnd);
        // Zero asks for the largest limit, and larger values are clamped so that the cast to int
        // can't overflow. Text already present is not cut.
        s->limit = wParam == 0 ? kDefaultLimit : int(std::min<WPARAM>(wParam, kDefaultLimit));
        return 0;
    }
    case EM_GETLIMITTEXT: return edits().get(hwnd)->limit;
    case EM_SETSEL: {
        auto s = edits().get(hwnd);
        int length = int(editorText(*s).size());
        // The casts bring back the sign: a start of -1 removes the selection, while 0 and -1
        // select the whole text.
        int start = int(LONG(wParam)), end = int(LONG(lParam));
        if (start < 0) {  // removes the selection
            if (s->line) s->line->deselect();
            if (s->multi) {
                QTextCursor c = s->multi->textCursor();
                c.clearSelection();
                s->multi->setTextCursor(c);
            }
            return 0;
        }
        if (end < 0 || end > length) end = length;
        start = std::min(start, length);
        if (s->line) s->line->setSelection(start, end - start);
        if (s->multi) {
            QTextCursor c = s->multi->textCursor();
            // The first call sets the anchor and the second moves the cursor away from it, which
            // makes the selection.
            c.setPosition(start);
            c.setPosition(end, QTextCursor::KeepAnchor);
            s->multi->setTextCursor(c);
        }
        return 0;
    }
    case EM_GETSEL: {
        auto s = edits().get(hwnd);
        DWORD start = 0, end = 0;
        if (s->line) {
            // Without a selection both values are the cursor position.
            start = DWORD(s->line->hasSelectedText() ? s->line->selectionStart() : s->line->cursorPosition());
            end = start + DWORD(s->line->selectedText().size());
        } else if (s->multi) {
            QTextCursor c = s->multi->textCursor();
            start = DWORD(c.selectionStart());
            end = DWORD(c.selectionEnd());
        }
        if (wParam) *reinterpret_cast<DWORD*>(wParam) = start;
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = end;
        // The result has 16 bits for each position, so larger ones are held at 65535; the two
        // pointers receive the full values.
        return LRESULT(MAKELONG(WORD(std::min<DWORD>(start, 0xFFFF)), WORD(std::min<DWORD>(end, 0xFFFF))));
    }
    case EM_REPLACESEL:
        insertText(hwnd, *edits().get(hwnd), QString::fromUtf8(lParam ? reinterpret_cast<const char*>(lParam) : ""));
        return 0;
    case EM_SETREADONLY: {
        auto s = edits().get(hwnd);
        if (s->line) s->line->setReadOnly(wParam != 0);
        if (s->multi) s->multi->setReadOnly(wParam != 0);
        DWORD style = styleOf(hwnd);
        // Widget and style bit must change together: insertText, charMessage and applyColors read
        // the style, while the editor's own commands follow setReadOnly.
        SetWindowLongA(hwnd, GWL_STYLE, LONG(wParam ? (style | ES_READONLY) : (style & ~ES_READONLY)));
        return TRUE;
    }
    case EM_SETPASSWORDCHAR: {
        auto s = edits().get(hwnd);
        if (s->line) s->line->setEchoMode(wParam ? QLineEdit::Password : QLineEdit::Normal);
        return 0;
    }
    case EM_GETLINECOUNT: {
        auto s = edits().get(hwnd);
        return s->multi ? s->multi->blockCount() : 1;
    }
    case WM_SETFONT: {
        auto s = edits().get(hwnd);
        s->font = reinterpret_cast<HFONT>(wParam);
        if (QWidget* editor = editorOf(*s)) editor->setFont(FontFromHandle(s->font));
        return 0;
    }
    case WM_GETFONT: return reinterpret_cast<LRESULT>(edits().get(hwnd)->font);
    case WM_SETFOCUS:
        if (QWidget* editor = editorOf(*edits().get(hwnd))) editor->setFocus(Qt::OtherFocusReason);
        notifyParent(hwnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS: notifyParent(hwnd, EN_KILLFOCUS); return 0;
    case WM_ENABLE:
        if (QWidget* editor = editorOf(*edits().get(hwnd))) editor->setEnabled(wParam != 0);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTARROWS;
        DWORD style = styleOf(hwnd);
        // Enter is claimed just for multi-line edits with ES_WANTRETURN; otherwise a dialog can
        // use it for its default button.
        if ((style & ES_MULTILINE) && (style & ES_WANTRETURN)) code |= DLGC_WANTALLKEYS;
        return code;
    }
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

void registerEditClass() {
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
    wc.lpfnWndProc = EditProc;
    wc.hCursor = LoadCursorA(nullptr, IDC_IBEAM);
    wc.lpszClassName = "EDIT";
    RegisterClassA(&wc);
}

}  // namespace platform::controls
