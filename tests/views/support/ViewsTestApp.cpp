/*
 * Gives view tests a throwaway application, a log of bus messages and a way to wait for background
 * work. The application sets up a scratch folder, the language texts, a main window and a
 * catalogue, which Sql and AddImage fill over a connection opened for the call. Recorder stores
 * the messages it is handed and, when it goes, frees the objects whose type it can tell from the
 * code. WaitFor keeps the calling thread's messages and timer ticks flowing, so a job's closing
 * message can reach its view while the test waits.
 */
#include "views/support/ViewsTestApp.h"
#include "core/BusCodes.h"
#include "core/CMarkedKeys.h"
#include "views/browse/grid/CPictureList.h"

#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "core/CLanguageStore.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CImageRecord.h"
#include "platform/Window.h"
#include "core/CInt64Range.h"
#include "ui/CNotification.h"

#include <chrono>
#include <thread>
#include <unistd.h>

namespace viewstest {

namespace {
LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return DefWindowProcA(hwnd, msg, wParam, lParam); }

// The process id keeps test programs running side by side apart. Applications made one after
// another in the same test get the same path, so each relies on the one before having removed the
// folder.
std::string Scratch()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    auto path = std::filesystem::temp_directory_path() /
                ("tovix_views_" + std::string(info ? info->name() : "t") + "_" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    return path.string();
}
}  // namespace

TestApp::TestApp() : folder(Scratch())
{
    g_languageStore->Load(new CStringObject(TOVIX_SOURCE_DIR "/resources/lang.xml"));
    WNDCLASSA wc{};
    wc.lpfnWndProc = MainProc;
    wc.lpszClassName = "ViewsTestMain";
    RegisterClassA(&wc);
    mainWindow = CreateWindowExA(0, "ViewsTestMain", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1000, 800,
                                 nullptr, nullptr, nullptr, nullptr);
    catalogue = std::make_unique<CMainCatalog>(new CStringObject(folder.c_str()), false);
    // AddImage files its folders and images under medium 1, so that row has to be there first.
    Sql("insert into medien (id,foldername) values (1,'/media')");
}

TestApp::~TestApp()
{
    // The catalogue was created in the folder, so it goes before the folder is removed.
    catalogue.reset();
    if (mainWindow) DestroyWindow(mainWindow);
    // Given an error code, remove_all reports a failed removal there instead of throwing out of
    // the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// Answers yes without a dialog; the text belongs to the callee, so an override has to free it too.
bool TestApp::AskQuestion(CStringObject* text)
{
    delete text;
    return true;
}

int32_t TestApp::AskYesNoCancel(CStringObject* text, HWND)
{
    delete text;
    return 0;
}

// A failed open leaves at the ASSERT with nothing run; a failed statement is reported with its
// text and the connection is still closed.
void TestApp::Sql(const std::string& sql, const CMainCatalog::SqlArgList& args)
{
    DbConnection conn{};
    CRowCollector collector(&conn);
    conn.collector = &collector;
    ASSERT_EQ(0, catalogue->OpenConnection(&conn));
    EXPECT_EQ(0, catalogue->ExecuteStatement(&conn, sql, args)) << sql;
    catalogue->CloseConnection(&conn);
}

// Returns the id of the new files row. The checks are EXPECT because ASSERT needs a void function,
// so the later steps still run after a failure.
int64_t TestApp::AddImage(int64_t folderId, const std::string& path, const std::string& cameraModel,
                          const std::string& keywords, const std::string& caption)
{
    DbConnection conn{};
    CRowCollector collector(&conn);
    conn.collector = &collector;
    EXPECT_EQ(0, catalogue->OpenConnection(&conn));
    // Images of one folder share its row: a second call with folderId 7 finds /media/f7 there and
    // adds nothing.
    EXPECT_EQ(0, catalogue->ExecuteStatement(&conn, "insert or ignore into folder (id,medien_id,depth,foldername) values (?,1,1,?)",
                                             {folderId, std::string("/media/f") + std::to_string(folderId)}));
    EXPECT_EQ(0, catalogue->ExecuteStatement(&conn, "insert into files (medien_id,folder_id,filename) values (1,?,?)",
                                             {folderId, path}));
    int64_t id = 0;
    // The highest id is the row just inserted, provided nothing else adds files in between.
    catalogue->QueryInt64(&conn, "select max(id) from files", &id);
    EXPECT_EQ(0, catalogue->ExecuteStatement(&conn,
                                             "insert into exifiptc (files_id,datum,cameramodel,keywords,caption_abstract) "
                                             "values (?,'2013:03:05 10:00:00',?,?,?)",
                                             {id, cameraModel, keywords, caption}));
    catalogue->ReplaceImageKeywords(&conn, 0, id, keywords.c_str(), nullptr);
    catalogue->CloseConnection(&conn);
    return id;
}

bool Recorder::HandleMessage(int32_t code, BusWord a, BusWord b, BusWord c)
{
    std::lock_guard<std::mutex> lock(mutex);
    reports.push_back(Report{code, a, b, c});
    // A sent object that is kept to be looked at is taken, or the send would free it at once.
    return c != 0 && (code == bus::kCurrentImage || code == bus::kStripFocusImage || code == bus::kGridShowImage);
}

// The third value is a bare number, so the code decides which type is deleted. Copies from Reports
// hold the same pointers: they are good while the recorder lives, and a test must not delete them
// itself.
Recorder::~Recorder()
{
    for (const Report& r : reports) {
        if (!r.c) continue;
        if (r.code == bus::kCurrentImage) {
            delete reinterpret_cast<CImageRecord*>(r.c);
        } else if (r.code == bus::kStripFocusImage || r.code == bus::kGridShowImage) {
            delete reinterpret_cast<CInt64Range*>(r.c);
        } else if (r.code == bus::kBottomInfoSelection) {
            delete reinterpret_cast<CNotification*>(r.c);
        } else if (r.code == bus::kStripInstall || r.code == bus::kGridInstall) {
            delete reinterpret_cast<CPictureList*>(r.c);
        } else if (r.code == bus::kMarkedImagesChanged || r.code == bus::kMarkedToKeywordEntry) {
            delete reinterpret_cast<CMarkedKeys*>(r.c);
        } else if (r.code == bus::kStripRotations ||
                   (r.code >= 184 && r.code <= 216)) {
            delete reinterpret_cast<CPtrList*>(r.c);
        } else if (r.code == bus::kOpenWithProgram || r.code == bus::kOpenFile || r.code == bus::kAlert) {
            delete reinterpret_cast<CStringObject*>(r.c);
        }
    }
}

std::vector<Recorder::Report> Recorder::Reports()
{
    std::lock_guard<std::mutex> lock(mutex);
    return reports;
}

std::vector<int32_t> Recorder::Codes()
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<int32_t> codes;
    for (const Report& r : reports) codes.push_back(r.code);
    return codes;
}

bool WaitFor(const std::function<bool()>& condition)
{
    // Only ends a hang: workers run at idle priority, and a loaded machine (the whole suite in
    // parallel, other builds) starves them for many seconds.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < end) {
        // Tested before any pumping, so a condition that already holds dispatches nothing.
        if (condition()) return true;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (g_controler) g_controler->PumpTimerTick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The last round of messages may have met the condition just as the time ran out.
    return condition();
}

}  // namespace viewstest
