// Shared set-up of the application tests: each test runs in a scratch folder of its own that
// serves as the program's folder (with the project's lang.xml) and as the user's data,
// configuration and runtime folders, so that preferences, catalogue and instance sockets of
// one test never meet another's. The application is built and started the way the program
// entry does it, without the message loop: the tests pump messages themselves.
#pragma once

#include "app/CAppPrefs.h"
#include "app/CTovixApp.h"
#include "app/TovixEntry.h"
#include "app/CAppLayout.h"
#include "grabber/USwitchableUrlGrabberView.h"
#include "patterns/USwitchableMusterkonfigurationView.h"
#include "ui/UiTestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace apptest {

namespace fs = std::filesystem;

using uitest::kHangLimitMs;

// The first column of the first row a query of the catalogue returns ("" when there is none),
// read as another process would.
inline std::string Scalar(const fs::path& database, const char* sql)
{
    sqlite3* db = nullptr;
    std::string value;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // The program may still be writing (an import's last records, the counts after it):
        // the read waits for its turn, as the program's own readers do.
        sqlite3_busy_timeout(db, 60000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            if (const unsigned char* text = sqlite3_column_text(statement, 0)) value = reinterpret_cast<const char*>(text);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return value;
}

// Dispatches the messages queued for the user-interface thread now, and returns.
inline void PumpPending()
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

// Runs the messages of the user-interface thread until the condition holds or the time is up.
template <class Condition>
bool PumpUntil(Condition done, int ms = kHangLimitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        PumpPending();
        if (done())
            break;
        if (timer.elapsed() > ms)
            return false;
        QThread::msleep(1);
    }
    return true;
}

inline void PumpFor(int ms)
{
    PumpUntil([] { return false; }, ms);
}

// The jobs a start leaves to workers, each ending with a bus message of its own: the pattern
// list's first refresh (asked for by a posted message, so not busy yet when the start returns)
// and the grabber's address list. True once both have ended (a view the start did not make has
// nothing to wait for).
inline bool StartJobsEnded(CTovixApp* app)
{
    auto* patterns = dynamic_cast<USwitchableMusterkonfigurationView*>(app->GetView(view_id::kPatternConfiguration));
    auto* grabber = dynamic_cast<USwitchableUrlGrabberView*>(app->GetView(USwitchableUrlGrabberView::kViewId));
    return PumpUntil([&] {
        return (!patterns || (patterns->GetEndedJobs() > 0 && !patterns->IsJobRunning())) &&
               (!grabber || !grabber->IsBusy()) && !app->IsBusy(false);
    });
}

inline std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const fs::path& path, const std::string& text)
{
    std::error_code ignored;
    fs::create_directories(path.parent_path(), ignored);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A prefs.xml with the given integer and text entries, in the store's own line format.
inline std::string PrefsFile(std::initializer_list<std::pair<const char*, int>> ints,
                             std::initializer_list<std::pair<const char*, const char*>> texts = {})
{
    std::string text = "<xml name=\"tovix\" version=\"1.0\">\r\n";
    for (const auto& [key, value] : ints)
        text += std::string(" <value name=\"") + key + "\" type=\"2\" defaultvalue=\"0\">" + std::to_string(value) +
                "</value>\r\n";
    for (const auto& [key, value] : texts)
        text += std::string(" <value name=\"") + key + "\" type=\"3\" defaultvalue=\"\">" + value + "</value>\r\n";
    return text + "</xml>\r\n";
}

// Qt's offscreen screen is 800 x 600 unless a configuration says otherwise: smaller than the
// program's first window (1024 x 768), which the program fits into the screen. The application
// tests get a desktop's screen, so that the window keeps the places and sizes they lay out.
// Only the first call in a process counts (the screen is read when the GUI starts).
inline void UseDesktopSizedOffscreenScreen()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || std::string(platform) != "offscreen" || QCoreApplication::instance())
        return;
    const fs::path config = fs::temp_directory_path() / ("tovix_offscreen_screen_" + std::to_string(getpid()) + ".json");
    std::ofstream(config, std::ios::trunc)
        << R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": true, "screens": [)"
        << R"({"name": "OffscreenScreen", "x": 0, "y": 0, "width": 1600, "height": 1000, "logicalDpi": 96, "dpr": 1}]})";
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.string()).c_str(), 1);
    static const struct RemovedAtExit {
        fs::path path;
        ~RemovedAtExit()
        {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    } removed{config};
}

class AppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseDesktopSizedOffscreenScreen();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        scratch = fs::temp_directory_path() /
                  ("tovix_app_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" +
                   std::to_string(getpid()));
        fs::remove_all(scratch);
        for (const char* sub : {"program", "data", "config", "runtime"})
            fs::create_directories(scratch / sub);
        ::chmod((scratch / "runtime").c_str(), 0700);
        fs::copy_file(fs::path(TOVIX_SOURCE_DIR) / "resources/lang.xml", scratch / "program/lang.xml");
        oldFolder = fs::current_path();
        fs::current_path(scratch / "program");
        CApplicationBase::OverrideProgramFolder((scratch / "program").c_str());
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
            if (const char* value = std::getenv(name))
                saved.emplace_back(name, value);
        setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (scratch / "runtime").c_str(), 1);
    }

    void TearDown() override
    {
        Stop();
        CApplicationBase::OverrideProgramFolder(nullptr);
        fs::current_path(oldFolder);
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
            unsetenv(name);
        for (const auto& [name, value] : saved)
            setenv(name.c_str(), value.c_str(), 1);
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
    }

    fs::path ProgramFolder() const { return scratch / "program"; }
    fs::path DataFolder() const { return scratch / "data/tovix"; }
    // The user's private stores are in the data folder.
    fs::path PrefsPath() const { return DataFolder() / "prefs.xml"; }

    // The application object with its services and catalogue (the entry starts them once the
    // splash is on the screen), before its window exists.
    CTovixApp* Build()
    {
        app = std::make_unique<CTovixApp>(nullptr);
        tovix_entry::SetApplication(app.get());
        app->Start();
        return app.get();
    }

    // Built and started up to the shown main window.
    CTovixApp* Start()
    {
        Build();
        EXPECT_TRUE(app->IsStarted());
        tovix_entry::RegisterMainWindowClass(nullptr);
        EXPECT_TRUE(tovix_entry::StartUp(app.get()));
        // The views' first fills run on their workers; started means they have ended.
        EXPECT_TRUE(StartJobsEnded(app.get()));
        return app.get();
    }

    // Closes the window as the user would and deletes the application (writes prefs.xml).
    void Stop()
    {
        if (!app)
            return;
        if (HWND main = app->GetMainWindow(); main && IsWindow(main)) {
            DestroyWindow(main);
            PumpFor(20);
        }
        // As the program does: the workers end while the application is still whole (a test's
        // own subclass of it is gone before CTovixApp's destructor could stop them).
        tovix_entry::SetApplication(nullptr);
        app->StopWorkers();
        app.reset();
    }

    fs::path scratch;
    fs::path oldFolder;
    std::vector<std::pair<std::string, std::string>> saved;
    std::unique_ptr<CTovixApp> app;
};

}  // namespace apptest
