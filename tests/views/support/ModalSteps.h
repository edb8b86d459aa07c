// Test steps run one per tick of a 5 ms thread timer, also inside a modal dialog's loop: a
// step returns false to be tried again on the next tick.
#pragma once

#include "platform/Window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>

namespace viewstest {

class Steps
{
public:
    explicit Steps(std::deque<std::function<bool()>> list)
        : pending(std::move(list)), started(std::chrono::steady_clock::now())
    {
        Current() = this;
        timer = SetTimer(nullptr, 0, 5, &Steps::Tick);
    }
    ~Steps()
    {
        KillTimer(nullptr, timer);
        Current() = nullptr;
    }

private:
    static Steps*& Current()
    {
        static Steps* current = nullptr;
        return current;
    }
    static void Tick(HWND, UINT, UINT_PTR, DWORD)
    {
        Steps* steps = Current();
        if (!steps || steps->pending.empty()) return;
        // A minute: only a hang takes that long, however busy the machine.
        if (std::chrono::steady_clock::now() - steps->started > std::chrono::seconds(60)) {
            ADD_FAILURE() << "a step did not complete";
            steps->pending.clear();
            return;
        }
        auto step = std::move(steps->pending.front());
        steps->pending.pop_front();
        if (!step()) steps->pending.push_front(std::move(step));
    }
    std::deque<std::function<bool()>> pending;
    std::chrono::steady_clock::time_point started;
    UINT_PTR timer = 0;
};

}  // namespace viewstest
