// Messages: sending across threads, the posted queue, message loops, timers, the painting
// cycle, the default window procedure and the window-surface contract.
#include "platform/Window.h"

#include "platform/Gdi.h"
#include "platform/GdiQt.h"
#include "platform/HostWidget.h"
#include "platform/WaitPump.h"
#include "platform/WindowInternal.h"
#include "platform/WindowSurface.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSessionManager>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <optional>
#include <condition_variable>
#include <cstring>
#include <utility>



namespace platform::detail {
std::string takeKeyText(int slot);  // WindowInput.cpp
}

namespace platform::detail {

namespace {

// True while one of our own message loops waits inside Qt's event processing on this
// thread: posted messages and WM_PAINT are then left to that loop. Cleared whenever a
// window procedure runs, so that a loop the procedure starts (a Qt dialog) dispatches them.
thread_local bool t_ownLoopWaiting = false;
// Counts the tasks of the sent queue now running on this thread, nested ones included.
// InSendMessage reads it, so a message sent from the GUI thread to one of its own windows, which
// never passes through that queue, does not count.
thread_local int t_inSentTask = 0;

// Sets the flag for one scope and puts back the earlier value rather than false. A procedure
// called from inside a waiting loop runs with false, and when it returns the loop's own true is in
// force again.
struct LoopWaitScope {
    explicit LoopWaitScope(bool on) : saved(t_ownLoopWaiting) { t_ownLoopWaiting = on; }
    ~LoopWaitScope() { t_ownLoopWaiting = saved; }
    bool saved;
};

// One call handed to the GUI thread by a thread that waits for it. It is held by shared pointers
// from both the queue and the waiting thread. `result` and `done` are written and read under
// g_sentMutex only.
struct SentTask {
    std::function<LRESULT()> fn;
    LRESULT result = 0;
    bool done = false;
};

// Never destroyed: a worker may still wait for its sent message when the process exits, and
// destroying the condition it waits on blocks the exit for ever.
std::mutex& g_sentMutex = *new std::mutex;
// One condition serves all waiting threads, so it is notified with notify_all and each waiter
// checks the `done` of its own task.
std::condition_variable& g_sentDone = *new std::condition_variable;
std::deque<std::shared_ptr<SentTask>>& g_sentQueue = *new std::deque<std::shared_ptr<SentTask>>;

// Each flag is true from the moment a drain or paint pass is queued until that pass starts. A
// burst of a hundred posts thus costs one queued task and not a hundred.
std::atomic<bool> g_drainScheduled{false};
std::atomic<bool> g_paintScheduled{false};

// The timer is made on first use and never deleted, so that threads still running at exit can read
// the time. The initialisation of a local static lets threads race to be the first caller.
QElapsedTimer& clock() {
    static QElapsedTimer* t = [] {
        auto* timer = new QElapsedTimer;
        timer->start();
        return timer;
    }();
    return *t;
}
}  // namespace

DWORD messageClock() { return DWORD(clock().elapsed()); }

namespace {

DWORD tickNow() { return messageClock(); }

// A window filter also lets through the messages of that window's descendants. With lo and hi both
// 0 every message passes; otherwise both ends of the range are included.
bool matches(const MSG& m, HWND hwnd, UINT lo, UINT hi) {
    if (hwnd && m.hwnd != hwnd && !IsChild(hwnd, m.hwnd)) return false;
    if (lo == 0 && hi == 0) return true;
    return m.message >= lo && m.message <= hi;
}

void drainPosted();
void paintPass();

// Gives a queued key or wheel the window it goes to as the focus is now (PostedMessage); false
// when no window takes it any more. Under state().mutex.
bool settle(PostedMessage& m) {
    // Other messages keep the window they were posted to. For keys and the wheel the window is
    // worked out anew at every look, so a message a filter passed over still follows a later
    // change of focus.
    if (!m.followsFocus) return true;
    const bool key = m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST;
    m.hwnd = key ? keyTarget() : wheelTarget(m.wheelOver);
    return m.hwnd != nullptr;
}

// Takes the next message for a loop: posted messages first, then WM_QUIT, then WM_PAINT.
bool takeMessage(LPMSG out, HWND hwnd, UINT lo, UINT hi, bool remove) {
    // With `remove` false a posted message or the quit stays for the next look. WM_PAINT is not
    // stored anywhere: it is made up from the update state, so it comes again until the window is
    // validated.
    State& s = state();
    {
        std::lock_guard lock(s.mutex);
        for (auto it = s.posted.begin(); it != s.posted.end();) {
            // A message no window takes is erased even when the caller only peeks or filters for
            // other messages, since settling comes before the filter.
            if (!settle(*it)) {
                it = s.posted.erase(it);
                continue;
            }
            if (!matches(*it, hwnd, lo, hi)) {
                ++it;
                continue;
            }
            *out = *it;
            if (remove) s.posted.erase(it);
            // Set for a peeked message too, so GetMessageTime and GetMessagePos tell of the
            // message last handed out.
            s.messageTime = out->time;
            s.messagePos = out->pt;
            return true;
        }
        // The quit is a flag and not a queue entry, which is why it comes after every posted
        // message the filter lets through, whenever it was asked for. A filter that leaves out
        // WM_QUIT leaves it pending.
        if (s.quitPending && (lo == 0 && hi == 0 ? true : (WM_QUIT >= lo && WM_QUIT <= hi))) {
            *out = MSG{nullptr, WM_QUIT, WPARAM(s.quitCode), 0, tickNow(), s.cursorPos};
            if (remove) s.quitPending = false;
            return true;
        }
    }
    // Painting comes last, so several invalidations made by the messages before it end up in one
    // paint.
    if (lo == 0 && hi == 0 ? true : (WM_PAINT >= lo && WM_PAINT <= hi)) {
        HWND p = nextWindowToPaint();
        if (p && (!hwnd || p == hwnd || IsChild(hwnd, p))) {
            *out = MSG{p, WM_PAINT, 0, 0, tickNow(), s.cursorPos};
            return true;
        }
    }
    return false;
}

void drainPosted() {
    // Cleared before the queue is looked at: a message posted from here on then queues another
    // drain. Cleared at the end, it could swallow the wake-up of a message this pass no longer
    // takes.
    g_drainScheduled = false;
    if (t_ownLoopWaiting) return;  // our loop takes them itself
    State& s = state();
    size_t budget;
    {
        std::lock_guard lock(s.mutex);
        // The limit keeps procedures that post to themselves from holding the GUI thread for ever.
        // Characters count too: with a key press and its release queued the budget is 2, the press
        // puts a WM_CHAR in front, that uses the second turn, and the release waits for the drain
        // TranslateMessage asked for.
        budget = s.posted.size();
    }
    // No loop of ours runs (a Qt dialog or a test waits): dispatch what was queued so far.
    for (size_t i = 0; i < budget; ++i) {
        MSG m;
        {
            // The lock is held only while the message is taken out. It must be free during the
            // dispatch, where a procedure may send to another thread or wait for one that needs
            // the state.
            std::lock_guard lock(s.mutex);
            auto it = s.posted.begin();
            while (it != s.posted.end()) {
                if (!settle(*it))
                    it = s.posted.erase(it);   // a wheel no window takes
                else if (!it->hwnd)
                    ++it;                      // a thread message, left to a loop
                else
                    break;
            }
            if (it == s.posted.end()) break;
            m = *it;
            s.posted.erase(it);
        }
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

void paintPass() {
    // Cleared first for the same reason as in drainPosted: what is invalidated during the pass
    // schedules another one.
    g_paintScheduled = false;
    if (t_ownLoopWaiting) return;
    State& s = state();
    size_t budget;
    {
        std::lock_guard lock(s.mutex);
        // Room for about two paints of every window, so with 3 windows at most 7. A window that
        // invalidates itself in each paint would otherwise keep the pass from ending; the rest is
        // painted in the next pass.
        budget = s.windows.size() * 2 + 1;
    }
    while (budget--) {
        HWND h = nextWindowToPaint();
        if (!h) break;
        dispatchPaint(h);
    }
}

// Called directly from Qt's commit request, so the answer is known before the signal returns; a
// refusal by one window cancels the end of the session.
void queryEndSession(QSessionManager& manager) {
    if (!askEndSession()) manager.cancel();
}

}  // namespace

bool askEndSession() {
    std::vector<HWND> tops;
    {
        std::lock_guard lock(state().mutex);
        // A copy, because the procedures called below may create, destroy or reorder top-level
        // windows. For the same reason each handle is tested again before it is used.
        tops = state().topLevels;
    }
    // A refusal does not stop the round: the remaining windows are still asked, and all of them
    // then hear the outcome, with FALSE when the session goes on.
    bool allowed = true;
    for (HWND h : tops)
        if (IsWindow(h) && !SendMessageA(h, WM_QUERYENDSESSION, 0, 0)) allowed = false;
    for (HWND h : tops)
        if (IsWindow(h)) SendMessageA(h, WM_ENDSESSION, allowed ? TRUE : FALSE, 0);
    return allowed;
}

bool onGuiThread() {
    // False on every thread while there is no application object, so before Qt is started no
    // thread counts as the GUI thread.
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

namespace {

// Work for the GUI thread travels in our own queue (so that thread checkers see the hand-over);
// Qt only carries an empty wake-up event to the dispatcher object on the GUI thread.
std::mutex g_taskMutex;
// The queue and the wake-up flag belong together and change only under g_taskMutex: while the flag
// is true, one wake-up event is on its way that will take everything in the queue.
std::deque<std::function<void()>> g_tasks;
bool g_taskWakePending = false;
// Null until installGuiHooks has run. Until then postToGui drops its task and runOnGui runs its
// task on the calling thread.
std::atomic<QObject*> g_dispatcher{nullptr};
const QEvent::Type kRunTasks = QEvent::Type(QEvent::User + 0x7A1);

// Receives the wake-up events on the GUI thread and runs the queued tasks there in the order they
// were posted.
class Dispatcher : public QObject {
public:
    bool event(QEvent* e) override {
        // The wake-up event was allocated on the posting thread and came through Qt's event
        // queue, whose futex locks thread checkers do not see. It is posted under the task
        // mutex, so taking that mutex before reading the event orders the two for them.
        std::deque<std::function<void()>> tasks;
        {
            std::unique_lock lock(g_taskMutex);
            if (e->type() != kRunTasks) {
                lock.unlock();
                return QObject::event(e);
            }
            // The whole queue is taken in one go and run after the lock is released, so that a
            // task may itself call postToGui. What it adds goes into the emptied queue with a
            // wake-up event of its own.
            tasks.swap(g_tasks);
            g_taskWakePending = false;
        }
        for (auto& task : tasks) task();
        return true;
    }
};

}  // namespace

void postToGui(std::function<void()> task) {
    QObject* dispatcher = g_dispatcher.load();
    if (!dispatcher) return;
    std::lock_guard lock(g_taskMutex);
    g_tasks.push_back(std::move(task));
    // The event already under way takes this task too, as it swaps out the queue only when it
    // arrives.
    if (g_taskWakePending) return;
    g_taskWakePending = true;
    // Posted under the lock (see Dispatcher::event). Qt calls none of our code from postEvent.
    QCoreApplication::postEvent(dispatcher, new QEvent(kRunTasks));
}

void installGuiHooks() {
    // A QObject belongs to the thread that makes it, and its events run there. This function must
    // therefore be called on the GUI thread, or all queued tasks would run elsewhere.
    g_dispatcher = new Dispatcher;  // lives on the GUI thread as long as the process
    // Every blocking wait of the kernel half on this thread runs the sent messages.
    platform::SetWaitPump(&platform::PumpSentMessages);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QObject::connect(app, &QGuiApplication::commitDataRequest, app, &queryEndSession, Qt::DirectConnection);
    // Starts the clock now, so that time stamps count from here unless something asked for the
    // time earlier.
    clock();
}

LRESULT runOnGui(const std::function<LRESULT()>& task) {
    // On the GUI thread the task must run at once: queued, it would wait for a thread that is
    // itself waiting.
    if (onGuiThread() || !g_dispatcher.load()) return task();
    auto t = std::make_shared<SentTask>();
    t->fn = task;
    {
        // The task goes into the sent queue before the wake-up is posted, so that a wait already
        // pumping on the GUI thread can take it first. The posted call then finds the queue empty
        // and does nothing.
        std::lock_guard lock(g_sentMutex);
        g_sentQueue.push_back(t);
    }
    postToGui([] { platform::PumpSentMessages(); });
    std::unique_lock lock(g_sentMutex);
    // The caller is blocked until the task has run and so must not hold state().mutex or another
    // lock the task needs, or both threads wait for ever. Testing `done` under the mutex covers a
    // task that finished before the wait began.
    g_sentDone.wait(lock, [&] { return t->done; });
    return t->result;
}

LRESULT callProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The procedure is copied out under the lock and called without it, since it may run for long,
    // open a dialog or send to another thread. A handle no longer in the table, or a window
    // without a procedure, gives 0.
    WNDPROC proc;
    bool pending;
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        auto it = s.windows.find(reinterpret_cast<uintptr_t>(hwnd));
        if (it == s.windows.end()) return 0;
        proc = it->second->proc;
        pending = !s.posted.empty();
    }
    if (!proc) return 0;
    LoopWaitScope scope(false);
    // While our loop waited, drainPosted returned without taking anything and its wake-up was used
    // up. If the procedure now starts a Qt loop, that loop needs a fresh wake-up to get at the
    // messages still queued.
    if (pending && t_ownLoopWaiting == false) wakeGui();
    return proc(hwnd, msg, wParam, lParam);
}

void wakeGui() {
    // The exchange lets only the caller that finds the flag clear queue the drain, even when
    // several threads post at once.
    if (!g_drainScheduled.exchange(true)) postToGui(&drainPosted);
}

void postMessageInternal(const PostedMessage& msg) {
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        s.posted.push_back(msg);
    }
    // Woken after the message is in the queue and the lock is free: a loop that wakes finds it
    // there. A message posted just before a loop goes to sleep is not missed either, since the
    // queued event ends the wait at once.
    wakeGui();
}

void schedulePaint() {
    if (!g_paintScheduled.exchange(true)) postToGui(&paintPass);
}

HWND nextWindowToPaint() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Hidden windows are looked at again only when the shape generation has moved on. A window set
    // aside at generation 5 stays aside while the generation is 5 and returns to the candidates at
    // 6.
    if (!s.awaitingShow.empty() && s.awaitingShowGeneration != s.shapeGeneration) {
        s.awaitingPaint.merge(s.awaitingShow);
        s.awaitingShow.clear();
    }
    for (auto it = s.awaitingPaint.begin(); it != s.awaitingPaint.end();) {
        auto found = s.windows.find(*it);
        // Entries are not removed when a window is validated or destroyed; they are dropped here
        // when they come up. Code that makes a window invalid must therefore insert it into
        // awaitingPaint, while code that validates need not touch the set.
        if (found == s.windows.end() || (found->second->invalid.isEmpty() && !found->second->internalPaint)) {
            it = s.awaitingPaint.erase(it);   // painted or validated since
            continue;
        }
        const WindowObject& w = *found->second;
        // The window stays in the set when it is returned, so it is found again until its paint
        // has validated it. The set is ordered by handle, so among several the one created first
        // is painted first.
        if (!w.destroying && isVisibleChain(w.handle) && !isOutOfView(w.handle)) return w.handle;
        s.awaitingShow.insert(*it);
        s.awaitingShowGeneration = s.shapeGeneration;
        it = s.awaitingPaint.erase(it);
    }
    return nullptr;
}

