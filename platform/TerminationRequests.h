#pragma once

#include <functional>

namespace platform {

// A termination request (the session ends, kill, Ctrl+C: SIGTERM, SIGINT, SIGHUP) is noted by
// the signal handler in a pipe, which is all a handler may safely do; the user-interface thread
// watches the pipe and answers, so the request is acted on at once even while nothing else
// wakes the thread (no timer, no input).

// Installs the handlers; a request from now on is kept until it is answered.
void CatchTerminationRequests();

// Calls onRequest on the user-interface thread for every request, a request caught before this
// call included; it takes the place of the answer given before. Call on the user-interface thread.
void AnswerTerminationRequests(std::function<void()> onRequest);

}  // namespace platform
