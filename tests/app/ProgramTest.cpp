// The built program itself, started as a person starts it, on a virtual X server (Xvfb): its
// main window is on the screen (a screenshot, kept as build/test/artifacts/tovix-main-window.png,
// is neither black nor blank), a termination request ends it with 0 after writing prefs.xml,
// and a second start brings the first window back and ends with 0 without a window of its own.
// The main road, as a person walks it with mouse and keyboard (xdotool): add the sample photos
// through the add-medium button, the folder chooser and the import dialog, open the folder in
// the tree, see its thumbnails upright and double-click one to see its preview; each step is
// checked in the catalogue and on screen, with a screenshot under build/test/artifacts/main-road.
#include "AppTestEnv.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <functional>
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

// --- the main road ---

// Mean absolute difference of two equally sized RGB pictures read by ImageMagick as PPM text.
std::vector<int> PixelsOf(const std::string& command)
{
    const std::string text = Output(command + " -depth 8 -compress none ppm:- 2>/dev/null");
    std::vector<int> values;
    size_t at = 0;
    int header = 0;
    while (at < text.size()) {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        size_t end = at;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
        if (end == at) break;
        const std::string word = text.substr(at, end - at);
        at = end;
        if (header < 4) {   // P3, width, height, maximum
            ++header;
            continue;
        }
        values.push_back(std::atoi(word.c_str()));
    }
    return values;
}

double MeanDifference(const std::vector<int>& a, const std::vector<int>& b)
{
    if (a.empty() || a.size() != b.size()) return 1e9;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
    return sum / double(a.size());
}

class MainRoad : public Program
{
protected:
    std::string Xdo(const std::string& arguments)
    {
        return Output("DISPLAY=" + display + " xdotool " + arguments + " 2>/dev/null");
    }
    void Click(int x, int y, int repeat = 1)
    {
        Xdo("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click --repeat " + std::to_string(repeat) +
            " --delay 80 1");
    }
    // Geometry of the window with the keyboard focus (without a window manager the program's
    // own dialogs take it): x, y, width, height.
    std::array<int, 4> ActiveWindow(const std::string& which = "getwindowfocus")
    {
        std::array<int, 4> g{-1, -1, 0, 0};
        const std::string text = Xdo(which + " getwindowgeometry --shell");
        const size_t at = text.find("X=");
        if (at != std::string::npos)
            std::sscanf(text.c_str() + at, "X=%d Y=%d WIDTH=%d HEIGHT=%d", &g[0], &g[1], &g[2], &g[3]);
        return g;
    }
    std::string Sql(const std::string& query)
    {
        std::string out = Output("sqlite3 '" + (DataFolder() / "tovixmaincatalog.db").string() + "' \"" + query + "\"");
        while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back()))) out.pop_back();
        return out;
    }
    bool WaitUntil(const std::function<bool()>& condition, int seconds)
    {
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < end) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return condition();
    }
    fs::path Shot(const std::string& name)
    {
        const fs::path folder = fs::path(TOVIX_BINARY_DIR) / "artifacts" / "main-road";
        fs::create_directories(folder);
        const fs::path shot = folder / (name + ".png");
        fs::remove(shot);
        EXPECT_EQ(0, std::system(("import -display " + display + " -window root " + shot.string()).c_str()));
        return shot;
    }
    std::array<int, 3> Pixel(const fs::path& shot, int x, int y)
    {
        const std::vector<int> v =
            PixelsOf("convert '" + shot.string() + "' -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) + " +repage");
        return v.size() >= 3 ? std::array<int, 3>{v[0], v[1], v[2]} : std::array<int, 3>{-1, -1, -1};
    }
    double Deviation(const fs::path& shot, int x, int y, int w, int h)
    {
        const std::string text = Output("convert '" + shot.string() + "' -crop " + std::to_string(w) + "x" +
                                        std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y) +
                                        " +repage -format \"%[fx:standard_deviation]\" info:");
        return std::atof(text.c_str());
    }
};

