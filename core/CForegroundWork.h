// Work a person is waiting for (a view making the picture just asked for) against long
// background jobs (the import's readers, batch encoding). The nice values order the threads
// for the processors, but eight readers decoding on every core still take the memory bus and
// the caches a view's decode needs: beside an import a stored preview took three to four times
// as long. So a view marks its step with a Scope, and background threads ask GiveWay between
// their items (a picture, a row): they hold off while a step runs, never longer than
// kLongestPause at a time and never more than kPausePerWork times as long as they worked since
// their last pause, so that a background job slows while a person works but never stands
// still (beside a view that is busy without end it keeps a fifth of its pace).
#pragma once

#include <chrono>

class CForegroundWork
{
public:
    // Longer than a view's step takes (a first 12-megapixel preview about a tenth of a second),
    // short enough that background work goes on while a person keeps a view busy.
    static constexpr std::chrono::milliseconds kLongestPause{200};
    static constexpr int kPausePerWork = 4;

    // Marks foreground work for its lifetime (on any thread; scopes may overlap).
    class Scope
    {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    // The calling thread does background work from now on (the background pools' threads).
    static void MarkBackgroundThread();
    // On a background thread while foreground work runs: waits until none runs, or at most
    // kLongestPause or what the thread's work since its last pause allows; true when it waited.
    // Anywhere else it returns false at once.
    static bool GiveWay();
};
