// A second start while the program runs, as a person makes it: the main window, maximised as
// the program starts it, is minimised under openbox; starting the program again brings that
// window back, maximised and painted, and the second program ends without a window of its own.
// A start while a killed program still ends waits for it and starts; one that finds the lock
// held for long with no window says why it does not start. Screenshots under
// build/test/artifacts/second-start/.
#include "ProgramFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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

// Killed with SIGKILL, a program keeps its lock until the system has ended it, its window
// gone before: a start made at once waits for the lock and starts, or says why it cannot.
TEST_F(SecondStart, AStartRightAfterAKillFindsTheWindowOrSaysWhy)
{
    std::array<int, 4> main{};
    ASSERT_NO_FATAL_FAILURE(StartToMainWindow(main));
    ::kill(startedProgram, SIGKILL);
    const pid_t second = StartProgram();
    ASSERT_GT(second, 0);
    EXPECT_EQ(128 + SIGKILL, WaitForExit(startedProgram, 60));
    startedProgram = second;
    ASSERT_TRUE(WaitForMainWindow(300, second)) << "the start after the kill ended with " << WaitForExit(second, 1)
                                                << " and no window";
    EXPECT_TRUE(WaitForSplashToLeave());
    Shot("second-start", "4-started-after-a-kill");
    EXPECT_EQ(MainWindowCount(), 1);
    StopProgram();
}

TEST_F(SecondStart, ALockHeldWithoutAWindowIsWaitedForThenSaid)
{
    // What a program in its last moments holds: the lock, and no window any more.
    const fs::path lock = scratch / "runtime/tovix-TovixApplication.lock";
    const int held = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(0, ::flock(held, LOCK_EX | LOCK_NB));
    WriteFile(DataFolder() / "prefs.xml", PrefsFile({}, {{"dlgprefs.lang", "en"}}));
    const pid_t start = StartProgram();
    ASSERT_GT(start, 0);
    const std::string said = "search --onlyvisible --name '^Tovix $'";
    ASSERT_TRUE(WaitUntil([&] { return !Xdo(said).empty() || Ended(start); }, 120)) << "nothing was said";
    ASSERT_FALSE(Xdo(said).empty()) << "the start ended with " << WaitForExit(start, 1) << " and no word";
    Shot("second-start", "5-still-ending-said");
    EXPECT_EQ(0, MainWindowCount());
    Xdo(said + " windowactivate --sync key Return");
    EXPECT_EQ(1, WaitForExit(start, 60));
    ::close(held);
}

}  // namespace
