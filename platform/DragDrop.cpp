// OLE drag and drop. Windows registered with RegisterDragDrop take files dragged from other
// programs (through Qt's drop events, as CF_HDROP); DoDragDrop runs a drag inside the program
// in its own loop (the source's QueryContinueDrag decides when it ends) and hands the target
// the very data object the source started with. A CF_TEXT block never comes from outside the
// program: a block that names memory is only meaningful to the program that made it.
#include "platform/Shell.h"

#include "platform/HostWidget.h"
#include "platform/WindowInternal.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QEventLoop>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QPointer>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Guards g_targets. Recursive, so an AddRef made under the lock may call back into these functions
// on the same thread.
std::recursive_mutex g_dropMutex;
// Each entry owns one reference, taken in RegisterDragDrop and given up in RevokeDragDrop.
std::map<HWND, IDropTarget*> g_targets;

// The reference is added under the lock, so a revoke at the same time cannot destroy the target
// before the caller uses it. The caller must release a non-null result.
IDropTarget* targetOf(HWND hwnd) {
    std::lock_guard lock(g_dropMutex);
    auto it = g_targets.find(hwnd);
    if (it == g_targets.end()) return nullptr;
    it->second->AddRef();
    return it->second;
}

// The registered window at a screen point: the window there or its nearest registered parent.
HWND registeredAt(POINT screen) {
    // The lock is taken anew at each step and is not held during the window calls.
    for (HWND h = WindowFromPoint(screen); h; h = GetParent(h)) {
        std::lock_guard lock(g_dropMutex);
        if (g_targets.count(h)) return h;
    }
    return nullptr;
}

DWORD currentKeyState() {
    DWORD keys = 0;
    // A negative result means the high bit is set, that is, the key is down. The buttons are read
    // as they are now, the modifiers as of the messages already taken from the queue.
    if (GetAsyncKeyState(VK_LBUTTON) < 0) keys |= MK_LBUTTON;
    if (GetAsyncKeyState(VK_RBUTTON) < 0) keys |= MK_RBUTTON;
    if (GetKeyState(VK_SHIFT) < 0) keys |= MK_SHIFT;
    if (GetKeyState(VK_CONTROL) < 0) keys |= MK_CONTROL;
    if (GetKeyState(VK_MENU) < 0) keys |= MK_ALT;
    return keys;
}

// Files from outside the program: CF_HDROP only, one drop handle per request.
class FileDataObject final : public IDataObject {
public:
    FileDataObject(std::vector<std::string> paths, POINT point) : paths_(std::move(paths)), point_(point) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDataObject) {
            *object = static_cast<IDataObject*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is copied because refs_ no longer exists after the delete.
        ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (!format || !medium) return E_INVALIDARG;
        // Applies the same test as QueryGetData, so a format that was refused there never yields
        // data here.
        if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
        // The pointers borrow from paths_, which does not change during the call.
        std::vector<const char*> raw;
        for (auto& p : paths_) raw.push_back(p.c_str());
        HDROP drop = platform::CreateDropHandle(raw.data(), int(raw.size()), point_);
        if (!drop) return E_OUTOFMEMORY;
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = reinterpret_cast<HGLOBAL>(drop);
        // A null pUnkForRelease hands the memory to the caller: ReleaseStgMedium then frees the
        // handle. Each call therefore needs a handle of its own.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        if (!format) return E_INVALIDARG;
        // tymed is a mask, so a request that allows several media passes as long as global memory
        // is among them. An object without paths offers nothing.
        if (format->cfFormat != CF_HDROP || !(format->tymed & TYMED_HGLOBAL) || paths_.empty()) return DV_E_FORMATETC;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

private:
    // Private, so the object can only be destroyed through Release and cannot live on the stack.
    ~FileDataObject() = default;
    // Starts at 1: the creator holds the first reference and must release it.
    std::atomic<ULONG> refs_{1};
    std::vector<std::string> paths_;
    POINT point_;
};

