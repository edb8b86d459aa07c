// The start as a person sees it: the splash picture is on the screen, painted, before the main
// window appears, and stays painted while the program opens its catalogue and makes its views,
// so the screen never shows an empty black rectangle; and the start maps no web library. The
// built program runs on a virtual X server; screenshots are kept under build/test/artifacts/startup/.
#include "ProgramFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

using namespace apptest;

namespace {

struct ShownWindow {
    std::string id;
    std::string name;
    int width = 0;
    int height = 0;
};

class Startup : public ProgramOnDisplay
{
protected:
    // The windows on the screen (with `topLevel`, only those of the screen itself, not the
    // windows inside them): id, size, name.
    std::vector<ShownWindow> Shown(bool topLevel = false)
    {
        const std::string list = "DISPLAY=" + display + " sh -c 'for w in $(xdotool search --onlyvisible " +
                                 (topLevel ? "--maxdepth 1 " : "") + "--name \"\" 2>/dev/null); do "
                                 "eval $(xdotool getwindowgeometry --shell $w 2>/dev/null); "
                                 "echo \"$w $WIDTH $HEIGHT $(xdotool getwindowname $w 2>/dev/null)\"; done'";
        std::vector<ShownWindow> windows;
        std::istringstream lines(Output(list));
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            ShownWindow window;
            if (!(fields >> window.id >> window.width >> window.height))
                continue;
            std::getline(fields >> std::ws, window.name);
            windows.push_back(window);
        }
        return windows;
    }
    static bool IsSplash(const ShownWindow& window) { return window.width == 600 && window.height == 400; }
};

TEST_F(Startup, SplashIsPaintedOnTheScreenBeforeTheMainWindow)
{
    auto shown = [&] { return Shown(); };

    const pid_t pid = StartProgram();
    ASSERT_GT(pid, 0);
    std::string splash;
    bool mainBeforeSplash = false;
    const auto end = Clock::now() + std::chrono::seconds(300 * kHangLimitFactor);
    while (splash.empty() && !mainBeforeSplash && Clock::now() < end) {
        for (const ShownWindow& window : shown()) {
            if (window.name == "Tovix")
                mainBeforeSplash = true;
            else if (IsSplash(window))
                splash = window.id;
        }
        if (splash.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(splash.empty()) << "no splash came up";
    EXPECT_FALSE(mainBeforeSplash) << "the main window came before the splash";

    // The splash shows its picture and text while the views are still being made (before the
    // main window is there): neither black nor one flat colour. A busy machine may map it a
    // while before it is painted: it is looked at until it is painted or has gone.
    const fs::path folder = fs::path(TOVIX_BINARY_DIR) / "artifacts" / "startup";
    fs::create_directories(folder);
    const fs::path shot = folder / "splash.png";
    bool mainShown = false;
    std::string stats;
    double mean = 0, deviation = 0;
    WaitUntil(
        [&] {
            bool splashShown = false;
            for (const ShownWindow& window : shown()) {
                mainShown = mainShown || window.name == "Tovix";
                splashShown = splashShown || window.id == splash;
            }
            if (!splashShown)
                return true;
            fs::remove(shot);
            if (std::system(("import -display " + display + " -window " + splash + " " + shot.string()).c_str()) != 0)
                return false;
            stats = Output("convert " + shot.string() + " -format \"%[fx:mean] %[fx:standard_deviation]\" info:");
            return std::sscanf(stats.c_str(), "%lf %lf", &mean, &deviation) == 2 && mean > 0.05 && deviation > 0.02;
        },
        300);
    ASSERT_FALSE(stats.empty()) << "no screenshot of the splash";
    EXPECT_GT(mean, 0.05) << stats << (mainShown ? " (taken after the main window came)" : "");
    EXPECT_GT(deviation, 0.02) << stats;

    ASSERT_TRUE(WaitForMainWindow(300));
    Shot("startup", "main-window");
    // A start makes no web transfer: the web library, with the TLS, LDAP and SSH libraries it
    // brings, is not mapped.
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    const std::string mapped{std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(mapped.empty());
    EXPECT_EQ(mapped.find("libcurl"), std::string::npos);
    ::kill(pid, SIGTERM);
    EXPECT_EQ(0, WaitForExit(pid, 300));
}

// A first start opens a new catalogue: nothing is to be converted or asked, so no window but
// the splash and the main window comes to the screen, not even for a moment (the keyword
// conversion's window once flashed unpainted at the top left). Watched from the start until a
// while after the splash has gone.
TEST_F(Startup, AFirstStartShowsNoWindowButTheSplashAndTheMainWindow)
{
    const pid_t pid = StartProgram();
    ASSERT_GT(pid, 0);
    std::set<std::string> strangers;
    const auto look = [&] {
        bool main = false, splash = false;
        for (const ShownWindow& window : Shown(true)) {
            if (window.name == "Tovix")
                main = true;
            else if (IsSplash(window))
                splash = true;
            else if (!window.name.empty())
                strangers.insert(window.name + " (" + std::to_string(window.width) + " x " +
                                 std::to_string(window.height) + ")");
        }
        return main && !splash;
    };
    ASSERT_TRUE(WaitUntil(look, 600)) << "the main window did not come, or the splash did not leave";
    // What the first messages after the start would open comes within a few seconds of it.
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < end)
        look();
    Shot("startup", "first-start-settled");
    EXPECT_TRUE(strangers.empty()) << ::testing::PrintToString(strangers);
    EXPECT_EQ("1", SqlOn("tovixmaincatalog.db", "select value from misc where name='statusexifkeywords';"))
        << "the new catalogue is not marked converted";
    ::kill(pid, SIGTERM);
    EXPECT_EQ(0, WaitForExit(pid, 300));
}

}  // namespace