void dispatchPaint(HWND hwnd) {
    // The shared pointer keeps the object alive through the call, so that reading it afterwards is
    // valid even if the procedure destroyed its window.
    auto w = find(hwnd);
    if (!w) return;
    unsigned takenBefore;
    {
        std::lock_guard lock(state().mutex);
        // The count, and not an empty region, tells whether the procedure took its update region:
        // the region may be filled again by the time the procedure returns. Taken at 7 and found
        // at 8 means what is invalid now is new.
        takenBefore = w->updatesTaken;
    }
    callProc(hwnd, WM_PAINT, 0, 0);
    std::lock_guard lock(state().mutex);
    // A procedure that took its update region keeps what was invalidated while it painted (a
    // window moved or grown during the paint must be painted again); one that painted without
    // validating would get WM_PAINT forever: validate it.
    if (w->updatesTaken != takenBefore) return;
    w->invalid = QRegion();
    w->erase = false;
    w->internalPaint = false;
}

void invalidateWindow(HWND hwnd, const QRegion* region, bool erase, bool children) {
    auto w = find(hwnd);
    if (!w) return;
    // The children are gathered under the lock and handled after it, each call taking the lock for
    // itself.
    std::vector<std::pair<HWND, QPoint>> kids;
    {
        std::lock_guard lock(state().mutex);
        SIZE c = clientSize(*w);
        QRegion area(0, 0, c.cx, c.cy);
        // Cut to the client area, so an area wholly outside it, or a window with no client area,
        // ends the call here without reaching the children or scheduling a paint.
        QRegion add = region ? (*region & area) : area;
        if (add.isEmpty()) return;
        w->invalid |= add;
        state().awaitingPaint.insert(reinterpret_cast<uintptr_t>(hwnd));
        // Once asked for, erasing stays asked for: a later invalidation without `erase` does not
        // take it back before the next paint or validation.
        w->erase = w->erase || erase;
        if (children) {
            for (HWND k : w->children) {
                auto it = state().windows.find(reinterpret_cast<uintptr_t>(k));
                if (it == state().windows.end()) continue;
                Margins m = nonClientMargins(it->second->style, it->second->exStyle, false);
                // Where the child's client area starts in the parent's client coordinates. A child
                // at (10, 20) with a border of 1 starts at (11, 21), so the parent's point (15,
                // 25) becomes (4, 4) in the child.
                kids.emplace_back(k, QPoint(it->second->rect.left + m.left, it->second->rect.top + m.top));
            }
        }
    }
    for (auto& [k, origin] : kids) {
        if (region) {
            QRegion r = region->translated(-origin);
            // Below the first level the children are always included, whatever their own style, so
            // the whole subtree is covered. Each child cuts the region to its own client area.
            invalidateWindow(k, &r, erase, true);
        } else {
            invalidateWindow(k, nullptr, erase, true);
        }
    }
    schedulePaint();
}

