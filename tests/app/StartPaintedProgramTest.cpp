// A start as a person sees it on a busy machine: from the splash to the main window with the
// splash gone, every look at the screen finds each window painted. The program starts beside
// `stress-ng` with two workers a processor (16 on 8 processors) under openbox; the screen is
// read every 20 ms, and a frame in which a window shows a block of pure black (what the X
// server shows of a window the program has not painted) fails. The frame is kept under
// build/test/artifacts/start-painted/.
#include "ProgramFixture.h"

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

using namespace apptest;

namespace {

// One frame of the screen (32-bit pixels, blue first) and the mapped top-level windows on it.
struct Frame {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    std::vector<std::array<int, 4>> windows;   // x, y, width, height
};

class Screen
{
public:
    explicit Screen(const std::string& display) : connection(xcb_connect(display.c_str(), nullptr))
    {
        if (xcb_connection_has_error(connection) == 0)
            screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    }
    ~Screen() { xcb_disconnect(connection); }
    bool Open() const { return screen != nullptr && screen->root_depth == 24; }

    // The windows are listed before and after the image is read, and only those mapped at the
    // same place in both count: a window unmapped meanwhile (the splash leaving on its timer)
    // leaves the root's black where the first list still had it, which is no unpainted window.
    bool Take(Frame& frame)
    {
        frame = Frame{screen->width_in_pixels, screen->height_in_pixels, {}, {}};
        std::vector<MappedWindow> before;
        if (!ListMapped(before))
            return false;
        auto image = Reply(xcb_get_image_reply(
            connection,
            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, uint16_t(frame.width),
                          uint16_t(frame.height), ~0u),
            nullptr));
        if (!image || xcb_get_image_data_length(image.get()) < frame.width * frame.height * 4)
            return false;
        const auto* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image.get()));
        frame.pixels.assign(data, data + size_t(frame.width) * size_t(frame.height));
        std::vector<MappedWindow> after;
        if (!ListMapped(after))
            return false;
        for (const MappedWindow& window : before)
            if (std::find(after.begin(), after.end(), window) != after.end())
                frame.windows.push_back(window.place);
        return true;
    }

private:
    struct MappedWindow {
        xcb_window_t id;
        std::array<int, 4> place;   // x, y, width, height
        bool operator==(const MappedWindow&) const = default;
    };

    // The mapped top-level windows that draw (input-output), in stacking order.
    bool ListMapped(std::vector<MappedWindow>& windows)
    {
        auto tree = Reply(xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr));
        if (!tree)
            return false;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            auto attributes = Reply(xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, children[i]), nullptr));
            auto geometry =
                Reply(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, children[i]), nullptr));
            if (attributes && geometry && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT)
                windows.push_back({children[i], {geometry->x, geometry->y, geometry->width, geometry->height}});
        }
        return true;
    }

    template <typename T>
    static std::unique_ptr<T, decltype(&std::free)> Reply(T* reply)
    {
        return {reply, &std::free};
    }
    xcb_connection_t* connection;
    xcb_screen_t* screen = nullptr;
};

// The first block of kBlock x kBlock pure-black pixels inside a window of the frame, as x, y;
// x is -1 when there is none. Blocks lie on a grid of half their size, so any black square of
// twice the size is found.
constexpr int kBlock = 48;
std::pair<int, int> BlackBlock(const Frame& frame)
{
    auto black = [&](int x0, int y0) {
        for (int y = y0; y < y0 + kBlock; ++y)
            for (int x = x0; x < x0 + kBlock; ++x)
                if ((frame.pixels[size_t(y) * size_t(frame.width) + size_t(x)] & 0xFFFFFF) != 0)
                    return false;
        return true;
    };
    for (const auto& window : frame.windows) {
        const int left = std::max(window[0], 0), top = std::max(window[1], 0);
        const int right = std::min(window[0] + window[2], frame.width);
        const int bottom = std::min(window[1] + window[3], frame.height);
        for (int y = top; y + kBlock <= bottom; y += kBlock / 2)
            for (int x = left; x + kBlock <= right; x += kBlock / 2)
                if (black(x, y))
                    return {x, y};
    }
    return {-1, -1};
}

