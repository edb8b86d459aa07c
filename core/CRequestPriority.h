// A request a person waits for (the visible cells of a grid, the preview just clicked), served
// by a worker that otherwise runs at idle priority, below the user interface. On a busy machine
// a thread below the desktop's normal loses its processor to every other program's busy thread,
// and a view's step spends most of its time waiting for one. So for the time it serves the
// request the worker runs at the user interface's priority, and goes back to idle afterwards:
// its own background work (late pictures, writing view counts) stays below, per request, not
// for the thread's life. A foreground pool's task submitted inside a Scope runs inside one too
// (CWorkerPool), so the pool threads that decode for the request follow it.
#pragma once

class CRequestPriority
{
public:
    // For its lifetime the calling thread runs at normal priority, when it was below the user
    // interface's levels; it gets its own back at the end. Scopes nest on a thread.
    class Scope
    {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        int previous;   // the thread's priority before the outermost scope
        bool raised = false;
    };

    // Whether the calling thread is inside a Scope.
    static bool IsServing();
};