void removeTimerMessages(HWND hwnd, UINT_PTR id) {
    State& s = state();
    // Takes out ticks already queued for the timer, so that a handler does not hear of it after it
    // was killed.
    std::lock_guard lock(s.mutex);
    s.posted.erase(std::remove_if(s.posted.begin(), s.posted.end(),
                                  [&](const MSG& m) { return m.message == WM_TIMER && m.hwnd == hwnd && m.wParam == id; }),
                   s.posted.end());
}

}  // namespace platform::detail

using namespace platform;
using namespace platform::detail;

void platform::PumpSentMessages() {
    // On another thread it does nothing: the tasks in the queue were sent to the GUI thread and
    // must run there.
    if (!onGuiThread()) return;
    for (;;) {
        std::shared_ptr<SentTask> t;
        {
            std::lock_guard lock(g_sentMutex);
            if (g_sentQueue.empty()) return;
            // Taken out before it runs and run without the lock, since the task may pump again
            // itself. A nested call then goes on with the next task and does not run this one
            // twice.
            t = g_sentQueue.front();
            g_sentQueue.pop_front();
        }
        LRESULT result;
        {
            // The flag is cleared for the task as for any window procedure, so that a Qt loop
            // started inside it dispatches posted messages and paints.
            LoopWaitScope scope(false);
            ++t_inSentTask;
            result = t->fn();
            --t_inSentTask;
        }
        {
            std::lock_guard lock(g_sentMutex);
            // The result is written before `done`, both under the mutex the sender reads them
            // with. The sender's wait ends only once the result is in place.
            t->result = result;
            t->done = true;
        }
        g_sentDone.notify_all();
    }
}

