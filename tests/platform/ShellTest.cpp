// The desktop shell with stub programs first on PATH: files and program arguments reach the
// program as single argv elements whatever they hold, a file's program is found through
// xdg-mime and its desktop entry, the freedesktop trash, the tray icon, the clipboard and
// global memory blocks.
#include "platform/Controls.h"
#include "platform/Gdi.h"
#include "platform/Kernel.h"
#include "platform/Shell.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSystemTrayIcon>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& p, const std::string& text, fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
    std::ofstream(p, std::ios::binary) << text;
    fs::permissions(p, perms);
}

// A scratch folder per test and process, with a bin folder put first on PATH and HOME and
// XDG_DATA_HOME inside it.
class Shell : public ::testing::Test {
protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        root = fs::temp_directory_path() / ("tovix-shell-" + name + "-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "bin");
        fs::create_directories(root / "data");
        fs::create_directories(root / "files");
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", ((root / "bin").string() + ":" + oldPath).c_str(), 1);
        setenv("HOME", root.c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("TOVIX_STUB_OUT", (root / "argv.txt").c_str(), 1);
        // Writes its arguments, one per line after their count, then renames the file into place.
        stub = "#!/bin/sh\n"
               "out=\"$TOVIX_STUB_OUT\"\n"
               "printf '%s\\n' \"$#\" > \"$out.tmp\"\n"
               "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out.tmp\"; done\n"
               "mv \"$out.tmp\" \"$out\"\n";
    }
    void TearDown() override {
        setenv("PATH", oldPath.c_str(), 1);
        fs::remove_all(root);
    }
    void installStub(const std::string& name) { writeFile(root / "bin" / name, stub, fs::perms::owner_all); }
    // The argv lines the stub wrote (waits up to a minute for the detached program: only a hang
    // takes that long).
    std::vector<std::string> stubArguments() {
        fs::path out = root / "argv.txt";
        for (int i = 0; i < 6000 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::vector<std::string> lines;
        std::istringstream in(readFile(out));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        fs::remove(out);
        return lines;
    }

    fs::path root;
    std::string oldPath, stub;
};

TEST_F(Shell, OpenHandsTheFileToTheDesktopHandlerAsOneArgument) {
    installStub("xdg-open");
    for (std::string name : {"a b.jpg", "it's \"quoted\".jpg", "x; touch pwned;.jpg", "$(touch pwned).jpg"}) {
        fs::path file = root / "files" / name;
        writeFile(file, "\xFF\xD8\xFF");
        INT_PTR r = reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        EXPECT_GT(r, 32) << name;
        EXPECT_EQ(stubArguments(), (std::vector<std::string>{"1", file.string()})) << name;
    }
    EXPECT_FALSE(fs::exists(root / "files" / "pwned"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
    // "explore" opens the folder of a file.
    fs::path photo = root / "files" / "a b.jpg";
    EXPECT_GT(reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "explore", photo.c_str(), nullptr, nullptr, 1)), 32);
    EXPECT_EQ(stubArguments(), (std::vector<std::string>{"1", (root / "files").string()}));
    // A missing file is reported, nothing runs.
    EXPECT_EQ(reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", (root / "none.jpg").c_str(), nullptr, nullptr, 1)),
              SE_ERR_FNF);
}

TEST_F(Shell, ProgramsGetTheirParametersAsOneArgumentAndAreFoundByFileType) {
    installStub("viewer");
    fs::path viewer = root / "bin" / "viewer";
    std::string address = "https://example.invalid/map?a=1&b=2; rm -rf \"$HOME\"";
    EXPECT_GT(reinterpret_cast<INT_PTR>(ShellExecuteA(GetDesktopWindow(), "open", viewer.c_str(), address.c_str(), nullptr, 1)),
              32);
    EXPECT_EQ(stubArguments(), (std::vector<std::string>{"1", address}));
    EXPECT_TRUE(fs::exists(root / "files"));

    // xdg-mime names the desktop entry; its Exec line names the program.
    writeFile(root / "bin" / "xdg-mime", "#!/bin/sh\n[ \"$1 $2\" = \"query default\" ] && echo tovix-viewer.desktop\n",
              fs::perms::owner_all);
    fs::create_directories(root / "data" / "applications");
    writeFile(root / "data" / "applications" / "tovix-viewer.desktop",
              "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer %f\n");
    fs::path page = root / "files" / "map.html";
    writeFile(page, "<html></html>");
    char program[MAX_PATH] = "x";
    EXPECT_GT(reinterpret_cast<INT_PTR>(FindExecutableA(page.c_str(), nullptr, program)), 32);
    EXPECT_EQ(fs::path(program), viewer);
    EXPECT_EQ(reinterpret_cast<INT_PTR>(FindExecutableA((root / "missing.html").c_str(), nullptr, program)), SE_ERR_FNF);
    EXPECT_STREQ(program, "");
}

TEST_F(Shell, DeletingWithUndoMovesIntoTheTrashWithItsInfoFile) {
    fs::path first = root / "files" / "a b%.jpg";
    writeFile(first, "one");
    std::string from = first.string() + std::string(1, '\0') + std::string(1, '\0');
    SHFILEOPSTRUCTA op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
    ASSERT_EQ(SHFileOperationA(&op), 0);
    EXPECT_FALSE(fs::exists(first));
    fs::path trash = root / "data" / "Trash";
    EXPECT_EQ(readFile(trash / "files" / "a b%.jpg"), "one");
    std::string info = readFile(trash / "info" / "a b%.jpg.trashinfo");
    EXPECT_EQ(info.rfind("[Trash Info]\n", 0), 0u) << info;
    std::string encoded = first.string();
    encoded.replace(encoded.find("a b%"), 4, "a%20b%25");
    EXPECT_NE(info.find("\nPath=" + encoded + "\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\nDeletionDate=20"), std::string::npos) << info;

    // A second file of the same name gets a name of its own; the first stays.
    writeFile(first, "two");
    ASSERT_EQ(SHFileOperationA(&op), 0);
    EXPECT_EQ(readFile(trash / "files" / "a b%.jpg"), "one");
    EXPECT_EQ(readFile(trash / "files" / "a b%.jpg.2"), "two");
    EXPECT_TRUE(fs::exists(trash / "info" / "a b%.jpg.2.trashinfo"));

    // A folder named with a closing slash goes as a whole, under its own name.
    fs::create_directories(root / "files" / "album");
    writeFile(root / "files" / "album" / "p.jpg", "p");
    std::string folderFrom = (root / "files" / "album").string() + "/" + std::string(2, '\0');
    op.pFrom = folderFrom.c_str();
    ASSERT_EQ(SHFileOperationA(&op), 0);
    EXPECT_EQ(readFile(trash / "files" / "album" / "p.jpg"), "p");
    EXPECT_TRUE(fs::exists(trash / "info" / "album.trashinfo"));

    // Without undo the file is deleted, not trashed; a missing file is an error.
    fs::path gone = root / "files" / "gone.jpg";
    writeFile(gone, "x");
    std::string goneFrom = gone.string() + std::string(2, '\0');
    op.pFrom = goneFrom.c_str();
    op.fFlags = FOF_NOCONFIRMATION | FOF_SILENT;
    ASSERT_EQ(SHFileOperationA(&op), 0);
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_FALSE(fs::exists(trash / "files" / "gone.jpg"));
    EXPECT_NE(SHFileOperationA(&op), 0);
    EXPECT_TRUE(op.fAnyOperationsAborted);
}

TEST_F(Shell, TrayIconClipboardAndGlobalMemory) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "ShellTestOwner";
    RegisterClassA(&wc);
    HWND owner = CreateWindowExA(0, "ShellTestOwner", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    NOTIFYICONDATAA nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = owner;
    nid.uID = 7;
    nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    nid.uCallbackMessage = WM_APP + 1;
    std::strcpy(nid.szTip, "Tovix");
    nid.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    ASSERT_TRUE(nid.hIcon);
    EXPECT_EQ(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(64999)), nullptr);  // no such resource
    EXPECT_FALSE(Shell_NotifyIconA(NIM_DELETE, &nid));  // never added
    EXPECT_TRUE(Shell_NotifyIconA(NIM_ADD, &nid));
    // The tray keeps its own picture: the caller's handle may go at once.
    EXPECT_TRUE(DestroyIcon(nid.hIcon));
    EXPECT_FALSE(DestroyIcon(nid.hIcon));
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &nid));
    // A click on the icon reaches the window as the callback message.
    auto trays = qApp->findChildren<QSystemTrayIcon*>();
    ASSERT_EQ(trays.size(), 1);
    EXPECT_EQ(trays.front()->toolTip(), QStringLiteral("Tovix"));
    emit trays.front()->activated(QSystemTrayIcon::Context);
    MSG msg{};
    bool posted = false;
    for (int i = 0; i < 200 && !posted; ++i)
        posted = PeekMessageA(&msg, owner, WM_APP + 1, WM_APP + 1, PM_REMOVE);
    ASSERT_TRUE(posted);
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_EQ(msg.lParam, LPARAM(WM_RBUTTONUP));
    nid.uFlags = NIF_TIP;
    std::strcpy(nid.szTip, "Tovix 2");
    EXPECT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &nid));
    EXPECT_EQ(trays.front()->toolTip(), QStringLiteral("Tovix 2"));
    EXPECT_TRUE(Shell_NotifyIconA(NIM_DELETE, &nid));
    EXPECT_FALSE(Shell_NotifyIconA(NIM_MODIFY, &nid));

    // A fixed block's handle is its memory; a movable one is locked to reach it.
    HGLOBAL fixed = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, 49);
    ASSERT_TRUE(fixed);
    EXPECT_EQ(GlobalLock(fixed), fixed);
    EXPECT_EQ(GlobalSize(fixed), 49u);
    GlobalUnlock(fixed);
    EXPECT_EQ(GlobalFree(fixed), nullptr);
    EXPECT_EQ(GlobalSize(fixed), 0u);

    // Text and a picture through the clipboard.
    ASSERT_TRUE(OpenClipboard(owner));
    EXPECT_FALSE(OpenClipboard(owner));
    ASSERT_TRUE(EmptyClipboard());
    const char text[] = "Grüße; \"quoted\"";
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof text);
    std::memcpy(GlobalLock(block), text, sizeof text);
    GlobalUnlock(block);
    EXPECT_EQ(SetClipboardData(CF_TEXT, block), block);
    CloseClipboard();
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    ASSERT_TRUE(OpenClipboard(owner));
    HANDLE got = GetClipboardData(CF_TEXT);
    ASSERT_TRUE(got);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(got)), text);
    GlobalUnlock(got);
    // A 2 x 2 DIB, bottom-up: the first row in memory is the picture's bottom.
    struct {
        BITMAPINFOHEADER h;
        BYTE pixels[16];
    } dib{};
    dib.h.biSize = sizeof dib.h;
    dib.h.biWidth = 2;
    dib.h.biHeight = 2;
    dib.h.biPlanes = 1;
    dib.h.biBitCount = 32;
    const BYTE pixels[16] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
    std::memcpy(dib.pixels, pixels, sizeof pixels);
    EmptyClipboard();
    HGLOBAL picture = GlobalAlloc(GMEM_MOVEABLE, sizeof dib);
    std::memcpy(GlobalLock(picture), &dib, sizeof dib);
    GlobalUnlock(picture);
    EXPECT_TRUE(SetClipboardData(CF_DIB, picture));
    HANDLE back = GetClipboardData(CF_DIB);
    ASSERT_TRUE(back);
    ASSERT_EQ(GlobalSize(back), sizeof dib);
    const BYTE* returned = static_cast<const BYTE*>(GlobalLock(back)) + sizeof(BITMAPINFOHEADER);
    for (int i = 0; i < 16; ++i)
        if (i % 4 != 3) {  // blue, green, red; the fourth byte is unused
            EXPECT_EQ(returned[i], pixels[i]) << i;
        }
    GlobalUnlock(back);
    // A header that claims more pixels than the block holds is refused.
    HGLOBAL lying = GlobalAlloc(GMEM_MOVEABLE, sizeof dib);
    dib.h.biHeight = 2000;
    std::memcpy(GlobalLock(lying), &dib, sizeof dib);
    GlobalUnlock(lying);
    EXPECT_EQ(SetClipboardData(CF_DIB, lying), nullptr);
    GlobalFree(lying);
    CloseClipboard();
    DestroyWindow(owner);
}

}  // namespace
