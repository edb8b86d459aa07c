// The built program itself, started as a person starts it, on a virtual X server (Xvfb): its
// main window is on the screen (a screenshot, kept as build/test/artifacts/tovix-main-window.png,
// is neither black nor blank), a termination request ends it with 0 after writing prefs.xml,
// and a second start brings the first window back and ends with 0 without a window of its own.
#include "AppTestEnv.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

using namespace apptest;

namespace {

using Clock = std::chrono::steady_clock;

bool Executable(const char* path) { return ::access(path, X_OK) == 0; }

// Runs a command and returns its standard output (empty when it failed).
std::string Output(const std::string& command)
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
std::vector<std::string> EnvironmentWith(const std::vector<std::pair<std::string, std::string>>& changes)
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

pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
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

// The exit code of the process, or -1 when it did not end in time (it is then killed).
int WaitForExit(pid_t pid, int seconds)
{
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

class Program : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        if (!Executable("/usr/bin/Xvfb") || !Executable("/usr/bin/import") || !Executable("/usr/bin/xwininfo"))
            FAIL() << "Xvfb, ImageMagick and xwininfo are needed (scripts/install-deps.sh)";
        ASSERT_TRUE(StartDisplay());
        // The program's folder: the program and its texts. The program finds its folder through
        // its own executable, so it needs a hard link (or a copy) here, not a symbolic link.
        std::error_code linkError;
        fs::create_hard_link(fs::path(TOVIX_BINARY_DIR) / "tovix", ProgramFolder() / "tovix", linkError);
        if (linkError)
            fs::copy_file(fs::path(TOVIX_BINARY_DIR) / "tovix", ProgramFolder() / "tovix");
    }

    void TearDown() override
    {
        for (pid_t pid : programs)
            if (::kill(pid, 0) == 0)
                WaitForExit(pid, 0);
        if (xvfb > 0) {
            ::kill(xvfb, SIGTERM);
            WaitForExit(xvfb, 10);
        }
        AppTest::TearDown();
    }

    // A private X server on a free display; its number comes back through -displayfd.
    bool StartDisplay()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        xvfb = Spawn({"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                     EnvironmentWith({}), &actions);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        std::string number;
        pollfd wait{fds[0], POLLIN, 0};
        const auto end = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < end && number.find('\n') == std::string::npos) {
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
            return false;
        display = ":" + number.substr(0, number.find('\n'));
        return true;
    }

    pid_t StartProgram()
    {
        const pid_t pid = Spawn({(ProgramFolder() / "tovix").string()},
                                EnvironmentWith({{"DISPLAY", display},
                                                 {"QT_QPA_PLATFORM", "xcb"},
                                                 {"XDG_DATA_HOME", (scratch / "data").string()},
                                                 {"XDG_CONFIG_HOME", (scratch / "config").string()},
                                                 {"XDG_RUNTIME_DIR", (scratch / "runtime").string()}}));
        if (pid > 0)
            programs.push_back(pid);
        return pid;
    }

    // The top-level windows of the display named "Tovix".
    int MainWindowCount()
    {
        const std::string tree = Output("xwininfo -display " + display + " -root -children 2>/dev/null");
        int count = 0;
        for (size_t at = tree.find("\"Tovix\""); at != std::string::npos; at = tree.find("\"Tovix\"", at + 1))
            ++count;
        return count;
    }

    bool WaitForMainWindow(int seconds)
    {
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < end) {
            if (MainWindowCount() > 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    std::string display;
    pid_t xvfb = -1;
    std::vector<pid_t> programs;
};

TEST_F(Program, ShowsItsMainWindowAndEndsWithZeroWritingItsPreferences)
{
    const pid_t pid = StartProgram();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForMainWindow(60));
    // The splash leaves after five seconds; the main window is painted long before.
    std::this_thread::sleep_for(std::chrono::seconds(6));
    const fs::path artifacts = fs::path(TOVIX_BINARY_DIR) / "artifacts";
    fs::create_directories(artifacts);
    const fs::path shot = artifacts / "tovix-main-window.png";
    fs::remove(shot);
    ASSERT_EQ(0, std::system(("import -display " + display + " -window root " + shot.string()).c_str()));
    ASSERT_TRUE(fs::exists(shot));

    // ImageMagick reads the picture back: not one flat colour, not black, and the client area
    // shows the program's dark background below a light menu bar.
    const std::string stats = Output("convert " + shot.string() + " -format \"%[fx:mean] %[fx:standard_deviation]\" info:");
    double mean = 0, deviation = 0;
    ASSERT_EQ(2, std::sscanf(stats.c_str(), "%lf %lf", &mean, &deviation)) << stats;
    EXPECT_GT(mean, 0.08) << stats;
    EXPECT_GT(deviation, 0.02) << stats;
    auto pixel = [&](int x, int y) {
        int r = -1, g = -1, b = -1;
        const std::string text = Output("convert " + shot.string() + " -format \"%[fx:int(255*p{" + std::to_string(x) +
                                        "," + std::to_string(y) + "}.r)] %[fx:int(255*p{" + std::to_string(x) + "," +
                                        std::to_string(y) + "}.g)] %[fx:int(255*p{" + std::to_string(x) + "," +
                                        std::to_string(y) + "}.b)]\" info:");
        std::sscanf(text.c_str(), "%d %d %d", &r, &g, &b);
        return std::array<int, 3>{r, g, b};
    };
    const auto client = pixel(640, 600);
    EXPECT_GT(client[0], 0x20);
    EXPECT_LT(client[0], 0x80);
    const auto menuBar = pixel(200, 8);
    EXPECT_GT(menuBar[0], 0xB0);

    ::kill(pid, SIGTERM);
    EXPECT_EQ(0, WaitForExit(pid, 60));
    ASSERT_TRUE(fs::exists(PrefsPath()));
    CPrefsStore written(ProgramFolder().c_str());
    EXPECT_EQ(1, written.GetInt("app.maximized", -1));
    EXPECT_EQ(0, written.GetInt("app.currview", -1));
    EXPECT_STREQ(DataFolder().c_str(), written.GetString("dbpath", ""));
    EXPECT_TRUE(fs::exists(DataFolder() / "tovixmaincatalog.db"));
}

TEST_F(Program, SecondStartBringsTheFirstBackAndEndsWithZero)
{
    const pid_t first = StartProgram();
    ASSERT_GT(first, 0);
    ASSERT_TRUE(WaitForMainWindow(60));
    // This test process reaches the running program's window through the instance socket.
    HWND running = FindWindowA(CTovixApp::kWindowClass, nullptr);
    ASSERT_TRUE(running);
    ShowWindow(running, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(running));

    const auto started = Clock::now();
    const pid_t second = StartProgram();
    ASSERT_GT(second, 0);
    EXPECT_EQ(0, WaitForExit(second, 60));
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(30));
    EXPECT_FALSE(IsIconic(running));
    EXPECT_EQ(1, MainWindowCount());

    ::kill(first, SIGTERM);
    EXPECT_EQ(0, WaitForExit(first, 60));
}

}  // namespace
