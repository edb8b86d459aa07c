// The URL grabber in the built program on a virtual X server, as a person uses it: the address
// list holds a page of a local web server (python3 -m http.server on 127.0.0.1, started here)
// that links six sample photos; the view selector's grabber button shows the grabber and its
// result view, the start button fetches the page and its pictures, and the result view shows
// the grabbed thumbnails. Screenshots go to build/test/artifacts/grabber.
#include "ProgramFixture.h"

#include "core/CStringObject.h"
#include "grabber/CUrlDatabase.h"
#include "catalogue/CScopedConnection.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <thread>

using namespace apptest;

namespace {

// A port of 127.0.0.1 that nobody listens on at the moment.
int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

const char* const kPhotos[] = {"exif-org/canon-ixus.jpg", "exif-org/fujifilm-dx10.jpg", "exif-org/kodak-dc240.jpg",
                               "exif-org/nikon-e950.jpg", "gps/DSCN0010.jpg",          "gps/DSCN0025.jpg"};

class GrabberProgram : public ProgramOnDisplay
{
protected:
    void TearDown() override
    {
        if (server > 0) {
            ::kill(server, SIGTERM);
            WaitForExit(server, 5);
        }
        ProgramOnDisplay::TearDown();
    }
    fs::path Shot(const std::string& name) { return ProgramOnDisplay::Shot("grabber", name); }

    // One row of the screenshot as RGB values.
    std::vector<int> Row(const fs::path& shot, int y, int width)
    {
        return PixelsOf("convert '" + shot.string() + "' -crop " + std::to_string(width) + "x1+0+" +
                        std::to_string(y) + " +repage");
    }

