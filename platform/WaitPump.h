// Lets the GUI thread keep running messages that other threads send to it while it waits.
// The kernel half calls the pump from every blocking wait (thread joins, mutex and event
// waits, Sleep) made on the pump's thread, waiting in short slices between calls; the window
// half installs the pump on the GUI thread. Without it a worker's SendMessageA would deadlock
// against a GUI thread that joins that worker.
#pragma once

namespace platform {

using WaitPumpFunction = void (*)();

// Installs the pump for the calling thread (the GUI thread); null removes it.
void SetWaitPump(WaitPumpFunction pump);

// True on the thread that installed the pump.
bool IsWaitPumpThread();

// Runs the pump once when called on the pump's thread; does nothing elsewhere.
void RunWaitPump();

}  // namespace platform