bool platform::IsGuiThread() { return onGuiThread(); }

// ---- Sending and posting ---------------------------------------------------------------------

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // An early way out for unknown handles. The window may still be destroyed before the GUI
    // thread gets to a message sent from another thread; callProc looks the handle up again and
    // returns 0 then.
    if (!IsWindow(hwnd)) return 0;
    if (onGuiThread()) return callProc(hwnd, msg, wParam, lParam);
    return runOnGui([=] { return callProc(hwnd, msg, wParam, lParam); });
}

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (hwnd && !IsWindow(hwnd)) return FALSE;
    // A quit posted to no window becomes the pending flag, so it is handed out after the posted
    // messages just as one from PostQuitMessage is.
    if (msg == WM_QUIT && !hwnd) {
        PostQuitMessage(int(wParam));
        return TRUE;
    }
    // The cursor position is noted when the message is posted, so that GetMessagePos gives where
    // it was then and not where it is when the message is handled.
    POINT pt;
    {
        std::lock_guard lock(state().mutex);
        pt = state().cursorPos;
    }
    postMessageInternal(MSG{hwnd, msg, wParam, lParam, tickNow(), pt});
    return TRUE;
}

BOOL PostThreadMessageA(DWORD, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The thread number is ignored: there is one queue, the GUI thread's. The message has no
    // window, so drainPosted passes over it and only a message loop takes it.
    return PostMessageA(nullptr, msg, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        // Asking twice before a loop has taken the quit gives one WM_QUIT, with the later exit
        // code.
        s.quitPending = true;
        s.quitCode = exitCode;
    }
    wakeGui();
}

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    // Minus one is the error answer, for a null message or a thread other than the GUI thread. A
    // loop that tests only for non-zero would go on after it.
    if (!msg) return -1;
    ensureGui();
    if (!onGuiThread()) return -1;
    // How many calls of this function are on this thread's stack; the guard object also counts
    // down when an exception leaves the function.
    static thread_local int depth = 0;
    struct Depth {
        Depth() { ++depth; }
        ~Depth() { --depth; }
    } inLoop;
    for (;;) {
        // Sent messages go before posted ones on every turn, as a sending thread is blocked until
        // its message has been handled.
        platform::PumpSentMessages();
        if (takeMessage(msg, hwnd, filterMin, filterMax, true)) return msg->message == WM_QUIT ? FALSE : TRUE;
        // Set only around the wait: drainPosted and paintPass then return without dispatching, and
        // their arrival merely wakes the loop, which takes the message itself on the next turn.
        LoopWaitScope scope(true);
        // Processing events by hand skips Qt's deferred deletions; the outermost loop runs them
        // (nested loops leave them, as objects up the stack may still be in use).
        if (depth == 1) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    }
}

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!msg) return FALSE;
    ensureGui();
    if (!onGuiThread()) return FALSE;
    platform::PumpSentMessages();
    // Qt's events are processed only when nothing is ready. Input that Qt still holds becomes
    // messages during that step, hence the second look below; neither look waits.
    if (takeMessage(msg, hwnd, filterMin, filterMax, removeFlags & PM_REMOVE)) return TRUE;
    {
        LoopWaitScope scope(true);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    platform::PumpSentMessages();
    return takeMessage(msg, hwnd, filterMin, filterMax, removeFlags & PM_REMOVE) ? TRUE : FALSE;
}