void Save(const Frame& frame, const fs::path& file)
{
    std::ofstream out(file, std::ios::binary);
    out << "P6\n" << frame.width << " " << frame.height << "\n255\n";
    for (uint32_t pixel : frame.pixels) {
        const char rgb[3] = {char(pixel >> 16), char(pixel >> 8), char(pixel)};
        out.write(rgb, 3);
    }
}

using StartPainted = ProgramUnderWindowManager;

// The first start makes the catalogue and settings; the second finds them, as every later start
// does.
TEST_F(StartPainted, EveryFrameOfAStartUnderLoadShowsItsWindowsPainted)
{
    ASSERT_TRUE(Executable("/usr/bin/stress-ng")) << "stress-ng is needed (scripts/install-deps.sh)";
    ASSERT_TRUE(Executable("/usr/bin/xdotool")) << "xdotool is needed (scripts/install-deps.sh)";
    const fs::path folder = fs::path(TOVIX_BINARY_DIR) / "artifacts" / "start-painted";
    fs::create_directories(folder);
    Screen screen(display);
    ASSERT_TRUE(screen.Open());

    // The same load for each processor whatever the machine, so that a small one is not
    // buried under more than the start has to bear.
    const std::string workers = std::to_string(2 * std::max(2u, std::thread::hardware_concurrency()));
    const pid_t stress = Spawn({"/usr/bin/stress-ng", "--cpu", workers, "--quiet"}, EnvironmentWith({}));
    ASSERT_GT(stress, 0);
    struct EndStress {
        pid_t pid;
        ~EndStress()
        {
            ::kill(pid, SIGTERM);
            WaitForExit(pid, 30);
        }
    } endStress{stress};

    for (const char* start : {"first", "second"}) {
        SCOPED_TRACE(std::string(start) + " start");
        const pid_t program = StartProgram();
        ASSERT_GT(program, 0);
        Frame frame;
        int frames = 0;
        bool sawSplash = false;
        // Looked at until the start has ended (the main window up and the splash gone) and a few
        // frames after; the limit only ends a hang.
        int afterStart = 0;
        const auto end = Clock::now() + std::chrono::seconds(600 * kHangLimitFactor);
        while (afterStart < 25 && Clock::now() < end && !Ended(program)) {
            if (!screen.Take(frame))
                continue;
            ++frames;
            const auto [x, y] = BlackBlock(frame);
            if (x >= 0) {
                const fs::path shot = folder / (std::string(start) + "-black.ppm");
                Save(frame, shot);
                FAIL() << "frame " << frames << " shows an unpainted (black) area at " << x << "," << y << " ("
                       << shot << ")";
            }
            const auto shows = [&](auto window) {
                return std::any_of(frame.windows.begin(), frame.windows.end(), window);
            };
            const bool splash = shows([](const auto& w) { return w[2] == 600 && w[3] == 400; });
            // Under load the splash's time can be up before the main window is mapped: the start
            // has ended only once a window larger than the splash is on the screen, not once the
            // main window merely exists.
            const bool mainWindow = shows([](const auto& w) { return w[2] > 600 && w[3] > 400; });
            sawSplash = sawSplash || splash;
            if (sawSplash && !splash && mainWindow && MainWindowCount() > 0)
                ++afterStart;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(sawSplash) << "no splash came up";
        ASSERT_GT(afterStart, 0) << "the start did not end: " << StartReport(program);
        Save(frame, folder / (std::string(start) + "-started.ppm"));
        ::kill(program, SIGTERM);
        ASSERT_EQ(0, WaitForExit(program, 300));
    }
}

}  // namespace
