// The web server in the running program, as a person uses it: the web server's view mode is
// chosen with its tab, the view shows its settings, the run box starts the server on the port
// from the preferences, and a browser (curl) gets the login page from it; the run box stops it
// again and the port is closed. Screenshots under build/test/artifacts/webserver.
// The gallery: with the sample photos in the catalogue and an active account, the server runs on
// HTTPS and headless Chromium logs in, opens a folder and sees its thumbnails; the thumbnail's
// address answers curl with the picture as JPEG for the browser's session only.
#include "ProgramFixture.h"

#include "core/CPasswordHash.h"
#include "core/CPrefsStore.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

using namespace apptest;

namespace {

// A port nobody listens on now (the kernel's choice for port 0).
int FreePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    return ntohs(address.sin_port);
}

class WebServerProgram : public ProgramOnDisplay
{
protected:
    fs::path Shot(const std::string& name) { return ProgramOnDisplay::Shot("webserver", name); }
    // The HTTP status and body of a GET on the server, "" when nothing answers.
    std::string Get(int port, const std::string& path)
    {
        return Output("curl -s --max-time 10 -w '\\n%{http_code}' http://127.0.0.1:" + std::to_string(port) + path);
    }
    // Chooses the web server's view with its tab and ticks its run box once the view is drawn;
    // true once the server answers `answers` (a curl of its first page's status).
    bool StartServer(const std::string& shotPrefix, const std::function<bool()>& answers)
    {
        // The web server's tab, the last of seven. The settings panel is drawn: its dark
        // background with light label text on it. The run box is clicked only on the drawn view:
        // a click before it lands on the view the program showed before and starts nothing. A
        // tab click lost on a busy machine is given again (a second click on a chosen tab is
        // harmless).
        bool drawn = false;
        for (int attempt = 0; attempt < 3 && !drawn; ++attempt) {
            Click(982, 62);
            drawn = WaitUntil([&] { return Deviation(Shot(shotPrefix + "view"), 512, 120, 400, 400) > 0.05; }, 60);
        }
        if (!drawn)
            return false;
        Click(633, 358);   // the run box
        return WaitUntil(answers, 120);
    }
    // Whether the status text beside the run box is drawn in the view's green.
    bool HasGreenText(const fs::path& shot)
    {
        const std::vector<int> v = PixelsOf("convert '" + shot.string() + "' -crop 90x20+785+348 +repage");
        for (size_t i = 0; i + 2 < v.size(); i += 3)
            if (v[i + 1] > 150 && v[i] < 100 && v[i + 2] < 100)
                return true;
        return false;
    }
};

TEST_F(WebServerProgram, TheViewStartsTheServerThatServesTheLoginPage)
{
    const int port = FreePort();
    ASSERT_GT(port, 1024);
    // Plain HTTP on a free port, a window large enough for the whole view.
    WriteFile(PrefsPath(), PrefsFile({{"app.maximized", 0}, {"app.left", 0}, {"app.top", 0}, {"app.width", 1270},
                                      {"app.height", 1000}, {"httpserver.serverport", port},
                                      {"httpserver.serverhttps", 0}}));
    std::array<int, 4> main{};
    ASSERT_NO_FATAL_FAILURE(StartToMainWindow(main));
    EXPECT_TRUE(WaitForMainWindowInput()) << "a dialog of the start stays over the main window";
    Shot("0-started");
    // Nothing answers on the port before the server is started.
    EXPECT_EQ("\n000", Get(port, "/"));

    const bool served = StartServer("1-", [&] { return Get(port, "/").find("200") != std::string::npos; });
    ASSERT_TRUE(served) << "the server did not answer after the run box was ticked";
    // The view shows "running" once it has repainted, which on a busy machine can come after
    // the server's first answer.
    EXPECT_TRUE(WaitUntil([&] { return HasGreenText(Shot("2-running")); }, 60));
    const std::string page = Get(port, "/");
    EXPECT_NE(std::string::npos, page.find("<title>Tovix</title>")) << page;
    EXPECT_NE(std::string::npos, page.find("href=\"login.html\"")) << page;
    const std::string login = Get(port, "/login.html");
    EXPECT_NE(std::string::npos, login.find("<title>Tovix - Login")) << login;
    EXPECT_EQ("200", login.substr(login.size() - 3));
    // The certificate the server needs was made at the first start, in the user's data folder
    // (the program's own folder of an installed program cannot be written), readable by its
    // owner only.
    const fs::path certificate = DataFolder() / "certificate.pem";
    ASSERT_TRUE(fs::exists(certificate));
    EXPECT_EQ(fs::perms::none, fs::status(certificate).permissions() & (fs::perms::group_all | fs::perms::others_all));
    EXPECT_FALSE(fs::exists(ProgramFolder() / "certificate.pem"));

    // Unticked, the server stops and the port closes.
    Click(633, 358);
    EXPECT_TRUE(WaitUntil([&] { return Get(port, "/") == "\n000"; }, 60));
    // The status turns back to the green "stopped" text.
    EXPECT_TRUE(WaitUntil([&] { return HasGreenText(Shot("3-stopped")); }, 60));

    StopProgram();
    // The settings went to the preferences when the window closed.
    CPrefsStore written(DataFolder().c_str());
    EXPECT_EQ(port, written.GetInt("httpserver.serverport", -1));
    EXPECT_EQ(0, written.GetInt("httpserver.serverhttps", -1));
    EXPECT_EQ(0, written.GetInt("httpserver.serverrunning", -1));
}