BOOL WaitMessage() {
    ensureGui();
    if (!onGuiThread()) return FALSE;
    {
        std::lock_guard lock(state().mutex);
        // Without this test the wait could sleep on messages already queued, whose wake-up event
        // was used up earlier.
        if (!state().posted.empty() || state().quitPending) return TRUE;
    }
    LoopWaitScope scope(true);
    // Returns after Qt has handled some event, which need not have left a message. A caller looks
    // with PeekMessageA and waits again when there is none.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    return TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    // Bits 16 to 23 of lParam hold the key's scan code, which is the slot its text is kept under:
    // 0x001E0001 gives slot 0x1E.
    std::string text = takeKeyText(int((DWORD(msg->lParam) >> 16) & 0xFF));
    if (text.empty()) return FALSE;
    UINT charMsg = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    // The characters come before anything else queued (the key's release among it).
    State& s = state();
    {
        std::lock_guard lock(s.mutex);
        // Moving one past each insertion keeps the order of the text: for two bytes a and b, a
        // goes to the front and b behind it. Inserting at the front each time would turn them
        // round.
        auto at = s.posted.begin();
        // One message per byte. The unsigned type keeps bytes from 0x80 up positive, so 0xE9 is
        // sent as 0xE9 and not as a sign-extended value. These messages stay with the key's window
        // even if the focus moves before they are taken.
        for (unsigned char c : text)
            at = s.posted.insert(at, MSG{msg->hwnd, charMsg, WPARAM(c), msg->lParam, msg->time, msg->pt}) + 1;
    }
    wakeGui();
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg) return 0;
    // A timer with a callback carries it in lParam. It is called in place of the window procedure,
    // and before the test for a window, since such a timer may belong to none.
    if (msg->message == WM_TIMER && msg->lParam) {
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, UINT_PTR(msg->wParam), tickNow());
        return 0;
    }
    if (!msg->hwnd) return 0;
    {
        std::lock_guard lock(state().mutex);
        // Noted here as well as in takeMessage, because drainPosted takes its messages from the
        // queue without that function.
        state().messageTime = msg->time;
        state().messagePos = msg->pt;
    }
    if (msg->message == WM_PAINT) {
        // Goes through dispatchPaint and not straight to the procedure, so that a window that did
        // not take its update region is validated afterwards.
        dispatchPaint(msg->hwnd);
        return 0;
    }
    return callProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL InSendMessage() { return t_inSentTask > 0; }

DWORD GetMessageTime() {
    std::lock_guard lock(state().mutex);
    return state().messageTime;
}

DWORD GetMessagePos() {
    std::lock_guard lock(state().mutex);
    // Each coordinate is cut to 16 bits with its sign kept in the bit pattern: x = -5, on a screen
    // left of the primary one, is packed as 0xFFFB. Callers must read the halves back as signed
    // values.
    return MAKELONG(WORD(SHORT(state().messagePos.x)), WORD(SHORT(state().messagePos.y)));
}

// ---- Timers ----------------------------------------------------------------------------------

namespace {

// A timer is known by window and id together, so two windows may use the same id. Timers without a
// window have a null handle.
struct TimerKey {
    HWND hwnd;
    UINT_PTR id;
    bool operator<(const TimerKey& o) const { return hwnd != o.hwnd ? hwnd < o.hwnd : id < o.id; }
};
struct TimerRecord {
    UINT elapse = 0;
    TIMERPROC proc = nullptr;
};

// g_timers says what timers should exist and may be changed by any thread; g_qtimers holds the Qt
// timers that carry them out and is brought in line by applyTimerOnGui. The mutex also guards the
// counter for thread timer ids.
std::mutex g_timerMutex;
std::map<TimerKey, TimerRecord> g_timers;  // any thread, under g_timerMutex
std::map<TimerKey, QTimer*> g_qtimers;     // GUI thread only
UINT_PTR g_nextThreadTimer = 0x7000;

void timerFired(TimerKey key) {
    TIMERPROC proc;
    {
        std::lock_guard lock(g_timerMutex);
        auto it = g_timers.find(key);
        // Another thread may have killed the timer while the removal of its QTimer is still queued
        // for this thread; such a tick is dropped.
        if (it == g_timers.end()) return;
        proc = it->second.proc;
    }
    // One pending WM_TIMER per timer, as Windows coalesces them.
    State& s = state();
    {
        std::lock_guard lock(s.mutex);
        // A handler slower than its interval thus finds one tick waiting and not a growing row of
        // them.
        for (const MSG& m : s.posted)
            if (m.message == WM_TIMER && m.hwnd == key.hwnd && m.wParam == key.id) return;
    }
    PostMessageA(key.hwnd, WM_TIMER, key.id, reinterpret_cast<LPARAM>(proc));
}

// Reads the record as it is now and not as it was when the call was queued. If a worker sets and
// kills a timer before the GUI thread gets here, both queued calls find no record and no QTimer is
// left behind.
void applyTimerOnGui(TimerKey key) {
    UINT elapse = 0;
    bool exists;
    {
        std::lock_guard lock(g_timerMutex);
        auto it = g_timers.find(key);
        exists = it != g_timers.end();
        if (exists) elapse = it->second.elapse;
    }
    auto q = g_qtimers.find(key);
    if (!exists) {
        if (q != g_qtimers.end()) {
            // Deleting at once is possible because a QTimer's tick only posts a message: a handler
            // that kills its own timer runs later, from the queue, and not inside the timer's
            // signal.
            delete q->second;
            g_qtimers.erase(q);
        }
        return;
    }
    QTimer* timer;
    if (q == g_qtimers.end()) {
        timer = new QTimer;
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [key] { timerFired(key); });
        g_qtimers[key] = timer;
    } else {
        timer = q->second;
    }
    // Starting a running timer begins its interval anew, so setting a timer again resets it.
    // Intervals under 10 ms are raised to 10: 0 or 1 gives 10, while 25 stays 25.
    timer->start(int(std::max<UINT>(elapse, 10)));
}

}  // namespace

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    if (hwnd && !IsWindow(hwnd)) return 0;
    ensureGui();
    TimerKey key{hwnd, id};
    {
        std::lock_guard lock(g_timerMutex);
        // Without a window the caller's id counts only if it names an existing timer, which is
        // then replaced. Otherwise a new id is given out, the first being 0x7000, and the caller
        // must keep the returned value to kill the timer.
        if (!hwnd && (id == 0 || !g_timers.count(key))) key.id = g_nextThreadTimer++;
        g_timers[key] = TimerRecord{elapse, proc};
    }
    if (onGuiThread())
        applyTimerOnGui(key);
    else
        postToGui([key] { applyTimerOnGui(key); });
    return hwnd ? (id ? id : 1) : key.id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    TimerKey key{hwnd, id};
    {
        std::lock_guard lock(g_timerMutex);
        // Whoever erases the record has killed the timer; a second call for it finds nothing and
        // returns FALSE.
        if (!g_timers.erase(key)) return FALSE;
    }
    if (onGuiThread())
        applyTimerOnGui(key);
    else
        postToGui([key] { applyTimerOnGui(key); });
    // Dropping the record stops new ticks; one already posted has to be taken from the queue as
    // well.
    removeTimerMessages(hwnd, id);
    return TRUE;
}

