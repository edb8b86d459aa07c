/*
 * Builds small application objects and checks what the base class does on its own. Constructing
 * one sets the theme, controller and language store globals, and destroying it clears them, so
 * tests that look at those globals keep the object in an inner block. Texts are read from a
 * lang.xml in the program folder, which a static override can redirect before construction. Other
 * tests feed in version records, fill the registration tables and call the default hooks. The last
 * one creates a real window whose procedure finds the object through a file-wide pointer and
 * passes messages to its hooks.
 */
#include "ui/CApplicationBase.h"

#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "core/CLanguageStore.h"
#include "ui/CTheme.h"

#include "SkinTestCanvas.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Runs the test body in a fresh empty folder (no "lang.xml") and returns to the old one.
class InEmptyFolder
{
public:
    InEmptyFolder()
    {
        // The old folder has to be read before the change; the destructor has no other record of
        // where to return.
        old = std::filesystem::current_path();
        folder = NewTempFolder("tovix-app-");
        std::filesystem::current_path(folder);
    }
    ~InEmptyFolder()
    {
        // Step out first, then delete. Removing the folder while it is still the working directory
        // would leave the process in a directory that no longer exists, and later relative paths
        // would fail.
        std::filesystem::current_path(old);
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path old;
    std::string folder;
};

// Opens up the parts of the base that the tests need: the using declaration makes SetVersionFlags
// callable from outside, and the size hook keeps its last argument. The instance handle is an
// arbitrary number that is compared and passed on, not read through.
class TestApplication : public CApplicationBase
{
public:
    TestApplication() : CApplicationBase(reinterpret_cast<HINSTANCE>(0x1000)) {}
    using CApplicationBase::SetVersionFlags;
    bool AllGraphicsFunctionsBound() const
    {
        // The four members are inherited function pointers, so a single null one makes the whole
        // result false.
        return alphaBlend && transparentBlt && gradientFill && setLayeredWindowAttributes;
    }
    LRESULT OnSize(HWND, UINT, WPARAM, LPARAM lParam) override
    {
        lastSize = lParam;
        // A nonzero result tells RoutingProc that the message is handled, so it answers 0 and
        // skips DefWindowProcA.
        return 1;
    }
    LPARAM lastSize = 0;
};

// Borrowed pointer to the application under test, set before its window is created and cleared
// after that window is destroyed. While it is null, RoutingProc leaves every message to the
// default procedure.
TestApplication* g_app = nullptr;

// A main window procedure in the shape of the program's: each message goes to one hook.
LRESULT CALLBACK RoutingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (g_app) {
        switch (msg) {
        case WM_CREATE: return g_app->OnCreate(hwnd, msg, wParam, lParam);
        case WM_SIZE:
            if (g_app->OnSize(hwnd, msg, wParam, lParam)) return 0;
            break;
        case WM_QUERYENDSESSION: return g_app->OnQueryEndSession(hwnd, msg, wParam, lParam);
        default: break;
        }
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST(ApplicationBaseTest, StartsWithTheGlobalsAndAnEmptyLanguageStoreWithoutLangXml)
{
    // Declared outside the inner block, so the application is gone before the folder is left and
    // deleted, and the globals can be checked after its destruction.
    InEmptyFolder empty;
    {
        TestApplication app;
        ASSERT_NE(g_theme, nullptr);
        ASSERT_NE(g_controler, nullptr);
        ASSERT_NE(g_languageStore, nullptr);
        EXPECT_EQ(app.GetTheme(), g_theme);
        // Without a lang.xml the program's own built-in texts stand in for it.
        EXPECT_GE(g_languageStore->GetLanguageCount(), 2);
        EXPECT_STRNE(g_languageStore->GetText(12), CLanguageStore::kMissing);
        // The theme starts without preferences: the built-in colours.
        EXPECT_EQ(g_theme->GetColor(0), 0xF8F1EBu);
        EXPECT_NE(g_theme->GetElementBitmap(1), nullptr);   // the theme knows its owner
        // The folder of the executable, not the working directory.
        const std::string executable = std::filesystem::read_symlink("/proc/self/exe").string();
        // Cutting at the last '/' plus one keeps the separator: "/opt/t/tests" would give
        // "/opt/t/".
        EXPECT_EQ(std::string(app.GetProgramFolder()), executable.substr(0, executable.rfind('/') + 1));
        EXPECT_NE(std::string(app.GetProgramFolder()), empty.folder + "/");
        EXPECT_STREQ(app.GetVersionText(), "");
        EXPECT_NE(app.GetAdminCheck(), nullptr);
        EXPECT_NE(app.GetNameCounterTable(), nullptr);
        ASSERT_NE(app.GetServicePackText(), nullptr);
        EXPECT_GT(app.GetProcessorCount(), 0);
        EXPECT_TRUE(app.IsNT5OrLater());
        // Starts above 100 so that a call which returned true without writing the load would fail
        // the check below; the zero total works the same way.
        DWORD load = 101;
        ULONGLONG total = 0, available = 0;
        EXPECT_TRUE(app.GetMemoryStatus(&load, &total, &available));
        EXPECT_LE(load, 100u);
        EXPECT_GT(total, 0u);
        EXPECT_LE(available, total);
    }
    // Leaving the block destroyed the application, which must take its globals back to null rather
    // than leave them dangling.
    EXPECT_EQ(g_theme, nullptr);
    EXPECT_EQ(g_controler, nullptr);
    EXPECT_EQ(g_languageStore, nullptr);
}

// Puts a different text 12 in each of two folders, so the text that comes back shows which
// lang.xml was read.
TEST(ApplicationBaseTest, LoadsLangXmlFromTheProgramFolderNotTheWorkingFolder)
{
    InEmptyFolder working;
    const std::string program = NewTempFolder("tovix-program-");
    // The ASSERT inside the lambda leaves the lambda alone, not the test; a file that could not be
    // opened still marks the test as failed.
    auto write = [](const std::string& path, const char* text) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("<xml>\r\n<language key=\"en\">English</language>\r\n<string id=\"12\" en=\"", file);
        std::fputs(text, file);
        std::fputs("\"/>\r\n</xml>\r\n", file);
        std::fclose(file);
    };
    write(program + "/lang.xml", "Catalogue");
    write("lang.xml", "planted in the working folder");
    // Has to come before the application is constructed, because the language store is already
    // filled when the constructor returns. The path is given without a trailing separator.
    CApplicationBase::OverrideProgramFolder(program.c_str());
    {
        TestApplication app;
        ASSERT_NE(g_languageStore, nullptr);
        // The file's own text wins; what it lacks comes from the built-in copy, never from
        // the working folder.
        EXPECT_STREQ(g_languageStore->GetText(12), "Catalogue");
    }
    // The override is static and outlives the application. Left in place, it would redirect later
    // tests in the same process, such as the one that expects the folder of the executable.
    CApplicationBase::OverrideProgramFolder(nullptr);
    std::filesystem::remove_all(program);
}

// A text from the file is used as a format with the program's own arguments. With %s where a
// number is passed, a printf-style call would take that number for a pointer, so text 1043 is
// replaced by the built-in one. The fallback is per text: 12 from the same file is kept.
TEST(ApplicationBaseTest, ATranslatedFormatWithOtherConversionsFallsBackToTheProgramsOwn)
{
    InEmptyFolder working;
    const std::string program = NewTempFolder("tovix-program-");
    {
        std::FILE* file = std::fopen((program + "/lang.xml").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        // 1043 takes one number ("Export %d pictures"); 12 takes none.
        std::fputs("<xml>\r\n<language key=\"en\">English</language>\r\n"
                   "<string id=\"1043\" en=\"Export %s pictures\"/>\r\n"
                   "<string id=\"12\" en=\"Fine\"/>\r\n</xml>\r\n",
                   file);
        std::fclose(file);
    }
    CApplicationBase::OverrideProgramFolder(program.c_str());
    {
        TestApplication app;
        ASSERT_NE(g_languageStore, nullptr);
        EXPECT_STREQ(g_languageStore->GetText(1043), "Export %d pictures");
        EXPECT_STREQ(g_languageStore->GetText(12), "Fine");
    }
    CApplicationBase::OverrideProgramFolder(nullptr);
    std::filesystem::remove_all(program);
}

// A separator is added when the directory lacks one and not doubled when it has one. An empty
// directory stays empty, because adding "/" would turn it into the root folder.
TEST(ApplicationBaseTest, ProgramFolderEndsWithOneSeparator)
{
    const std::pair<const char*, const char*> cases[] = {{"/", "/"}, {"/srv/app", "/srv/app/"}, {"/srv/app/", "/srv/app/"}, {"", ""}};
    for (const auto& [directory, expected] : cases) {
        char folder[CApplicationBase::kFolderSize];
        CApplicationBase::MakeProgramFolder(directory, folder);
        EXPECT_STREQ(folder, expected) << directory;
    }
}

// The platform is decided together with the numbers: 4.0 is Windows 95 on the WINDOWS platform but
// sets no flag at all on NT. IsNT5OrLater is a range flag and is set beside the flag of the single
// system, so 6.1 gives both it and Windows 7.
TEST(ApplicationBaseTest, VersionFlagsNameExactlyOneSystem)
{
    TestApplication app;
    struct Case {
        DWORD platform, major, minor;
        bool nt5, w2000, xp, vista, w7, w8, w98, w95;
    };
    const Case cases[] = {
        {VER_PLATFORM_WIN32_NT, 6, 1, true, false, false, false, true, false, false, false},
        {VER_PLATFORM_WIN32_NT, 5, 0, true, true, false, false, false, false, false, false},
        {VER_PLATFORM_WIN32_NT, 5, 1, true, false, true, false, false, false, false, false},
        {VER_PLATFORM_WIN32_NT, 6, 2, true, false, false, false, false, true, false, false},
        {VER_PLATFORM_WIN32_NT, 4, 0, false, false, false, false, false, false, false, false},
        {VER_PLATFORM_WIN32_WINDOWS, 4, 10, false, false, false, false, false, false, true, false},
        {VER_PLATFORM_WIN32_WINDOWS, 4, 0, false, false, false, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        OSVERSIONINFOA version{};
        version.dwPlatformId = c.platform;
        version.dwMajorVersion = c.major;
        version.dwMinorVersion = c.minor;
        // The same object takes every row in turn, so each call must also clear what the row
        // before it set; after 6.1, for example, the 5.0 row expects the Windows 7 flag to be
        // false.
        app.SetVersionFlags(version);
        const bool got[8] = {app.IsNT5OrLater(), app.IsWindows2000(), app.IsWindowsXP(), app.IsWindowsVista(),
                             app.IsWindows7(), app.IsWindows8(), app.IsWindows98(), app.IsWindows95()};
        const bool want[8] = {c.nt5, c.w2000, c.xp, c.vista, c.w7, c.w8, c.w98, c.w95};
        for (int i = 0; i < 8; ++i) EXPECT_EQ(got[i], want[i]) << c.major << "." << c.minor << " flag " << i;
    }
}

TEST(ApplicationBaseTest, RegistrationTablesHoldAHundredAndTwentySevenObjects)
{
    TestApplication app;
    // One object more than a table holds: indexes 0 to 126 fit, and 127 is the one that must be
    // refused.
    CRootObject objects[128];
    for (int i = 0; i < 127; ++i) {
        ASSERT_TRUE(app.RegisterWheelTarget(&objects[i]));
        ASSERT_TRUE(app.RegisterObject(&objects[i]));
    }
    EXPECT_FALSE(app.RegisterWheelTarget(&objects[127]));
    EXPECT_FALSE(app.RegisterObject(&objects[127]));
    // Each object went into both tables, yet the count is 127 and not 254, so wheel targets are
    // not included in it.
    EXPECT_EQ(app.GetRegisteredCount(), 127);
    EXPECT_EQ(app.GetRegisteredObject(5), &objects[5]);
    // With 127 entries the last valid index is 126; an index past the end gives null instead of
    // reading beyond the table.
    EXPECT_EQ(app.GetRegisteredObject(127), nullptr);
    EXPECT_TRUE(app.BroadcastRefresh(0));
}

TEST(ApplicationBaseTest, NeutralHooksAndUtilities)
{
    TestApplication app;
    EXPECT_EQ(app.OnQueryEndSession(nullptr, 0, 0, 0), 1);
    EXPECT_EQ(app.OnEndSession(nullptr, 0, 0, 0), 1);
    EXPECT_EQ(app.OnCommand(nullptr, 0, 0, 0), 0);
    EXPECT_EQ(app.RouteWheelToControl(nullptr, 0, 0, 0), 0);
    EXPECT_FALSE(app.HandleMessage(1, 0, 0, 0));
    EXPECT_FALSE(app.IsBusy(true));
    EXPECT_TRUE(app.PreCreateUI());
    EXPECT_TRUE(app.Initialize());
    EXPECT_TRUE(app.ShowStartupWindow(true));
    EXPECT_EQ(app.StopHttpServerView(), nullptr);
    EXPECT_TRUE(app.AllGraphicsFunctionsBound());

    // The odd starting value shows that a failed load writes 0 to the size, so a caller never
    // keeps an old length next to a null pointer.
    DWORD size = 77;
    EXPECT_EQ(app.LoadBinaryResource(65000, &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(app.GetDecimalSeparator(false), nullptr);
    EXPECT_EQ(app.GetThousandSeparator(false), nullptr);
    EXPECT_EQ(app.GetNegativeSign(false), nullptr);
    // Asking with true yields a new object that the caller has to delete, as is done below.
    CStringObject* decimal = app.GetDecimalSeparator(true);
    ASSERT_NE(decimal, nullptr);
    EXPECT_EQ(decimal->Length(), 1);
    delete decimal;
    delete app.GetNegativeSign(true);

    EXPECT_GT(app.GetLanguageId(), 0);
    // The part before the underscore selects the language, whatever its case, so "NL_nl" is Dutch.
    // "C", an empty name and null all fall back to 0x09, the value for English.
    const std::pair<const char*, int32_t> locales[] = {
        {"de_DE.UTF-8", 0x07}, {"en_GB.UTF-8", 0x09}, {"fr", 0x0C}, {"NL_nl", 0x13}, {"C", 0x09}, {"", 0x09}, {nullptr, 0x09}};
    for (const auto& [name, id] : locales) EXPECT_EQ(CApplicationBase::PrimaryLanguageOf(name), id) << (name ? name : "null");

    app.SetVersionText("2.8.3");
    EXPECT_STREQ(app.GetVersionText(), "2.8.3");
    EXPECT_TRUE(app.CreateRegistryKey("Software\\Tovix"));

    CREATESTRUCTA create{};
    create.hInstance = reinterpret_cast<HINSTANCE>(0x2000);
    // OnCreate replaces the instance given to the constructor with the one in the creation record.
    // It returns 0 because -1 from WM_CREATE would make window creation fail.
    EXPECT_EQ(app.OnCreate(nullptr, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)), 0);
    EXPECT_EQ(app.GetInstance(), reinterpret_cast<HINSTANCE>(0x2000));
}

TEST(ApplicationBaseTest, MainWindowMessagesReachTheHooksAndTheLoopEndsOnQuit)
{
    TestApplication app;
    // Must be set before CreateMainWindow: WM_CREATE is sent during creation, and RoutingProc
    // passes it to OnCreate through this pointer.
    g_app = &app;
    WNDCLASSA wc{};
    wc.lpfnWndProc = RoutingProc;
    wc.hInstance = app.GetInstance();
    wc.lpszClassName = "TOVIXAPPBASETEST";
    ASSERT_NE(RegisterClassA(&wc), 0);
    ASSERT_TRUE(app.CreateMainWindow("TOVIXAPPBASETEST", 10, 10, 320, 200));
    HWND main = app.GetMainWindow();
    ASSERT_TRUE(IsWindow(main));

    app.SetTitle("Tovix");
    char title[32] = {};
    GetWindowTextA(main, title, sizeof(title));
    EXPECT_STREQ(title, "Tovix");
    app.Show(true);
    EXPECT_TRUE(IsWindowVisible(main));
    app.Show(false);
    EXPECT_FALSE(IsWindowVisible(main));

    // SendMessageA returns after the procedure has run, so lastSize can be read on the next line
    // without a message loop.
    SendMessageA(main, WM_SIZE, 0, MAKELPARAM(300, 180));
    EXPECT_EQ(app.lastSize, MAKELPARAM(300, 180));
    EXPECT_EQ(SendMessageA(main, WM_QUERYENDSESSION, 0, 0), 1);

    // Queued before Run so that the loop finds the quit message waiting and returns its code, 7.
    // Without it Run would wait for messages forever.
    PostQuitMessage(7);
    EXPECT_EQ(app.Run(), 7);
    // Destroying the window sends more messages through RoutingProc, so the pointer is cleared
    // afterwards, while the application still exists.
    DestroyWindow(main);
    g_app = nullptr;
}

}  // namespace
