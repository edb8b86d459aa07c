// A second process finds the running instance's window by class and brings it back, through
// the local socket in the user's runtime folder.
#include "WindowTestUtil.h"

#include "platform/Window.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace wintest;

namespace {

const char* kClass = "TovixInstanceProbe";

// A socket file left by an instance that ended without closing it: bound, never listened on.
void LeaveStaleSocket(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

// Runs only inside the second process that the next test starts.
TEST(WindowInstance, SecondProcessActivatesTheFirst) {
    if (!std::getenv("TOVIX_INSTANCE_CLIENT")) GTEST_SKIP() << "started by RunningInstanceIsBroughtBack";
    HWND other = FindWindowA(kClass, nullptr);
    ASSERT_TRUE(other);
    EXPECT_TRUE(IsIconic(other));
    ShowWindow(other, SW_SHOW);
    EXPECT_FALSE(IsIconic(other));
    EXPECT_TRUE(SetForegroundWindow(other));
    EXPECT_EQ(FindWindowA("TovixNobodyRunsThis", nullptr), nullptr);
}

TEST(WindowInstance, RunningInstanceIsBroughtBack) {
    if (std::getenv("TOVIX_INSTANCE_CLIENT")) GTEST_SKIP();
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const std::string socketPath = runtime.path().toStdString() + "/tovix-window-tovixinstanceprobe";
    LeaveStaleSocket(socketPath);

    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = kClass;
    ASSERT_TRUE(RegisterClassA(&wc));
    HWND w = CreateWindowExA(0, kClass, "Tovix", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_TRUE(w);
    ShowWindow(w, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(w));
    // The stale file gave way to this instance's socket, which only its user can reach.
    struct stat socketFile{};
    ASSERT_EQ(::stat(socketPath.c_str(), &socketFile), 0);
    EXPECT_TRUE(S_ISSOCK(socketFile.st_mode));
    EXPECT_EQ(socketFile.st_mode & 0777, 0600u);

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TOVIX_INSTANCE_CLIENT", "1");
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QCoreApplication::applicationFilePath(),
                 {"--gtest_filter=WindowInstance.SecondProcessActivatesTheFirst"});
    ASSERT_TRUE(second.waitForStarted(10000));
    // This process keeps running its loop: the socket is answered from it.
    EXPECT_TRUE(pumpUntil([&] { return second.state() == QProcess::NotRunning; }, 60000));
    QByteArray output = second.readAll();
    EXPECT_EQ(second.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
    EXPECT_FALSE(IsIconic(w));
    EXPECT_EQ(GetForegroundWindow(), w);
    DestroyWindow(w);
}

}  // namespace