TEST_F(WebServerProgram, ABrowserLogsInToTheGalleryAndSeesAPicture)
{
    ASSERT_EQ(0, std::system("command -v chromium >/dev/null 2>&1")) << "chromium is needed (scripts/install-deps.sh)";
    const int port = FreePort();
    ASSERT_GT(port, 1024);
    // HTTPS on a free port, a window large enough for the whole view.
    WriteFile(PrefsPath(), PrefsFile({{"app.maximized", 0}, {"app.left", 0}, {"app.top", 0}, {"app.width", 1270},
                                      {"app.height", 1000}, {"httpserver.serverport", port},
                                      {"httpserver.serverhttps", 1}}));
    std::array<int, 4> main{};
    ASSERT_NO_FATAL_FAILURE(StartToMainWindow(main));
    ASSERT_NO_FATAL_FAILURE(ImportSamplePhotos(main));
    StopProgram();
    // An active account, as the account list leaves it once ticked: its password stored as the
    // program hashes it. The hash goes through the shell's double quotes, its dollars escaped.
    const std::string password = "gallery-Password-7";
    const std::string stored = CPasswordHash::Hash(password.c_str());
    std::string hash;
    for (const char c : stored) hash += c == '$' ? std::string("\\$") : std::string(1, c);
    Sql("insert into webuser (createdate, accountname, password, activated) values ('2026-01-01', 'anna', '" + hash +
        "', 1);");
    ASSERT_EQ(stored, Sql("select password from webuser where accountname='anna' and activated=1;"));

    ASSERT_NO_FATAL_FAILURE(StartToMainWindow(main));
    ASSERT_TRUE(WaitForMainWindowInput()) << "a dialog of the start stays over the main window";
    const std::string base = "https://127.0.0.1:" + std::to_string(port);
    const auto status = [&](const std::string& path) {
        return Output("curl -sk --max-time 10 -o /dev/null -w '%{http_code}' '" + base + path + "'");
    };
    ASSERT_TRUE(StartServer("gallery-0-", [&] { return status("/") == "200"; })) << "the server did not answer";
    Shot("gallery-1-running");

    // The browser's walk: the login page, the medium, its "exif-org" folder (the link's text
    // starts with the folder's path), the thumbnails, one picture large; screenshots of each.
    const std::string shots = (fs::path(TOVIX_BINARY_DIR) / "artifacts" / "webserver" / "gallery").string();
    const std::string folder = SamplePhotos() + "/exif-org";
    const std::string output =
        Output("timeout 600 python3 '" TOVIX_SOURCE_DIR "/tests/webserver/support/browse_catalogue.py' --stay-logged-in '" +
               base + "' anna '" + password + "' '" + SamplePhotos() + "' canon-ixus.jpg '" + shots + "' 1 '" + folder +
               "' 2>&1; echo \"exit $?\"");
    ASSERT_NE(std::string::npos, output.find("exit 0")) << output;
    EXPECT_NE(std::string::npos, output.find("big picture ")) << output;

    // The page's thumbnail of the picture is its catalogue entry's ...
    const std::string fileId = Sql("select id from files where filename like '%/exif-org/canon-ixus.jpg';");
    ASSERT_FALSE(fileId.empty());
    const auto line = [&](const std::string& label) {
        const size_t at = output.find(label + " ");
        return at == std::string::npos ? std::string() : output.substr(at + label.size() + 1,
                                                                       output.find('\n', at) - at - label.size() - 1);
    };
    const std::string thumbnail = line("thumbnail"), cookie = line("cookie");
    EXPECT_EQ(base + "/thumb.jpg?filesid=" + fileId, thumbnail) << output;
    ASSERT_FALSE(cookie.empty()) << output;
    // ... and answers curl, with the browser's session, with a JPEG of the thumbnail's size as
    // the catalogue holds it, showing the picture (not the server's stand-in for a missing one);
    // the same address without the session gives the "not logged in" picture instead.
    const std::string asked = "curl -sk --max-time 60 -b '" + cookie + "' '" + thumbnail + "'";
    EXPECT_EQ("JPEG " + Sql("select breite || 'x' || hoehe from files where id=" + fileId + ";"),
              Output(asked + " | identify -format '%m %wx%h' - 2>&1"));
    const double difference = MeanDifference(PixelsOf(asked + " | convert jpg:- -resize '32x24!'"),
                                             PixelsOf("convert '" + folder + "/canon-ixus.jpg' -resize '32x24!'"));
    EXPECT_LT(difference, 12.0) << "the thumbnail is another picture";
    const std::string notLoggedIn = TOVIX_SOURCE_DIR "/resources/webfiles/not_loggedin_jpg.jpg";
    EXPECT_EQ("same\n", Output("curl -sk --max-time 60 '" + thumbnail + "' | cmp -s - '" + notLoggedIn +
                             "' && echo same || echo differs"));
    Shot("gallery-2-after-browser");
    StopProgram();
}

}  // namespace
