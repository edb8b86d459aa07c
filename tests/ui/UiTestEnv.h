// Shared set-up of the control and dialog tests: the application's globals (theme, bus,
// language store with the project's lang.xml), a preferences store in a scratch folder of the
// test's own, a plain main window, and a script that drives modal dialogs from a thread timer.
#pragma once

#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "core/CLanguageStore.h"
#include "core/CPrefsStore.h"
#include "core/CStringObject.h"
#include "platform/Window.h"
#include "ui/CTheme.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace uitest {

// The longest any wait of these tests lasts: it only ends a hang, and a loaded machine takes
// many seconds for what an idle one does at once, so no wait that expects an event is shorter.
constexpr int kHangLimitMs = 60000;
// A dialog script's step waits longer: a step that waits for a job waits as long as the job
// takes, and beside other programs that keep every processor busy a batch of twelve previews
// at background priority took more than a minute.
constexpr int kScriptStepLimitMs = 300000;

inline std::filesystem::path ScratchFolder()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("tovix_ui_") + (info ? info->test_suite_name() : "suite") + "_" +
                       (info ? info->name() : "test") + "_" + std::to_string(getpid());
    auto folder = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(folder);
    return folder;
}

inline LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The globals and a main window for one test.
class Environment
{
public:
    Environment()
    {
        folder = ScratchFolder();
        g_theme = new CTheme();
        g_controler = new CControler();
        g_languageStore = new CLanguageStore(nullptr);
        g_languageStore->Load(new CStringObject(TOVIX_SOURCE_DIR "/resources/lang.xml"));
        OpenPrefs();
        WNDCLASSA wc{};
        wc.lpfnWndProc = MainProc;
        wc.lpszClassName = "UiTestMain";
        RegisterClassA(&wc);
        mainWindow = CreateWindowExA(0, "UiTestMain", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                                     nullptr, nullptr, nullptr);
    }
    ~Environment()
    {
        if (mainWindow) DestroyWindow(mainWindow);
        prefs.reset();
        delete g_languageStore;
        delete g_controler;
        delete g_theme;
        g_languageStore = nullptr;
        g_controler = nullptr;
        g_theme = nullptr;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // Writes the store's file and reads it back, as a restart of the program would.
    void ReopenPrefs()
    {
        prefs.reset();
        OpenPrefs();
    }

    std::filesystem::path folder;
    std::unique_ptr<CPrefsStore> prefs;
    HWND mainWindow = nullptr;

private:
    void OpenPrefs() { prefs = std::make_unique<CPrefsStore>((folder.string() + "/").c_str()); }
};

// Steps run one per tick of a 5 ms thread timer, also inside modal loops. A step returns
// false to be tried again on the next tick. A step may open a nested modal dialog: the
// following steps then run inside that dialog's loop.
class Script
{
public:
    explicit Script(std::deque<std::function<bool()>> steps)
    {
        Current() = this;
        pending = std::move(steps);
        started = std::chrono::steady_clock::now();
        timer = SetTimer(nullptr, 0, 5, &Script::Tick);
    }
    ~Script()
    {
        KillTimer(nullptr, timer);
        Current() = nullptr;
    }
    bool Done() const { return pending.empty(); }
    int Ticks() const { return ticks; }

private:
    static Script*& Current()
    {
        static Script* current = nullptr;
        return current;
    }
    static void Tick(HWND, UINT, UINT_PTR, DWORD)
    {
        Script* script = Current();
        if (!script || script->pending.empty()) return;
        ++script->ticks;
        // The limit is a step's: a step that waits for a job waits as long as the job takes,
        // which on a machine busy with other programs is many times the job's own time.
        if (std::chrono::steady_clock::now() - script->started > std::chrono::milliseconds(kScriptStepLimitMs)) {
            // Something hangs: give up loudly.
            ADD_FAILURE() << "script step did not complete";
            script->pending.clear();
            return;
        }
        auto step = std::move(script->pending.front());
        script->pending.pop_front();
        if (!step())
            script->pending.push_front(std::move(step));
        else
            script->started = std::chrono::steady_clock::now();
    }

    std::deque<std::function<bool()>> pending;
    UINT_PTR timer = 0;
    int ticks = 0;
    std::chrono::steady_clock::time_point started;
};

// A full click of the left button on a control's window, through its window procedure.
inline void Click(HWND hwnd, int x = 3, int y = 3)
{
    SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

// Records what a control or dialog reports to its listener.
class Recorder : public CRootObject
{
public:
    struct Report {
        int32_t code;
        BusWord a, b, c;
        bool operator==(const Report&) const = default;
    };
    bool HandleMessage(int32_t code, BusWord a, BusWord b, BusWord c) override
    {
        reports.push_back(Report{code, a, b, c});
        return answer;
    }
    std::vector<Report> reports;
    bool answer = false;
};

}  // namespace uitest
