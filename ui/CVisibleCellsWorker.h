// The worker of a grid of cells, as every grid has one: the grid asks for a step (a named
// state) from any thread, the worker takes it on its own thread at idle priority and the step
// goes back to idle unless another was asked for meanwhile (a scroll during a redraw is not
// lost), even the same step again (a layout asked while a layout pass runs). Idle, the worker waits until a step is asked for; a grid that still looks for late
// pictures while idle is woken after a pause as well, as long as it says it looks.
//
// The grid gives the steps' bodies (Steps): the worker holds no list and no lock, so each grid
// keeps its own cells, locks and picture, and only how the steps follow each other lives here.
// The stop cannot be undone: a grid that is going still runs messages sent to its window while
// it waits for the worker, and a step they ask for must not start the worker again.
// A grid that starts hidden may leave its thread for later (StartWhenNeeded): its layouts and
// renders wait until it is first shown, while a step that brings it work (a list, a source, a
// refresh) starts the thread at once, so a hidden grid still takes what it is handed.
#pragma once

#include "core/CThreadBase.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <thread>

class CVisibleCellsWorker : private CThreadBase
{
public:
    enum class State : int32_t {
        kIdle = -1,    // nothing asked for: the worker waits
        kStop = 0,     // the grid goes: the worker ends
        kLayout,       // read the shown cells' pictures and draw, again until a pass read nothing new
        kRender,       // draw the shown cells from what they hold
        kInstall,      // take the list the grid left for the worker and draw it
        kFocus,        // mark one picture and bring it into view, then lay out
        kClear,        // empty the grid
        kLetGo,        // give the list up for its owner and answer
        kStart,        // a growing list begins: empty the grid and start its source
        kFollow,       // a growing list: take its new entries and draw, with a pause between passes
        kFinish,       // the growing list is complete: its last entries and the last picture
        kRefreshCell,  // read one cell's values (or every cell's) again and draw
        kSource,       // read the list of a chosen source from the catalogue and draw it
        kRotated,      // the turned pictures' cells lose their thumbnails and are drawn anew
    };

    // What a grid does in the worker's passes; every call runs on the worker thread.
    class Steps
    {
    public:
        // The step asked for; it ends with Finish (or asks for the next) when it is done, else
        // it runs again on the next pass.
        virtual void TakeStep(State step) = 0;
        // Before each pass: one of the grid's queued commands. Whether more work waits, so
        // that the worker does not go to sleep over it.
        virtual bool TakeCommand() { return false; }
        // A pass without a step: whether it found work (no wait follows then).
        virtual bool WhileIdle() { return false; }
        // Whether the idle worker must look again after its pause without being woken (work
        // that waits for something no one signals); else it sleeps until a request or a wake.
        virtual bool LooksAgainWhileIdle() { return true; }
        // The worker's last call before its thread ends.
        virtual void WorkerEnds() {}

    protected:
        ~Steps() = default;
    };

    // How long an idle worker waits for a request before it calls WhileIdle again.
    static constexpr std::chrono::milliseconds kUntilRequested{-1};

    explicit CVisibleCellsWorker(Steps& steps, std::chrono::milliseconds idleWait = kUntilRequested);
    // Stops the worker (the grid stops it itself before its members go).
    ~CVisibleCellsWorker() override;

    // Starts the thread, on the first processor when asked (beside the user-interface work the
    // grid's steps feed).
    bool Start(bool firstProcessor);
    // Leaves the start for later: at Shown, or at the first step asked for that is more than
    // drawing (kLayout and kRender only draw what the grid holds, for a screen no one sees).
    void StartWhenNeeded(bool firstProcessor);
    // The grid is shown: a worker left for later starts and takes the step asked meanwhile.
    void Shown();
    // Whether the thread has been started (a grid hidden since its start has none).
    bool IsStarted() const;
    // Ends the worker and waits for it; no step is taken afterwards.
    void Stop();

    // Asks for a step and wakes the worker (nothing after Stop).
    void Request(State next);
    // Asks for a step only while the worker is in `expected`; whether it was. A step leaving
    // itself fails when another thread asked for it again since it began: it runs once more.
    bool RequestFrom(State expected, State next);
    // Asks for a step unless the worker stands in one of `kept` (a request of its own that
    // must not be overwritten) or stops; whether it was asked.
    bool RequestUnless(std::initializer_list<State> kept, State next);
    // A step is done: the worker goes idle unless another step was asked for meanwhile.
    void Finish(State done) { RequestFrom(done, State::kIdle); }
    State Current() const { return StateOf(asked.load()); }
    // The worker runs at idle priority; a benchmark that measures the drawing raises it.
    using CThreadBase::SetPriority;
    bool IsIdle() const { return Current() == State::kIdle; }
    bool IsStopping() const { return Current() == State::kStop || IsStopRequested(); }
    // Wakes a waiting worker without a new step (work reached it another way).
    void Wake();
    // On the worker thread: waits up to `most` or until woken.
    void Pause(std::chrono::milliseconds most);
    // Whether the caller is the worker's thread (a step) rather than one of the grid's other
    // callers (the user-interface thread): false before the worker starts and after it ended.
    bool OnWorkerThread() const { return runner.load() == std::this_thread::get_id(); }

private:
    // The state asked for and how many requests from other threads came so far, in one word so
    // that a step's end sees whether it was asked again while it ran.
    using Asked = uint64_t;
    static Asked Pack(State state, uint32_t requests)
    {
        return (Asked(requests) << 32) | uint32_t(static_cast<int32_t>(state));
    }
    static State StateOf(Asked word) { return static_cast<State>(static_cast<int32_t>(uint32_t(word))); }
    static uint32_t RequestsOf(Asked word) { return uint32_t(word >> 32); }
    // Moves to `next` when `allowed` accepts the current state (not after a stop); the state
    // it found, or nothing when it did not move.
    template <typename Allowed>
    std::optional<State> Move(State next, Allowed allowed);

    DWORD Run() override;
    void OnStop() override;
    // Starts a worker left for later unless `asked` only draws and the grid was not shown.
    void StartIfNeeded(State asked);
    void StartLeft();
    void Notify();   // wakes the thread's wait

    Steps& steps;
    const std::chrono::milliseconds idleWait;
    std::atomic<Asked> asked{Pack(State::kIdle, 0)};
    Asked taking = 0;          // on the worker: the word its running step began with
    bool takingStep = false;   // on the worker: inside TakeStep
    std::mutex wakeMutex;
    std::condition_variable wake;
    bool woken = false;   // under wakeMutex: a wake that came while the worker was busy is kept
    mutable std::mutex startMutex;   // requests come from any thread: one of them starts it
    bool started = false;            // under startMutex
    bool startLeft = false;          // under startMutex: StartWhenNeeded, not yet started
    bool startOnFirstProcessor = false;
    std::atomic<std::thread::id> runner{};   // the running worker's thread, none otherwise
};
