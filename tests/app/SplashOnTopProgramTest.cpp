// The splash stays above the main window until it goes: showing the main window raises it, and
// with no window manager to keep the topmost splash above, the main window covered it at once.
// The screen where the splash stands is compared, once the main window is there too, with what
// it showed before the main window came. Screenshots under build/test/artifacts/splash-on-top/.
#include "ProgramFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

using namespace apptest;

namespace {

using SplashOnTop = ProgramOnDisplay;   // no window manager

TEST_F(SplashOnTop, TheMainWindowComesUnderTheSplash)
{
    const fs::path folder = fs::path(TOVIX_BINARY_DIR) / "artifacts" / "splash-on-top";
    fs::create_directories(folder);
    // The visible windows, one line each: id x y width height name.
    const std::string list = "DISPLAY=" + display +
                             " sh -c 'for w in $(xdotool search --onlyvisible --name \"\" 2>/dev/null); do "
                             "eval $(xdotool getwindowgeometry --shell $w 2>/dev/null); "
                             "echo \"$w $X $Y $WIDTH $HEIGHT $(xdotool getwindowname $w 2>/dev/null)\"; done'";
    struct Seen {
        std::string splash;   // id
        int x = 0, y = 0;
        bool main = false;
        bool other = false;   // a window of the start's own (a conversion's progress) came
    };
    auto look = [&] {
        Seen seen;
        std::istringstream lines(Output(list));
        std::string line, id, name;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            int x = 0, y = 0, w = 0, h = 0;
            if (!(fields >> id >> x >> y >> w >> h))
                continue;
            std::getline(fields >> std::ws, name);
            if (name == "Tovix")
                seen.main = true;
            else if (w == 600 && h == 400)
                seen = Seen{id, x, y, seen.main, seen.other};
            else if (!name.empty())
                seen.other = true;
        }
        return seen;
    };
    auto shoot = [&](const Seen& at, const fs::path& file) {
        fs::remove(file);
        const std::string crop = "600x400+" + std::to_string(at.x) + "+" + std::to_string(at.y);
        return std::system(("import -display " + display + " -window root -crop " + crop + " +repage " +
                            file.string() + " 2>/dev/null")
                               .c_str()) == 0;
    };

    const pid_t pid = StartProgram();
    ASSERT_GT(pid, 0);
    // The splash painted on the screen, before the main window.
    const fs::path before = folder / "before.png";
    Seen first;
    WaitUntil(
        [&] {
            first = look();
            if (first.splash.empty() || first.main || !shoot(first, before))
                return first.main;
            double mean = 0, deviation = 0;
            const std::string stats =
                Output("convert " + before.string() + " -format \"%[fx:mean] %[fx:standard_deviation]\" info:");
            return std::sscanf(stats.c_str(), "%lf %lf", &mean, &deviation) == 2 && mean > 0.05 && deviation > 0.02;
        },
        300);
    ASSERT_FALSE(first.splash.empty()) << "no splash came up";
    ASSERT_FALSE(first.main) << "the main window came before the splash was painted";

    // Then, while the splash is still there beside the main window, the same picture where it
    // stands. A shot counts only when the splash was still there after it was taken, and only
    // until a window of the start's own comes (it may end the splash).
    const fs::path after = folder / "with-main-window.png";
    int samples = 0;
    long worst = 0;
    WaitUntil(
        [&] {
            const Seen now = look();
            if (now.splash.empty() || now.other)
                return true;   // gone, or no longer the start's first moments
            if (!now.main)
                return false;
            if (!shoot(now, after))
                return false;
            const Seen then = look();
            if (then.splash != now.splash || then.other)
                return then.other;
            const std::string differing =
                Output("compare -metric AE -fuzz 1% " + before.string() + " " + after.string() + " null: 2>&1");
            worst = std::max(worst, long(std::strtod(differing.c_str(), nullptr)));
            return ++samples >= 3;
        },
        300);
    if (samples == 0)
        GTEST_SKIP() << "the splash left before the main window was there to compare";
    // The rounded corners show what lies under them, and the splash's text may have been
    // repainted with what the services found: far less than a tenth of its 240,000 pixels.
    EXPECT_LT(worst, 24000) << "the main window covers the splash (" << worst << " pixels differ)";

    ::kill(pid, SIGTERM);
    EXPECT_EQ(0, WaitForExit(pid, 300));
}

}  // namespace