TEST_F(MainRoad, ImportChooseAFolderSeeUprightThumbnailsAndAPreview)
{
    ASSERT_TRUE(Executable("/usr/bin/xdotool")) << "xdotool is needed (scripts/install-deps.sh)";
    ASSERT_TRUE(Executable("/usr/bin/sqlite3")) << "sqlite3 is needed";
    const std::string photos = fs::canonical(fs::path(TOVIX_TESTDATA_DIR) / "photos").string();
    int expectedFiles = 0;
    for (const auto& entry : fs::recursive_directory_iterator(photos))
        expectedFiles += entry.path().extension() == ".jpg";

    const pid_t pid = StartProgram();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForMainWindow(60));
    std::this_thread::sleep_for(std::chrono::seconds(6));   // the splash leaves
    // The main window fills the screen; its client area starts below the menu bar. The layout's
    // fixed parts place everything: the tab bar (32), the left column (200) with the tree's
    // caption (26) and rows of 20 pixels, the grid's caption, the strip band (100) at the bottom.
    const auto main = ActiveWindow("search --onlyvisible --name '^Tovix$'");
    ASSERT_GE(main[2], 1000);
    const int top = main[1] + 19;                        // the client area below the menu bar
    const int left = main[0];
    const int clientHeight = main[1] + main[3] - top;
    const int treeTop = top + 32 + 26;
    auto rowY = [&](int row) { return treeTop + 20 * row + 10; };
    Shot("0-started");

    // 1. The add-medium button, the folder chooser, the import dialog.
    Click(left + 170, top + 32 + 16);   // the caption's "+" at the left column's right end
    ASSERT_TRUE(WaitUntil([&] { return ActiveWindow()[2] > 0 && ActiveWindow()[2] < main[2]; }, 20))
        << "the folder chooser did not open";
    Xdo("type --delay 25 '" + photos + "'");
    Xdo("key Return");
    std::array<int, 4> dialog{};
    ASSERT_TRUE(WaitUntil(
        [&] {
            dialog = ActiveWindow();
            return dialog[2] > 300 && dialog[2] < 500;   // the chooser is wider, the main window too
        },
        20))
        << "the import dialog did not open";
    Shot("1-import-dialog");
    // Its start button: at (47, height - 47), 139 x 28 in the dialog.
    Click(dialog[0] + 47 + 70, dialog[1] + dialog[3] - 47 + 14);
    ASSERT_TRUE(WaitUntil([&] { return Sql("select count(*) from files;") == std::to_string(expectedFiles); }, 300))
        << Sql("select count(*) from files;");
    ASSERT_TRUE(WaitUntil([&] { return ActiveWindow()[2] == main[2]; }, 60)) << "the import dialog stays open";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    fs::path shot = Shot("2-imported");
    // On screen: the medium's row (dark medium-row colour, with text) heads the tree.
    EXPECT_GT(Deviation(shot, left, treeTop + 1, 190, 18), 0.02);
    const auto emptyRow = Pixel(shot, left + 100, rowY(1));
    EXPECT_NEAR(emptyRow[0], 0x44, 0x18) << "no second row before expanding";

    // 2. Expand the medium and choose its "orientation" folder (rows: medium, exif-org, gps,
    // orientation, xmp).
    Click(left + 27, rowY(0));
    ASSERT_TRUE(WaitUntil([&] { return Sql("select aufgeklappt from folder where foldername='" + photos + "';") == "1"; }, 10));
    Click(left + 120, rowY(3));
    std::this_thread::sleep_for(std::chrono::seconds(3));
    shot = Shot("3-folder-chosen");
    const auto selected = Pixel(shot, left + 160, rowY(3) - 7);
    EXPECT_EQ(selected[0], 0xAA) << "the chosen row is drawn selected";
    const std::string orientationFolder = photos + "/orientation";
    EXPECT_EQ(Sql("select count(*) from files f, folder d where f.folder_id=d.id and d.foldername='" + orientationFolder + "';"), "16");

    // 3. The thumbnails are upright: every cell of the strip shows the sample picture as an
    // upright landscape or portrait made from the orientation-1 files.
    // The strip's top edge: its bevel's light line, found from the bottom up.
    int stripTop = -1;
    for (int y = main[1] + main[3] - 1; y > top + 300 && stripTop < 0; --y)
        if (Pixel(shot, left + 640, y) == std::array<int, 3>{0x5E, 0x5E, 0x5E}) stripTop = y;
    ASSERT_GT(stripTop, 0);
    (void)clientHeight;
    const fs::path scratchFolder = scratch / "road";
    fs::create_directories(scratchFolder);
    auto reference = [&](const std::string& name, int w, int h) {
        return PixelsOf("convert '" + photos + "/orientation/" + name + ".jpg' -auto-orient -resize " + std::to_string(w) + "x" +
                        std::to_string(h) + "! -gravity center -crop 50x50+0+0 +repage");
    };
    // The strip draws a 128-pixel thumbnail at 0.65: 83 x 62 or 62 x 83.
    const std::vector<int> landscape = reference("landscape_1", 83, 62);
    const std::vector<int> portrait = reference("portrait_1", 62, 83);
    int cells = 0;
    for (int k = 0; k < 12; ++k) {
        const int cx = left + 1 + 92 * k + 46, cy = stripTop + 2 + 46;
        if (cx + 46 > left + main[2] - 90) break;   // the right edge's gradient
        if (k == 0) continue;                         // the left edge's gradient
        const std::vector<int> cell = PixelsOf("convert '" + shot.string() + "' -crop 50x50+" + std::to_string(cx - 25) +
                                               "+" + std::to_string(cy - 25) + " +repage");
        const double best = std::min(MeanDifference(cell, landscape), MeanDifference(cell, portrait));
        EXPECT_LT(best, 22.0) << "strip cell " << k << " is not the upright sample";
        ++cells;
    }
    EXPECT_GE(cells, 8);

    // 4. Double-click the grid's first thumbnail: the side panel shows its preview, which is
    // now stored in the catalogue.
    ASSERT_EQ(Sql("select count(*) from previewimage;"), "0");
    Click(left + 200 + 82, top + 195, 2);   // the picture of the grid's first cell
    ASSERT_TRUE(WaitUntil([&] { return Sql("select count(*) from previewimage;") == "1"; }, 30));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    shot = Shot("4-preview");
    // The preview column shows a picture, not its empty background.
    EXPECT_GT(Deviation(shot, left + main[2] / 2 + 200, top + 32 + 60, 300, 300), 0.05);
    EXPECT_EQ(Sql("select count(*) from previewimage p, files f where p.files_id=f.id and f.filename like '%portrait_1.jpg';"), "1");

    ::kill(pid, SIGTERM);
    EXPECT_EQ(0, WaitForExit(pid, 60));
}

}  // namespace
