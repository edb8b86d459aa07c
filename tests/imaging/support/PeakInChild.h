// Runs a piece of work in a child process and measures what it cost there: its peak resident
// set above the start (the kernel's own high-water mark, reset before the work by writing 5 to
// /proc/self/clear_refs) and its time. A child, so that one test's peak is not another's, and
// so that a hang can be ended. Header-only: the imaging and import tests and the large-picture
// benchmark use it.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace dectest {

struct ChildCost
{
    bool finished = false;   // the child ended within the time allowed
    long result = 0;          // what the work returned
    long peakKb = 0;          // peak resident set during the work, above the start
    double seconds = 0;
};

inline long StatusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::strlen(field)));
    return -1;
}

// The child is killed after `limitSeconds`: the limit only ends a hang.
inline ChildCost CostInChild(const std::function<long()>& work, double limitSeconds)
{
    int channel[2];
    if (pipe(channel) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        { std::ofstream("/proc/self/clear_refs") << "5"; }
        const long start = StatusKb("VmRSS:");
        const auto begin = std::chrono::steady_clock::now();
        const long result = work();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        const std::string report = std::to_string(result) + " " + std::to_string(StatusKb("VmHWM:") - start) + " " +
                                   std::to_string(seconds);
        (void)!write(channel[1], report.data(), report.size());
        _exit(0);
    }
    close(channel[1]);
    ChildCost cost;
    if (child < 0) {
        close(channel[0]);
        return cost;
    }
    const auto begin = std::chrono::steady_clock::now();
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() > limitSeconds) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            close(channel[0]);
            return cost;
        }
        usleep(5000);
    }
    char buffer[256] = {};
    const ssize_t n = read(channel[0], buffer, sizeof buffer - 1);
    close(channel[0]);
    if (n <= 0 || !WIFEXITED(status))
        return cost;
    std::istringstream in(std::string(buffer, size_t(n)));
    in >> cost.result >> cost.peakKb >> cost.seconds;
    cost.finished = true;
    return cost;
}

} // namespace dectest
