// A termination signal is answered on the user-interface thread, also while the message loop
// waits with nothing else to wake it (no timer, no input), and also when it came before the answer.
#include "platform/TerminationRequests.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

TEST(TerminationRequests, ASignalWakesTheWaitingLoopAndIsAnsweredOnItsThread)
{
    platform::CatchTerminationRequests();
    ASSERT_EQ(0, ::raise(SIGTERM));  // before anyone answers: kept until the answer comes

    const std::thread::id loopThread = std::this_thread::get_id();
    std::vector<bool> answeredOnLoopThread;
    std::thread sender;
    platform::AnswerTerminationRequests([&] {
        answeredOnLoopThread.push_back(std::this_thread::get_id() == loopThread);
        if (answeredOnLoopThread.size() == 1) {
            // The next request comes from elsewhere while the loop sleeps.
            sender = std::thread([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                ::kill(::getpid(), SIGINT);
            });
        } else {
            PostQuitMessage(0);
        }
    });
    // Only ends a hang: nothing else in this loop ticks.
    QTimer::singleShot(120000, [] { PostQuitMessage(1); });

    MSG msg{};
    while (GetMessageA(&msg, nullptr, 0, 0))
        DispatchMessageA(&msg);
    if (sender.joinable())
        sender.join();
    EXPECT_EQ(msg.wParam, 0u) << "the loop was not woken by the signal";
    EXPECT_EQ(answeredOnLoopThread, (std::vector<bool>{true, true}));
}

}  // namespace
