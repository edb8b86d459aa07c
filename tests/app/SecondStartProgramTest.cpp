// A second start while the program runs, as a person makes it: the main window, maximised as
// the program starts it, is minimised under openbox; starting the program again brings that
// window back, maximised and painted, and the second program ends without a window of its own.
// Screenshots under build/test/artifacts/second-start/.
#include "ProgramFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

using namespace apptest;

namespace {

using SecondStart = ProgramUnderWindowManager;

TEST_F(SecondStart, BringsBackTheMinimisedMainWindowOfTheFirst)
{
    std::array<int, 4> main{};
    ASSERT_NO_FATAL_FAILURE(StartToMainWindow(main));
    const std::string visibleMain = "search --onlyvisible --name '^Tovix$'";
    const fs::path before = Shot("second-start", "1-started");
    const std::array<int, 3> middle = Pixel(before, main[0] + main[2] / 2, main[1] + main[3] / 2);

    Xdo(visibleMain + " windowminimize");
    ASSERT_TRUE(WaitUntil([&] { return Xdo(visibleMain).empty(); }, 60)) << "the main window was not minimised";
    Shot("second-start", "2-minimised");

    const pid_t second = StartProgram();
    ASSERT_GT(second, 0);
    EXPECT_EQ(0, WaitForExit(second, 300)) << "the second start did not end by itself";
    ASSERT_TRUE(WaitUntil([&] { return !Xdo(visibleMain).empty(); }, 60))
        << "the first program's window stayed minimised";
    std::array<int, 4> back{};
    ASSERT_TRUE(WaitUntilSettled([&] { return ActiveWindow(visibleMain); }, back, 60));
    EXPECT_EQ(back, main) << "the window came back at another place or size";
    EXPECT_EQ(MainWindowCount(), 1);
    const fs::path after = Shot("second-start", "3-brought-back");
    EXPECT_EQ(Pixel(after, back[0] + back[2] / 2, back[1] + back[3] / 2), middle) << "the window came back unpainted";
    StopProgram();
}

}  // namespace