// Runs one drop from outside on a registered window: enter, over, then drop or leave.
HRESULT dropFiles(HWND hwnd, const std::vector<std::string>& paths, POINT screen, DWORD keys, DWORD allowed,
                  DWORD* effectOut) {
    IDropTarget* target = targetOf(hwnd);
    if (!target) return DRAGDROP_E_NOTREGISTERED;
    // The drop handle carries the point in client coordinates, while the target's methods expect
    // screen coordinates, so both are kept.
    POINT client = screen;
    ScreenToClient(hwnd, &client);
    auto* data = new FileDataObject(paths, client);
    POINTL pt{screen.x, screen.y};
    // The effect goes in as what is allowed and comes back as the target's choice, so it is set
    // again before every call.
    DWORD effect = allowed;
    target->DragEnter(data, keys, pt, &effect);
    effect = allowed;
    target->DragOver(keys, pt, &effect);
    // The answer to DragOver decides. Every DragEnter is closed by exactly one Drop or DragLeave,
    // so the target can clean up.
    if (effect & allowed) {
        effect = allowed;
        target->Drop(data, keys, pt, &effect);
    } else {
        target->DragLeave();
        effect = DROPEFFECT_NONE;
    }
    // Gives up only the creator's reference; a target that kept the object holds its own.
    data->Release();
    target->Release();
    if (effectOut) *effectOut = effect;
    return S_OK;
}

DWORD allowedFrom(Qt::DropActions actions) {
    DWORD e = 0;
    if (actions & Qt::CopyAction) e |= DROPEFFECT_COPY;
    if (actions & Qt::MoveAction) e |= DROPEFFECT_MOVE;
    if (actions & Qt::LinkAction) e |= DROPEFFECT_LINK;
    return e;
}

// Qt wants a single action, so with several bits set move comes before copy and copy before link:
// copy and move together give MoveAction.
Qt::DropAction actionFrom(DWORD effect) {
    if (effect & DROPEFFECT_MOVE) return Qt::MoveAction;
    if (effect & DROPEFFECT_COPY) return Qt::CopyAction;
    if (effect & DROPEFFECT_LINK) return Qt::LinkAction;
    return Qt::IgnoreAction;
}

DWORD keysFrom(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    DWORD k = 0;
    if (buttons & Qt::LeftButton) k |= MK_LBUTTON;
    if (buttons & Qt::RightButton) k |= MK_RBUTTON;
    if (mods & Qt::ShiftModifier) k |= MK_SHIFT;
    if (mods & Qt::ControlModifier) k |= MK_CONTROL;
    if (mods & Qt::AltModifier) k |= MK_ALT;
    return k;
}

// Web addresses and other non-local URLs are left out. An empty result makes the filter refuse the
// drag.
std::vector<std::string> localFiles(const QMimeData* mime) {
    std::vector<std::string> paths;
    if (!mime || !mime->hasUrls()) return paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
    return paths;
}

// Qt's drag events on a registered window's widget, for its drop target.
class DropFilter : public QObject {
public:
    // The host widget is the parent, so the filter is deleted with it.
    DropFilter(HWND hwnd, QObject* parent) : QObject(parent), hwnd_(hwnd) {}

    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Qt's enter and move events both derive from QDropEvent, so one cast serves both.
            auto* d = static_cast<QDropEvent*>(e);
            std::vector<std::string> paths = localFiles(d->mimeData());
            IDropTarget* target = targetOf(hwnd_);
            if (!target || paths.empty()) {
                // targetOf added a reference that has to be given back on this early way out too.
                if (target) target->Release();
                d->ignore();
                return true;
            }
            QPoint g = platform::WindowHostWidget(hwnd_)->mapToGlobal(d->position().toPoint());
            POINTL pt{g.x(), g.y()};
            DWORD allowed = allowedFrom(d->possibleActions());
            DWORD keys = keysFrom(d->buttons(), d->modifiers());
            DWORD effect = allowed;
            if (e->type() == QEvent::DragEnter) {
                // An earlier drag may have ended without a leave or a drop; its object is released
                // before the new one takes its place.
                if (data_) data_->Release();
                POINT client{g.x(), g.y()};
                ScreenToClient(hwnd_, &client);
                // Kept from enter until leave or drop, so the target gets the same object in Drop
                // that it saw in DragEnter.
                data_ = new FileDataObject(paths, client);
                target->DragEnter(data_, keys, pt, &effect);
                effect = allowed;
            }
            // Runs for the enter event as well, so its answer, not the one from DragEnter, decides
            // what Qt is told.
            target->DragOver(keys, pt, &effect);
            target->Release();
            // Masking removes effects the source did not offer: a target that answers move to a
            // copy-only drag is treated as refusing.
            Qt::DropAction action = actionFrom(effect & allowed);
            if (action == Qt::IgnoreAction) {
                d->ignore();
            } else {
                d->setDropAction(action);
                d->accept();
            }
            return true;
        }
        case QEvent::DragLeave:
            if (IDropTarget* target = targetOf(hwnd_)) {
                target->DragLeave();
                target->Release();
            }
            if (data_) data_->Release();
            data_ = nullptr;
            return true;
        case QEvent::Drop: {
            auto* d = static_cast<QDropEvent*>(e);
            QPoint g = platform::WindowHostWidget(hwnd_)->mapToGlobal(d->position().toPoint());
            DWORD allowed = allowedFrom(d->possibleActions());
            DWORD effect = allowed;
            IDropTarget* target = targetOf(hwnd_);
            // data_ is set only by an enter event that carried files and found a target. Without
            // it nothing is dropped.
            if (target && data_) {
                target->Drop(data_, keysFrom(d->buttons(), d->modifiers()), POINTL{g.x(), g.y()}, &effect);
                effect &= allowed;
            } else {
                effect = DROPEFFECT_NONE;
            }
            if (target) target->Release();
            // The drag is over on either path, so the filter's reference goes and the next enter
            // starts afresh.
            if (data_) data_->Release();
            data_ = nullptr;
            Qt::DropAction action = actionFrom(effect);
            if (action != Qt::IgnoreAction) {
                d->setDropAction(action);
                d->accept();
            } else {
                d->ignore();
            }
            return true;
        }
        default: return false;
        }
    }

