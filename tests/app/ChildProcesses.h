// Other programs started beside the one under test or measure: a command's output, a process
// started with its own environment, and a private X server. Used by the program tests and the
// start-up benchmark, so it needs nothing of GoogleTest.
#pragma once

#include <array>
#include <chrono>
#include <cstdio>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace apptest {

using Clock = std::chrono::steady_clock;

inline bool Executable(const char* path) { return ::access(path, X_OK) == 0; }

// Runs a command and returns its standard output (empty when it failed).
inline std::string Output(const std::string& command)
{
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer{};
        size_t got;
        while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            text.append(buffer.data(), got);
        ::pclose(pipe);
    }
    return text;
}

// The environment of this process with some variables replaced.
inline std::vector<std::string> EnvironmentWith(const std::vector<std::pair<std::string, std::string>>& changes)
{
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        const std::string line = *entry;
        bool replaced = false;
        for (const auto& [name, value] : changes)
            replaced = replaced || line.rfind(name + "=", 0) == 0;
        if (!replaced)
            result.push_back(line);
    }
    for (const auto& [name, value] : changes)
        result.push_back(name + "=" + value);
    return result;
}

inline pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                   posix_spawn_file_actions_t* actions = nullptr)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    return pid;
}

// A private X server (Xvfb) on a free display; its number comes back through -displayfd. It
// does not reset when its last client leaves, so a program started right after another ended
// never meets a server in the middle of its reset.
// The server's process and the display's name, or process -1 and no name when it did not
// report a display within the limit (a started server is then still returned for ending).
// `screen` is the screen's size and depth as Xvfb takes it.
inline std::pair<pid_t, std::string> StartPrivateDisplay(std::chrono::seconds limit,
                                                         const std::string& screen = "1280x1024x24")
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {-1, ""};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    const pid_t xvfb = Spawn({"/usr/bin/Xvfb", "-displayfd", "3", "-noreset", "-screen", "0", screen, "-nolisten", "tcp"},
                             EnvironmentWith({}), &actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    const auto end = Clock::now() + limit;
    while (xvfb > 0 && Clock::now() < end && number.find('\n') == std::string::npos) {
        if (::poll(&wait, 1, 200) > 0) {
            char buffer[16];
            const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            number.append(buffer, size_t(got));
        }
    }
    ::close(fds[0]);
    if (xvfb <= 0 || number.find('\n') == std::string::npos)
        return {xvfb, ""};
    return {xvfb, ":" + number.substr(0, number.find('\n'))};
}

}  // namespace apptest
