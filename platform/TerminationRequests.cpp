#include "platform/TerminationRequests.h"

#include "platform/WindowInternal.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {
int g_requestPipe[2] = {-1, -1};
// The answer now in force: a later call (a new main window) takes its place.
QPointer<QSocketNotifier> g_answer;

extern "C" void OnTerminationSignal(int)
{
    const int saved = errno;
    const char request = 1;
    // A full pipe already holds an unanswered request: nothing is lost by a failed write.
    [[maybe_unused]] const ssize_t written = ::write(g_requestPipe[1], &request, 1);
    errno = saved;
}
}  // namespace

void CatchTerminationRequests()
{
    if (g_requestPipe[0] >= 0)
        return;
    if (::pipe2(g_requestPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("tovix: no pipe for termination requests");
        return;
    }
    struct sigaction action {};
    action.sa_handler = &OnTerminationSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

void AnswerTerminationRequests(std::function<void()> onRequest)
{
    if (g_requestPipe[0] < 0)
        return;
    detail::ensureGui();
    delete g_answer.data();
    auto* notifier = new QSocketNotifier(g_requestPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [onRequest = std::move(onRequest)] {
        char requests[64];
        while (::read(g_requestPipe[0], requests, sizeof requests) > 0) {
        }
        onRequest();
    });
    g_answer = notifier;
}

}  // namespace platform