    pid_t server = -1;
};

TEST_F(GrabberProgram, GrabbedThumbnailsAppearInTheResultView)
{
    ASSERT_TRUE(Executable("/usr/bin/xdotool")) << "xdotool is needed (scripts/install-deps.sh)";
    ASSERT_TRUE(Executable("/usr/bin/python3")) << "python3 is needed";

    // The web site: a page whose pictures are the sample photos, served from 127.0.0.1.
    const fs::path site = scratch / "site";
    fs::create_directories(site);
    fs::create_directory_symlink(fs::canonical(fs::path(TOVIX_TESTDATA_DIR) / "photos"), site / "photos");
    std::string page = "<html><body>";
    for (const char* photo : kPhotos)
        page += std::string("<img src=\"photos/") + photo + "\">";
    WriteFile(site / "page.html", page + "</body></html>");
    const int port = FreePort();
    ASSERT_GT(port, 0);
    server = Spawn({"/usr/bin/python3", "-m", "http.server", "--bind", "127.0.0.1", "--directory", site.string(),
                    std::to_string(port)},
                   EnvironmentWith({}));
    ASSERT_GT(server, 0);
    const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/page.html";
    ASSERT_TRUE(WaitUntil([&] { return !Output("curl -s -o /dev/null -w '%{http_code}' " + address).empty() &&
                                       Output("curl -s -o /dev/null -w '%{http_code}' " + address) == "200"; },
                          20))
        << "the web server did not start";

    // The address list holds only the page; the middle column is wide for the results.
    {
        CUrlDatabase urls(new CStringObject(ProgramFolder().c_str()));
        ASSERT_TRUE(urls.InsertUrl(address.c_str(), 0, 0, 0, 0, 0, 1, 1, 2020, 0, 0));
        CScopedConnection conn(&urls, true);
        ASSERT_TRUE(conn.IsOpen());
        urls.Query("DELETE FROM urls WHERE urlname != ?", {address}, conn.get());
        conn.Close();
    }
    WriteFile(PrefsPath(), PrefsFile({{"tovixapp.foldercontentwidth", 700}}));

    std::array<int, 4> main{};
    ASSERT_NO_FATAL_FAILURE(StartToMainWindow(main));
    const int top = main[1] + 19;   // the client area below the menu bar
    const int left = main[0];
    const int viewTop = top + 32;

    // The view selector's grabber button (the fourth, at 610 in the tab bar).
    // The result view in the middle column says that there are no pictures yet; the grabber
    // view's address list shows the page. The first click after a start can be lost while the
    // program is still settling on a busy machine; the tab is clicked again then.
    const int middle = left + 200;
    // The grabber view fills the right column: find its left edge (the result view's bevel
    // ends 6 pixels before the right column, where the result view's scroll bar is).
    auto findRight = [&](const fs::path& picture) {
        const std::vector<int> row = Row(picture, viewTop + 200, left + main[2]);
        for (int x = left + 400; size_t(x * 3 + 2) < row.size(); ++x)
            if (row[size_t(x) * 3] == 0x28 && row[size_t(x) * 3 + 1] == 0x28 && row[size_t(x) * 3 + 2] == 0x28)
                return x + 7;   // the dark line of the bevel at width - 6, then the scroll bar
        return -1;
    };
    fs::path shot;
    int right = -1;
    bool switched = false;
    for (int attempt = 0; attempt < 3 && !switched; ++attempt) {
        Click(left + 610 + 70, top + 16);
        switched = WaitUntil(
            [&] {
                shot = Shot("0-grabber-view");
                return Deviation(shot, middle + 10, viewTop + 30, 300, 300) < 0.01 && (right = findRight(shot)) > middle + 300;
            },
            60);
    }
    EXPECT_TRUE(switched) << "an empty result view";
    right = findRight(shot);
    ASSERT_GT(right, middle + 300) << "the grabber view in the right column";

    // Its panel scrolls: the wheel brings the start button (148, 512 on the panel) into view.
    Xdo("mousemove " + std::to_string(right + 100) + " " + std::to_string(main[1] + main[3] - 60));
    for (int i = 0; i < 8; ++i)
        Xdo("click 5");
    // The start button (82 x 28) is the lowest thing with light edges in its column of the
    // panel.
    auto findStart = [&](const fs::path& picture) {
        const int x = right + 148 + 5;
        const std::vector<int> column = PixelsOf("convert '" + picture.string() + "' -crop 1x" +
                                                 std::to_string(main[1] + main[3] - viewTop) + "+" +
                                                 std::to_string(x) + "+" + std::to_string(viewTop) + " +repage");
        // The face has a light line at its top and at its bottom: from the lowest light line,
        // the top edge is the light line 20 to 35 pixels above it.
        const auto light = [&](int y) { return y >= 0 && column[size_t(y) * 3] >= 0x55; };
        for (int y = int(column.size() / 3) - 1; y > 200; --y) {
            if (!light(y))
                continue;
            for (int top = y - 20; top >= y - 35; --top)
                if (light(top))
                    return viewTop + top + 10;
            return viewTop + y + 10;
        }
        return -1;
    };
    int startY = -1;
    ShotUntil("grabber", "1-panel-scrolled", [&](const fs::path& picture) { return (startY = findStart(picture)) > 0; });
    ASSERT_GT(startY, 0) << "the start button is not in view";
    Click(right + 148 + 41, startY);

    // The grab: the six photos arrive in the grabber folder and as thumbnails in the results.
    const fs::path downloads = DataFolder() / "urlgrab";
    const auto grabbed = [&] {
        int count = 0;
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(downloads, error))
            count += entry.path().extension() == ".jpg";
        return count;
    };
    ASSERT_TRUE(WaitUntil([&] { return grabbed() == 6; }, 300)) << grabbed() << " pictures grabbed";

    // Six cells of 165 x 223 in rows of the middle column's width, each with its thumbnail.
    const int columns = std::max(1, (right - middle - 6) / 165);
    auto pictures = [&](const fs::path& picture) {
        int count = 0;
        for (int k = 0; k < 6; ++k) {
            const int x = middle + 1 + 165 * (k % columns), y = viewTop + 27 + 223 * (k / columns);
            if (Deviation(picture, x + 42, y + 80, 80, 60) > 0.04)
                ++count;
        }
        return count;
    };
    shot = ShotUntil("grabber", "2-grabbed-thumbnails", [&](const fs::path& picture) { return pictures(picture) == 6; });
    EXPECT_EQ(pictures(shot), 6) << "cells with a thumbnail";
}

}  // namespace