void platform::detail::killWindowTimers(HWND hwnd) {
    // The ids are collected first, since KillTimer takes the same non-recursive mutex and erases
    // from the map being walked.
    std::vector<UINT_PTR> ids;
    {
        std::lock_guard lock(g_timerMutex);
        for (auto& [k, r] : g_timers)
            if (k.hwnd == hwnd) ids.push_back(k.id);
    }
    for (UINT_PTR id : ids) KillTimer(hwnd, id);
}

// ---- Painting --------------------------------------------------------------------------------

namespace {

// A RECT's right and bottom lie just outside it, so the differences are width and height: left 10
// and right 30 give 20 columns, 10 to 29.
QRegion rectRegion(const RECT* rect) {
    return QRegion(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
}

// Decides whether an invalidation reaches the children when the caller does not say: a window that
// clips them does not draw over them, so they keep their picture. An unknown window counts as
// clipping.
bool clipsChildren(HWND hwnd) {
    auto w = find(hwnd);
    if (!w) return true;
    std::lock_guard lock(state().mutex);
    return w->style & WS_CLIPCHILDREN;
}

void validate(HWND hwnd, const QRegion* region, bool children) {
    auto w = find(hwnd);
    if (!w) return;
    std::vector<HWND> kids;
    {
        std::lock_guard lock(state().mutex);
        if (region)
            w->invalid -= *region;
        else
            w->invalid = QRegion();
        // The wish to erase goes only with the last invalid part; while something is left, its
        // paint must still erase. A pending internal paint is not touched here.
        if (w->invalid.isEmpty()) w->erase = false;
        if (children) kids = w->children;
    }
    for (HWND k : kids) validate(k, nullptr, true);
}

// Paints without going through the queue: the parent first, then each child's whole subtree.
// Called on the GUI thread, since it runs the window procedures directly.
void updateNow(HWND hwnd, bool children) {
    // A window scrolled out of its room has no pixels to paint: it keeps its invalid area and is
    // painted when it comes into view.
    if (isVisibleChain(hwnd) && !isOutOfView(hwnd)) {
        auto w = find(hwnd);
        bool need;
        {
            std::lock_guard lock(state().mutex);
            need = w && (!w->invalid.isEmpty() || w->internalPaint);
        }
        if (need) dispatchPaint(hwnd);
    }
    if (!children) return;
    std::vector<HWND> kids;
    // The child list is read after the window's own paint, which may have created or destroyed
    // children, or the window itself; the object is looked up again for that reason.
    if (auto w = find(hwnd)) {
        std::lock_guard lock(state().mutex);
        kids = w->children;
    }
    for (HWND k : kids) updateNow(k, true);
}

std::vector<HWND> allTopLevels() {
    std::lock_guard lock(state().mutex);
    return state().topLevels;
}

}  // namespace

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    if (!hwnd) {
        // No window means all of them: every top-level window with all its descendants.
        for (HWND h : allTopLevels()) invalidateWindow(h, nullptr, erase, true);
        return TRUE;
    }
    if (!IsWindow(hwnd)) return FALSE;
    QRegion r;
    if (rect) r = rectRegion(rect);
    invalidateWindow(hwnd, rect ? &r : nullptr, erase, !clipsChildren(hwnd));
    return TRUE;
}

BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase) {
    if (!region) return InvalidateRect(hwnd, nullptr, erase);
    if (!IsWindow(hwnd)) return FALSE;
    QRegion r = RegionFromHandle(region);
    invalidateWindow(hwnd, &r, erase, !clipsChildren(hwnd));
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    if (!IsWindow(hwnd)) return FALSE;
    QRegion r;
    if (rect) r = rectRegion(rect);
    validate(hwnd, rect ? &r : nullptr, false);
    return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
    if (!IsWindow(hwnd)) return FALSE;
    // Painting belongs to the GUI thread, so another thread waits here until the paint is done.
    // Only this window is painted; its children wait for their own turn.
    if (!onGuiThread()) return BOOL(runOnGui([hwnd] { return LRESULT(UpdateWindow(hwnd)); }));
    updateNow(hwnd, false);
    return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags) {
    // Only painting at once needs the GUI thread; marking areas works from any thread. The pointer
    // to the caller's rectangle can be handed over because the caller waits until the call is
    // finished.
    if (!onGuiThread() && (flags & (RDW_UPDATENOW | RDW_ERASENOW)))
        return BOOL(runOnGui([=] { return LRESULT(RedrawWindow(hwnd, rect, region, flags)); }));
    std::vector<HWND> targets;
    if (!hwnd || hwnd == GetDesktopWindow())
        targets = allTopLevels();
    else if (IsWindow(hwnd))
        targets.push_back(hwnd);
    else
        return FALSE;
    // The area: the rectangle, else the region, else the whole client area.
    std::optional<QRegion> area;
    if (rect)
        area = rectRegion(rect);
    else if (region)
        area = RegionFromHandle(region);
    const QRegion* part = area ? &*area : nullptr;
    for (HWND h : targets) {
        // An explicit flag decides about the children, RDW_ALLCHILDREN winning over
        // RDW_NOCHILDREN; with neither, the window's clipping style does.
        bool children = (flags & RDW_ALLCHILDREN) ? true : (flags & RDW_NOCHILDREN) ? false : !clipsChildren(h);
        if (flags & RDW_INVALIDATE) invalidateWindow(h, part, (flags & RDW_ERASE) != 0, children);
        if (flags & RDW_INTERNALPAINT) {
            if (auto w = find(h)) {
                std::lock_guard lock(state().mutex);
                w->internalPaint = true;
                // An internal paint has no invalid area, so nothing else would put the window
                // among the candidates; without this entry nextWindowToPaint would not find it.
                state().awaitingPaint.insert(reinterpret_cast<uintptr_t>(h));
            }
            schedulePaint();
        }
        if (flags & RDW_VALIDATE) validate(h, part, children);
        // Comes last, so that the paint made at once covers what the same call has just
        // invalidated and leaves out what it has validated.
        if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) updateNow(h, children);
    }
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
    auto w = find(hwnd);
    if (!w) return FALSE;
    std::lock_guard lock(state().mutex);
    QRect b = w->invalid.boundingRect();
    // Qt's right() and bottom() are the last pixel inside and a RECT's are the first outside,
    // hence the 1: a width of 10 from 0 has right() 9 and gives 10. The update region is only
    // read, not taken.
    if (rect) *rect = b.isEmpty() ? RECT{0, 0, 0, 0} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
    return !b.isEmpty();
}

