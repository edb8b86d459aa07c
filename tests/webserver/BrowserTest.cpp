// A real browser (headless Chromium) logs in through the served pages, opens a medium and a
// folder, waits for the thumbnails and opens one picture large. The screenshots of the steps
// are kept under the build tree (webserver-screenshots/).
#include "support/ServerFixture.h"

#include <gtest/gtest.h>

#include <regex>

TEST_F(ServerTest, ABrowserLogsInAndBrowsesThePictures)
{
    int status = 0;
    RunCommand("command -v chromium >/dev/null 2>&1", &status);
    if (status != 0)
        FAIL() << "chromium is needed (scripts/install-deps.sh installs it)";
    StartServer(*server);
    const std::string shots = std::string(TOVIX_BINARY_DIR) + "/webserver-screenshots";
    const std::string output =
        RunCommand("timeout 120 python3 '" TOVIX_SOURCE_DIR "/tests/webserver/support/browse_catalogue.py' '" +
                       Url("") + "' anna '" + kAnnaPassword + "' '" + folder + "' big.jpg '" + shots + "' 2>&1",
                   &status);
    EXPECT_EQ(0, status) << output;
    // The page says the real wait: the first after the free tries is a second (doubling when
    // a slow machine's guesses come after it).
    EXPECT_TRUE(std::regex_match(output, std::regex("big picture 1024x768\nlogged off\n"
                                                    "Too many attempts, try again in (1 second|[2-8] seconds)\.\n")))
        << output;
}