private:
    HWND hwnd_;
    FileDataObject* data_ = nullptr;
};

std::map<HWND, QPointer<DropFilter>>& filters() {
    static auto* m = new std::map<HWND, QPointer<DropFilter>>;
    return *m;
}

}  // namespace

HRESULT RegisterDragDrop(HWND hwnd, LPDROPTARGET target) {
    if (!target) return E_INVALIDARG;
    if (!IsWindow(hwnd)) return DRAGDROP_E_INVALIDHWND;
    {
        std::lock_guard lock(g_dropMutex);
        // The check and the insertion share one lock, so of two threads registering the same
        // window only one succeeds. An existing target is not replaced.
        if (g_targets.count(hwnd)) return DRAGDROP_E_ALREADYREGISTERED;
        target->AddRef();
        g_targets[hwnd] = target;
    }
    // The widget must accept drops for Qt to offer them: the window accepts files.
    SetWindowLongPtrA(hwnd, GWL_EXSTYLE, GetWindowLongPtrA(hwnd, GWL_EXSTYLE) | WS_EX_ACCEPTFILES);
    // Widgets and their event filters may only be touched on Qt's GUI thread, while this function
    // may be called from another. A window without a host widget stays registered and can still be
    // found by DoDragDrop.
    platform::detail::runOnGui([hwnd] {
        if (platform::HostWidget* widget = platform::WindowHostWidget(hwnd)) {
            auto* filter = new DropFilter(hwnd, widget);
            widget->installEventFilter(filter);
            filters()[hwnd] = filter;
        }
        return LRESULT(0);
    });
    return S_OK;
}

HRESULT RevokeDragDrop(HWND hwnd) {
    IDropTarget* target;
    {
        std::lock_guard lock(g_dropMutex);
        auto it = g_targets.find(hwnd);
        if (it == g_targets.end()) return DRAGDROP_E_NOTREGISTERED;
        // Takes over the map's reference, which is released at the end.
        target = it->second;
        g_targets.erase(it);
    }
    platform::detail::runOnGui([hwnd] {
        auto it = filters().find(hwnd);
        if (it != filters().end()) {
            // Deleting the filter also removes it from the widget. The pointer is null if the
            // widget has already deleted it.
            delete it->second.data();
            filters().erase(it);
        }
        return LRESULT(0);
    });
    if (IsWindow(hwnd))
        SetWindowLongPtrA(hwnd, GWL_EXSTYLE, GetWindowLongPtrA(hwnd, GWL_EXSTYLE) & ~LONG_PTR(WS_EX_ACCEPTFILES));
    // Done outside the lock, because the last release runs the target's own code.
    target->Release();
    return S_OK;
}