// ---- Window surface --------------------------------------------------------------------------

bool platform::PaintOnScreenNow(HWND hwnd, DWORD milliseconds) {
    if (!onGuiThread() || !IsWindowVisible(hwnd)) return false;
    // The window's own WM_PAINT and its children's into their images: a main window shown at
    // the end of the start has every view waiting for its first paint.
    updateNow(hwnd, true);
    HostWidget* widget = WindowHostWidget(hwnd);
    if (!widget) return false;
    QWidget* top = widget->window();
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Only the window system's events: posted window messages (timers among them) wait.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // Asked for on every turn, as the native window may come into being only while events are
        // processed. Until it is exposed, drawing into it would not reach the screen.
        QWindow* window = top->windowHandle();
        if (window && window->isExposed()) {
            top->repaint();  // paints the image and hands it to the window system at once
            QGuiApplication::sync();
            return true;
        }
        // Tested after a try, so even a time of 0 makes one attempt. On false the images are
        // painted but nothing was confirmed on the screen.
        if (clock.elapsed() >= qint64(milliseconds)) return false;
        QThread::msleep(2);
    }
}

QImage* platform::WindowBackingImage(HWND hwnd, QPoint* origin) {
    auto w = find(hwnd);
    if (!w || !w->surface) return nullptr;
    // The image is made here, when the window is first drawn into, over the part of the client
    // area it shows then and its children leave (the caller keeps holding the mutex while it
    // uses the pointer).
    Surface& surface = *w->surface;
    // The surface mutex is taken before state().mutex, which lockedSurfacePart and
    // invalidateWindow take inside it. The other order could lock up against a thread that is
    // drawing.
    std::lock_guard surfaceLock(surface.mutex);
    const QRect part = lockedSurfacePart(*w);
    const bool drawnBefore = std::exchange(surface.drawn, true);
    // The first image is made to measure. Later an image that is large enough stays, so that
    // children moving about do not cause a new one at each drawing.
    const QRegion gained = fitSurfaceImage(surface, part, drawnBefore ? SurfaceFit::Holding : SurfaceFit::Exact);
    // The newly gained part holds nothing the window has drawn, so it is marked for painting with
    // its background. On the first drawing all of the image is new and the drawing under way is
    // what fills it.
    if (drawnBefore && !gained.isEmpty()) invalidateWindow(hwnd, &gained, true, false);
    if (origin) *origin = surface.origin;
    return &surface.image;
}

bool platform::WindowHasSurface(HWND hwnd) {
    auto w = find(hwnd);
    return w && w->surface;
}

std::recursive_mutex& platform::WindowSurfaceMutex(HWND hwnd) {
    auto w = find(hwnd);
    if (!w || !w->surface) {
        // One shared stand-by mutex, so that callers can lock without first asking whether the
        // window has a surface. It guards no image.
        static std::recursive_mutex dummy;
        return dummy;
    }
    return w->surface->mutex;
}

void platform::WindowSurfaceChanged(HWND hwnd, const RECT* area) {
    if (!IsWindow(hwnd)) return;
    QRect r;
    if (area) r = QRect(area->left, area->top, area->right - area->left, area->bottom - area->top);
    // The widget is looked up when the task runs and not when it is queued: it belongs to the GUI
    // thread and may be gone by then.
    auto apply = [hwnd, r] {
        if (HostWidget* widget = WindowHostWidget(hwnd)) {
            if (r.isNull())
                widget->update();
            else
                widget->update(r.translated(widget->clientOffset()));
        }
    };
    if (onGuiThread())
        apply();
    else
        postToGui(apply);
}

QRegion platform::WindowTakeUpdateRegion(HWND hwnd, bool* erase) {
    auto w = find(hwnd);
    if (erase) *erase = false;
    if (!w) return QRegion();
    std::lock_guard lock(state().mutex);
    QRegion r = w->invalid;
    if (erase) *erase = w->erase;
    // Counted even when the region was empty: this is how dispatchPaint sees that the procedure
    // validated its window, and that what is invalid afterwards must be kept.
    ++w->updatesTaken;
    w->invalid = QRegion();
    w->erase = false;
    w->internalPaint = false;
    return r;
}