HRESULT DoDragDrop(LPDATAOBJECT data, LPDROPSOURCE source, DWORD okEffects, LPDWORD effectOut) {
    if (!data || !source || !effectOut) return E_INVALIDARG;
    *effectOut = DROPEFFECT_NONE;
    // The loop below processes Qt events, so it may run only on the GUI thread. The caller's
    // effect has already been set to none.
    if (!platform::IsGuiThread()) return E_UNEXPECTED;
    // Handlers run during the loop may release the caller's references, so the drag holds its own
    // until the end.
    data->AddRef();
    source->AddRef();
    HWND over = nullptr;
    IDropTarget* target = nullptr;
    DWORD effect = DROPEFFECT_NONE;
    // Stays in force when the button is released over no target or over one that refused.
    HRESULT result = DRAGDROP_S_CANCEL;
    POINT last{-1, -1};
    QElapsedTimer idle;
    idle.start();
    for (;;) {
        DWORD keys = currentKeyState();
        // The source is asked before anything else in each round, so a drop or cancel acts on the
        // target and effect of the previous round.
        HRESULT go = source->QueryContinueDrag(GetAsyncKeyState(VK_ESCAPE) < 0, keys);
        POINT cursor;
        GetCursorPos(&cursor);
        POINTL pt{cursor.x, cursor.y};
        if (go == DRAGDROP_S_DROP) {
            // A drop is delivered only if the last enter or over ended in an allowed effect.
            // Otherwise the target gets DragLeave, so that it can remove its feedback.
            if (target && effect != DROPEFFECT_NONE) {
                effect = okEffects;
                target->Drop(data, keys, pt, &effect);
                // The target may still refuse in Drop itself: an effect of none, or one outside
                // okEffects, turns the result into a cancel.
                effect &= okEffects;
                result = effect != DROPEFFECT_NONE ? DRAGDROP_S_DROP : DRAGDROP_S_CANCEL;
            } else if (target) {
                target->DragLeave();
            }
            break;
        }
        // An error code from the source is returned as it is, and the target is told to leave in
        // either case.
        if (go != S_OK) {  // cancelled (Escape) or an error
            if (target) target->DragLeave();
            result = go == DRAGDROP_S_CANCEL ? DRAGDROP_S_CANCEL : go;
            effect = DROPEFFECT_NONE;
            break;
        }
        HWND now = registeredAt(cursor);
        // The old target gets its DragLeave and loses its reference before the new one is entered,
        // so at most one target is active.
        if (now != over) {
            if (target) {
                target->DragLeave();
                target->Release();
            }
            over = now;
            target = now ? targetOf(now) : nullptr;
            effect = okEffects;
            if (target) target->DragEnter(data, keys, pt, &effect);
            // Moving off all registered windows resets the effect, so the source shows that
            // nothing can be dropped there.
            effect = target ? effect & okEffects : DROPEFFECT_NONE;
        } else if (target && (cursor.x != last.x || cursor.y != last.y || idle.elapsed() > 50)) {
            // Reached when the mouse has moved or 50 ms have passed, so a target hears from the
            // drag while the mouse rests and can, for example, scroll.
            effect = okEffects;
            target->DragOver(keys, pt, &effect);
            effect &= okEffects;
            idle.restart();
        }
        last = cursor;
        // Called in every round, so the source's cursor follows the current effect.
        source->GiveFeedback(effect);
        platform::PumpSentMessages();
        // Keeps the windows painting and the input state moving during the drag; the short sleep
        // after it stops the loop from using a whole processor.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    // The reference from targetOf is still held here on both ways out of the loop.
    if (target) target->Release();
    source->Release();
    data->Release();
    *effectOut = result == DRAGDROP_S_DROP ? effect : DROPEFFECT_NONE;
    return result;
}

HRESULT CoLockObjectExternal(LPUNKNOWN object, BOOL lock, BOOL lastUnlockReleases) {
    if (!object) return E_INVALIDARG;
    if (lock)
        object->AddRef();
    else if (lastUnlockReleases)
        object->Release();
    return S_OK;
}

void ReleaseStgMedium(LPSTGMEDIUM medium) {
    if (!medium) return;
    // If the provider left an object to release, that object is responsible for the storage, and
    // freeing hGlobal as well would free it twice.
    if (medium->pUnkForRelease) {
        medium->pUnkForRelease->Release();
    } else if (medium->tymed == TYMED_HGLOBAL && medium->hGlobal) {
        GlobalFree(medium->hGlobal);
    }
    // The cleared medium makes a second call do nothing.
    medium->tymed = TYMED_NULL;
    medium->hGlobal = nullptr;
    medium->pUnkForRelease = nullptr;
}

HRESULT platform::SimulateFileDrop(HWND hwnd, const std::vector<std::string>& paths, POINT screenPoint, DWORD keyState) {
    DWORD effect = DROPEFFECT_NONE;
    // The simulated source offers copy and move, as an outside program might; the target picks
    // among them.
    HRESULT r = dropFiles(hwnd, paths, screenPoint, keyState, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
    // DRAGDROP_S_DROP and DRAGDROP_S_CANCEL are both success codes, so callers must compare the
    // result and not just test for failure. An unregistered window gives a real error here.
    if (FAILED(r)) return r;
    return effect != DROPEFFECT_NONE ? DRAGDROP_S_DROP : DRAGDROP_S_CANCEL;
}