// ---- Default window procedure ----------------------------------------------------------------

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The shared pointer keeps the object valid through the whole call, also where a case sends
    // messages whose handlers destroy the window.
    auto w = find(hwnd);
    if (!w) return 0;
    switch (msg) {
    // Zero would be taken as a refusal and stop the creation of the window.
    case WM_NCCREATE: return TRUE;
    case WM_SETTEXT: {
        const char* text = reinterpret_cast<const char*>(lParam);
        {
            std::lock_guard lock(state().mutex);
            w->text = text ? text : "";
        }
        // Called after the lock is released, as it works on the widget. A null text has been
        // stored as an empty one.
        syncWidget(hwnd);
        return TRUE;
    }
    case WM_GETTEXT: {
        char* buffer = reinterpret_cast<char*>(lParam);
        if (!buffer || wParam == 0) return 0;
        std::lock_guard lock(state().mutex);
        // wParam is the buffer's size with the terminating zero: "Hello" into 4 bytes gives "Hel"
        // and returns 3. A size of 0 is turned away above, since taking 1 from it would wrap to a
        // huge count.
        size_t n = std::min(w->text.size(), size_t(wParam) - 1);
        std::memcpy(buffer, w->text.data(), n);
        buffer[n] = 0;
        return LRESULT(n);
    }
    case WM_GETTEXTLENGTH: {
        std::lock_guard lock(state().mutex);
        return LRESULT(w->text.size());
    }
    case WM_PAINT: {
        // Validates the window; BeginPaint erases the background through WM_ERASEBKGND.
        PAINTSTRUCT ps;
        if (BeginPaint(hwnd, &ps))
            EndPaint(hwnd, &ps);
        else
            WindowTakeUpdateRegion(hwnd, nullptr);
        return 0;
    }
    case WM_ERASEBKGND: {
        HBRUSH brush;
        {
            std::lock_guard lock(state().mutex);
            brush = w->cls->background;
        }
        // Zero tells the caller that the background has not been erased, so a window whose class
        // has no brush must draw its ground itself.
        if (!brush || !wParam) return 0;
        RECT rc;
        GetClientRect(hwnd, &rc);
        FillRect(reinterpret_cast<HDC>(wParam), &rc, brush);
        return 1;
    }
    case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX:
        // A system colour's number plus 1 stands for its brush, by the Windows convention; the 1
        // keeps colour number 0 from looking like a null handle. Nothing is created, so nothing
        // has to be freed.
        return reinterpret_cast<LRESULT>(reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1)));
    case WM_CTLCOLORMSGBOX: case WM_CTLCOLORBTN: case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC:
        return reinterpret_cast<LRESULT>(reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1)));
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SYSCOMMAND:
        // The low four bits are the system's own and must be masked out before comparing: 0xF032
        // becomes 0xF030, SC_MAXIMIZE.
        switch (wParam & 0xFFF0) {
        // Sent as WM_CLOSE and not destroyed here, so that the window's own procedure can ask or
        // refuse first.
        case SC_CLOSE: SendMessageA(hwnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        case SC_MOVE: DefWindowProcA(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, 0); break;
        default: break;
        }
        return 0;
    case WM_NCLBUTTONDOWN:
        // The move is handed to the window system, and for the top-level window's widget, as only
        // that one has a native window to move. SC_MOVE above comes this way too.
        if (wParam == HTCAPTION)
            if (HostWidget* widget = WindowHostWidget(rootOf(hwnd)))
                if (QWindow* window = widget->windowHandle()) window->startSystemMove();
        return 0;
    case WM_NCLBUTTONDBLCLK:
        if (wParam == HTCAPTION) ShowWindow(hwnd, IsZoomed(hwnd) ? SW_RESTORE : SW_MAXIMIZE);
        return 0;
    case WM_WINDOWPOSCHANGED: {
        auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
        if (!wp) return 0;
        // WM_MOVE and WM_SIZE are derived from this message here, so a procedure that handles it
        // without passing it on does not get them from this place.
        if (!(wp->flags & SWP_NOMOVE)) {
            POINT p{0, 0};
            ClientToScreen(hwnd, &p);
            // A child is told its place in its parent's client coordinates, a top-level window its
            // place on the screen. An owned top-level window has a GetParent answer too, hence the
            // test for WS_CHILD.
            if (HWND parent = GetParent(hwnd); parent && (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD))
                ScreenToClient(parent, &p);
            callProc(hwnd, WM_MOVE, 0, MAKELPARAM(WORD(SHORT(p.x)), WORD(SHORT(p.y))));
        }
        if (!(wp->flags & SWP_NOSIZE)) {
            RECT c;
            GetClientRect(hwnd, &c);
            DWORD style = DWORD(GetWindowLongA(hwnd, GWL_STYLE));
            // Minimised is tested first, because a window minimised from the maximised state can
            // have both style bits.
            WPARAM kind = (style & WS_MINIMIZE) ? SIZE_MINIMIZED : (style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
            callProc(hwnd, WM_SIZE, kind, MAKELPARAM(WORD(c.right), WORD(c.bottom)));
        }
        return 0;
    }
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL: {
        // Unhandled wheel messages travel up to the parent.
        HWND parent = nullptr;
        {
            std::lock_guard lock(state().mutex);
            if (!isTopLevel(*w)) parent = w->parent;
        }
        // Each window that does not handle the wheel passes it one step up through its parent's
        // procedure; the chain ends at the top-level window. The lock is released before the send.
        return parent ? SendMessageA(parent, msg, wParam, lParam) : 0;
    }
    case WM_SETCURSOR: {
        HWND parent = nullptr;
        HCURSOR cursor;
        {
            std::lock_guard lock(state().mutex);
            if (!isTopLevel(*w)) parent = w->parent;
            cursor = w->cursor;
        }
        // The parent is asked first and its TRUE ends the matter, so a parent can set one cursor
        // for all its children. Otherwise the window's own cursor is used, over the client area
        // only.
        if (parent && SendMessageA(parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
        if (LOWORD(DWORD_PTR(lParam)) == HTCLIENT && cursor) {
            SetCursor(cursor);
            return TRUE;
        }
        return FALSE;
    }
    case WM_ACTIVATE:
        // A low word of 0 means the window is losing activation. A minimised window does not take
        // the focus either, as it has nothing to show it in.
        if (LOWORD(wParam) != 0 && !IsIconic(hwnd)) {
            HWND focus = GetFocus();
            // Focus already inside the window stays where it is; otherwise a control focused
            // before activation would lose it to its parent.
            if (!focus || (focus != hwnd && !IsChild(hwnd, focus))) SetFocus(hwnd);
        }
        return 0;
    case WM_QUERYENDSESSION: return TRUE;
    default: return 0;
    }
}
